#pragma once
// Pieces shared by the engine's own files; not part of the public API.
#include "engine.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

struct sqlite3;

namespace nerim::db {

[[noreturn]] void raise(long number, const QStringList& args = {});

// A text SQLite holds (UTF-8 bytes) as a QString, whole: QString::fromUtf8
// drops one leading U+FEFF as a byte order mark, here it is a character.
inline QString textFromSqlite(const void* bytes, qsizetype n)
{
    const char* p = static_cast<const char*>(bytes);
    QString t = QString::fromUtf8(p, n);
    if (n >= 3 && p[0] == '\xEF' && p[1] == '\xBB' && p[2] == '\xBF') t.prepend(QChar(0xFEFF));
    return t;
}

// Numbers as the host's regional settings write them (decimal comma, no
// thousands separator) and as SQL writes them (decimal point).
QString formatNumberPlain(double d);          // "1234.5"
QString formatNumberRegional(double d);       // "1234,5"
bool parseRegionalNumber(const QString& s, double* out);   // "1.234,56" -> 1234.56
bool parsePlainNumber(const QString& s, double* out);      // "1234.56"
double vbVal(const QString& s);               // VB Val(): leading number, point decimals

// FORMAT(value, pattern) with the dialect's date and number patterns.
struct FormatPattern;
std::shared_ptr<FormatPattern> compileFormat(const QString& pattern);
QString applyFormat(const FormatPattern& p, const Value& v);
QString jetFormat(const Value& v, const QString& pattern);

// Jet day numbers. checkedDay raises 6 (overflow) outside the years 100 to
// 9999 (and for NaN or infinity); dayToCivil checks the same way.
double checkedDay(double day);
void dayToCivil(double day, int* y, int* m, int* d, int* hh, int* mi, int* ss);
double civilToDay(int y, int m, int d, int hh = 0, int mi = 0, int ss = 0);

// SQLite functions, collation and LIKE with Jet's meaning.
void registerJetFunctions(sqlite3* db);
int jetTextCompare(const QString& a, const QString& b);   // case-insensitive
bool jetLike(const QString& text, const QString& pattern);

// Password record: salted PBKDF2-HMAC-SHA256.
QByteArray pbkdf2HmacSha256(const QByteArray& password, const QByteArray& salt, int iterations, int length);
QByteArray passwordHash(const QString& password, const QByteArray& salt, int iterations);
QByteArray randomSalt();
// How many times this process has computed the slow hash (for tests).
std::uint64_t slowHashCount();

} // namespace nerim::db
