#pragma once
// The module's version as the windows show it: major.minor(2 digits).revision(3 digits).
#include <QString>

namespace nerim {

inline QString TextoVersao() {
    return QString::number(NERIM_VERSAO_MAIOR) + u'.' + QStringLiteral("%1").arg(NERIM_VERSAO_MENOR, 2, 10, QChar(u'0')) +
           u'.' + QStringLiteral("%1").arg(NERIM_VERSAO_REVISAO, 3, 10, QChar(u'0'));
}

// Window caption: title + " - Versão " + version.
inline QString TituloComVersao(const QString& titulo) { return titulo + QStringLiteral(" - Versão ") + TextoVersao(); }

} // namespace nerim
