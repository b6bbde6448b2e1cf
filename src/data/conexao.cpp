// Opening the host database, in place (Access mode) or through a private
// local copy (SQL Server mode), and the shared instance of the layer.
#include "data/camada_basedados.h"
#include "data/interno.h"

#include "common/senhas.h"
#include "platform/encerramento.h"
#include "platform/mensagens.h"
#include "base/instalacao.h"
#include "base/registro.h"
#include "base/sessao.h"
#include "base/utilitarios.h"
#include "base/vb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <optional>

namespace nerim {

using namespace plataforma;

// ---- Process-wide objects ---------------------------------------------------

namespace {

// Holds the process-wide state in one place: the engine, the shared instance, and an instance
// parked by Atualizar_6x7. Members are destroyed in reverse order of declaration, so both
// instances close their databases before the engine goes.
struct Globais {
    // Declared first so it outlives every database opened through it.
    db::DBEngine motor;
    // Created by BaseDados on first use and reset by LiberarBaseDados or the shutdown hook, so its
    // presence tells BaseDadosCriada whether an instance exists.
    std::unique_ptr<Camada_BaseDados> instancia;
    // An instance released from inside one of its own methods waits here
    // until the next release, so the running method never loses its object.
    std::unique_ptr<Camada_BaseDados> liberada;
};

// A function-local static, built on the first call from any of these functions, so MotorDAO,
// BaseDados and LiberarBaseDados all reach the same engine and the same instance.
Globais& globais() {
    static Globais g;
    return g;
}

} // namespace

// Every database this layer opens goes through this engine, and each Camada_BaseDados constructor
// sets its options here, so those options apply to every later opening.
db::DBEngine& MotorDAO() { return globais().motor; }

// Creates the instance lazily, and again after each release. The error hook is reassigned on every
// creation. It asks BaseDadosCriada first, so reading an error never creates an instance as a side
// effect.
Camada_BaseDados& BaseDados() {
    auto& g = globais();
    if (!g.instancia) {
        g.instancia = std::make_unique<Camada_BaseDados>();
        ganchoErrosBase() = [] { return BaseDadosCriada() ? BaseDados().Func_Get_Error_DAO() : QString(); };
        // The static flag keeps the shutdown hook to one registration per process, even when the
        // instance is released and created many times.
        static bool fechamentoRegistrado = false;
        if (!fechamentoRegistrado) {
            // The module ends without running destructors: close the file
            // so its lock file goes too, or the next start would take the
            // local copy for one still in use and never refresh it.
            fechamentoRegistrado = true;
            // Resets the current instance and then the parked one. Each destructor runs
            // fecharBanco, which closes its file.
            plataforma::aoEncerrar([] {
                auto& gl = globais();
                gl.instancia.reset();
                gl.liberada.reset();
            });
        }
    }
    return *g.instancia;
}

// Only looks; unlike BaseDados it never creates the instance.
bool BaseDadosCriada() { return globais().instancia != nullptr; }

// The parked instance goes first, then the current one. Destroying either closes its database
// through the destructor.
void LiberarBaseDados() {
    auto& g = globais();
    g.liberada.reset();
    g.instancia.reset();
}

// Without a QCoreApplication there is no executable path, so a fixed name is used. Otherwise
// completeBaseName drops only the last suffix: "/opt/x/Nerim.bin.exe" gives "Nerim.bin".
QString NomeExecutavel() {
    if (!QCoreApplication::instance()) return QStringLiteral("NerimPradex");
    return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
}

// A USERPROFILE that is set but empty still wins over HOME. The empty result then makes
// SobPastaDoPerfil raise 76.
QString PastaPerfilUsuario() {
    if (qEnvironmentVariableIsSet("USERPROFILE")) return qEnvironmentVariable("USERPROFILE");
    return qEnvironmentVariable("HOME");
}

// With profile "/home/ana" and executable "Nerim" this gives "/home/ana/Temp/Nerim/". An empty
// profile gives "/Temp/Nerim/".
QString PastaLocalSQLServer() { return PastaPerfilUsuario() + "/Temp/" + NomeExecutavel() + "/"; }

namespace dados {

namespace {
// The nesting depth shared by every TravaDaCopia. BASE_Refresh holds one while BASE_Definir takes
// another, and only the outermost may lock.
int& profundidadeDaTrava() {
    static int n = 0;
    return n;
}
} // namespace

// The depth goes from 0 to 1 only for the outermost object, and only that object creates the
// QLockFile. Nested ones return at once with no lock of their own. The folder is made first so the
// lock file can be written in it.
TravaDaCopia::TravaDaCopia() {
    if (profundidadeDaTrava()++ > 0) return;
    const QString pasta = PastaLocalSQLServer();
    QDir().mkpath(pasta);
    trava_ = std::make_unique<QLockFile>(pasta + QStringLiteral("copia.lock"));
    // A folder where nothing can be written gets no lock: the copy then
    // fails on its own, as before.
    if (!trava_->lock()) trava_.reset();
}

// Only the counter changes here. The outermost object's QLockFile is unlocked when its unique_ptr
// member is destroyed after this body.
TravaDaCopia::~TravaDaCopia() { --profundidadeDaTrava(); }

} // namespace dados

// canonicalFilePath resolves symbolic links and returns empty for a path that does not exist.
// Example: profile "/home/ana" gives two parts. "/home/ana/Temp/Nerim/b.mdb" gives five, matches
// both and returns true. "/home/anabela/b.mdb" fails at "anabela".
bool SobPastaDoPerfil(const QString& caminho, const QString& perfil) {
    // Without a profile folder there is no private place for the copy; the
    // shared file must never be taken for one.
    const QString pastaPerfil = perfil.isEmpty() ? QString() : QFileInfo(perfil).canonicalFilePath();
    if (pastaPerfil.isEmpty() || !QFileInfo(pastaPerfil).isDir())
        throw ErroNumerado(76, QStringLiteral("A pasta do usuário não existe (variáveis USERPROFILE e HOME vazias ou "
                                              "com pasta inexistente): a cópia local da base não pode ser feita."));
    const QFileInfo info(caminho);
    QString arquivo = info.canonicalFilePath();
    if (arquivo.isEmpty()) {
        // A file not made yet: its folder's real path, or the path cleaned.
        const QString pastaReal = QFileInfo(info.absolutePath()).canonicalFilePath();
        // When the folder is missing too, cleanPath only removes "." and ".." from the text; no
        // link is resolved.
        arquivo = pastaReal.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : pastaReal + u'/' + info.fileName();
    }
    // Folder by folder: /home/anabela is not under /home/ana.
    const QStringList dentro = pastaPerfil.split(u'/', Qt::SkipEmptyParts);
    const QStringList partes = arquivo.split(u'/', Qt::SkipEmptyParts);
    // A path equal to the profile folder itself has the same number of parts and is not counted as
    // under it.
    if (partes.size() <= dentro.size()) return false;
    for (qsizetype i = 0; i < dentro.size(); ++i)
        if (partes[i] != dentro[i]) return false;
    return true;
}

// The ".mdb" ending is matched in any case and cut before UCase is applied. "base.mdb" gives
// UCase("base") + ".LDB". A name without that ending keeps all of its text: "dados" gives
// UCase("dados") + ".LDB".
QString NomeArquivoTrava(const QString& nomeArquivo) {
    if (nomeArquivo.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive))
        return UCase(nomeArquivo.left(nomeArquivo.size() - 4)) + QStringLiteral(".LDB");
    return UCase(nomeArquivo) + QStringLiteral(".LDB");
}

// ---- Estrutura ---------------------------------------------------------------

void Camada_BaseDados_Estrutura::AddTabela(std::int32_t newTipoOperacao, const QString& newTabela,
                                           const QString& newCamposSeparadosPorVirgula,
                                           const QString& newTabelaDestino, bool newIgnorarErro) {
    // Each Add method sets only the fields of its own kind and clears Criado. Fields from an
    // earlier use of the same object keep their values.
    TipoOperacao = newTipoOperacao;
    Tabela = newTabela;
    CamposSeparadosPorVirgula = newCamposSeparadosPorVirgula;
    TabelaDestino = newTabelaDestino;
    IgnorarErro = newIgnorarErro;
    Criado = false;
}

void Camada_BaseDados_Estrutura::AddCampo(std::int32_t newTipoOperacao, const QString& newTabela,
                                          const QString& newCampo, const QString& newCampoDestino,
                                          const QString& newValorPadrao, bool newCampoTexto, bool newIgnorarErro) {
    TipoOperacao = newTipoOperacao;
    Tabela = newTabela;
    Campo = newCampo;
    CampoDestino = newCampoDestino;
    ValorPadrao = newValorPadrao;
    CampoTexto = newCampoTexto;
    IgnorarErro = newIgnorarErro;
    Criado = false;
}

void Camada_BaseDados_Estrutura::AddIndice(std::int32_t newTipoOperacao, const QString& newTabela,
                                           const QString& newIndice, const QString& newCamposSeparadosPorVirgula,
                                           bool newUnico, bool newPrimario, const QString& newIndiceDestino,
                                           bool newIgnorarErro) {
    TipoOperacao = newTipoOperacao;
    Tabela = newTabela;
    Indice = newIndice;
    CamposSeparadosPorVirgula = newCamposSeparadosPorVirgula;
    Unico = newUnico;
    Primario = newPrimario;
    IndiceDestino = newIndiceDestino;
    IgnorarErro = newIgnorarErro;
    Criado = false;
}

// Only the field/value pair is set; TipoOperacao and Criado stay as they were.
void Camada_BaseDados_Estrutura::AddCampoValor(const QString& newCampo, const QString& newValor) {
    comCampo = newCampo;
    comValor = newValor;
}

// ---- Creation and destruction ------------------------------------------------

Camada_BaseDados::Camada_BaseDados() {
    // These options go to the process-wide engine, so every construction sets them again for all
    // databases opened afterward.
    MotorDAO().setOption(db::dbMaxLocksPerFile, db::Value::longInt(120000));
    MotorDAO().setOption(db::dbMaxBufferSize, db::Value::longInt(60000));
}

// Everything is caught because an exception leaving a destructor would end the program.
Camada_BaseDados::~Camada_BaseDados() {
    try {
        EstruturaTabela.clear();
        EstruturaCampo.clear();
        EstruturaIndice.clear();
        fecharBanco();
    } catch (...) {
    }
}

// banco_ is emptied before close, so the object counts as closed even if close throws. Only
// std::exception is caught; the Database is destroyed when b leaves scope.
void Camada_BaseDados::fecharBanco() {
    if (!banco_) return;
    auto b = std::move(banco_);
    try {
        b->close();
    } catch (const std::exception&) {
    }
}

// Needs an open database that has TABELA_CONFIG. A blank connect string means the table is local
// (Access mode).
QString Camada_BaseDados::conexaoTabelaConfig() {
    return banco_->tableDefs().item(QStringLiteral("TABELA_CONFIG")).connect();
}

// ---- Opening -----------------------------------------------------------------

void Camada_BaseDados::BASE_Definir(QString& vLocal, const QString& vSenha, bool vRotinaQueChamaTemTratamentoErro,
                                    bool vCopiarSQLParaTemp, bool vTenhoDadosBancoOriginal, bool vTrocarSenha,
                                    bool vSQLServerNaoExcluirTemporario, bool vForcarUtilizacaoSQLServerLocal) {
    // Records the current step for the error message. The catch below appends its value to the
    // text shown.
    int linha = 10;
    // Working copies: the caller may pass our own members (BASE_Refresh).
    QString local = vLocal;
    const QString senha = vSenha;
    // Captures by reference, so changes made inside to the value parameters (such as
    // vCopiarSQLParaTemp) and to local persist for the rest of the body.
    const auto corpo = [&] {
        linha = 10;
        Erro_Limpar();
        linha = 60;
        fecharBanco();

        linha = 100;
        if (vTrocarSenha) {
            linha = 110;
            BASE_TrocarSenha(local, senha);
        }

        linha = 130;
        // Opens the copy already in the local folder instead of making one. vLocal is updated so
        // the caller learns which file was opened.
        if (vForcarUtilizacaoSQLServerLocal) {
            vCopiarSQLParaTemp = false;
            vTenhoDadosBancoOriginal = true;
            linha = 270;
            local = PastaLocalSQLServer() + Outros_Arquivos_RetornaBanco(local);
            vLocal = local;
        }

        linha = 290;
        BancoDados_Local = local;
        BancoDados_Senha = senha;
        linha = 310;
        banco_ = MotorDAO().openDatabase(local, false, false, BancoDados_Senha);

        linha = 320;
        // The mode comes from TABELA_CONFIG alone. A blank connection means Access (0), anything
        // else means SQL Server (1), and a file without that table is Access.
        if (banco_->tableDefs().contains(QStringLiteral("TABELA_CONFIG"))) {
            linha = 330;
            const QString conexao = conexaoTabelaConfig();
            TipoBancoDados = Trim(conexao).isEmpty() ? 0 : 1;
            linha = 350;
            // A recursive call into the copy passes true here, so the path and connection of the
            // shared file survive that call.
            if (!vTenhoDadosBancoOriginal) {
                vBancoOriginal_Local = local;
                vBancoOriginal_Conexao = conexao;
            }
            linha = 400;
            if (TipoBancoDados == 1) {
                // Each value runs from its key to the next ";". "SERVER=s1;UID=u" gives "s1" and
                // "u", and a key that is not present gives an empty string.
                SQL_Servidor = Outros_Buscar_Parametro_Conexao(vBancoOriginal_Conexao, QStringLiteral("SERVER="));
                SQL_User = Outros_Buscar_Parametro_Conexao(vBancoOriginal_Conexao, QStringLiteral("UID="));
                SQL_Base = Outros_Buscar_Parametro_Conexao(vBancoOriginal_Conexao, QStringLiteral("DATABASE="));
                SQL_Password = Outros_Buscar_Parametro_Conexao(vBancoOriginal_Conexao, QStringLiteral("PWD="));
            }
        } else {
            linha = 450;
            TipoBancoDados = 0;
        }

        linha = 470;
        if (TipoBancoDados == 1 && vCopiarSQLParaTemp) {
            linha = 480;
            const QString perfil = PastaPerfilUsuario();
            // A path outside the profile is the shared file, so a private copy is made. A path
            // inside it is already a copy, and the else branch checks whether it is stale.
            if (!SobPastaDoPerfil(local, perfil)) {
                linha = 490;
                vConexaoEsperada = vBancoOriginal_Conexao;
                linha = 500;
                if (!fExisteDiretorio(perfil + "/Temp")) pCriarDiretorio(perfil + "/Temp");
                linha = 520;
                const QString pastaLocal = PastaLocalSQLServer();
                linha = 600;
                if (!Outros_Arquivos_ExisteDiretorio(pastaLocal)) {
                    linha = 610;
                    pCriarDiretorio(pastaLocal);
                }
                // Held from the existence checks to the copy, so a second process of the same user
                // cannot delete or copy the file in between.
                const dados::TravaDaCopia travaDaCopia;
                linha = 620;
                vBancoOriginal_Local = local;
                vBancoOriginal_Conexao = conexaoTabelaConfig();
                linha = 640;
                fecharBanco();
                linha = 660;
                const QString nomeArquivo = Outros_Arquivos_RetornaBanco(local);
                // The engine writes the lock file in its own letter case.
                const QString trava = CaminhoInstalacao(pastaLocal, NomeArquivoTrava(nomeArquivo));
                linha = 670;
                vBancoCopiaLocal = pastaLocal + nomeArquivo;
                linha = 680;
                // A leftover copy is deleted only when no lock file sits beside it (nobody has it
                // open) and the caller did not ask to keep it. With a lock file present, the copy
                // in place is used as it is.
                if (Outros_Arquivos_ExisteArquivo(vBancoCopiaLocal) && !vSQLServerNaoExcluirTemporario &&
                    !fExisteArquivo(trava)) {
                    linha = 700;
                    pExcluirArquivoLocal(vBancoCopiaLocal);
                }
                linha = 730;
                if (!Outros_Arquivos_ExisteArquivo(vBancoCopiaLocal) && !fExisteArquivo(trava)) {
                    linha = 740;
                    SubstituirArquivo(local, vBancoCopiaLocal);
                }
                linha = 760;
                QString copia = vBancoCopiaLocal;
                // Opens the copy. false stops copying again, and true keeps vBancoOriginal_*
                // pointing at the shared file.
                BASE_Definir(copia, senha, vRotinaQueChamaTemTratamentoErro, false, true, false, false, false);
            } else {
                linha = 780;
                // The copy is stale when its path differs (ignoring case) from the shared file's
                // and its TABELA_CONFIG connection differs from the one the shared file had when
                // copied. It is then overwritten from the shared file and reopened.
                if (UCase(local) != UCase(vBancoOriginal_Local) && conexaoTabelaConfig() != vConexaoEsperada) {
                    linha = 790;
                    fecharBanco();
                    linha = 810;
                    SubstituirArquivo(vBancoOriginal_Local, local);
                    linha = 820;
                    QString copia = local;
                    BASE_Definir(copia, senha, vRotinaQueChamaTemTratamentoErro, false, true, false, false, false);
                }
            }
        }

        linha = 860;
        // After a recursive opening these run again in the outer call, on the database that call
        // left open.
        Outros_Buscar_Dados_CFG();
        linha = 870;
        MinhaMaquina = Outros_BuscarNumeroMaquinas();
    };

    // In this mode errors pass straight to the caller and nothing is shown.
    if (vRotinaQueChamaTemTratamentoErro) {
        corpo();
        return;
    }
    try {
        corpo();
    } catch (const std::exception&) {
        // Must run inside the catch block: Erro_Carregar copies the error being handled into
        // ErroNumero.
        Erro_Carregar();
        QString texto;
        switch (ErroNumero) {
        case 3049:
        case 3343: texto = QStringLiteral("A Base de dados precisa ser reparada."); break;
        case 3024:
            texto = QStringLiteral("O programa não encontrou a base de dados. Para instalá-la use o CD original do Nerim.");
            break;
        case 3043:
            texto = QStringLiteral("Ocorreu um erro no acesso a base de dados. Reinicialize o seu computador para "
                                   "solucionar este problema.");
            break;
        case 3031: texto = QStringLiteral("A base de dados do Nerim não se encontra na versão 9!"); break;
        default:
            texto = QStringLiteral("Ocorreu o erro ") + QString::number(ErroNumero) +
                    QStringLiteral(". Entre em contato com seu fornecedor, informe o número do erro para solucionar "
                                   "este problema.");
        }
        // For example "Ocorreu o erro 3051. Entre em contato… Erro na linha: 310".
        texto += QStringLiteral(" Erro na linha: ") + QString::number(linha);
        // For 3031 only the message box is shown, without the file path and without Erro_Tratar.
        // Either way the program ends next.
        if (ErroNumero == 3031) {
            MsgBox(texto, vbCritical);
        } else {
            texto += "\n(Base de dados = " + local + ")";
            Erro_Tratar(true, QStringLiteral("Camada_BaseDados.BASE_Definir"), texto, false, false, false, QString());
        }
        Encerrar(0);
    }
}

// Works on copies because BASE_Definir overwrites BancoDados_Local. In SQL Server mode the copy
// lock is held across closing and reopening; the nested lock taken inside BASE_Definir only raises
// the count.
void Camada_BaseDados::BASE_Refresh() {
    QString local = BancoDados_Local;
    const QString senha = BancoDados_Senha;
    std::optional<dados::TravaDaCopia> trava;
    if (TipoBancoDados == 1) trava.emplace();
    fecharBanco();
    // The shared file stays the original: the copy's new links go back to it.
    BASE_Definir(local, senha, false, true, true, false, false, false);
}

// Starts from MinhaUN 1 and empty versions, which remain when either column is missing or the
// table has no rows. This method returns false in every case.
bool Camada_BaseDados::Outros_Buscar_Dados_CFG() {
    ComRegraDeFalha(QStringLiteral("Camada_BaseDados.Outros_Buscar_Dados_CFG"), [&] {
        MinhaUN = 1;
        VersaoBase.clear();
        VersaoCompletaBase.clear();
        if (!Existe_Campo(QStringLiteral("TABELA_CONFIG"), QStringLiteral("MINHA_UN")) ||
            !Existe_Campo(QStringLiteral("TABELA_CONFIG"), QStringLiteral("VERSAO")))
            return;
        auto rs = CONSULTA_Carregar(QStringLiteral("TABELA_CONFIG"), false, true, 10);
        if (!rs) return;
        if (!rs->eof()) {
            const db::Value un = rs->value(QStringLiteral("MINHA_UN"));
            MinhaUN = un.isNull() ? 1 : std::int16_t(un.toInt64());
            const db::Value versao = rs->value(QStringLiteral("Versao"));
            if (!versao.isNull()) {
                VersaoCompletaBase = versao.toText();
                // "10.2" keeps "10". "9.1" has "." as its second character, so it keeps "9".
                VersaoBase = VersaoCompletaBase.left(2);
                if (VersaoCompletaBase.mid(1, 1) == QStringLiteral(".")) VersaoBase = VersaoCompletaBase.left(1);
            }
        }
        rs->close();
    });
    return false;
}

// A fixed value, whatever the machine.
QString Camada_BaseDados::Outros_BuscarNumeroMaquinas() { return QStringLiteral("99"); }

// The file must be a plain file that this process can open for reading. An existing file without
// read permission reports false.
bool Camada_BaseDados::Outros_Arquivos_ExisteArquivo(const QString& vPath) {
    if (vPath.isEmpty()) return false;
    // Only a plain file counts: opening a FIFO to read would wait for a writer.
    if (!QFileInfo(vPath).isFile()) return false;
    QFile f(vPath);
    return f.open(QIODevice::ReadOnly);
}

bool Camada_BaseDados::Outros_Arquivos_ExisteDiretorio(const QString& vDiretorio) {
    return !vDiretorio.isEmpty() && QFileInfo(vDiretorio).isDir();
}

// "C:\Dados\base.mdb" and "/srv/base.mdb" both give "base.mdb". A name with no separator is
// returned whole.
QString Camada_BaseDados::Outros_Arquivos_RetornaBanco(const QString& vLocalBanco) {
    // Paths copied from Windows may still carry "\".
    const qsizetype p = std::max(vLocalBanco.lastIndexOf(u'/'), vLocalBanco.lastIndexOf(u'\\'));
    return p < 0 ? vLocalBanco : vLocalBanco.mid(p + 1);
}

// The result of remove is ignored. A copy that cannot be deleted is then kept, because the next
// step copies only when the file is absent.
void Camada_BaseDados::pExcluirArquivoLocal(const QString& vArquivo) { QFile::remove(vArquivo); }

// Case-sensitive and first match only. "UID=u;PWD=p" with key "PWD=" gives "p", taken up to the
// end because no ";" follows. With key "pwd=" the result is empty.
QString Camada_BaseDados::Outros_Buscar_Parametro_Conexao(const QString& vConexao, const QString& vChave) const {
    const qsizetype p = vConexao.indexOf(vChave, 0, Qt::CaseSensitive);
    if (p < 0) return {};
    const qsizetype inicio = p + vChave.size();
    const qsizetype fim = vConexao.indexOf(u';', inicio);
    return fim < 0 ? vConexao.mid(inicio) : vConexao.mid(inicio, fim - inicio);
}

// ---- Password change and conversion --------------------------------------------

namespace {

// Only a ";pwd=" prefix, in any case, is handed to itemDeConexao with key "pwd". Other text is
// returned unchanged.
QString semPrefixoSenha(const QString& sufixo) {
    if (sufixo.startsWith(QStringLiteral(";pwd="), Qt::CaseInsensitive)) return itemDeConexao(sufixo, QStringLiteral("pwd"));
    return sufixo;
}

} // namespace

// The current password is tried first; if it opens, nothing is changed. 3356 (file in use) stops
// the program. Any error except 3031 goes to the caller. 3031 leads to trying the two earlier
// passwords in turn.
void Camada_BaseDados::BASE_TrocarSenha(const QString& vLocal, const QString& vSenha) {
    auto& motor = MotorDAO();
    const auto emUso = [&] {
        MsgBox(QStringLiteral("Não foi possível atualizar a versão da base ") + vLocal + "\n" +
                   QStringLiteral("Certifique-se que ninguém esteja utilizando este arquivo!"),
               vbCritical);
        Encerrar(0);
    };
    try {
        motor.openDatabase(vLocal, false, false, vSenha)->close();
        return;
    } catch (const db::EngineError& e) {
        if (e.numero() == 3356) emUso();
        if (e.numero() != 3031) throw;
    }

    const QString anteriores[] = {instalacao().senhaBancoAnterior1, instalacao().senhaBancoAnterior2};
    std::unique_ptr<db::Database> banco;
    QString antiga;
    for (const QString& a : anteriores) {
        try {
            banco = motor.openDatabase(vLocal, true, false, QStringLiteral(";pwd=") + valorDeConexao(a));
            antiga = a;
            break;
        } catch (const db::EngineError& e) {
            if (e.numero() == 3356) emUso();
            if (e.numero() != 3031) throw;
        }
    }
    if (!banco) {
        MsgBox(QStringLiteral("A base de dados do Nerim não se encontra na versão 9!"), vbCritical);
        Encerrar(0);
    }

    // A file without TABELA_CONFIG has no version to check, so only its password is changed.
    if (!banco->tableDefs().contains(QStringLiteral("TABELA_CONFIG"))) {
        banco->newPassword(antiga, semPrefixoSenha(vSenha));
        banco->close();
        return;
    }
    bool converter = false;
    {
        // An empty table ends here: the file is closed and the password is not changed. A Null
        // version raises 94.
        auto rs = banco->openRecordset(QStringLiteral("SELECT Versao FROM TABELA_CONFIG"), db::dbOpenSnapshot);
        if (rs->eof()) {
            rs->close();
            banco->close();
            return;
        }
        const db::Value versao = rs->value(QStringLiteral("Versao"));
        rs->close();
        if (versao.isNull()) throw ErroVB(94);
        const QString primeiro = versao.toText().left(1);
        // Val of one character: a digit, or 0.
        converter = (primeiro.size() == 1 && primeiro[0].isDigit() ? primeiro[0].digitValue() : 0) < 7;
    }
    // The file is closed first. The empty argument makes Atualizar_6x7 take Sessao.Caminho_Base.
    if (converter) {
        banco->close();
        banco.reset();
        Atualizar_6x7(QString());
        return;
    }
    banco->newPassword(antiga, semPrefixoSenha(vSenha));
    banco->close();
}

// An empty base becomes Sessao.Caminho_Base. A bare file name is joined directly to Sessao.Pasta,
// with no separator added: "base.mdb" with "/opt/nerim/" gives "/opt/nerim/base.mdb".
void Camada_BaseDados::Atualizar_6x7(const QString& vBase) {
    try {
        QString base = vBase;
        if (Trim(base).isEmpty()) base = Sessao.Caminho_Base;
        if (!base.contains(u'/') && !base.contains(u'\\')) base = Sessao.Pasta + base;

        auto& g = globais();
        // When this is the shared instance, it is parked instead of destroyed, so `this` stays
        // valid for the rest of the method. Its file is closed first. Any other instance leads to
        // releasing the shared one.
        if (g.instancia.get() == this) {
            fecharBanco();
            g.liberada = std::move(g.instancia);
        } else {
            LiberarBaseDados();
        }

        const QString programa = CaminhoInstalacao(Sessao.Pasta, QStringLiteral("Dlls/AtualizaDB6x7.DLL"));
        // The converter is started without waiting for it. The program then ends whether or not it
        // was found. Only an ErroNumerado returns early, after its message, without ending.
        if (fExisteArquivo(programa)) {
            // The path travels as one argument: no shell ever sees it.
            QProcess::startDetached(programa, QStringList{base});
        } else {
            MsgBox(QStringLiteral("Não foi encontrada a DLL de conversão do banco de dados."), vbCritical);
        }
    } catch (const ErroNumerado& e) {
        MsgBox(QStringLiteral("Error n°:") + QString::number(e.numero()) + " (" + e.descricao() +
                   ") em Camada_BaseDados.Atualizar_6x7",
               vbCritical);
        return;
    }
    Encerrar(0);
}

} // namespace nerim
