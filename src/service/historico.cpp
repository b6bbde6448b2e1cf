#include "service/historico.h"

#include "data/camada_basedados.h"
#include "platform/relogio.h"
#include "service/module_xml.h"
#include "service/selecao_produto.h"
#include "base/registro.h"
#include "base/sessao.h"
#include "base/vb.h"

#include <QDateTime>

#include <optional>
#include <utility>

namespace nerim {

using dados::EntreAspas;

namespace {

constexpr std::int16_t kTempo = 270;
const QString kTabela = QStringLiteral("Tabela_Pradex_Hist");

Camada_BaseDados& base() { return BaseDados(); }

// The data layer's day expression of a column or literal (dd/mm/yyyy text).
QString dia(const QString& x) { return base().Con_Format(x, 16); }

QString hoje() { return plataforma::agora().toString(QStringLiteral("dd/MM/yyyy")); }

QString textoOuVazio(const db::Value& v) { return v.isNull() ? QString() : v.toText(); }

} // namespace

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
                               QStringLiteral("Contador COUNTER, ") + QStringLiteral("Codigo TEXT(20), ") +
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
        // The day queries look rows up by Dia; without an index they read the
        // whole history.
        if (!existia || !b.Existe_Indice(kTabela, QStringLiteral("Dia"))) {
            b.Est_Indice_Criar(kTabela, QStringLiteral("Dia"), QStringLiteral("Dia"), false, false, false);
            mudou = true;
        }
        b.ESTRUTURA_Executar(true);
        if (mudou) b.BASE_Refresh();
    });
}

namespace {

// One row of the history, as it is written.
struct LinhaHistorico {
    QString codigo;
    long funcionario = 0;
    QDateTime dia;
    QString xml, mensagem;
};

std::optional<LinhaHistorico>& pendente() {
    static std::optional<LinhaHistorico> l;
    return l;
}
int& adiamentos() {
    static int n = 0;
    return n;
}

void gravar(const LinhaHistorico& l) {
    Camada_BaseDados& b = base();
    b.EDITAR_CampoValor(QStringLiteral("Codigo"), db::Value::text(l.codigo), 0);
    b.EDITAR_CampoValor(QStringLiteral("funcionario"), db::Value::longInt(l.funcionario), 1);
    b.EDITAR_CampoValor(QStringLiteral("Dia"), db::Value::dateTime(l.dia), 4);
    b.EDITAR_CampoValor(QStringLiteral("Atualizado"), db::Value::boolean(false), 5);
    b.EDITAR_CampoValor(QStringLiteral("XML_Trib"), db::Value::text(l.xml), 0);
    b.EDITAR_CampoValor(QStringLiteral("MSG"), Trim(l.mensagem).isEmpty() ? db::Value::null() : db::Value::text(l.mensagem), 0);
    b.EDITAR_Executar_INSERT(kTabela, true, false, false);
}

} // namespace

AdiamentoDoHistorico::AdiamentoDoHistorico() { ++adiamentos(); }

AdiamentoDoHistorico::~AdiamentoDoHistorico() {
    if (--adiamentos() == 0) Sub_Gravar_Historico_Pendente();
}

bool Sub_Gravar_Historico_Pendente() {
    if (!pendente()) return true;
    const LinhaHistorico linha = *std::exchange(pendente(), std::nullopt);
    return ComRegraDeFalha(QStringLiteral("ModuleWeb.Sub_Incluir_Historico_Pradex"), [&] { gravar(linha); });
}

void Sub_Incluir_Historico_Pradex(QString& resposta, QString& mensagem) {
    // a row still waiting goes first, in its order
    Sub_Gravar_Historico_Pendente();
    ComRegraDeFalha(QStringLiteral("ModuleWeb.Sub_Incluir_Historico_Pradex"), [&] {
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
        if (mensagem != kNaoLocalizado) {
            const QString ean = Func_Buscar_Valor_Tag_XML(QStringLiteral("ean"), XML_Consulta);
            if (!Trim(ean).isEmpty()) linha.codigo = ean;
        }
        linha.funcionario = Sessao.Numero_Funcionario;
        linha.dia = plataforma::agora();
        if (!Trim(XML_Consulta).isEmpty()) linha.xml = Func_Analiza_Resposta_WebService(XML_Consulta, linha.mensagem);
        else linha.mensagem = mensagem;
        mensagem = linha.mensagem;
        if (adiamentos() > 0) pendente() = linha;
        else gravar(linha);
    });
}

namespace {

// Today's first row of the barcode, as Function_Consultar_EAN_Hist reads it;
// errors reach the caller.
bool consultarHoje(QString& xml, QString& mensagem, const QString& codigo) {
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
    }
    rs->close();
    return !Trim(xml + mensagem).isEmpty();
}

} // namespace

bool Function_Consultar_EAN_Hist(QString& xml, QString& mensagem, const QString& codigo) {
    bool resultado = false;
    ComRegraDeFalha(QStringLiteral("ModuleWeb.Function_Consultar_EAN_Hist"),
                    [&] { resultado = consultarHoje(xml, mensagem, codigo); });
    return resultado;
}

std::optional<bool> Func_Consultado_Hoje(const QString& codigo) {
    try {
        QString xml, mensagem;
        return consultarHoje(xml, mensagem, codigo);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

long Func_Get_Contador_Dia() {
    long resultado = 0;
    ComRegraDeFalha(QStringLiteral("ModuleWeb.Func_Get_Contador_Dia"), [&] {
        const QString sql = QStringLiteral("Select count(funcionario) as Total From Tabela_Pradex_Hist where ") +
                            dia(QStringLiteral("DIA")) + QStringLiteral(" = ") + dia(u'\'' + hoje() + u'\'');
        auto rs = base().CONSULTA_Carregar(sql, false, true, kTempo);
        if (!rs) throw ErroVB(91);
        if (!rs->eof()) resultado = static_cast<long>(rs->value(QStringLiteral("total")).toInt64());
        rs->close();
        // the row waiting to be written is one of today's
        if (pendente() && pendente()->dia.date() == plataforma::agora().date()) ++resultado;
    });
    return resultado;
}

QString SQL_Marcar_Historico_Atualizado() {
    Camada_BaseDados& b = base();
    return QStringLiteral(" Update Tabela_Pradex_Hist") + QStringLiteral(" Set Tabela_Pradex_Hist.Atualizado = ") +
           b.Con_Boolean(true) + QStringLiteral(" WHERE Tabela_Pradex_Hist.Contador in") + QStringLiteral(" (") +
           QStringLiteral(" SELECT Max(Tbl_Hist.Contador) AS Contador") +
           QStringLiteral(" FROM Tabela_Pradex_Hist as Tbl_Hist") + QStringLiteral(" WHERE Tbl_Hist.Codigo=") +
           EntreAspas(Sessao.Codigo) + QStringLiteral(" AND ") + QStringLiteral("Tbl_Hist.funcionario=") +
           QString::number(Sessao.Numero_Funcionario) + QStringLiteral(" AND ") +
           b.Con_IsNull(QStringLiteral("Tbl_Hist.MSG"), false) + QStringLiteral(" )");
}

void Sub_Marcar_Historico_Atualizado() {
    Sub_Gravar_Historico_Pendente();
    QString sql = SQL_Marcar_Historico_Atualizado();
    base().COMANDO_Executar(sql, true, false, true, kTempo);
}

} // namespace nerim
