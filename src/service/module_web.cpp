#include "service/module_web.h"

#include "service/historico.h"
#include "service/module_xml.h"
#include "service/transporte_http.h"
#include "base/instalacao.h"
#include "base/registro.h"
#include "base/sessao.h"
#include "base/vb.h"

#include <pugixml.hpp>

#include <sstream>

namespace nerim {

namespace {

QString escaparXml(const QString& valor) {
    QString t = valor;
    t.replace(u'&', QStringLiteral("&amp;"));
    t.replace(u'<', QStringLiteral("&lt;"));
    t.replace(u'>', QStringLiteral("&gt;"));
    return t;
}

struct EscritaTexto : pugi::xml_writer {
    std::string texto;
    void write(const void* dados, size_t tamanho) override { texto.append(static_cast<const char*>(dados), tamanho); }
};

} // namespace

QString Func_Monta_XML_Para_Post_Pradex(const QString& usuario, const QString& senha, const QString& ean,
                                        const QString& nome) {
    QString resultado;
    ComRegraDeFalha(QStringLiteral("ModuleWeb.Func_Monta_XML_Para_Post_Pradex"), [&] {
        resultado = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>") +
                    QStringLiteral("<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                                   "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
                                   "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">") +
                    QStringLiteral("<soap:Body>") + QStringLiteral("<retornarInformacoesProdutoV3 xmlns=\"") +
                    escaparXml(instalacao().servicoNamespace).replace(u'"', QStringLiteral("&quot;")) +
                    QStringLiteral("\">") + QStringLiteral("<usuario>") + escaparXml(usuario) +
                    QStringLiteral("</usuario>") + QStringLiteral("<senha>") + escaparXml(senha) +
                    QStringLiteral("</senha>") + QStringLiteral("<ean>") + escaparXml(ean) + QStringLiteral("</ean>") +
                    QStringLiteral("<ncm></ncm>") + QStringLiteral("<nome>") + escaparXml(nome) +
                    QStringLiteral("</nome>") + QStringLiteral("<uf>RS</uf>") + QStringLiteral("<limite>100</limite>") +
                    QStringLiteral("</retornarInformacoesProdutoV3>") + QStringLiteral("</soap:Body>") +
                    QStringLiteral("</soap:Envelope>");
    });
    return resultado;
}

QString Func_Mascarar_Senha(const QString& xmlRequest) {
    const QString senha = Func_Buscar_Valor_Tag_XML(QStringLiteral("senha"), xmlRequest);
    if (Trim(senha).isEmpty()) return xmlRequest;
    QString t = xmlRequest;
    return t.replace(QStringLiteral("<senha>") + senha + QStringLiteral("</senha>"), QString(10, u'#'));
}

namespace {

// The HTTP request of a SOAP request: the document as parsed and written
// back, the two SOAP headers and the settings' trust and time-outs; an
// empty body and the parser's error text when the document does not parse.
PedidoHttp montarPedido(const QString& url, const QString& soapAction, const QString& xmlRequest, QString& erro) {
    pugi::xml_document documento;
    const QByteArray bytes = xmlRequest.toUtf8();
    const pugi::xml_parse_result analise =
        documento.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()),
                              pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8);
    PedidoHttp pedido;
    if (!analise) {
        // The parser's own error number (its status) and its reason.
        erro = QStringLiteral("Error no XML : ") + QString::number(static_cast<int>(analise.status)) +
               QStringLiteral(" - ") + QString::fromUtf8(analise.description());
        return pedido;
    }
    EscritaTexto escrita;
    documento.save(escrita, "", pugi::format_raw | pugi::format_no_empty_element_tags, pugi::encoding_utf8);

    const Instalacao& cfg = instalacao();
    pedido.url = url;
    pedido.cabecalhos = {QStringLiteral("Content-Type: text/xml; charset=utf-8"),
                         QStringLiteral("SOAPAction: ") + soapAction};
    pedido.corpo = QByteArray::fromStdString(escrita.texto);
    pedido.certificadoCA = cfg.servicoCertificadoCA;
    pedido.tempoConexao = cfg.servicoTempoConexao;
    pedido.tempoTotal = cfg.servicoTempoTotal;
    pedido.permitirHttp = cfg.permitirHttp;
    return pedido;
}

} // namespace

void Sub_Antecipar_Post_WebService(const QString& url, const QString& soapAction, const QString& xmlRequest) {
    QString erro;
    const PedidoHttp pedido = montarPedido(url, soapAction, xmlRequest, erro);
    if (erro.isEmpty()) IniciarPostAntecipado(pedido);
}

QString Func_Post_WebService(QString url, QString soapAction, QString xmlRequest, QString& mensagem) {
    static const QString rotulo = QStringLiteral("ModuleWeb.Func_Post_WebService");
    QString resposta;
    XML_Consulta.clear();

    QString erro;
    const PedidoHttp pedido = montarPedido(url, soapAction, xmlRequest, erro);
    if (!erro.isEmpty()) return erro;

    const RespostaHttp http = PostarHttp(pedido);
    if (!http.concluida) {
        // Nothing is shown (the window then shows nothing either), but support
        // must be able to see why.
        GravarErroSemAviso(QStringLiteral("Falha na comunicação com o serviço: ") + http.erro, rotulo);
        return resposta;
    }
    resposta = QString::fromUtf8(http.corpo);
    // The request keeps its password masked wherever it may be saved.
    XML_Consulta = Func_Mascarar_Senha(xmlRequest) + QStringLiteral("\r\n") + resposta;
    if (http.status == 200) {
        Sub_Incluir_Historico_Pradex(resposta, mensagem);
    } else {
        if (!Trim(resposta).isEmpty()) Func_Analiza_Resposta_WebService(resposta, mensagem);
        else mensagem.clear();
        resposta.clear();
        if (mensagem == kNaoLocalizado) Sub_Incluir_Historico_Pradex(resposta, mensagem);
    }
    resposta.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    resposta.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    return resposta;
}

} // namespace nerim
