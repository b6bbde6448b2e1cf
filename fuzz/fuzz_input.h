#pragma once
// Shared by the fuzz targets: the input as text and a check that stops the
// run with a message when a property does not hold.
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace nerim::fuzz {

inline QString text(const std::uint8_t* data, std::size_t size)
{
    return QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
}

[[noreturn]] inline void fail(const char* what, const QString& detail)
{
    // a NUL would end the printed text: it shows as \0
    const QByteArray shown = QString(detail).replace(QChar(0), QStringLiteral("\\0")).toUtf8();
    std::fprintf(stderr, "fuzz property broken: %s\n%s\n", what, shown.constData());
    std::abort();
}

inline void check(bool ok, const char* what, const QString& detail = {})
{
    if (!ok) fail(what, detail);
}

} // namespace nerim::fuzz
