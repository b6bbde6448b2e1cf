#pragma once
// The few text and number rules of the host's runtime that the module's
// routines depend on: letter case that keeps positions, trimming of spaces
// only, numbered runtime errors with Portuguese descriptions, CLng.
#include "common/erro_numerado.h"

#include <QString>

namespace nerim {

// Upper case one UTF-16 unit at a time, so positions and length never change
// (QString::toUpper turns "ß" into "SS").
QString UCase(const QString& s);
// Removes leading and trailing spaces only (not tabs or line breaks).
QString Trim(const QString& s);

// Description of a runtime error number ("Tipos incompatíveis" for 13).
QString DescricaoErro(long numero);
// The runtime error with its standard description.
ErroNumerado ErroVB(long numero);

// Converts a text to a 32-bit integer the way CLng does: surrounding spaces
// allowed, a decimal comma or point, halves rounded to even; anything else
// raises 13, a number out of range raises 6.
long CLng(const QString& s);

} // namespace nerim
