// SQLite functions, collation and LIKE that give Jet SQL its meaning.
// A failure inside a function is reported as "nerim:<number>" so the engine
// can raise the Jet number.
#include "internal.h"

#include <sqlite3.h>

#include <QDateTime>
#include <cmath>
#include <cstring>

namespace nerim::db {

namespace {

// Converts an SQLite argument to a Value. Integers that fit in 32 bits become Long and wider ones
// become Double, so 3000000000 comes back as 3e9. Every other storage class, blobs included, is
// read as text through textFromSqlite.
Value arg(sqlite3_value* v)
{
    switch (sqlite3_value_type(v)) {
    case SQLITE_INTEGER: {
        sqlite3_int64 i = sqlite3_value_int64(v);
        if (i >= INT32_MIN && i <= INT32_MAX) return Value::longInt(std::int32_t(i));
        return Value::dbl(double(i));
    }
    case SQLITE_FLOAT: return Value::dbl(sqlite3_value_double(v));
    case SQLITE_NULL: return Value::null();
    // The default branch covers both TEXT and BLOB.
    default: return Value(textFromSqlite(sqlite3_value_text(v), sqlite3_value_bytes(v)));
    }
}

// Hands a Value back to SQLite. Boolean, Byte, Integer and Long go out as 64-bit integers, Null as
// NULL, and every other kind as a double. Text is copied by SQLite (SQLITE_TRANSIENT) because the
// QByteArray dies at the end of the case.
void result(sqlite3_context* c, const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Null: sqlite3_result_null(c); break;
    case Value::Kind::Text: {
        QByteArray b = v.toText().toUtf8();
        sqlite3_result_text(c, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    case Value::Kind::Boolean: case Value::Kind::Byte: case Value::Kind::Integer: case Value::Kind::Long:
        sqlite3_result_int64(c, v.toInt64());
        break;
    default: sqlite3_result_double(c, v.toDouble());
    }
}

// Reports a failure as the SQLite error text "nerim:" followed by the number, so 3464 gives
// "nerim:3464". A length of -1 lets SQLite read up to the terminating zero.
void fail(sqlite3_context* c, long number)
{
    QByteArray m = "nerim:" + QByteArray::number(qlonglong(number));
    sqlite3_result_error(c, m.constData(), -1);
}

double dateArg(const Value& v)
{
    if (v.kind() == Value::Kind::Text) {
        double d;
        if (parseDateText(v.toText(), &d)) return d;
        if (parseRegionalNumber(v.toText(), &d)) return d;
        raise(3464);
    }
    return v.toDouble();
}

using Fn = void (*)(sqlite3_context*, int, sqlite3_value**);

// Lets a function written on Values be registered with SQLite. It converts each argument with arg,
// calls F and returns its Value through result. An EngineError, including one thrown by raise,
// becomes "nerim:<its number>", and any other exception becomes 3464, so no C++ exception crosses
// into SQLite.
template <Value (*F)(sqlite3_context*, const std::vector<Value>&)>
void wrap(sqlite3_context* c, int n, sqlite3_value** a)
{
    try {
        std::vector<Value> args;
        args.reserve(size_t(n));
        for (int i = 0; i < n; ++i) args.push_back(arg(a[i]));
        result(c, F(c, args));
    } catch (const EngineError& e) {
        fail(c, e.numero());
    } catch (...) {
        fail(c, 3464);
    }
}

// Returns true when any of the first upto arguments is Null. The callers here pass two or three
// arguments, so the default limit checks all of them.
bool anyNull(const std::vector<Value>& a, size_t upto = 1000)
{
    for (size_t i = 0; i < a.size() && i < upto; ++i)
        if (a[i].isNull()) return true;
    return false;
}

// Jet truth values are -1 for true and 0 for false, the same convention the IS functions and CBOOL
// below use.
Value fIsNull(sqlite3_context*, const std::vector<Value>& a) { return Value::longInt(a[0].isNull() ? -1 : 0); }

// FORMAT runs once per row in day queries: the compiled pattern is kept for
// the statement and only the first argument is converted.
void formatFn(sqlite3_context* c, int n, sqlite3_value** a)
{
    try {
        // A Null value formats to Null, whatever the pattern.
        if (sqlite3_value_type(a[0]) == SQLITE_NULL) { sqlite3_result_null(c); return; }
        std::shared_ptr<FormatPattern> pattern;
        // With no pattern or a Null one, compileFormat gets an empty string, and that result is
        // not cached.
        if (n < 2 || sqlite3_value_type(a[1]) == SQLITE_NULL) {
            pattern = compileFormat({});
        } else if (auto* cached = static_cast<std::shared_ptr<FormatPattern>*>(sqlite3_get_auxdata(c, 1))) {
            pattern = *cached;
        } else {
            pattern = compileFormat(arg(a[1]).toText());
            // SQLite owns the heap copy of the shared_ptr and deletes it through the lambda when
            // it drops the auxdata. The local pattern holds its own reference, so it stays valid
            // even if SQLite drops the copy at once.
            sqlite3_set_auxdata(c, 1, new std::shared_ptr<FormatPattern>(pattern),
                                [](void* x) { delete static_cast<std::shared_ptr<FormatPattern>*>(x); });
        }
        QByteArray out = applyFormat(*pattern, arg(a[0])).toUtf8();
        sqlite3_result_text(c, out.constData(), int(out.size()), SQLITE_TRANSIENT);
    } catch (const EngineError& e) {
        fail(c, e.numero());
    } catch (...) {
        fail(c, 3464);
    }
}

Value fCDbl(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[0].isNull()) raise(3464);
    return Value::dbl(a[0].toDouble());
}
// Also backs CDATE. Null passes through, and checkedDay bounds the result.
Value fCVDate(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[0].isNull()) return Value::null();
    return Value::dbl(checkedDay(dateArg(a[0])));
}
Value fDateValue(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[0].isNull()) return Value::null();
    return Value::dbl(std::trunc(checkedDay(dateArg(a[0]))));
}
Value fTimeValue(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[0].isNull()) return Value::null();
    double d = checkedDay(dateArg(a[0]));
    // Gives the time part as a positive fraction. For -1.25, trunc gives -1, the difference is
    // -0.25, and fabs makes it 0.25.
    return Value::dbl(std::fabs(d - std::trunc(d)));
}
// NOW, DATE and TIME read the clock, so they are registered without SQLITE_DETERMINISTIC.
Value fNow(sqlite3_context*, const std::vector<Value>&) { return Value::dbl(toDayNumber(QDateTime::currentDateTime())); }
Value fDate(sqlite3_context*, const std::vector<Value>&) { return Value::dbl(std::trunc(toDayNumber(QDateTime::currentDateTime()))); }
Value fTime(sqlite3_context*, const std::vector<Value>&)
{
    double d = toDayNumber(QDateTime::currentDateTime());
    return Value::dbl(d - std::trunc(d));
}
// INT rounds down while FIX truncates toward zero, so -2.5 gives -3 from INT and -2 from FIX.
// Results whose size is below 2^31 come back as Long, and larger ones stay Double.
Value fInt(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[0].isNull()) return Value::null();
    double d = std::floor(a[0].toDouble());
    if (std::fabs(d) < 2147483648.0) return Value::longInt(std::int32_t(d));
    return Value::dbl(d);
}
Value fFix(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[0].isNull()) return Value::null();
    double d = std::trunc(a[0].toDouble());
    if (std::fabs(d) < 2147483648.0) return Value::longInt(std::int32_t(d));
    return Value::dbl(d);
}
// Null raises 3464 and numbers pass through as Double. Text is read by vbVal, and a non-finite
// result raises 6.
Value fVal(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[0].isNull()) raise(3464);
    if (a[0].isNumeric()) return Value::dbl(a[0].toDouble());
    double d = vbVal(a[0].toText());
    if (!std::isfinite(d)) raise(6);
    return Value::dbl(d);
}
// Gives the text form of a value for the string functions. Doubles are written the regional way,
// so 1234.5 becomes "1234,5". Other kinds use toText.
QString textOf(const Value& v)
{
    if (v.kind() == Value::Kind::Double) return formatNumberRegional(v.toDouble());
    return v.toText();
}
// MID counts from 1, so start becomes index start-1 and MID("abcdef", 2, 3) gives "bcd". A start
// below 1 or a negative length raises 3464, and a Null length takes the rest of the text.
Value fMid(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[0].isNull()) return Value::null();
    QString s = textOf(a[0]);
    qint64 start = a[1].toInt64();
    if (start < 1) raise(3464);
    if (a.size() > 2 && !a[2].isNull()) {
        qint64 len = a[2].toInt64();
        if (len < 0) raise(3464);
        return Value(s.mid(start - 1, len));
    }
    return Value(s.mid(start - 1));
}
Value fLeft(sqlite3_context*, const std::vector<Value>& a)
{
    // The count is checked before the text, so a Null or negative count raises 5 even when the
    // text is Null.
    if (a[1].isNull() || a[1].toInt64() < 0) raise(5);
    if (a[0].isNull()) return Value::null();
    return Value(textOf(a[0]).left(a[1].toInt64()));
}
Value fRight(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[1].isNull() || a[1].toInt64() < 0) raise(5);
    if (a[0].isNull()) return Value::null();
    return Value(textOf(a[0]).right(a[1].toInt64()));
}
Value fLen(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[0].isNull()) return Value::null();
    // Counts UTF-16 units of the text form, so a Double is measured by its regional form.
    return Value::longInt(std::int32_t(textOf(a[0]).size()));
}
Value fInstr(sqlite3_context*, const std::vector<Value>& a)
{
    // INSTR([start,] text, sought [, compare]); compare 0 = binary
    size_t i = 0;
    qint64 start = 1;
    bool textCompare = true;
    // A leading start is recognised only with three or more arguments and a numeric first one.
    // Then i points at the text and i+1 at the sought string.
    if (a.size() >= 3 && a[0].isNumeric()) { start = a[0].toInt64(); i = 1; }
    // Compare is always the last argument when there are four, and the third only when no start
    // was taken. For INSTR("abc", "B", 0), i is 0 and a[2] is 0, so the search is case-sensitive,
    // finds nothing and returns 0.
    if (a.size() == 4 || (a.size() == 3 && i == 0)) {
        const Value& cmp = a[a.size() - 1];
        if (!cmp.isNull()) textCompare = cmp.toInt64() != 0;
    }
    // A Null text or Null sought string gives Null, and this is checked before the start is
    // validated.
    if (a[i].isNull() || a[i + 1].isNull()) return Value::null();
    if (start < 1) raise(3464);
    QString s = textOf(a[i]), f = textOf(a[i + 1]);
    // A start more than one past the end returns 0 without searching. Otherwise indexOf's -1 for
    // no match becomes 0 through the +1.
    if (start > s.size() + 1) return Value::longInt(0);
    qsizetype p = s.indexOf(f, start - 1, textCompare ? Qt::CaseInsensitive : Qt::CaseSensitive);
    return Value::longInt(std::int32_t(p + 1));
}
Value fUCase(sqlite3_context*, const std::vector<Value>& a) { return a[0].isNull() ? Value::null() : Value(textOf(a[0]).toUpper()); }
Value fLCase(sqlite3_context*, const std::vector<Value>& a) { return a[0].isNull() ? Value::null() : Value(textOf(a[0]).toLower()); }
Value fAsc(sqlite3_context*, const std::vector<Value>& a)
{
    // Null or empty text raises 3464. Otherwise the result is the UTF-16 code of the first
    // character.
    if (a[0].isNull()) raise(3464);
    QString s = textOf(a[0]);
    if (s.isEmpty()) raise(3464);
    return Value::longInt(s[0].unicode());
}
Value fChr(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[0].isNull()) raise(3464);
    return Value(QString(QChar(char16_t(a[0].toInt64()))));
}
// STR uses the plain, decimal-point form and puts a space before zero and positive numbers only.
Value fStr(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[0].isNull()) return Value::null();
    double d = a[0].toDouble();
    QString s = formatNumberPlain(d);
    return Value(d >= 0 ? QLatin1Char(' ') + s : s);
}
Value fCStr(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[0].isNull()) raise(3464);
    return Value(textOf(a[0]));
}
Value fIsDate(sqlite3_context*, const std::vector<Value>& a)
{
    // Dates live as day numbers here, so a number counts as a date.
    if (a[0].isNull()) return Value::longInt(0);
    if (a[0].isNumeric()) return Value::longInt(-1);
    double d;
    return Value::longInt(parseDateText(a[0].toText(), &d) ? -1 : 0);
}
// Null gives 0 and numbers give -1. Text gives -1 exactly when parseRegionalNumber accepts it.
Value fIsNumeric(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[0].isNull()) return Value::longInt(0);
    if (a[0].isNumeric()) return Value::longInt(-1);
    double d;
    return Value::longInt(parseRegionalNumber(a[0].toText(), &d) ? -1 : 0);
}
Value fCLng(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[0].isNull()) raise(3464);
    qint64 v = a[0].toInt64();
    // A toInt64 result outside the 32-bit range raises 3464.
    if (v < INT32_MIN || v > INT32_MAX) raise(3464);
    return Value::longInt(std::int32_t(v));
}
Value fCInt(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[0].isNull()) raise(3464);
    qint64 v = a[0].toInt64();
    // CINT accepts only -32768 to 32767 but still returns a Long value.
    if (v < -32768 || v > 32767) raise(3464);
    return Value::longInt(std::int32_t(v));
}
Value fCBool(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[0].isNull()) raise(3464);
    return Value::longInt(a[0].toBool() ? -1 : 0);
}
Value fCCur(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[0].isNull()) raise(3464);
    // CCUR goes through the currency form and back to a double, so the result keeps only the
    // precision toCurrency keeps.
    return Value::dbl(a[0].toCurrency().toDouble());
}
// A non-Null value comes back unchanged. With no replacement given, Null becomes empty text, not
// zero.
Value fNz(sqlite3_context*, const std::vector<Value>& a)
{
    if (!a[0].isNull()) return a[0];
    if (a.size() > 1) return a[1];
    return Value(QString());
}
// CHOOSE(index, v1, v2, ...) floors the index, and 1 picks a[1]. An index below 1 or past the last
// choice gives Null. For example, CHOOSE(2.7, "a", "b", "c") floors to 2 and returns "b".
Value fChoose(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[0].isNull()) return Value::null();
    qint64 i = qint64(std::floor(a[0].toDouble()));
    if (i < 1 || i >= qint64(a.size())) return Value::null();
    return a[size_t(i)];
}
// VB's "+": two texts join, Null gives Null, otherwise numbers add (whole
// numbers stay whole while they fit).
void addFn(sqlite3_context* c, int, sqlite3_value** a)
{
    const int ta = sqlite3_value_type(a[0]), tb = sqlite3_value_type(a[1]);
    if (ta == SQLITE_NULL || tb == SQLITE_NULL) { sqlite3_result_null(c); return; }
    // Two texts are joined as raw UTF-8 bytes, without going through QString.
    if (ta == SQLITE_TEXT && tb == SQLITE_TEXT) {
        QByteArray s = QByteArray(reinterpret_cast<const char*>(sqlite3_value_text(a[0])), sqlite3_value_bytes(a[0])) +
                       QByteArray(reinterpret_cast<const char*>(sqlite3_value_text(a[1])), sqlite3_value_bytes(a[1]));
        sqlite3_result_text(c, s.constData(), int(s.size()), SQLITE_TRANSIENT);
        return;
    }
    // Two integers add exactly in 64 bits. On overflow, __builtin_add_overflow returns true and
    // control falls through to double addition, so 9223372036854775807 + 1 gives about 9.22e18.
    if (ta == SQLITE_INTEGER && tb == SQLITE_INTEGER) {
        sqlite3_int64 r;
        if (!__builtin_add_overflow(sqlite3_value_int64(a[0]), sqlite3_value_int64(a[1]), &r)) { sqlite3_result_int64(c, r); return; }
    }
    try {
        double r = arg(a[0]).toDouble() + arg(a[1]).toDouble();
        sqlite3_result_double(c, r);
    } catch (...) {
        fail(c, 3464);
    }
}

Value fConcat(sqlite3_context*, const std::vector<Value>& a)
{
    // "&": Null joins as empty; only Null & Null stays Null
    QString s;
    bool all = true;
    for (const Value& v : a) {
        if (v.isNull()) continue;
        all = false;
        s += textOf(v);
    }
    // With no arguments at all, all stays true and the result is Null.
    return all ? Value::null() : Value(s);
}

// Holds a day number split into civil date and clock fields by dayToCivil.
struct Parts { int y, m, d, hh, mi, ss; };
Parts parts(double day)
{
    Parts p{};
    dayToCivil(day, &p.y, &p.m, &p.d, &p.hh, &p.mi, &p.ss);
    return p;
}
// Interval codes are compared after trimming and lower-casing, so " YYYY " means "yyyy".
QString interval(const Value& v) { return v.toText().trimmed().toLower(); }

// Counts months from year 0 and clamps the day to the length of the new month. For 31 January 2020
// plus 1, total is 2020*12+1, which gives February 2020, so the result is 29 February 2020 at the
// same time.
double addMonths(double day, qint64 months)
{
    Parts p = parts(day);
    // Counts beyond 120000 months either way raise 6 before the sum is formed.
    if (months < -120000 || months > 120000) raise(6);
    qint64 total = qint64(p.y) * 12 + (p.m - 1) + months;
    // Only years 100 to 9999 pass. Because total is then positive, / and % split it into year and
    // month directly.
    if (total < 100 * 12 || total >= 10000 * 12) raise(6);
    int y = int(total / 12), m = int(total % 12) + 1;
    int dim = QDate(y, m, 1).daysInMonth();
    return civilToDay(y, m, std::min(p.d, dim), p.hh, p.mi, p.ss);
}

Value fDateAdd(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[1].isNull() || a[2].isNull()) return Value::null();
    QString iv = interval(a[0]);
    // The number is truncated toward zero, so 1.9 months adds 1.
    double n = std::trunc(a[1].toDouble());
    double d = checkedDay(dateArg(a[2]));
    // no whole span of dates is more than 3.2e11 seconds long
    if (!(std::fabs(n) < 1e12)) raise(6);
    // Day-based intervals add seconds through QDateTime after round-tripping d through
    // fromDayNumber, and the result passes through checkedDay.
    auto addSeconds = [&](double secs) {
        if (!(std::fabs(secs) < 1e12)) raise(6);
        double t = toDayNumber(fromDayNumber(d)) ;
        QDateTime dt = fromDayNumber(t).addSecs(qint64(secs));
        return checkedDay(toDayNumber(dt));
    };
    if (iv == QLatin1String("yyyy")) return Value::dbl(addMonths(d, qint64(n) * 12));
    if (iv == QLatin1String("q")) return Value::dbl(addMonths(d, qint64(n) * 3));
    if (iv == QLatin1String("m")) return Value::dbl(addMonths(d, qint64(n)));
    // "y" (day of year), "d" and "w" (weekday) all add whole days.
    if (iv == QLatin1String("y") || iv == QLatin1String("d") || iv == QLatin1String("w")) return Value::dbl(addSeconds(n * 86400));
    if (iv == QLatin1String("ww")) return Value::dbl(addSeconds(n * 7 * 86400));
    if (iv == QLatin1String("h")) return Value::dbl(addSeconds(n * 3600));
    if (iv == QLatin1String("n")) return Value::dbl(addSeconds(n * 60));
    if (iv == QLatin1String("s")) return Value::dbl(addSeconds(n));
    // Any other interval code raises 3464.
    raise(3464);
}

// Gives the day number of midnight on the same civil date, rounded to an integer.
qint64 dayIndex(double day) { Parts p = parts(day); return qint64(std::llround(civilToDay(p.y, p.m, p.d))); }

// DATEDIFF counts boundaries crossed rather than whole spans. With "yyyy", 31 December 2019 to 1
// January 2020 gives 1 even though only a day passes.
Value fDateDiff(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[1].isNull() || a[2].isNull()) return Value::null();
    QString iv = interval(a[0]);
    double d1 = dateArg(a[1]), d2 = dateArg(a[2]);
    Parts p1 = parts(d1), p2 = parts(d2);
    qint64 r;
    if (iv == QLatin1String("yyyy")) r = p2.y - p1.y;
    else if (iv == QLatin1String("q")) r = (qint64(p2.y) * 4 + (p2.m - 1) / 3) - (qint64(p1.y) * 4 + (p1.m - 1) / 3);
    else if (iv == QLatin1String("m")) r = (qint64(p2.y) * 12 + p2.m) - (qint64(p1.y) * 12 + p1.m);
    else if (iv == QLatin1String("y") || iv == QLatin1String("d")) r = dayIndex(d2) - dayIndex(d1);
    else if (iv == QLatin1String("w")) r = (dayIndex(d2) - dayIndex(d1)) / 7;
    else if (iv == QLatin1String("ww")) {
        // wd is the number of days since the previous Sunday, kept non-negative for negative
        // indices. Day 1 gives (1+13)%7 = 0, and day 2 gives 1.
        auto sunday = [](qint64 di) { qint64 wd = ((di % 7) + 7 + 6) % 7; return di - wd; }; // day 1 (31/12/1899) was a Sunday
        // The "ww" result is the number of Sunday week starts crossed between the two dates.
        r = (sunday(dayIndex(d2)) - sunday(dayIndex(d1))) / 7;
    } else {
        // The clock intervals count seconds from the day index plus the clock fields. "h" and "n"
        // compare which hour or minute each moment falls in, so 10:59:59 to 11:00:00 is 1 hour.
        auto secs = [](double day, const Parts& p) { return dayIndex(day) * 86400 + p.hh * 3600 + p.mi * 60 + p.ss; };
        qint64 s1 = secs(d1, p1), s2 = secs(d2, p2);
        if (iv == QLatin1String("h")) r = s2 / 3600 - s1 / 3600;
        else if (iv == QLatin1String("n")) r = s2 / 60 - s1 / 60;
        else if (iv == QLatin1String("s")) r = s2 - s1;
        else raise(3464);
    }
    return Value::longInt(std::int32_t(r));
}

Value fDatePart(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[1].isNull()) return Value::null();
    QString iv = interval(a[0]);
    double d = dateArg(a[1]);
    Parts p = parts(d);
    QDate dt(p.y, p.m, p.d);
    // QDate::dayOfWeek runs from 1 for Monday to 7 for Sunday, and %7+1 shifts it to 1 for Sunday
    // to 7 for Saturday. Sunday gives 7%7+1 = 1 and Monday gives 2.
    int wd = dt.dayOfWeek() % 7 + 1;
    if (iv == QLatin1String("yyyy")) return Value::longInt(p.y);
    if (iv == QLatin1String("q")) return Value::longInt((p.m - 1) / 3 + 1);
    if (iv == QLatin1String("m")) return Value::longInt(p.m);
    if (iv == QLatin1String("y")) return Value::longInt(dt.dayOfYear());
    if (iv == QLatin1String("d")) return Value::longInt(p.d);
    if (iv == QLatin1String("w")) return Value::longInt(wd);
    // The week of the year is taken from the "ww" format pattern and read back as a number.
    if (iv == QLatin1String("ww")) return Value::longInt(jetFormat(Value::date(d), QStringLiteral("ww")).toInt());
    if (iv == QLatin1String("h")) return Value::longInt(p.hh);
    if (iv == QLatin1String("n")) return Value::longInt(p.mi);
    if (iv == QLatin1String("s")) return Value::longInt(p.ss);
    raise(3464);
}

// One template serves YEAR, MONTH, DAY, HOUR, MINUTE, SECOND and WEEKDAY, with Which picking the
// field. The default case is the weekday counted from Sunday, as in DATEPART.
template <int Which>
Value fPart(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[0].isNull()) return Value::null();
    double d = dateArg(a[0]);
    Parts p = parts(d);
    switch (Which) {
    case 0: return Value::longInt(p.y);
    case 1: return Value::longInt(p.m);
    case 2: return Value::longInt(p.d);
    case 3: return Value::longInt(p.hh);
    case 4: return Value::longInt(p.mi);
    case 5: return Value::longInt(p.ss);
    default: return Value::longInt(QDate(p.y, p.m, p.d).dayOfWeek() % 7 + 1);
    }
}
Value fDateSerial(sqlite3_context*, const std::vector<Value>& a)
{
    if (anyNull(a)) return Value::null();
    qint64 y = a[0].toInt64(), m = a[1].toInt64(), d = a[2].toInt64();
    // Two-digit years are windowed: 0 to 29 become 2000 to 2029, and 30 to 99 become 1930 to 1999.
    if (y >= 0 && y < 30) y += 2000; else if (y >= 30 && y < 100) y += 1900;
    // the year (after months and days are carried) must be 100 to 9999
    const qint64 far = 4000000;
    // These bounds keep y*12 and the day offset well inside qint64 before the range checks.
    if (y < -far || y > far || m < -far || m > far || d < -far * 12 || d > far * 12) raise(5);
    // Out-of-range months and days carry. DATESERIAL(2020, 13, 0) gives total 24252, which is year
    // 2021 month 1, and day 0 is one before the 1st, so the result is 31 December 2020.
    qint64 total = y * 12 + (m - 1);
    // This check lets the total run one month past years 100 to 9999 on either side, so a carried
    // day can bring it back in range. The day check below then decides.
    if (total < 100 * 12 - 1 || total >= 10000 * 12 + 1) raise(5);
    qint64 yy = total >= 0 ? total / 12 : (total - 11) / 12;
    double base = civilToDay(int(yy), int(total - yy * 12) + 1, 1);
    double day = base + double(d - 1);
    if (!(day > -657435.0 && day < 2958466.0)) raise(5);
    return Value::dbl(day);
}
Value fTimeSerial(sqlite3_context*, const std::vector<Value>& a)
{
    if (anyNull(a)) return Value::null();
    const qint64 far = 1000000000;
    qint64 h = a[0].toInt64(), n = a[1].toInt64(), s = a[2].toInt64();
    if (h < -far || h > far || n < -far || n > far || s < -far || s > far) raise(6);
    // Hours, minutes and seconds combine into seconds, then a fraction of a day. (12, 30, 0) gives
    // 45000/86400, and (0, 90, 0) carries to 1:30.
    return Value::dbl(checkedDay(double(h * 3600 + n * 60 + s) / 86400.0));
}
Value fIntDiv(sqlite3_context*, const std::vector<Value>& a)
{
    // VB's "\": both sides rounded to whole numbers, then divided, truncating
    if (anyNull(a)) return Value::null();
    qint64 x = a[0].toInt64(), y = a[1].toInt64();
    // Division by zero raises 3464, and a quotient beyond 32 bits is returned as Double.
    if (y == 0) raise(3464);
    qint64 q = x / y;
    if (q >= INT32_MIN && q <= INT32_MAX) return Value::longInt(std::int32_t(q));
    return Value::dbl(double(q));
}
Value fPow(sqlite3_context*, const std::vector<Value>& a)
{
    if (anyNull(a)) return Value::null();
    // An infinite result raises 6. A NaN result, such as (-8)^0.5, raises 5.
    double r = std::pow(a[0].toDouble(), a[1].toDouble());
    if (std::isinf(r)) raise(6);
    if (std::isnan(r)) raise(5);
    return Value::dbl(r);
}
Value fSgn(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[0].isNull()) return Value::null();
    double d = a[0].toDouble();
    return Value::longInt(d > 0 ? 1 : d < 0 ? -1 : 0);
}
Value fSpace(sqlite3_context*, const std::vector<Value>& a)
{
    if (a[0].isNull()) return Value::null();
    return Value(QString(int(a[0].toInt64()), QLatin1Char(' ')));
}

// ---- collation and LIKE ---------------------------------------------------

int collate(void*, int n1, const void* p1, int n2, const void* p2)
{
    // JETNOCASE compares byte by byte while both bytes are ASCII, folding A–Z to a–z. At the first
    // position where either byte has its high bit set, both whole texts go to jetTextCompare
    // instead.
    const unsigned char* a = static_cast<const unsigned char*>(p1);
    const unsigned char* b = static_cast<const unsigned char*>(p2);
    int n = std::min(n1, n2);
    for (int i = 0; i < n; ++i) {
        unsigned char x = a[i], y = b[i];
        if ((x | y) & 0x80) {
            return jetTextCompare(QString::fromUtf8(reinterpret_cast<const char*>(a), n1),
                                  QString::fromUtf8(reinterpret_cast<const char*>(b), n2));
        }
        if (x >= 'A' && x <= 'Z') x = x - 'A' + 'a';
        if (y >= 'A' && y <= 'Z') y = y - 'A' + 'a';
        if (x != y) return x < y ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter sorts first, so "ab" comes before "ABC".
    return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
}

void likeFn(sqlite3_context* c, int n, sqlite3_value** a)
{
    (void)n;
    // SQLite calls like(pattern, text), so a[0] is the pattern and a[1] the text. A Null on either
    // side gives Null.
    if (sqlite3_value_type(a[0]) == SQLITE_NULL || sqlite3_value_type(a[1]) == SQLITE_NULL) {
        sqlite3_result_null(c);
        return;
    }
    QString pattern = arg(a[0]).toPlainText();
    QString text = arg(a[1]).toPlainText();
    sqlite3_result_int(c, jetLike(text, pattern) ? 1 : 0);
}

// FIRST and LAST: the value of the first or last row of the group.
template <bool Last>
void firstLastStep(sqlite3_context* c, int, sqlite3_value** a)
{
    // SQLite zeroes the one-pointer aggregate context on first use, and a null slot means
    // allocation failed. FIRST keeps its first copy and ignores later rows. LAST frees the held
    // copy and duplicates each new row, so the last row wins. Null row values are stored like any
    // other.
    auto** slot = static_cast<sqlite3_value**>(sqlite3_aggregate_context(c, sizeof(sqlite3_value*)));
    if (!slot) return;
    if (*slot && !Last) return;
    if (*slot) sqlite3_value_free(*slot);
    *slot = sqlite3_value_dup(a[0]);
}
void firstLastFinal(sqlite3_context* c)
{
    // With size 0, no context exists for a group that got no rows, so an empty group gives Null.
    // The stored copy is freed after sqlite3_result_value has copied it.
    auto** slot = static_cast<sqlite3_value**>(sqlite3_aggregate_context(c, 0));
    if (slot && *slot) {
        sqlite3_result_value(c, *slot);
        sqlite3_value_free(*slot);
    } else {
        sqlite3_result_null(c);
    }
}

} // namespace

// Text order without case, accents ranked after the letters they sit on:
// first the letters with accents taken off, then the accents. ASCII texts
// compare as their lower-case bytes, which is the same order.
int jetTextCompare(const QString& a, const QString& b)
{
    // The base form decomposes to NFD, drops non-spacing marks and case-folds, so "É" becomes "e".
    auto base = [](const QString& s) {
        QString d = s.normalized(QString::NormalizationForm_D);
        QString out;
        out.reserve(d.size());
        for (QChar c : d)
            if (c.category() != QChar::Mark_NonSpacing) out += c;
        return out.toCaseFolded();
    };
    int r = base(a).compare(base(b));
    // Only when the bases tie do the case-folded originals, accents included, decide. "resume" and
    // "résumé" tie on base and are then ordered by code unit.
    if (r == 0) r = a.toCaseFolded().compare(b.toCaseFolded());
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

bool jetLike(const QString& text, const QString& pattern)
{
    // Jet wildcards: * any run, ? one character, # one digit, [a-z] [!a-z] a class.
    const QString t = text.toCaseFolded();
    const QString p = pattern.toCaseFolded();
    // Matches recursively over text index ti and pattern index pi. Literals and single-character
    // wildcards advance both indices in the loop, and only "*" branches.
    std::function<bool(int, int)> match = [&](int ti, int pi) -> bool {
        while (pi < p.size()) {
            QChar pc = p[pi];
            if (pc == QLatin1Char('*')) {
                while (pi < p.size() && p[pi] == QLatin1Char('*')) ++pi;
                if (pi == p.size()) return true;
                // Every split is tried, including the empty and the whole rest. For "a*c" against
                // "abbc", k takes 1 and 2 without a match and succeeds at 3.
                for (int k = ti; k <= t.size(); ++k)
                    if (match(k, pi)) return true;
                return false;
            }
            // Every remaining non-star token needs one more character of text.
            if (ti >= t.size()) return false;
            if (pc == QLatin1Char('?')) { ++ti; ++pi; continue; }
            // QChar::isDigit also accepts digits outside ASCII.
            if (pc == QLatin1Char('#')) { if (!t[ti].isDigit()) return false; ++ti; ++pi; continue; }
            if (pc == QLatin1Char('[')) {
                int end = p.indexOf(QLatin1Char(']'), pi + 1);
                // A "[" with no closing "]" never matches.
                if (end < 0) return false;
                QString cls = p.mid(pi + 1, end - pi - 1);
                bool neg = cls.startsWith(QLatin1Char('!'));
                if (neg) cls = cls.mid(1);
                bool in = false;
                if (cls.isEmpty()) in = false;
                for (int k = 0; k < cls.size(); ++k) {
                    // A character, "-" and another character form a range compared by UTF-16 code.
                    // A "-" at the end of the class counts literally: "[a-]" takes 'a' and '-'.
                    if (k + 2 < cls.size() && cls[k + 1] == QLatin1Char('-')) {
                        if (t[ti] >= cls[k] && t[ti] <= cls[k + 2]) in = true;
                        k += 2;
                    } else if (cls[k] == t[ti]) {
                        in = true;
                    }
                }
                // A positive class needs a hit, and a negated one needs a miss.
                if (in == neg) return false;
                ++ti;
                pi = end + 1;
                continue;
            }
            if (pc != t[ti]) return false;
            ++ti;
            ++pi;
        }
        // Once the pattern is used up, the text must be used up too, so "ab" does not match "abc".
        return ti == t.size();
    };
    return match(0, 0);
}

void registerJetFunctions(sqlite3* db)
{
    struct Def { const char* name; int n; Fn fn; bool det; };
    // Each row gives a name, an arity, a handler and whether the result depends only on its
    // arguments. The same name with different arities, such as format, mid, instr and nz,
    // registers separate overloads, and -1 accepts any count.
    const Def defs[] = {
        {"isnull", 1, wrap<fIsNull>, true}, {"nerim_isnull", 1, wrap<fIsNull>, true},
        {"nerim_left", 2, wrap<fLeft>, true}, {"nerim_right", 2, wrap<fRight>, true},
        {"format", 1, formatFn, true}, {"format", 2, formatFn, true},
        {"cdbl", 1, wrap<fCDbl>, true}, {"csng", 1, wrap<fCDbl>, true},
        {"cvdate", 1, wrap<fCVDate>, true}, {"cdate", 1, wrap<fCVDate>, true},
        {"datevalue", 1, wrap<fDateValue>, true}, {"timevalue", 1, wrap<fTimeValue>, true},
        {"now", 0, wrap<fNow>, false}, {"date", 0, wrap<fDate>, false}, {"time", 0, wrap<fTime>, false},
        {"int", 1, wrap<fInt>, true}, {"fix", 1, wrap<fFix>, true},
        {"val", 1, wrap<fVal>, true},
        {"mid", 2, wrap<fMid>, true}, {"mid", 3, wrap<fMid>, true},
        {"left", 2, wrap<fLeft>, true}, {"right", 2, wrap<fRight>, true},
        {"len", 1, wrap<fLen>, true},
        {"instr", 2, wrap<fInstr>, true}, {"instr", 3, wrap<fInstr>, true}, {"instr", 4, wrap<fInstr>, true},
        {"ucase", 1, wrap<fUCase>, true}, {"lcase", 1, wrap<fLCase>, true},
        {"asc", 1, wrap<fAsc>, true}, {"chr", 1, wrap<fChr>, true},
        {"str", 1, wrap<fStr>, true}, {"cstr", 1, wrap<fCStr>, true},
        {"isdate", 1, wrap<fIsDate>, true}, {"isnumeric", 1, wrap<fIsNumeric>, true},
        {"clng", 1, wrap<fCLng>, true}, {"cint", 1, wrap<fCInt>, true}, {"cbool", 1, wrap<fCBool>, true},
        {"ccur", 1, wrap<fCCur>, true},
        {"nz", 1, wrap<fNz>, true}, {"nz", 2, wrap<fNz>, true},
        {"choose", -1, wrap<fChoose>, true},
        {"nerim_concat", -1, wrap<fConcat>, true},
        {"dateadd", 3, wrap<fDateAdd>, true}, {"datediff", 3, wrap<fDateDiff>, true},
        {"datepart", 2, wrap<fDatePart>, true},
        {"year", 1, wrap<fPart<0>>, true}, {"month", 1, wrap<fPart<1>>, true}, {"day", 1, wrap<fPart<2>>, true},
        {"hour", 1, wrap<fPart<3>>, true}, {"minute", 1, wrap<fPart<4>>, true}, {"second", 1, wrap<fPart<5>>, true},
        {"weekday", 1, wrap<fPart<6>>, true},
        {"dateserial", 3, wrap<fDateSerial>, true}, {"timeserial", 3, wrap<fTimeSerial>, true},
        {"sgn", 1, wrap<fSgn>, true}, {"nerim_idiv", 2, wrap<fIntDiv>, true}, {"nerim_pow", 2, wrap<fPow>, true}, {"space", 1, wrap<fSpace>, true},
    };
    for (const Def& d : defs)
        sqlite3_create_function_v2(db, d.name, d.n, SQLITE_UTF8 | (d.det ? SQLITE_DETERMINISTIC : 0), nullptr, d.fn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "nerim_add", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, addFn, nullptr, nullptr, nullptr);
    // Registering like for 2 and 3 arguments replaces SQLite's own LIKE on this connection,
    // including its ESCAPE form.
    sqlite3_create_function_v2(db, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, likeFn, nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(db, "like", 3, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, likeFn, nullptr, nullptr, nullptr);
    // FIRST and LAST depend on row order, so they are registered without SQLITE_DETERMINISTIC.
    sqlite3_create_function_v2(db, "first", 1, SQLITE_UTF8, nullptr, nullptr, firstLastStep<false>, firstLastFinal, nullptr);
    sqlite3_create_function_v2(db, "last", 1, SQLITE_UTF8, nullptr, nullptr, firstLastStep<true>, firstLastFinal, nullptr);
    sqlite3_create_collation_v2(db, "JETNOCASE", SQLITE_UTF8, nullptr, collate, nullptr);
}

} // namespace nerim::db
