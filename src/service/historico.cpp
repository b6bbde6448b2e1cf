#include "service/historico.h"

#include "data/camada_basedados.h"
#include "platform/relogio.h"
#include "service/module_xml.h"
#include "service/selecao_produto.h"
#include "base/registro.h"
#include "base/sessao.h"
#include "base/vb.h"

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
        // The day queries look rows up by Dia and by Codigo; without these
        // indexes they read the whole history (or the whole day).
        for (const QString& campo : {QStringLiteral("Dia"), QStringLiteral("Codigo")}) {
            if (!existia || !b.Existe_Indice(kTabela, campo)) {
                b.Est_Indice_Criar(kTabela, campo, campo, false, false, false);
                mudou = true;
            }
        }
        b.ESTRUTURA_Executar(true);
        if (mudou) b.BASE_Refresh();
    });
}

void Sub_Incluir_Historico_Pradex(QString& resposta, QString& mensagem) {
    ComRegraDeFalha(QStringLiteral("ModuleWeb.Sub_Incluir_Historico_Pradex"), [&] {
        bool cancelado = false;
        XML_Consulta = Func_Seleciona_Produto(resposta, cancelado);
        if (cancelado) {
            resposta.clear();
            mensagem.clear();
            return;
        }
        resposta = XML_Consulta;

        QString codigo = Sessao.Codigo;
        if (mensagem != kNaoLocalizado) {
            const QString ean = Func_Buscar_Valor_Tag_XML(QStringLiteral("ean"), XML_Consulta);
            if (!Trim(ean).isEmpty()) codigo = ean;
        }
        Camada_BaseDados& b = base();
        b.EDITAR_CampoValor(QStringLiteral("Codigo"), db::Value::text(codigo), 0);
        b.EDITAR_CampoValor(QStringLiteral("funcionario"), db::Value::longInt(Sessao.Numero_Funcionario), 1);
        b.EDITAR_CampoValor(QStringLiteral("Dia"), db::Value::dateTime(plataforma::agora()), 4);
        b.EDITAR_CampoValor(QStringLiteral("Atualizado"), db::Value::boolean(false), 5);

        QString xml;
        QString mensagemLinha;
        if (!Trim(XML_Consulta).isEmpty()) xml = Func_Analiza_Resposta_WebService(XML_Consulta, mensagemLinha);
        else mensagemLinha = mensagem;
        b.EDITAR_CampoValor(QStringLiteral("XML_Trib"), db::Value::text(xml), 0);
        b.EDITAR_CampoValor(QStringLiteral("MSG"),
                            Trim(mensagemLinha).isEmpty() ? db::Value::null() : db::Value::text(mensagemLinha), 0);
        mensagem = mensagemLinha;
        b.EDITAR_Executar_INSERT(kTabela, true, false, false);
    });
}

bool Function_Consultar_EAN_Hist(QString& xml, QString& mensagem, const QString& codigo) {
    bool resultado = false;
    ComRegraDeFalha(QStringLiteral("ModuleWeb.Function_Consultar_EAN_Hist"), [&] {
        if (Trim(codigo).isEmpty()) return;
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
        resultado = !Trim(xml + mensagem).isEmpty();
    });
    return resultado;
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
    ComRegraDeFalha(QStringLiteral("ModuleWeb.Func_Get_Contador_Dia"), [&] {
        const QString sql = QStringLiteral("Select count(funcionario) as Total From Tabela_Pradex_Hist where ") +
                            dia(QStringLiteral("DIA")) + QStringLiteral(" = ") + dia(u'\'' + hoje() + u'\'');
        auto rs = base().CONSULTA_Carregar(sql, false, true, kTempo);
        if (!rs) throw ErroVB(91);
        if (!rs->eof()) resultado = static_cast<long>(rs->value(QStringLiteral("total")).toInt64());
        rs->close();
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
    QString sql = SQL_Marcar_Historico_Atualizado();
    base().COMANDO_Executar(sql, true, false, true, kTempo);
}

} // namespace nerim
