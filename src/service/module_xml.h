#pragma once
// Reading the tax service's answers as text: values between tags, faults
// turned into one readable message.
#include <QString>
#include <QStringView>

#include <optional>

namespace nerim {

// Text between the first opening and the first closing tag of that name
// (any letter case), raw; empty when either is missing.
QString Func_Buscar_Valor_Tag_XML(const QString& tag, const QString& xml);

// A value as the service means it: the five XML entities and numeric
// character references decoded in one pass ("&amp;lt;" gives "&lt;"); a
// reference that is not one of these, or names no valid character, stays
// as written.
QString Func_Decodificar_Entidades(const QString& valor);

// Appends the text content of XML character data whose references are as
// written: false when a "&" starts no reference XML defines (an undeclared
// entity, a character XML does not allow).
bool Func_Decodificar_Referencias(const QString& valor, QString& saida);

// The text of the first element named `nome` (its local name, any prefix,
// any letter case) of `texto` read as one whole XML document: the character
// data inside it, decoded as Func_Decodificar_Entidades does, CDATA as
// written, line ends kept. None when the text is no whole document or has no
// such element: a tag in a comment, in CDATA or in a value is no element.
std::optional<QString> Func_Texto_Do_Elemento(const QString& texto, QStringView nome);

// Product data wrapped in <Pradex>...</Pradex>, or empty with `mensagem`
// set to the fault's text (read from the answer as a document; a page that is
// no SOAP fault gives its body's text).
QString Func_Analiza_Resposta_WebService(const QString& resposta, QString& mensagem);

} // namespace nerim
