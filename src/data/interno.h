#pragma once
// Pieces shared by the data layer's own files.
#include <QString>

namespace nerim::dados {

// A text value between apostrophes, its own apostrophes doubled (the rule of
// Con_Texto without its blanks, so statements keep their exact spacing).
inline QString EntreAspas(const QString& valor) {
    return QLatin1Char('\'') + QString(valor).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

} // namespace nerim::dados
