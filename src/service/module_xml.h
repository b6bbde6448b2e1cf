#pragma once
// Reading the tax service's answers as text: values between tags, faults
// turned into one readable message.
#include <QString>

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

// The value of a tag of an answer (live or stored), decoded. The answer
// itself (and what is stored of it) keeps its entities.
QString Func_Valor_Tag_XML(const QString& tag, const QString& xml);

// Product data wrapped in <Pradex>...</Pradex>, or empty with `mensagem`
// set to the fault's text.
QString Func_Analiza_Resposta_WebService(const QString& resposta, QString& mensagem);

} // namespace nerim
