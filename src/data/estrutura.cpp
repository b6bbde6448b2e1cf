// Schema requests queued by the programs that share the database, run in
// the dialect of the active mode; errors that only mean "already done" are
// passed over, so a request can be run again safely.
#include "data/camada_basedados.h"

#include "data/interno.h"
#include "platform/mensagens.h"
#include "base/vb.h"

#include <QFile>

#include <algorithm>
#include <exception>

namespace nerim {

using namespace plataforma;

namespace {

// Control flow of one run, thrown past the engine's own error handling.
struct RepetirExecucao {};
// Thrown after an error is reported. The queue sections not yet cleared stay queued, so a later
// run repeats them and relies on jaFeito to pass over what is already done.
struct PararExecucao {};
// A run in one transaction met something to tell the user: it is undone
// and made again statement by statement, where that is told as always.
struct DesfazerLote {};

// Selects which error numbers jaFeito accepts as already done.
enum class Operacao {
    CriarTabela, DeletarTabela, RenomearTabela,
    CriarCampo, DeletarCampo, RenomearCampo, PadraoOuTamanho,
    CriarIndice, DeletarIndice, RenomearIndice,
};

// Tells whether error n, for this operation and mode, only means the change is already in place.
// For example, CriarTabela in mode 1 accepts 2714, and DeletarCampo in Access accepts 3381, 3265
// or 3371. Any other number is reported.
bool jaFeito(Operacao op, bool sqlServer, long n) {
    const auto em = [n](std::initializer_list<long> l) { return std::find(l.begin(), l.end(), n) != l.end(); };
    switch (op) {
    case Operacao::CriarTabela: return sqlServer ? em({2714}) : em({3010});
    case Operacao::DeletarTabela: return sqlServer ? em({3701}) : em({3376, 3265});
    case Operacao::RenomearTabela: return sqlServer ? em({15335, 15225}) : em({3010, 3265});
    case Operacao::CriarCampo: return sqlServer ? em({2705}) : em({3380, 3265});
    case Operacao::DeletarCampo: return sqlServer ? em({4924, 4902, 3728}) : em({3381, 3265, 3371});
    case Operacao::RenomearCampo: return sqlServer ? em({15335, 15248}) : em({3191, 3265});
    case Operacao::PadraoOuTamanho: return sqlServer ? em({3728}) : false;
    case Operacao::CriarIndice: return sqlServer ? em({1913, 1902}) : em({3375, 3283});
    case Operacao::DeletarIndice: return sqlServer ? em({3701}) : em({3372, 3265, 3371});
    case Operacao::RenomearIndice: return sqlServer ? em({15335, 15248}) : em({3284, 3265});
    }
    return false;
}

// Yes/No text for the detail lines shown with a reported error.
QString simNao(bool b) { return b ? QStringLiteral("Sim") : QStringLiteral("Não"); }
// Text for the index comparison in Func_Tabela_tem_este_Indice.
QString verdadeiroFalso(bool b) { return b ? QStringLiteral("True") : QStringLiteral("False"); }

QString linhaDetalhe(const QString& texto) { return "\n\t" + texto; }

// The detail text shown with an error. An out-of-range TipoOperacao gives no label but still shows
// the table.
QString detalheTabela(const Camada_BaseDados_Estrutura& r) {
    static const char* rotulos[] = {"Criando Tabela", "Deletando Tabela", "Alterando Nome de Tabela"};
    QString t = "\n" + (r.TipoOperacao >= 0 && r.TipoOperacao <= 2 ? QString::fromUtf8(rotulos[r.TipoOperacao]) : QString()) +
                "\tTabela: " + r.Tabela;
    if (r.TipoOperacao == 0) t += linhaDetalhe("Campos: " + r.CamposSeparadosPorVirgula);
    if (r.TipoOperacao == 2) t += linhaDetalhe("Nova Tabela: " + r.TabelaDestino);
    return t;
}

// For size changes, CampoDestino holds the size in parentheses, for example "(50)".
QString detalheCampo(const Camada_BaseDados_Estrutura& r) {
    static const char* rotulos[] = {"Criando Campo", "Deletando Campo", "Alterando Nome de Campo",
                                    "Alterando Valor Padrão de Campo", "Alterando Tamanho do Campo"};
    QString t = "\n" + (r.TipoOperacao >= 0 && r.TipoOperacao <= 4 ? QString::fromUtf8(rotulos[r.TipoOperacao]) : QString()) +
                "\tTabela: " + r.Tabela;
    t += linhaDetalhe("Campo: " + r.Campo);
    if (r.TipoOperacao == 2) t += linhaDetalhe("Novo Campo: " + r.CampoDestino);
    if (r.TipoOperacao == 3) {
        t += linhaDetalhe(QStringLiteral("Valor Padrão: ") + r.ValorPadrao);
        t += linhaDetalhe("Campo Texto: " + simNao(r.CampoTexto));
    }
    if (r.TipoOperacao == 4) {
        t += linhaDetalhe("Tamanho: " + r.CampoDestino);
        t += linhaDetalhe(QStringLiteral("Campo Texto: Sim"));
    }
    return t;
}

QString detalheIndice(const Camada_BaseDados_Estrutura& r) {
    static const char* rotulos[] = {"Criando Índice", "Deletando Índice", "Alterando Nome de Índice"};
    QString t = "\n" + (r.TipoOperacao >= 0 && r.TipoOperacao <= 2 ? QString::fromUtf8(rotulos[r.TipoOperacao]) : QString()) +
                "\tTabela: " + r.Tabela;
    t += linhaDetalhe(QStringLiteral("Índice: ") + r.Indice);
    if (r.TipoOperacao == 0) {
        t += linhaDetalhe("Campos: " + r.CamposSeparadosPorVirgula);
        t += linhaDetalhe(QStringLiteral("Índice Único: ") + simNao(r.Unico));
        t += linhaDetalhe(QStringLiteral("Índice Primário: ") + simNao(r.Primario));
    }
    if (r.TipoOperacao == 2) t += linhaDetalhe(QStringLiteral("Novo Índice: ") + r.IndiceDestino);
    return t;
}

} // namespace

// ---- Queueing ----------------------------------------------------------------------

void Camada_BaseDados::Est_Tabela_Criar(const QString& vTabela, const QString& vCamposSeparadosPorVirgula,
                                        bool vIgnorarErro) {
    // Queues only; nothing runs until ESTRUTURA_Executar. Tables use 0 for create, 1 for drop and
    // 2 for rename. vCamposSeparadosPorVirgula holds "NAME TYPE" items.
    Camada_BaseDados_Estrutura r;
    r.AddTabela(0, vTabela, vCamposSeparadosPorVirgula, QString(), vIgnorarErro);
    EstruturaTabela.push_back(r);
}

void Camada_BaseDados::Est_Tabela_Deletar(const QString& vTabela, bool vIgnorarErro) {
    Camada_BaseDados_Estrutura r;
    r.AddTabela(1, vTabela, QString(), QString(), vIgnorarErro);
    EstruturaTabela.push_back(r);
}

void Camada_BaseDados::Est_Tabela_AlterarNome(const QString& vTabela, const QString& vTabelaDestino,
                                              bool vIgnorarErro) {
    Camada_BaseDados_Estrutura r;
    r.AddTabela(2, vTabela, QString(), vTabelaDestino, vIgnorarErro);
    EstruturaTabela.push_back(r);
}

// vCampo is "NAME TYPE", for example "VALOR CURRENCY". Access mode appends it after ADD COLUMN as
// given, and mode 1 converts it with Est_TrocarTipoCampo.
void Camada_BaseDados::Est_Campo_Criar(const QString& vTabela, const QString& vCampo, bool vIgnorarErro) {
    Camada_BaseDados_Estrutura r;
    r.AddCampo(0, vTabela, vCampo, QString(), QString(), false, vIgnorarErro);
    EstruturaCampo.push_back(r);
}

void Camada_BaseDados::Est_Campo_Deletar(const QString& vTabela, const QString& vCampo, bool vIgnorarErro) {
    Camada_BaseDados_Estrutura r;
    r.AddCampo(1, vTabela, vCampo, QString(), QString(), false, vIgnorarErro);
    EstruturaCampo.push_back(r);
}

void Camada_BaseDados::Est_Campo_AlterarNome(const QString& vTabela, const QString& vCampoOrigem,
                                             const QString& vCampoDestino, bool vIgnorarErro) {
    Camada_BaseDados_Estrutura r;
    r.AddCampo(2, vTabela, vCampoOrigem, vCampoDestino, QString(), false, vIgnorarErro);
    EstruturaCampo.push_back(r);
}

void Camada_BaseDados::Est_Campo_AlterarValorPadrao(const QString& vTabela, const QString& vCampo,
                                                    const QString& vValorPadrao, bool vCampoTexto, bool vIgnorarErro) {
    Camada_BaseDados_Estrutura r;
    r.AddCampo(3, vTabela, vCampo, QString(), vValorPadrao, vCampoTexto, vIgnorarErro);
    EstruturaCampo.push_back(r);
}

void Camada_BaseDados::Est_Campo_AlterarTamanho(const QString& vTabela, const QString& vCampo, std::int16_t vTamanho,
                                                bool vIgnorarErro) {
    Camada_BaseDados_Estrutura r;
    // The size is stored as "(n)" in CampoDestino, so case 4 can build "TEXT(n)".
    r.AddCampo(4, vTabela, vCampo, "(" + QString::number(vTamanho) + ")", QString(), true, vIgnorarErro);
    EstruturaCampo.push_back(r);
}

void Camada_BaseDados::Est_Indice_Criar(const QString& vTabela, const QString& vCamposSeparadosPorVirgula,
                                        const QString& vIndice, bool vUnico, bool vPrimario, bool vIgnorarErro) {
    Camada_BaseDados_Estrutura r;
    r.AddIndice(0, vTabela, vIndice, vCamposSeparadosPorVirgula, vUnico, vPrimario, QString(), vIgnorarErro);
    EstruturaIndice.push_back(r);
}

void Camada_BaseDados::Est_Indice_Deletar(const QString& vTabela, const QString& vIndice, bool vIgnorarErro) {
    Camada_BaseDados_Estrutura r;
    r.AddIndice(1, vTabela, vIndice, QString(), false, false, QString(), vIgnorarErro);
    EstruturaIndice.push_back(r);
}

void Camada_BaseDados::Est_Indice_AlterarNome(const QString& vTabela, const QString& vIndiceOrigem,
                                              const QString& vIndiceDestino, bool vIgnorarErro) {
    Camada_BaseDados_Estrutura r;
    r.AddIndice(2, vTabela, vIndiceOrigem, QString(), false, false, vIndiceDestino, vIgnorarErro);
    EstruturaIndice.push_back(r);
}

// ---- Running ------------------------------------------------------------------------

QString Camada_BaseDados::Est_TrocarTipoCampo(const QString& vCampo) const {
    // Converts an Access column definition to SQL Server types. For example, "NOME TEXT(40)"
    // splits at the blank into "NOME " and "TEXT(40)". The ")" is at index 7, so the size is
    // mid(5, 2) = "40", giving "NOME NVARCHAR(40)". Without a blank, the name part is empty. Any
    // type not listed, including an empty one, becomes BIT.
    const qsizetype branco = vCampo.indexOf(u' ');
    const QString nome = vCampo.left(branco + 1);   // up to and including the blank
    QString tipo = UCase(vCampo.mid(branco + 1));
    QString tamanho;
    if (tipo.startsWith(QStringLiteral("TEXT"))) {
        const qsizetype fecha = tipo.indexOf(u')');
        // A TEXT with no ")" at index 5 or later, such as bare "TEXT", throws error 5.
        if (fecha < 5) throw ErroVB(5);
        tamanho = tipo.mid(5, fecha - 5);
        tipo = QStringLiteral("TEXT");
    }
    tipo = Trim(tipo);
    QString sql;
    if (tipo == QStringLiteral("TEXT")) sql = "NVARCHAR(" + tamanho + ")";
    else if (tipo == QStringLiteral("MEMO")) sql = QStringLiteral("NVARCHAR(MAX)");
    else if (tipo == QStringLiteral("BYTE")) sql = QStringLiteral("TINYINT");
    else if (tipo == QStringLiteral("INTEGER")) sql = QStringLiteral("SMALLINT");
    else if (tipo == QStringLiteral("LONG")) sql = QStringLiteral("INT");
    else if (tipo == QStringLiteral("SINGLE")) sql = QStringLiteral("REAL");
    else if (tipo == QStringLiteral("DOUBLE")) sql = QStringLiteral("FLOAT");
    else if (tipo == QStringLiteral("DATE") || tipo == QStringLiteral("DATETIME")) sql = QStringLiteral("DATETIME");
    else if (tipo == QStringLiteral("CURRENCY")) sql = QStringLiteral("MONEY");
    else if (tipo == QStringLiteral("COUNTER")) sql = QStringLiteral("INT IDENTITY(1,1) NOT NULL");
    else sql = QStringLiteral("BIT");
    return nome + sql;
}

// Reads the table name after " ON " in an index command and drops that table's first primary
// index, returning true. It returns false when there is no " ON ", no primary index, or any
// exception. Every true removes one index, so the retry in passo cannot repeat without end.
bool Camada_BaseDados::Est_Indice_DeletarPrimario(const QString& vComando) {
    try {
        const qsizetype on = vComando.indexOf(QStringLiteral(" ON "));
        if (on < 0) return false;
        const qsizetype inicio = on + 4;
        const qsizetype fim = vComando.indexOf(u' ', inicio);
        const QString tabela = fim < 0 ? vComando.mid(inicio) : vComando.mid(inicio, fim - inicio);
        const db::Indexes indices = banco_->tableDefs().item(tabela).indexes();
        for (int i = 0; i < indices.count(); ++i) {
            const db::Index indice = indices.item(i);
            if (indice.primary()) {
                banco_->execute("DROP INDEX " + indice.name() + " ON " + tabela, db::dbFailOnError);
                return true;
            }
        }
        return false;
    } catch (const std::exception&) {
        return false;
    }
}

// In Access mode, the queues are first tried as one transaction; otherwise, or when that is given
// up, they run in plain passes. A call made while a batch is running goes straight to the plain
// passes.
void Camada_BaseDados::ESTRUTURA_Executar(bool vMostrarErro) {
    if (!banco_) return;
    if (!emLote_ && executarFilasEmLote()) return;
    try {
        // Each true means the user chose Retry. Sections that were already cleared are not rerun.
        while (executarFilas(vMostrarErro)) {
        }
    } catch (const std::exception&) {
        // Anything outside the statements themselves: reported, the run stops.
        Erro_Carregar();
        Erro_Tratar(vMostrarErro, QStringLiteral("Camada_BaseDados.ESTRUTURA_Executar"), QString(), true, false, true,
                    QString());
    }
}

// In Access mode the queues first run in one transaction, committed once (a
// first consultation makes the history table: one sync of the file instead
// of one per statement). Anything the user must be told (an error, a
// busy file) or a commit that fails undoes the whole run and gives the queues
// back, for the run statement by statement that tells it; true when the
// queues were done here.
bool Camada_BaseDados::executarFilasEmLote() {
    // Only Access mode with something queued is batched.
    if (TipoBancoDados != 0 || (EstruturaTabela.empty() && EstruturaCampo.empty() && EstruturaIndice.empty())) return false;
    // Copies taken before the run, so a rollback can give back the queues with their Criado flags
    // as they were.
    const ColecaoEstrutura tabelas = EstruturaTabela, campos = EstruturaCampo, indices = EstruturaIndice;
    try {
        banco_->beginTrans();
    } catch (const std::exception&) {
        return false;
    }
    emLote_ = true;
    bool feito = false;
    try {
        // In a batch, passo throws DesfazerLote before any box or report, so this run can only
        // finish or throw.
        executarFilas(false);
        banco_->commitTrans();
        feito = true;
    } catch (const DesfazerLote&) {
    } catch (const std::exception&) {
    }
    // Reset before the plain run, so that run reports and asks as usual.
    emLote_ = false;
    if (feito) return true;
    try {
        banco_->rollback();
    } catch (const std::exception&) {
    }
    EstruturaTabela = tabelas;
    EstruturaCampo = campos;
    EstruturaIndice = indices;
    return false;
}

// One pass over the three queues; true when the user asked to try again.
bool Camada_BaseDados::executarFilas(bool vMostrarErro) {
    // Runs the table queue, then the field queue, then the index queue, then refreshes links. Each
    // queue is cleared only after its whole section ran.
    const bool sqlServer = TipoBancoDados == 1;

    // Runs one statement (or one engine operation) under the run's error
    // rules; false when an error was passed over.
    std::function<bool(Operacao, bool, const QString&, const QString&, const std::function<void()>&)> passo;
    // Only engine and numbered errors are caught here; any other exception goes up to
    // ESTRUTURA_Executar, which reports it. Engine operations pass an empty comando, so they never
    // take the primary-index retry.
    passo = [&](Operacao op, bool ignorar, const QString& detalhe, const QString& comando,
                const std::function<void()>& acao) -> bool {
        long numero = 0;
        QString descricao;
        try {
            acao();
            return true;
        } catch (const db::EngineError& e) {
            numero = e.numero();
            descricao = e.descricao();
            if (sqlServer) {
                const auto& lista = e.errors().empty() ? MotorDAO().errors() : e.errors();
                if (!lista.empty()) {
                    numero = lista.front().number;
                    descricao = lista.front().description;
                }
            }
        } catch (const ErroNumerado& e) {
            numero = e.numero();
            descricao = e.descricao();
        }
        // An index command that fails with 3283 runs again once a primary index on its table has
        // been dropped.
        if (numero == 3283 && !comando.isEmpty() && Est_Indice_DeletarPrimario(comando))
            return passo(op, ignorar, detalhe, comando, acao);
        bool relatar = true;
        // A busy database stops the run. Outside a batch, the user may retry the whole pass;
        // Cancel leaves relatar set, so the error is reported and the run stops.
        if ((!sqlServer && numero == 3211) || numero == 3262 || numero == 3218) {
            if (emLote_) throw DesfazerLote{};
            const int resposta =
                MsgBox(QStringLiteral("As modificações na base de dados não puderam ser efetuadas pois a base de dados "
                                      "está ocupada!") +
                           "\n\n" + QStringLiteral("Gostaria de tentar fazer a operação novamente?"),
                       vbRetryCancel | vbCritical);
            if (resposta == vbRetry) throw RepetirExecucao{};
        } else if (ignorar || jaFeito(op, sqlServer, numero)) {
            relatar = false;
        }
        if (!relatar) return false;
        if (emLote_) throw DesfazerLote{};
        ErroNumero = std::int32_t(numero);
        ErroDescricao = descricao;
        Erro_Tratar(vMostrarErro, QStringLiteral("Camada_BaseDados.ESTRUTURA_Executar"), detalhe, true, false, true,
                    QString());
        throw PararExecucao{};
    };
    // Runs SQL text through COMANDO_Executar under passo's rules, with a fresh copy of the text
    // for each attempt.
    const auto sql = [&](Operacao op, bool ignorar, const QString& detalhe, const QString& comando) {
        return passo(op, ignorar, detalhe, comando, [&] {
            QString texto = comando;
            COMANDO_Executar(texto, true, false, false, 270);
        });
    };

    // In one transaction a field added to a table made in the same run goes
    // into its CREATE TABLE (adding a column makes SQLite read the whole
    // schema again): the same table, one statement less. Made statement by
    // statement, the queue runs as written.
    std::vector<Camada_BaseDados_Estrutura*> dobrados;   // fields in a CREATE TABLE
    // Finds a create request for that table name, ignoring case.
    const auto novaTabela = [&](const QString& nome) {
        return std::find_if(EstruturaTabela.begin(), EstruturaTabela.end(), [&](const Camada_BaseDados_Estrutura& t) {
            return t.TipoOperacao == 0 && t.Tabela.compare(nome, Qt::CaseInsensitive) == 0;
        });
    };
    // Folding happens only in a batch, which is Access mode only, so mode 1 never has folded
    // fields.
    if (emLote_)
        for (auto& c : EstruturaCampo)
            if (c.TipoOperacao == 0 && novaTabela(c.Tabela) != EstruturaTabela.end()) dobrados.push_back(&c);
    std::vector<QString> tabelasFeitas;   // created here, with their folded fields
    // A field is skipped only when its table's CREATE was actually made in this run. If the CREATE
    // was passed over, the field still runs as an ALTER TABLE.
    const auto dobrado = [&](const Camada_BaseDados_Estrutura& c) {
        return std::find(dobrados.begin(), dobrados.end(), &c) != dobrados.end() &&
               std::any_of(tabelasFeitas.begin(), tabelasFeitas.end(),
                           [&](const QString& t) { return t.compare(c.Tabela, Qt::CaseInsensitive) == 0; });
    };

    try {
        // 1. Tables
        for (auto& r : EstruturaTabela) {
            const QString det = detalheTabela(r);
            const bool ign = r.IgnorarErro;
            switch (r.TipoOperacao) {
            case 0: {
                QString lista = r.CamposSeparadosPorVirgula;
                // Folded items are "NAME TYPE" text, appended to the column list.
                for (const Camada_BaseDados_Estrutura* c : dobrados)
                    if (c->Tabela.compare(r.Tabela, Qt::CaseInsensitive) == 0) lista += QStringLiteral(", ") + c->Campo;
                if (sqlServer) {
                    QStringList partes;
                    // For example, "A LONG, B TEXT(10)" becomes "A INT,B NVARCHAR(10)".
                    for (const QString& p : r.CamposSeparadosPorVirgula.split(u','))
                        partes << Est_TrocarTipoCampo(Trim(p));
                    lista = partes.join(u',');
                }
                const bool ok = sql(Operacao::CriarTabela, ign, det, "CREATE TABLE " + r.Tabela + "(" + lista + ")");
                // Only a CREATE that ran without error counts as made; Criado is set either way.
                if (ok) tabelasFeitas.push_back(r.Tabela);
                r.Criado = true;
                if (sqlServer && ok)
                    passo(Operacao::CriarTabela, ign, det, QString(), [&] { Est_Tabela_Vincular(r.Tabela); });
                break;
            }
            case 1:
                sql(Operacao::DeletarTabela, ign, det, "DROP TABLE " + r.Tabela);
                r.Criado = true;
                break;
            case 2:
                if (sqlServer)
                    sql(Operacao::RenomearTabela, ign, det,
                        "EXEC SP_RENAME '" + r.Tabela + "', '" + r.TabelaDestino + "'");
                else
                    passo(Operacao::RenomearTabela, ign, det, QString(),
                          [&] { banco_->tableDefs().item(r.Tabela).setName(r.TabelaDestino); });
                r.Criado = true;
                break;
            default: break;
            }
        }
        // Reached only when every table request ran or was passed over.
        EstruturaTabela.clear();

        // 2. Fields
        for (auto& r : EstruturaCampo) {
            if (dobrado(r)) {
                r.Criado = true;
                continue;
            }
            const QString det = detalheCampo(r);
            const bool ign = r.IgnorarErro;
            // The default constraint name made by case 3 in mode 1, for example
            // "[VP_TABELA_X_VALOR]". Dropping a column drops this constraint first. When it does
            // not exist, 3728 is in the DeletarCampo list, so that error is passed over.
            const QString restricao = "[VP_" + r.Tabela + "_" + r.Campo + "]";
            switch (r.TipoOperacao) {
            case 0:
                if (sqlServer) sql(Operacao::CriarCampo, ign, det, "ALTER TABLE " + r.Tabela + " ADD " + Est_TrocarTipoCampo(r.Campo));
                else sql(Operacao::CriarCampo, ign, det, "ALTER TABLE " + r.Tabela + " ADD COLUMN " + r.Campo);
                break;
            case 1:
                if (sqlServer)
                    sql(Operacao::DeletarCampo, ign, det, "ALTER TABLE " + r.Tabela + " DROP CONSTRAINT " + restricao);
                sql(Operacao::DeletarCampo, ign, det, "ALTER TABLE " + r.Tabela + " DROP COLUMN " + r.Campo);
                break;
            case 2:
                if (sqlServer)
                    sql(Operacao::RenomearCampo, ign, det,
                        "EXEC SP_RENAME '" + r.Tabela + ".[" + r.Campo + "]', '" + r.CampoDestino + "', 'COLUMN'");
                else
                    passo(Operacao::RenomearCampo, ign, det, QString(), [&] {
                        banco_->tableDefs().item(r.Tabela).fields().item(r.Campo).setName(r.CampoDestino);
                    });
                break;
            case 3: {
                // A text default is the caller's value: its apostrophes are doubled.
                const QString q = r.CampoTexto ? dados::EntreAspas(r.ValorPadrao) : r.ValorPadrao;
                if (sqlServer) {
                    // The old default is dropped, a new one is added, and then existing NULLs are
                    // filled so older rows get the value too.
                    sql(Operacao::PadraoOuTamanho, ign, det, "ALTER TABLE " + r.Tabela + " DROP CONSTRAINT " + restricao);
                    sql(Operacao::PadraoOuTamanho, ign, det,
                        "ALTER TABLE " + r.Tabela + " ADD CONSTRAINT " + restricao + " DEFAULT " + q + " FOR " + r.Campo);
                    sql(Operacao::PadraoOuTamanho, ign, det,
                        "UPDATE " + r.Tabela + " SET " + r.Campo + " = " + q + " WHERE " + r.Campo + " IS NULL");
                } else {
                    // The engine is given the raw value, while the UPDATE below uses the quoted q.
                    passo(Operacao::PadraoOuTamanho, ign, det, QString(), [&] {
                        banco_->tableDefs().item(r.Tabela).fields().item(r.Campo).setDefaultValue(r.ValorPadrao);
                    });
                    sql(Operacao::PadraoOuTamanho, ign, det,
                        "UPDATE " + r.Tabela + " SET " + r.Campo + " = " + q + " WHERE ISNULL(" + r.Campo + ")");
                }
                break;
            }
            case 4: {
                // For example, CampoDestino "(50)" gives "TEXT(50)". In mode 1 this has no blank,
                // so the name part is empty and the type becomes "NVARCHAR(50)".
                const QString tipo = sqlServer ? Est_TrocarTipoCampo("TEXT" + r.CampoDestino) : "TEXT" + r.CampoDestino;
                sql(Operacao::PadraoOuTamanho, ign, det, "ALTER TABLE " + r.Tabela + " ALTER COLUMN " + r.Campo + " " + tipo);
                break;
            }
            default: break;
            }
            // Marks every known field operation, including ones whose error was passed over.
            if (r.TipoOperacao >= 0 && r.TipoOperacao <= 4) r.Criado = true;
        }
        EstruturaCampo.clear();

        // 3. Indexes
        for (auto& r : EstruturaIndice) {
            const QString det = detalheIndice(r);
            const bool ign = r.IgnorarErro;
            switch (r.TipoOperacao) {
            case 0:
                // In mode 1, a primary index is CLUSTERED and placed ON [PRIMARY]; in Access mode
                // it uses WITH PRIMARY.
                if (sqlServer)
                    sql(Operacao::CriarIndice, ign, det,
                        "CREATE " + (r.Unico ? QStringLiteral(" UNIQUE ") : QString()) +
                            (r.Primario ? QStringLiteral(" CLUSTERED ") : QString()) + " INDEX " + r.Indice + " ON " +
                            r.Tabela + " (" + r.CamposSeparadosPorVirgula + ")" +
                            (r.Primario ? QStringLiteral(" ON [PRIMARY]") : QString()));
                else
                    sql(Operacao::CriarIndice, ign, det,
                        "CREATE " + (r.Unico ? QStringLiteral("UNIQUE") : QString()) + " INDEX " + r.Indice + " ON " +
                            r.Tabela + " (" + r.CamposSeparadosPorVirgula + ")" +
                            (r.Primario ? QStringLiteral(" WITH PRIMARY") : QString()));
                break;
            case 1: sql(Operacao::DeletarIndice, ign, det, "DROP INDEX " + r.Indice + " ON " + r.Tabela); break;
            case 2:
                if (sqlServer)
                    sql(Operacao::RenomearIndice, ign, det,
                        "EXEC SP_RENAME '" + r.Tabela + ".[" + r.Indice + "]', '" + r.IndiceDestino + "', 'INDEX'");
                else
                    passo(Operacao::RenomearIndice, ign, det, QString(), [&] {
                        banco_->tableDefs().item(r.Tabela).indexes().item(r.Indice).setName(r.IndiceDestino);
                    });
                break;
            default: break;
            }
            if (r.TipoOperacao >= 0 && r.TipoOperacao <= 2) r.Criado = true;
        }
        EstruturaIndice.clear();

        // 4. Links
        passo(Operacao::CriarCampo, false, QStringLiteral("Atualizando os vínculos das tabelas!"), QString(),
              [&] { Est_Tabela_AtualizarVinculos(); });
    } catch (const RepetirExecucao&) {
        // ESTRUTURA_Executar then loops and runs another pass.
        return true;
    } catch (const PararExecucao&) {
        return false;
    }
    return false;
}

// Links a server table into the local database under the same name, using the connection from
// conexaoTabelaConfig. It then marks the links as present only in the local copy, so
// Est_Tabela_AtualizarVinculos writes the file back.
void Camada_BaseDados::Est_Tabela_Vincular(const QString& vTabela) {
    if (!banco_ || TipoBancoDados != 1) return;
    db::TableDef vinculo = banco_->createTableDef(vTabela, db::dbAttachSavePWD, vTabela, conexaoTabelaConfig());
    banco_->tableDefs().append(vinculo);
    banco_->tableDefs().refresh();
    vinculosSoNaCopia_ = true;
}

// Refreshes existing links, links any server table that has none, and then, when a link was added,
// writes the local copy back over the shared file and reopens the copy. Any error is reported with
// the name of the table being handled as detail.
void Camada_BaseDados::Est_Tabela_AtualizarVinculos() {
    if (!banco_ || TipoBancoDados != 1) return;
    QString nomeAtual;
    try {
        // 1. Refresh the links; one whose server table is gone is removed.
        for (bool recomecar = true; recomecar;) {
            recomecar = false;
            db::TableDefs tabelas = banco_->tableDefs();
            for (int i = 0; i < tabelas.count(); ++i) {
                db::TableDef tabela = tabelas.item(i);
                nomeAtual = tabela.name();
                if (!UCase(nomeAtual).startsWith(QStringLiteral("TABELA_"))) continue;
                // A local table is data, not a link: never removed here.
                if (Trim(tabela.connect()).isEmpty()) continue;
                try {
                    tabela.refreshLink();
                } catch (const db::EngineError& e) {
                    // Any other refresh error goes to the outer catch and is reported.
                    if (e.numero() != 3011 && e.numero() != 3219) throw;
                    tabelas.remove(nomeAtual);
                    recomecar = true;
                    break;
                }
            }
        }

        // 2. Link every server table that has no link yet.
        auto rs = CONSULTA_Carregar(QStringLiteral("SELECT * FROM sysobjects WHERE xtype='U' ORDER BY NAME"), false, true,
                                    270);
        if (rs) {
            while (!rs->eof()) {
                const QString nome = rs->value(QStringLiteral("Name")).toText();
                nomeAtual = nome;
                if (!banco_->tableDefs().contains(nome)) Est_Tabela_Vincular(nome);
                rs->moveNext();
            }
            rs->close();
        }
        // Also those of tables this run created on the server: otherwise
        // the next copy of the shared file lacks them.
        if (!vinculosSoNaCopia_) return;

        // 3. The shared file gets the new links too; then reopen the copy.
        // A write-back that fails or is refused (the shared file in use)
        // still reopens the copy before it is reported: the links are kept
        // there and the module goes on working.
        const dados::TravaDaCopia travaDaCopia;
        // The lock is held to the end of the try block, covering the close, the write-back and the
        // reopen.
        fecharBanco();
        const QString copia = vBancoCopiaLocal.isEmpty() ? BancoDados_Local : vBancoCopiaLocal;
        std::exception_ptr falhaAoDevolver;
        // Writes back only when both files are known and differ, ignoring case.
        if (!vBancoCopiaLocal.isEmpty() && !vBancoOriginal_Local.isEmpty() &&
            UCase(vBancoCopiaLocal) != UCase(vBancoOriginal_Local)) {
            try {
                SubstituirArquivo(vBancoCopiaLocal, vBancoOriginal_Local);
                // Cleared only on success, so a later call tries the write-back again.
                vinculosSoNaCopia_ = false;
            } catch (const std::exception&) {
                falhaAoDevolver = std::current_exception();
            }
        } else {
            vinculosSoNaCopia_ = false;   // no copy: the links are in the shared file
        }
        QString local = copia;
        const QString senha = BancoDados_Senha;
        BASE_Definir(local, senha, true, true, true, false, false, false);
        // The write-back failure is raised only after the copy is open again.
        if (falhaAoDevolver) std::rethrow_exception(falhaAoDevolver);
    } catch (const std::exception&) {
        Erro_Carregar();
        Erro_Tratar(true, QStringLiteral("Camada_BaseDados.Est_Tabela_AtualizarVinculos"), nomeAtual, false, false,
                    false, QString());
    }
}

// Searches only the pending queue, which a completed run clears, so it finds requests only while
// the queue still holds them and returns false otherwise. The match is case-sensitive, and a
// create request's Campo includes its type.
bool Camada_BaseDados::Est_Campo_Criado(std::int32_t vTipoOperacao, const QString& vTabela,
                                        const QString& vCampo) const {
    for (const auto& r : EstruturaCampo)
        if (r.TipoOperacao == vTipoOperacao && r.Tabela == vTabela && r.Campo == vCampo) return r.Criado;
    return false;
}

bool Camada_BaseDados::Est_Indice_Criado(std::int32_t vTipoOperacao, const QString& vTabela,
                                         const QString& vIndice) const {
    for (const auto& r : EstruturaIndice)
        if (r.TipoOperacao == vTipoOperacao && r.Tabela == vTabela && r.Indice == vIndice) return r.Criado;
    return false;
}

// ---- Questions ----------------------------------------------------------------------

bool Camada_BaseDados::Existe_Tabela(const QString& vTabela) {
    // No database and any exception both give false, so a failure looks like a missing table.
    if (!banco_) return false;
    try {
        return banco_->tableDefs().contains(vTabela);
    } catch (const std::exception&) {
        return false;
    }
}

bool Camada_BaseDados::Existe_Campo(const QString& vTabela, const QString& vCampo) {
    if (!banco_) return false;
    try {
        return banco_->tableDefs().item(vTabela).fields().contains(vCampo);
    } catch (const std::exception&) {
        return false;
    }
}

bool Camada_BaseDados::Existe_Indice(const QString& vTabela, const QString& vIndice) {
    if (!banco_) return false;
    try {
        return banco_->tableDefs().item(vTabela).indexes().contains(vIndice);
    } catch (const std::exception&) {
        return false;
    }
}

bool Camada_BaseDados::Existe_Indice_PrimarioExclusivo(const QString& vTabela, const QString& vIndice) {
    if (!banco_) return false;
    try {
        const db::Index i = banco_->tableDefs().item(vTabela).indexes().item(vIndice);
        return i.primary() && i.unique();
    } catch (const std::exception&) {
        return false;
    }
}

// Gives 0 when there is no database or on any exception.
long Camada_BaseDados::Tipo_Campo_Tabela(const QString& vTabela, const QString& vCampo) {
    if (!banco_) return 0;
    try {
        return long(banco_->tableDefs().item(vTabela).fields().item(vCampo).type());
    } catch (const std::exception&) {
        return 0;
    }
}

long Camada_BaseDados::Tamanho_Campo(const QString& vTabela, const QString& vCampo) {
    if (!banco_) return 0;
    try {
        return banco_->tableDefs().item(vTabela).fields().item(vCampo).size();
    } catch (const std::exception&) {
        return 0;
    }
}

// Returns true when the table has no indexes at all or when the index matches all three flags. The
// first mismatch is appended to vTexto, for example "Unique: False <> True". Error 3265 also gives
// true. Other numbered errors show a box and give false; other exceptions are not caught here.
bool Camada_BaseDados::Func_Tabela_tem_este_Indice(const QString& vTabela, const QString& vIndice, QString& vTexto,
                                                   bool vPrimario, bool vUnico, bool vIgnoraNulos) {
    if (!banco_) return false;
    try {
        const db::Indexes indices = banco_->tableDefs().item(vTabela).indexes();
        if (indices.count() == 0) return true;
        const db::Index i = indices.item(vIndice);
        const auto diferenca = [&](const char* rotulo, bool tem, bool quer) {
            vTexto += QLatin1String(rotulo) + verdadeiroFalso(tem) + " <> " + verdadeiroFalso(quer);
            return false;
        };
        if (i.primary() != vPrimario) return diferenca("Primary: ", i.primary(), vPrimario);
        if (i.unique() != vUnico) return diferenca("Unique: ", i.unique(), vUnico);
        if (i.ignoreNulls() != vIgnoraNulos) return diferenca("IgnoreNulls: ", i.ignoreNulls(), vIgnoraNulos);
        return true;
    } catch (const ErroNumerado& e) {
        if (e.numero() == 3265) return true;
        MsgBox(QStringLiteral("Ocorreu o erro ") + QString::number(e.numero()) + " - " + e.descricao() + "\n" +
                   QStringLiteral("Camada_BaseDados.Func_Tabela_tem_este_Indice"),
               vbCritical);
        return false;
    }
}

// For the first pending index create whose existing index differs, it clears the whole index
// queue, drops that index, and runs ESTRUTURA_Executar, which also runs any pending table and
// field requests. It then describes the drop in vTexto. The caller must queue the create again.
void Camada_BaseDados::Sub_Verifica_Se_Indice_do_DB_E_o_mesmo_que_estou_tentando_criar(QString& vTexto) {
    try {
        // Works on a copy because the queue is cleared inside the loop.
        const ColecaoEstrutura pedidos = EstruturaIndice;
        for (const auto& r : pedidos) {
            if (r.TipoOperacao != 0) continue;
            QString diferenca;
            // IgnoreNulls is always compared as false.
            if (Func_Tabela_tem_este_Indice(r.Tabela, r.Indice, diferenca, r.Primario, r.Unico, false)) continue;
            EstruturaIndice.clear();
            Est_Indice_Deletar(r.Tabela, r.Indice, true);
            ESTRUTURA_Executar(false);
            vTexto = QStringLiteral("Deletar Índice não conforme. (") + r.Tabela + "." + r.Indice + ") - {Unique: " +
                     verdadeiroFalso(r.Unico) + "; Primario: " + verdadeiroFalso(r.Primario) +
                     "; IgnoreNulls: " + verdadeiroFalso(false) + "} => " + diferenca;
            return;
        }
    } catch (const ErroNumerado& e) {
        MsgBox(QStringLiteral("Ocorreu o erro ") + QString::number(e.numero()) + " - " + e.descricao() + "\n" +
                   QStringLiteral("Camada_BaseDados.Sub_Verifica_Se_Indice_do_DB_E_o_mesmo_que_estou_tentando_criar"),
               vbCritical);
    }
}

} // namespace nerim
