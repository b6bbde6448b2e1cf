#pragma once
// The request to the tax service and its synchronous post.
#include "service/transporte_http.h"

#include <QString>

namespace nerim {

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

// What the post does with the service's answer to `xmlRequest` (the
// reading, the checks, the history row, the choice among products), apart
// from the transfer: the post's result and `mensagem`.
QString Func_Receber_Resposta_WebService(const RespostaHttp& http, const QString& xmlRequest, QString& mensagem);

// The request with the text of its first "senha" element replaced, wherever
// "<senha>" + text + "</senha>" stands, by ten "#".
QString Func_Mascarar_Senha(const QString& xmlRequest);

} // namespace nerim
