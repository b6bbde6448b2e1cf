#pragma once
// The request to the tax service and its synchronous post.
#include <QString>

namespace nerim {

// The SOAP 1.1 request document, one line. The four values are escaped, so
// no value can change the document's structure.
QString Func_Monta_XML_Para_Post_Pradex(const QString& usuario, const QString& senha, const QString& ean,
                                        const QString& nome);

// Posts the request; stores the answer in the history; returns the chosen
// product's fragment (empty otherwise) and sets `mensagem` as the service's
// fault requires. A failed exchange is silent to the user (logged only).
QString Func_Post_WebService(QString url, QString soapAction, QString xmlRequest, QString& mensagem);

// Starts posting the request now, while the window that will post it is
// still being built: Func_Post_WebService of the same request then takes
// the answer (its handling, the history and every failure stay where they
// are). A request that does not parse is left alone.
void Sub_Antecipar_Post_WebService(const QString& url, const QString& soapAction, const QString& xmlRequest);

// The request with the text of its first "senha" element replaced, wherever
// "<senha>" + text + "</senha>" stands, by ten "#".
QString Func_Mascarar_Senha(const QString& xmlRequest);

} // namespace nerim
