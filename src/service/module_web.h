#pragma once
// The request to the tax service and its synchronous post.
#include "service/leitura_resposta.h"
#include "service/produtos_resposta.h"

#include <QString>

#include <memory>

namespace nerim {

class MascaraDeSegredos;
struct PedidoHttp;
struct RespostaHttp;

// An answer decoded, its secrets masked and, for a status 200, its document
// read, beside the thread that handles it (the transfers' thread of a caller
// that posts many): Func_Tratar_Resposta_WebService then does none of it
// again, while the secrets are still those it was masked with.
struct AnalisePrevia {
    std::shared_ptr<const MascaraDeSegredos> mascara;
    TextoResposta lida;
    LeituraResposta leitura;   // status 200 and clean text only
};
// For PostagensParalelas: sets `http.previa`, masked with the request's own
// secrets. Touches no global state.
void Func_Analisar_Ao_Lado(const PedidoHttp& pedido, RespostaHttp& http);

// The SOAP 1.1 request document, one line. The four values are escaped, so
// no value can change the document's structure.
QString Func_Monta_XML_Para_Post_Pradex(const QString& usuario, const QString& senha, const QString& ean,
                                        const QString& nome);

// Posts the request; stores the answer in the history; returns the chosen
// product's fragment (empty otherwise) and sets `mensagem` as the service's
// fault requires. A failed exchange is silent to the user (logged only): no
// answer, one past Servico/RespostaMaximaKB, or a status 200 answer that is
// not one whole well-formed document in clean text of its declared encoding.
QString Func_Post_WebService(QString url, QString soapAction, QString xmlRequest, QString& mensagem);

// Starts posting the request now, while the window that will post it is
// still being built: Func_Post_WebService of the same request then takes
// the answer (its handling, the history and every failure stay where they
// are). A request that does not parse is left alone.
void Sub_Antecipar_Post_WebService(const QString& url, const QString& soapAction, const QString& xmlRequest);

// The two halves of that post, for a caller that moves the request itself
// (the catalogue review posts many at once).
// The request as it is posted: parsed and written again, the two SOAP
// headers, the settings' CA, time-outs and answer cap. False, with the parser's error
// text in `erro`, when the document is ill-formed (nothing may be sent).
bool Func_Preparar_Post_Pradex(const QString& url, const QString& soapAction, const QString& xmlRequest,
                               PedidoHttp& pedido, QString& erro);
// What a consultation does with the exchange's outcome: the answer's checks
// (declared encoding, one whole document), the history row, XML_Consulta,
// the message and the chosen product's fragment, exactly as
// Func_Post_WebService does after its post. A failed exchange is logged and,
// when `falha` is given, said there too (empty otherwise).
QString Func_Tratar_Resposta_WebService(const QString& xmlRequest, const RespostaHttp& http, QString& mensagem,
                                        QString* falha = nullptr);

// The request with the text of its first "senha" element replaced, wherever
// "<senha>" + text + "</senha>" stands, by ten "#".
QString Func_Mascarar_Senha(const QString& xmlRequest);

} // namespace nerim
