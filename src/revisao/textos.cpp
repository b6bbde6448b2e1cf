/*
 * Turns HTTP statuses, libcurl codes, service answers and engine error numbers into short
 * Portuguese texts, and classifies failed answers. Each function is a fixed mapping with a
 * fallback, so an unknown case keeps its original content: the bare number, the caller's original
 * text or the engine's description. MensagemEmPortugues applies ErroDaBaseEmPalavras to every
 * engine error found inside a longer message.
 */
#include "revisao/textos.h"

#include "base/vb.h"
#include "service/leitura_resposta.h"
#include "service/module_xml.h"

#include <QRegularExpression>

#include <curl/curl.h>

namespace nerim::revisao {

QString StatusEmPalavras(long status) {
    const char* sentido = nullptr;
    switch (status) {
    case 400: sentido = "pedido inválido"; break;
    case 404: sentido = "endereço não encontrado"; break;
    case 408: sentido = "o servidor cansou de esperar o pedido"; break;
    case 429: sentido = "pedidos demais"; break;
    case 500: sentido = "erro interno do servidor"; break;
    case 502: sentido = "o servidor intermediário recebeu uma resposta inválida"; break;
    case 503: sentido = "serviço indisponível"; break;
    case 504: sentido = "o servidor intermediário não recebeu resposta a tempo"; break;
    default: break;
    }
    const QString n = QString::number(status);
    // An unknown status comes back as the bare number: 418 gives "418".
    return sentido ? n + QStringLiteral(" (") + QString::fromUtf8(sentido) + u')' : n;
}

QString FalhaDeRede(int codigoCurl, const QString& original) {
    const char* texto = nullptr;
    // The int is cast to libcurl's enum. Several codes share one sentence, and any code not listed
    // returns `original` unchanged.
    switch (static_cast<CURLcode>(codigoCurl)) {
    case CURLE_COULDNT_CONNECT: texto = "O serviço recusou a conexão (não há quem atenda no endereço configurado)"; break;
    case CURLE_OPERATION_TIMEDOUT: texto = "O serviço não respondeu dentro do tempo configurado"; break;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        texto = "O nome do servidor do serviço não foi encontrado (DNS): confira o endereço e a rede";
        break;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
        texto = "O certificado do serviço não foi aceito (a conexão segura não pôde ser verificada)";
        break;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CIPHER:
    case CURLE_USE_SSL_FAILED:
        texto = "A conexão segura (TLS) com o serviço não pôde ser estabelecida";
        break;
    case CURLE_PARTIAL_FILE: texto = "A conexão caiu no meio da resposta do serviço"; break;
    case CURLE_GOT_NOTHING: texto = "O serviço fechou a conexão sem responder"; break;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR: texto = "A conexão com o serviço caiu"; break;
    default: break;
    }
    return texto ? QString::fromUtf8(texto) : original;
}

bool SemFalhaDoServico(const RespostaHttp& http) {
    // An exchange that did not complete, or a 200, never counts. The body is decoded according to
    // its content type. Only a non-blank faultstring element marks the service's own fault, and a
    // missing element counts as blank.
    return http.concluida && http.status != 200 &&
           Trim(Func_Texto_Do_Elemento(Func_Decodificar_Resposta(http.corpo, http.tipoConteudo).texto, u"faultstring")
                    .value_or(QString()))
               .isEmpty();
}

// Example: a 502 with an HTML page gives true, while a 500 whose body carries a faultstring gives
// false.
bool ServicoIndisponivel(const RespostaHttp& http) { return http.status >= 500 && SemFalhaDoServico(http); }

bool ErroDeTrava(long numero) {
    switch (numero) {
    case 3008:
    case 3045:
    case 3211:
    case 3218:
    case 3260:
    case 3262:
    case 3356: return true;
    default: return false;
    }
}

QString ErroDaBaseEmPalavras(long numero, const QString& descricao) {
    // The lock numbers are tested before the switch, so they all share one text. Numbers not
    // listed keep the engine's description.
    if (ErroDeTrava(numero)) return QStringLiteral("a base está travada por outro programa");
    switch (numero) {
    case 3026: return QStringLiteral("não há espaço no disco");
    case 3197: return QStringLiteral("outro programa mudou os mesmos dados ao mesmo tempo");
    case 3043: return QStringLiteral("erro de disco ou de rede");
    default: return descricao;
    }
}

QString MensagemEmPortugues(const QString& texto) {
    // Group 1 is the prefix up to the dash, group 2 is the number, and group 3 is the description
    // up to the end of the line.
    static const QRegularExpression erro(QStringLiteral("(Ocorreu o erro (\\d+) - )([^\\r\\n]*)"));
    QString t = texto;
    qsizetype desde = 0;
    QRegularExpressionMatch m;
    while ((m = erro.match(t, desde)).hasMatch()) {
        const QString dita = ErroDaBaseEmPalavras(m.captured(2).toLong(), m.captured(3));
        // A period is added only when the text was replaced and lacks one. Example: "Ocorreu o
        // erro 3026 - <descrição>" becomes "Ocorreu o erro 3026 - não há espaço no disco.".
        const QString nova = m.captured(1) + dita + (dita == m.captured(3) || dita.endsWith(u'.') ? QString() : QStringLiteral("."));
        t.replace(m.capturedStart(), m.capturedLength(), nova);
        // The next search starts after the inserted text, so the loop always moves forward and
        // never matches inside what it just wrote.
        desde = m.capturedStart() + nova.size();
    }
    return t;
}

} // namespace nerim::revisao
