#include "service/module_web.h"

#include "service/escrita_xml.h"
#include "service/historico.h"
#include "service/leitura_resposta.h"
#include "service/module_xml.h"
#include "service/transporte_http.h"
#include "base/instalacao.h"
#include "base/registro.h"
#include "base/sessao.h"
#include "base/utilitarios.h"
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

// Every answer other than 200 (but the not-found one, a normal outcome) is a
// failed exchange for support to see, with its status; the texts come from
// the network and lose their control characters.
QString textoDoStatus(const RespostaHttp& http, const QString& mensagem) {
    QString t = QStringLiteral("O serviço respondeu com o status HTTP ") + QString::number(http.status);
    if (!http.redirecionamento.isEmpty())
        t += QStringLiteral(", um redirecionamento para ") + SemControles(http.redirecionamento) +
             QStringLiteral(" que não foi seguido");
    t += mensagem.isEmpty() ? QStringLiteral(", sem mensagem") : QStringLiteral(": ") + SemControles(mensagem);
    return t;
}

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

bool Func_Preparar_Post_Pradex(const QString& url, const QString& soapAction, const QString& xmlRequest,
                               PedidoHttp& pedido, QString& erro) {
    pugi::xml_document documento;
    const QByteArray bytes = xmlRequest.toUtf8();
    const pugi::xml_parse_result analise =
        documento.load_buffer(bytes.constData(), static_cast<size_t>(bytes.size()),
                              pugi::parse_default | pugi::parse_declaration, pugi::encoding_utf8);
    if (!analise) {
        // The parser's own error number (its status) and its reason.
        erro = QStringLiteral("Error no XML : ") + QString::number(static_cast<int>(analise.status)) +
               QStringLiteral(" - ") + QString::fromUtf8(analise.description());
        return false;
    }
    EscritaTexto escrita;
    documento.save(escrita, "", pugi::format_raw | pugi::format_no_empty_element_tags, pugi::encoding_utf8);

    const Instalacao& cfg = instalacao();
    pedido = PedidoHttp{};
    pedido.url = url;
    pedido.cabecalhos = {QStringLiteral("Content-Type: text/xml; charset=utf-8"),
                         QStringLiteral("SOAPAction: ") + soapAction};
    pedido.corpo = QByteArray::fromStdString(escrita.texto);
    pedido.certificadoCA = cfg.servicoCertificadoCA;
    pedido.tempoConexao = cfg.servicoTempoConexao;
    pedido.tempoTotal = cfg.servicoTempoTotal;
    pedido.permitirHttp = cfg.permitirHttp;
    pedido.respostaMaxima = cfg.servicoRespostaMaxima;
    pedido.segredos.mascara = mascaraDosSegredos();
    return true;
}

void Sub_Antecipar_Post_WebService(const QString& url, const QString& soapAction, const QString& xmlRequest) {
    PedidoHttp pedido;
    QString erro;
    if (Func_Preparar_Post_Pradex(url, soapAction, xmlRequest, pedido, erro)) IniciarPostAntecipado(pedido);
}

void Func_Analisar_Ao_Lado(const PedidoHttp& pedido, RespostaHttp& http) {
    if (!http.concluida || !pedido.segredos.mascara) return;
    auto a = std::make_shared<AnalisePrevia>();
    a->mascara = pedido.segredos.mascara;
    a->lida = Func_Decodificar_Resposta(http.corpo, http.tipoConteudo);
    a->lida.texto = a->mascara->aplicarNoDocumento(a->lida.texto);
    if (http.status == 200 && a->lida.problema.isEmpty()) a->leitura = Func_Ler_Resposta(a->lida.texto);
    http.previa = std::move(a);
}

QString Func_Tratar_Resposta_WebService(const QString& xmlRequest, const RespostaHttp& http, QString& mensagem,
                                        QString* falha) {
    static const QString rotulo = QStringLiteral("ModuleWeb.Func_Post_WebService");
    // Each piece of a failure's text came from outside (the encoding named,
    // the status's message, libcurl's error): masked once it is whole.
    const auto falhou = [&](const QString& texto) {
        const QString mascarado = Func_Mascarar_Segredos(texto);
        GravarErroSemAviso(mascarado, rotulo);
        if (falha) *falha = mascarado;
    };
    if (falha) falha->clear();
    QString resposta;
    XML_Consulta.clear();
    // A new consultation: until its own row is stored, applying marks nothing.
    Historico_Nova_Consulta();
    if (!http.concluida) {
        // Nothing is shown (the window then shows nothing either), but support
        // must be able to see why.
        falhou(QStringLiteral("Falha na comunicação com o serviço: ") + http.erro);
        return resposta;
    }
    // What was read beside serves while the secrets are those it was masked
    // with; otherwise all is done here, with today's.
    const AnalisePrevia* previa =
        http.previa && http.previa->mascara == mascaraDosSegredos() ? http.previa.get() : nullptr;
    TextoResposta lida;
    if (previa) {
        lida = previa->lida;
    } else {
        lida = Func_Decodificar_Resposta(http.corpo, http.tipoConteudo);
        // A fault or an error page may repeat the request's password: from here
        // on (history, XML_Consulta, saved file, messages) the answer holds none.
        lida.texto = Func_Mascarar_Segredos(lida.texto, true);
    }
    if (http.status == 200) {
        // Only a whole document in clean text may become a proposal: a cut or
        // mis-encoded answer would offer blank or garbled values to the host.
        QString problema = lida.problema;
        if (problema.isEmpty() && previa) {
            problema = previa->leitura.problema;
            Func_Lembrar_Leitura(previa->leitura);
        } else if (problema.isEmpty()) {
            problema = Func_Problema_Documento(lida.texto);
        }
        if (!problema.isEmpty()) {
            falhou(QStringLiteral("Falha na comunicação com o serviço: a resposta (status 200, ") +
                   QString::number(http.corpo.size()) +
                   QStringLiteral(" bytes) não é um documento XML completo e legível: ") + problema +
                   QStringLiteral("; nada foi gravado nem mostrado"));
            return resposta;
        }
    }
    resposta = lida.texto;
    // The request keeps its password masked wherever it may be saved.
    XML_Consulta = Func_Mascarar_Senha(xmlRequest) + QStringLiteral("\r\n") + resposta;
    if (http.status == 200) {
        Sub_Incluir_Historico_Pradex(resposta, mensagem);
    } else {
        if (!Trim(resposta).isEmpty()) Func_Analiza_Resposta_WebService(resposta, mensagem);
        else mensagem.clear();
        resposta.clear();
        if (mensagem == kNaoLocalizado) Sub_Incluir_Historico_Pradex(resposta, mensagem);
        else falhou(textoDoStatus(http, mensagem));
    }
    resposta.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    resposta.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    return resposta;
}

QString Func_Post_WebService(QString url, QString soapAction, QString xmlRequest, QString& mensagem) {
    XML_Consulta.clear();
    PedidoHttp pedido;
    QString erro;
    if (!Func_Preparar_Post_Pradex(url, soapAction, xmlRequest, pedido, erro)) return erro;
    return Func_Tratar_Resposta_WebService(xmlRequest, PostarHttp(pedido), mensagem);
}

} // namespace nerim
