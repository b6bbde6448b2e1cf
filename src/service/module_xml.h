#pragma once
// Reading the tax service's answers as text: values between tags, faults
// turned into one readable message.
#include <QString>

namespace nerim {

// Text between the first opening and the first closing tag of that name
// (any letter case), raw; empty when either is missing.
QString Func_Buscar_Valor_Tag_XML(const QString& tag, const QString& xml);

// Product data wrapped in <Pradex>...</Pradex>, or empty with `mensagem`
// set to the fault's text.
QString Func_Analiza_Resposta_WebService(const QString& resposta, QString& mensagem);

} // namespace nerim
