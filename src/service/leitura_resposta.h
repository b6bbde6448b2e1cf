#pragma once
// How the bytes of the service's answer become text: the encoding named by a
// byte order mark, else by the Content-Type's charset, else by the XML
// declaration, else UTF-8; and whether the text is one complete, well-formed
// XML document. The answer comes from the network: nothing in it is trusted.
#include <QByteArray>
#include <QString>

namespace nerim {

struct TextoResposta {
    QString texto;       // decoded (bytes that do not decode become U+FFFD)
    QString codificacao; // the encoding used, as named
    QString problema;    // why the bytes are not clean text in it; empty when they are
};

TextoResposta Func_Decodificar_Resposta(const QByteArray& corpo, const QString& tipoConteudo);

// Empty when `texto` is one complete, well-formed XML document (one root
// element, every element closed, no document type declaration) whose
// products can be read (Func_Ler_Resposta); otherwise what is wrong, and where.
QString Func_Problema_Documento(const QString& texto);

} // namespace nerim
