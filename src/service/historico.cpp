#include "service/historico.h"

#include "data/camada_basedados.h"
#include "platform/relogio.h"
#include "service/module_xml.h"
#include "service/produtos_resposta.h"
#include "service/reserva.h"
#include "service/selecao_produto.h"
#include "base/instalacao.h"
#include "base/registro.h"
#include "base/sessao.h"
#include "base/utilitarios.h"
#include "base/vb.h"
#include "platform/mensagens.h"

#include <QCoreApplication>
#include <QFile>
#include <QCursor>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScopeGuard>

#include <optional>
#include <utility>
#include <vector>

namespace nerim {

using dados::EntreAspas;

namespace {

constexpr std::int16_t kTempo = 270;
const QString kTabela = QStringLiteral("Tabela_Pradex_Hist");
constexpr qsizetype kTamanhoCodigo = 20;   // Codigo TEXT(20)

Camada_BaseDados& base() { return BaseDados(); }

// The data layer's day expression of a column or literal (dd/mm/yyyy text).
QString dia(const QString& x) { return base().Con_Format(x, 16); }

QString hoje() { return plataforma::agora().toString(QStringLiteral("dd/MM/yyyy")); }

QString textoOuVazio(const db::Value& v) { return v.isNull() ? QString() : v.toText(); }

const QString kRotuloInclusao = QStringLiteral("ModuleWeb.Sub_Incluir_Historico_Pradex");

// Logged only: the user is told once, by the window, in plain words.
void registrarBloqueio(const ErroNumerado& e, const QString& rotulo) {
    GravarErroSemAviso(QStringLiteral("O histórico de consultas está bloqueado por outro programa (erro ") +
                           QString::number(e.numero()) + u')',
                       rotulo);
}

struct LinhaHistorico {
    QString codigo;
    QString reserva;  // the barcode asked: its claim of the day goes once the row is stored
    long funcionario = 0;
    QDateTime dia;
    QString xml;
    QString mensagem; // empty: Null
};

// A write held back by a lock: a row to insert, or a row to mark applied.
struct Pendente {
    bool inserir = true;
    LinhaHistorico linha;
    bool atualizado = false;
    long contador = 0;
    bool daConsulta = false; // the consultation in hand's own row
};

struct EstadoHistorico {
    long contadorConsulta = 0;     // the consultation in hand's stored row
    bool consultaPendente = false; // its insert waits for a lock
    bool bloqueadaNaConsulta = false; // its insert met a lock
    std::vector<Pendente> pendentes;
    // The consultation's row kept back while its grid is painted.
    std::optional<LinhaHistorico> adiada;
    int adiamentos = 0;
    FalhaDaLinha falha;   // of the last consultation's row
    QString codigoDaLinha;   // and its code
};

EstadoHistorico& estado() {
    static EstadoHistorico e;
    return e;
}

// The Contador the last INSERT of this connection gave (0 when it cannot be
// read: then nothing will be marked). On SQL Server the INSERT's own batch
// read it: @@IDENTITY there is the session's last key in any scope (a
// trigger's), and SCOPE_IDENTITY() in another batch is Null.
long contadorInserido() {
    if (base().TipoBancoDados == 1) return static_cast<long>(base().UltimaIdentidade);
    try {
        auto rs = base().CONSULTA_Carregar(QStringLiteral("SELECT @@IDENTITY AS Contador"), false, true, kTempo);
        long c = 0;
        if (rs && !rs->eof()) {
            const db::Value v = rs->value(QStringLiteral("Contador"));
            if (!v.isNull()) c = static_cast<long>(v.toInt64());
        }
        if (rs) rs->close();
        return c;
    } catch (const ErroNumerado& e) {
        GravarErroSemAviso(QStringLiteral("A linha gravada no histórico não pôde ser identificada (") +
                               MensagemDeErro(e.numero(), e.descricao()) +
                               QStringLiteral("); ela não será marcada como aplicada"),
                           kRotuloInclusao);
        return 0;
    }
}

// The service's barcode may be longer than the column: the consultation is
// kept all the same, under the first characters (its XML holds the whole
// answer), and the cut is logged. The data layer stores the code trimmed.
QString codigoDaResposta(const QString& ean) {
    const QString aparado = Trim(ean);
    if (aparado.size() <= kTamanhoCodigo) return ean;
    qsizetype n = kTamanhoCodigo;
    if (aparado[n - 1].isHighSurrogate()) --n;
    const QString cortado = aparado.left(n);
    GravarErroSemAviso(QStringLiteral("O código da resposta do serviço tem ") + QString::number(aparado.size()) +
                           QStringLiteral(" caracteres, mais do que os %1 do histórico; gravado como ").arg(kTamanhoCodigo) +
                           SemControles(cortado) + QStringLiteral(" (o XML guardado tem o código inteiro: ") +
                           SemControles(aparado) + u')',
                       kRotuloInclusao);
    return cortado;
}

long inserir(const LinhaHistorico& l, bool atualizado) {
    Camada_BaseDados& b = base();
    // The module makes this table's texts Unicode on SQL Server (NVARCHAR).
    b.EDITAR_CampoValor(QStringLiteral("Codigo"), db::Value::text(l.codigo), 7);
    b.EDITAR_CampoValor(QStringLiteral("funcionario"), db::Value::longInt(static_cast<std::int32_t>(l.funcionario)), 1);
    b.EDITAR_CampoValor(QStringLiteral("Dia"), db::Value::dateTime(l.dia), 4);
    b.EDITAR_CampoValor(QStringLiteral("Atualizado"), db::Value::boolean(atualizado), 5);
    b.EDITAR_CampoValor(QStringLiteral("XML_Trib"), db::Value::text(l.xml), 7);
    b.EDITAR_CampoValor(QStringLiteral("MSG"),
                        Trim(l.mensagem).isEmpty() ? db::Value::null() : db::Value::text(l.mensagem), 7);
    b.EDITAR_Executar_INSERT(kTabela, true, false, false);
    const long contador = contadorInserido();
    if (!l.reserva.isEmpty()) Sub_Liberar_Consulta(l.reserva);
    return contador;
}

void marcar(long contador) {
    QString sql = SQL_Marcar_Historico_Atualizado(contador);
    base().COMANDO_Executar(sql, true, false, true, kTempo);
}

// The consultation's own row: stored, or held for another program's lock.
void gravarDaConsulta(const LinhaHistorico& linha) {
    estado().falha = {};
    try {
        estado().contadorConsulta = inserir(linha, false);
    } catch (const ErroNumerado& e) {
        if (!ErroDeBloqueio(e)) {
            estado().falha = {e.numero(), e.descricao()};
            throw;
        }
        // Another program holds the file: the answer is shown all the
        // same and the row waits for the lock to go.
        registrarBloqueio(e, kRotuloInclusao);
        Pendente p;
        p.linha = linha;
        p.daConsulta = true;
        estado().pendentes.push_back(p);
        estado().consultaPendente = true;
        estado().bloqueadaNaConsulta = true;
    }
}

// Said in the error log once a day (the day of the last notice is kept
// beside the logs): every start tries again.
void avisarSemIndices(const QStringList& campos) {
    const QString marca = CaminhoInstalacao(CaminhoInstalacao(Sessao.Pasta, QStringLiteral("LOGs")),
                                            QStringLiteral("Indices_Historico.txt"));
    const QString hojeTexto = plataforma::agora().toString(QStringLiteral("yyyy-MM-dd"));
    QFile f(marca);
    if (f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).trimmed() == hojeTexto) return;
    f.close();
    GravarErroSemAviso(QStringLiteral("O histórico de consultas (") + kTabela + QStringLiteral(") está sem o índice de ") +
                           campos.join(QStringLiteral(" e de ")) +
                           QStringLiteral(", que não pôde ser criado (a conta do banco pode não ter o direito de "
                                          "alterar a estrutura): as consultas leem o histórico inteiro, mais devagar. "
                                          "Aviso dado uma vez por dia."),
                       QStringLiteral("ModuleWeb.Sub_Verifica_Tabela_Pradex"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(hojeTexto.toUtf8());
}

} // namespace

bool ErroDeBloqueio(const ErroNumerado& e) { return e.numero() == 3008 || e.numero() == 3211 || e.numero() == 3218; }

void Sub_Verifica_Tabela_Pradex() {
    ComRegraDeFalha(QStringLiteral("ModuleWeb.Sub_Verifica_Tabela_Pradex"), [&] {
        Camada_BaseDados& b = base();
        bool mudou = false;
        if (b.Existe_Tabela(QStringLiteral("Tabela_Pradex"))) {
            b.Est_Tabela_Deletar(QStringLiteral("Tabela_Pradex"), false);
            mudou = true;
        }
        const bool existia = b.Existe_Tabela(kTabela);
        if (!existia) {
            b.Est_Tabela_Criar(kTabela,
                               QStringLiteral("Contador COUNTER, ") +
                                   QStringLiteral("Codigo TEXT(%1), ").arg(kTamanhoCodigo) +
                                   QStringLiteral("funcionario LONG, ") + QStringLiteral("Dia DATE, ") +
                                   QStringLiteral("Atualizado YESNO, ") + QStringLiteral("XML_Trib Memo, ") +
                                   QStringLiteral("MSG Memo"),
                               false);
            b.Est_Indice_Criar(kTabela, QStringLiteral("Contador"), QStringLiteral("Contador"), true, true, false);
            mudou = true;
        }
        if (!existia || !b.Existe_Campo(kTabela, QStringLiteral("Nome"))) {
            b.Est_Campo_Criar(kTabela, QStringLiteral("Nome TEXT(50)"), false);
            mudou = true;
        }
        // The day queries look rows up by Dia; the history window and a
        // barcode's rows of the day by Codigo. Without these indexes they read
        // the whole history.
        // A login without the right to make them only loses speed: no box.
        QStringList faltavam;
        for (const QString& campo : {QStringLiteral("Dia"), QStringLiteral("Codigo")}) {
            if (!existia || !b.Existe_Indice(kTabela, campo)) {
                b.Est_Indice_Criar(kTabela, campo, campo, false, false, true);
                faltavam << campo;
                mudou = true;
            }
        }
        b.ESTRUTURA_Executar(true);
        if (mudou) b.BASE_Refresh();
        QStringList semIndice;
        for (const QString& campo : faltavam)
            if (!b.Existe_Indice(kTabela, campo)) semIndice << campo;
        if (!semIndice.isEmpty()) avisarSemIndices(semIndice);
    });
    Sub_Verifica_Tabela_Reserva();
}

AdiamentoDoHistorico::AdiamentoDoHistorico() { ++estado().adiamentos; }

AdiamentoDoHistorico::~AdiamentoDoHistorico() {
    if (--estado().adiamentos == 0) Sub_Gravar_Historico_Adiado();
}

bool Sub_Gravar_Historico_Adiado() {
    EstadoHistorico& e = estado();
    if (!e.adiada) return true;
    const LinhaHistorico linha = *std::exchange(e.adiada, std::nullopt);
    return ComRegraDeFalha(kRotuloInclusao, [&] { gravarDaConsulta(linha); });
}

void Sub_Incluir_Historico_Pradex(QString& resposta, QString& mensagem) {
    // A row still kept back goes first, in its order.
    Sub_Gravar_Historico_Adiado();
    estado().falha = {};
    estado().codigoDaLinha.clear();
    ComRegraDeFalha(kRotuloInclusao, [&] {
        bool cancelado = false;
        XML_Consulta = Func_Seleciona_Produto(resposta, cancelado);
        if (cancelado) {
            resposta.clear();
            mensagem.clear();
            return;
        }
        resposta = XML_Consulta;

        LinhaHistorico linha;
        linha.codigo = Sessao.Codigo;
        linha.reserva = Sessao.Codigo;
        if (mensagem != kNaoLocalizado) {
            const QString ean = Func_Valor_Produto(QStringLiteral("ean"), XML_Consulta);
            if (!Trim(ean).isEmpty()) linha.codigo = codigoDaResposta(ean);
        }
        linha.funcionario = Sessao.Numero_Funcionario;
        linha.dia = plataforma::agora();
        // A product's element of an answer read whole as a document (only
        // such an answer gets here with one): every element in it is a field
        // of the product, whatever its name, so nothing in it is looked for
        // as a fault's text, a page's body or the result element.
        if (!Trim(XML_Consulta).isEmpty())
            linha.xml = QStringLiteral("<Pradex>") + Func_Tira_Acentos(XML_Consulta, true) + QStringLiteral("</Pradex>");
        else linha.mensagem = mensagem;
        mensagem = linha.mensagem;
        estado().codigoDaLinha = linha.codigo;
        if (estado().adiamentos > 0) {
            estado().contadorConsulta = 0;
            estado().adiada = linha;
        } else {
            gravarDaConsulta(linha);
        }
    });
}

FalhaDaLinha Historico_Falha_Da_Linha() { return estado().falha; }

QString Historico_Codigo_Da_Linha() { return estado().codigoDaLinha; }

namespace {

// Today's first row of the barcode, as Function_Consultar_EAN_Hist reads it;
// errors reach the caller.
bool consultarHoje(QString& xml, QString& mensagem, const QString& codigo, long* contador) {
    if (Trim(codigo).isEmpty()) return false;
    const QString sql = QStringLiteral("Select * ") + QStringLiteral("From Tabela_Pradex_Hist ") +
                        QStringLiteral("Where codigo = ") + EntreAspas(codigo) + QStringLiteral(" And ") +
                        dia(QStringLiteral("DIA")) + QStringLiteral(" = ") + dia(u'\'' + hoje() + u'\'') +
                        QStringLiteral(" ") + QStringLiteral("Order by XML_Trib, MSG");
    auto rs = base().CONSULTA_Carregar(sql, false, true, kTempo);
    if (!rs) throw ErroVB(91);
    if (!rs->eof()) {
        xml = textoOuVazio(rs->value(QStringLiteral("XML_Trib")));
        mensagem = textoOuVazio(rs->value(QStringLiteral("MSG")));
        if (contador) *contador = static_cast<long>(rs->value(QStringLiteral("Contador")).toInt64());
    }
    rs->close();
    return !Trim(xml + mensagem).isEmpty();
}

} // namespace

bool Function_Consultar_EAN_Hist(QString& xml, QString& mensagem, const QString& codigo, long* contador) {
    bool resultado = false;
    static const QString rotulo = QStringLiteral("ModuleWeb.Function_Consultar_EAN_Hist");
    ComRegraDeFalha(rotulo, [&] {
        try {
            resultado = consultarHoje(xml, mensagem, codigo, contador);
        } catch (const ErroNumerado& e) {
            if (!ErroDeBloqueio(e)) throw;
            // Not knowing about today's rows only costs a new consultation.
            registrarBloqueio(e, rotulo);
        }
    });
    return resultado;
}

std::optional<bool> Func_Consultado_Hoje(const QString& codigo) {
    try {
        QString xml, mensagem;
        return consultarHoje(xml, mensagem, codigo, nullptr);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

namespace {

// Enough of the XML to tell an empty one from a stored product: the data
// layer trims what it stores, so a product fragment starts at once.
QString inicioDoXml() { return base().Con_Mid(QStringLiteral("XML_Trib"), QStringLiteral("1"), QStringLiteral("64")); }

std::unique_ptr<db::Recordset> carregar(const QString& sql) {
    auto rs = base().CONSULTA_Carregar(sql, false, true, kTempo);
    if (!rs) throw ErroVB(91);
    return rs;
}

} // namespace

bool Func_Codigos_Consultados_Hoje(QSet<QString>& consultados) {
    consultados.clear();
    return ComRegraDeFalha(QStringLiteral("ModuleWeb.Func_Codigos_Consultados_Hoje"), [&] {
        // The same day test and the same order as Function_Consultar_EAN_Hist;
        // the first row of each barcode decides, as there.
        const QString sql = QStringLiteral("Select Codigo, ") + inicioDoXml() + QStringLiteral(" AS Inicio, MSG ") +
                            QStringLiteral("From Tabela_Pradex_Hist Where ") + dia(QStringLiteral("DIA")) +
                            QStringLiteral(" = ") + dia(u'\'' + hoje() + u'\'') +
                            QStringLiteral(" Order by Codigo, XML_Trib, MSG");
        auto rs = carregar(sql);
        QSet<QString> vistos;
        for (; !rs->eof(); rs->moveNext()) {
            const QString codigo = textoOuVazio(rs->value(QStringLiteral("Codigo"))).toCaseFolded();
            if (vistos.contains(codigo)) continue;
            vistos.insert(codigo);
            if (!Trim(textoOuVazio(rs->value(QStringLiteral("Inicio"))) + textoOuVazio(rs->value(QStringLiteral("MSG"))))
                     .isEmpty())
                consultados.insert(codigo);
        }
        rs->close();
    });
}

bool Func_Codigos_Consultados_Desde(const QDate& desde, QSet<QString>& consultados) {
    consultados.clear();
    return ComRegraDeFalha(QStringLiteral("ModuleWeb.Func_Codigos_Consultados_Desde"), [&] {
        const QString sql = QStringLiteral("Select Distinct Codigo From Tabela_Pradex_Hist Where Dia >= ") +
                            base().Con_DataHora(desde.toString(QStringLiteral("dd/MM/yyyy")), false, true, true, false);
        auto rs = carregar(sql);
        for (; !rs->eof(); rs->moveNext())
            consultados.insert(textoOuVazio(rs->value(QStringLiteral("Codigo"))).toCaseFolded());
        rs->close();
    });
}

bool Func_Ultimas_Propostas(QHash<QString, long>& ultimas) {
    ultimas.clear();
    return ComRegraDeFalha(QStringLiteral("ModuleWeb.Func_Ultimas_Propostas"), [&] {
        Camada_BaseDados& b = base();
        const QString sql = QStringLiteral("Select Codigo, Max(Contador) AS Ultima From Tabela_Pradex_Hist Where ") +
                            b.Con_IsNull(QStringLiteral("MSG"), false) + QStringLiteral(" And ") +
                            b.Con_Trim(inicioDoXml()) + QStringLiteral(" <> '' Group By Codigo");
        auto rs = carregar(sql);
        for (; !rs->eof(); rs->moveNext()) {
            const QString codigo = textoOuVazio(rs->value(QStringLiteral("Codigo"))).toCaseFolded();
            const long contador = static_cast<long>(rs->value(QStringLiteral("Ultima")).toInt64());
            // A server that groups letter case apart gives one row per spelling.
            if (contador > ultimas.value(codigo, 0)) ultimas.insert(codigo, contador);
        }
        rs->close();
    });
}

bool Func_Ler_Consulta(long contador, QString& xml, bool& atualizado) {
    bool achou = false;
    ComRegraDeFalha(QStringLiteral("ModuleWeb.Func_Ler_Consulta"), [&] {
        auto rs = carregar(QStringLiteral("Select XML_Trib, Atualizado From Tabela_Pradex_Hist Where Contador = ") +
                           QString::number(contador));
        if (!rs->eof()) {
            xml = textoOuVazio(rs->value(QStringLiteral("XML_Trib")));
            atualizado = rs->value(QStringLiteral("Atualizado")).toBool();
            achou = true;
        }
        rs->close();
    });
    return achou;
}

long Func_Get_Contador_Dia() {
    long resultado = 0;
    static const QString rotulo = QStringLiteral("ModuleWeb.Func_Get_Contador_Dia");
    ComRegraDeFalha(rotulo, [&] {
        const QString sql = QStringLiteral("Select count(funcionario) as Total From Tabela_Pradex_Hist where ") +
                            dia(QStringLiteral("DIA")) + QStringLiteral(" = ") + dia(u'\'' + hoje() + u'\'');
        std::unique_ptr<db::Recordset> rs;
        try {
            rs = base().CONSULTA_Carregar(sql, false, true, kTempo);
        } catch (const ErroNumerado& e) {
            if (!ErroDeBloqueio(e)) throw;
            registrarBloqueio(e, rotulo);
            resultado = -1;
            return;
        }
        if (!rs) throw ErroVB(91);
        if (!rs->eof()) resultado = static_cast<long>(rs->value(QStringLiteral("total")).toInt64());
        rs->close();
        // The row kept back for the paint is one of today's.
        const auto& adiada = estado().adiada;
        if (adiada && adiada->dia.date() == plataforma::agora().date()) ++resultado;
    });
    return resultado;
}

void Historico_Nova_Consulta() {
    // The previous consultation's row, if still kept back, is its own.
    Sub_Gravar_Historico_Adiado();
    EstadoHistorico& e = estado();
    e.contadorConsulta = 0;
    e.consultaPendente = false;
    e.bloqueadaNaConsulta = false;
    for (Pendente& p : e.pendentes) p.daConsulta = false;
}

void Historico_Usar_Linha(long contador) {
    Historico_Nova_Consulta();
    estado().contadorConsulta = contador;
}

long Historico_Linha_Da_Consulta() { return estado().contadorConsulta; }

QString SQL_Marcar_Historico_Atualizado(long contador) {
    return QStringLiteral(" Update Tabela_Pradex_Hist") + QStringLiteral(" Set Tabela_Pradex_Hist.Atualizado = ") +
           base().Con_Boolean(true) + QStringLiteral(" WHERE Tabela_Pradex_Hist.Contador = ") +
           QString::number(contador);
}

void Sub_Marcar_Historico_Atualizado() {
    // A row kept back for the paint is stored first, then marked.
    Sub_Gravar_Historico_Adiado();
    EstadoHistorico& e = estado();
    if (e.consultaPendente) {
        // The row is not stored yet: it will be stored as applied.
        for (Pendente& p : e.pendentes)
            if (p.inserir && p.daConsulta) p.atualizado = true;
        return;
    }
    if (e.contadorConsulta <= 0) return;
    try {
        marcar(e.contadorConsulta);
    } catch (const ErroNumerado& erro) {
        if (!ErroDeBloqueio(erro)) throw;
        registrarBloqueio(erro, QStringLiteral("frm_Consultar.Botao_Atualizar_Click"));
        Pendente p;
        p.inserir = false;
        p.contador = e.contadorConsulta;
        p.daConsulta = true;
        e.pendentes.push_back(p);
    }
}

bool Historico_Pendente() { return !estado().pendentes.empty(); }

bool Historico_Bloqueado_Na_Consulta() { return estado().bloqueadaNaConsulta; }

EsperaDoBanco::EsperaDoBanco(int ms) {
    db::Database* banco = ms >= 0 && BaseDadosCriada() ? base().BancoDados() : nullptr;
    if (!banco) return;
    banco->setBusyTimeout(ms);
    mudou_ = true;
}

EsperaDoBanco::~EsperaDoBanco() {
    if (!mudou_ || !BaseDadosCriada()) return;
    if (db::Database* banco = base().BancoDados()) banco->setBusyTimeout(MotorDAO().busyTimeout());
}

void reiniciarEstadoDoHistorico() {
    const int adiamentos = estado().adiamentos;
    estado() = {};
    estado().adiamentos = adiamentos;
    reiniciarReservas();
}

bool Sub_Gravar_Historico_Pendente(int esperaMs) {
    EstadoHistorico& e = estado();
    while (!e.pendentes.empty()) {
        const Pendente p = e.pendentes.front();
        try {
            EsperaDoBanco espera(esperaMs);
            if (p.inserir) {
                const long c = inserir(p.linha, p.atualizado);
                if (p.daConsulta) e.contadorConsulta = c;
            } else {
                marcar(p.contador);
            }
        } catch (const ErroNumerado& erro) {
            if (ErroDeBloqueio(erro)) return false;
            // Any other failure would come back at every try: said once, dropped.
            e.pendentes.erase(e.pendentes.begin());
            if (p.inserir && p.daConsulta) e.consultaPendente = false;
            ComRegraDeFalha(p.inserir ? kRotuloInclusao : QStringLiteral("frm_Consultar.Botao_Atualizar_Click"),
                            [&] { throw erro; });
            continue;
        }
        e.pendentes.erase(e.pendentes.begin());
        if (p.inserir && p.daConsulta) e.consultaPendente = false;
    }
    return true;
}

void Sub_Aguardar_Historico_Pendente(const std::function<bool()>& desistir, qint64 limiteMs) {
    Sub_Gravar_Historico_Adiado();
    if (!Historico_Pendente()) return;
    if (limiteMs < 0) limiteMs = instalacao().historicoEsperaMaxima * 1000;
    auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (gui) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const auto fim = qScopeGuard([gui] {
        if (gui) QGuiApplication::restoreOverrideCursor();
    });
    QElapsedTimer espera;
    espera.start();
    // Short tries, so that the host's close request is heard within about a
    // second; the window keeps painting between them, but takes no input.
    QString motivo;
    while (!Sub_Gravar_Historico_Pendente(500)) {
        if (QCoreApplication::instance()) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 100);
        if (desistir && desistir()) {
            motivo = QStringLiteral("o sistema principal pediu o fechamento do módulo");
            break;
        }
        if (espera.elapsed() >= limiteMs) {
            motivo = QStringLiteral("o histórico continuou bloqueado por outro programa durante a espera máxima de ") +
                     QString::number((limiteMs + 999) / 1000) + QStringLiteral(" s (Historico/EsperaMaxima)");
            break;
        }
    }
    if (motivo.isEmpty()) return;
    // Nothing keeps a write past the module's end: each one is logged whole,
    // so that it can be redone by hand.
    GravarErroSemAviso(QStringLiteral("A espera pelo histórico terminou: ") + motivo, kRotuloInclusao);
    for (const Pendente& p : estado().pendentes)
        GravarErroSemAviso(
            p.inserir ? QStringLiteral("A consulta não foi gravada no histórico (bloqueado por outro programa): "
                                       "Codigo ") + p.linha.codigo + QStringLiteral(", funcionario ") +
                            QString::number(p.linha.funcionario) + QStringLiteral(", Dia ") +
                            p.linha.dia.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) +
                            (p.atualizado ? QStringLiteral(", aplicada") : QString()) +
                            QStringLiteral(", XML_Trib ") + SemControles(p.linha.xml)
                      : QStringLiteral("A consulta (Contador ") + QString::number(p.contador) +
                            QStringLiteral(") foi aplicada, mas não foi marcada no histórico (bloqueado por "
                                           "outro programa)"),
            kRotuloInclusao);
    estado().pendentes.clear();
    estado().consultaPendente = false;
}

} // namespace nerim
