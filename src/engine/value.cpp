// Typed values, day numbers and the number/date texts of the host's regional
// settings (day/month/year, 24-hour clock, decimal comma).
#include "engine.h"
#include "internal.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace nerim::db {

// ---- day numbers ----------------------------------------------------------

namespace {
// Days from 1970-01-01 for a proleptic Gregorian date (H. Hinnant's method).
long long daysFromCivil(long long y, unsigned m, unsigned d)
{
    // Moves January and February to the end of the previous year so a leap day falls last. For
    // 1970-01-01 this gives y 1969, era 4, yoe 369, doy 306 and doe 135080; 4*146097 + 135080 -
    // 719468 = 0.
    y -= m <= 2;
    // Rounds the division toward minus infinity for negative years, so yoe stays within 0..399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (long long)doe - 719468;
}
void civilFromDays(long long z, int* y, int* m, int* d)
{
    // Inverse of daysFromCivil: the same shift back to a year that starts in March, then undone at
    // the end when *m <= 2 adds one to the year.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = int(yy + (*m <= 2));
}
// Day number 0 is 1899-12-30, so every conversion adds or subtracts this count of days since 1970.
const long long kEpoch = daysFromCivil(1899, 12, 30);
} // namespace

// Dates hold the years 100 to 9999: 01/01/0100 is day -657434, 31/12/9999
// day 2958465 (with its time of day the fraction).
double checkedDay(double day)
{
    // Written as a negated range test so a NaN also fails and raises. The exclusive bounds still
    // admit times on the first and last days.
    if (!(day > -657435.0 && day < 2958466.0)) raise(6);
    return day;
}

// Jet keeps the time as the absolute value of the fraction, so -1.25 is
// 29/12/1899 06:00.
void dayToCivil(double day, int* y, int* m, int* d, int* hh, int* mi, int* ss)
{
    checkedDay(day);
    double whole = std::trunc(day);
    // Whole seconds from the magnitude of the fraction. For -1.25 this gives whole -1 and
    // 0.25*86400 = 21600 s, which is 06:00 on the day before day 0.
    long long secs = std::llround(std::fabs(day - whole) * 86400.0);
    long long days = (long long)whole;
    if (secs >= 86400) {
        // 23:59:59.5 and later round to the next day, which must still be a date
        if (whole == 2958465.0) secs = 86399;
        else {
            secs -= 86400;
            // Rounding such as 0.999995*86400 = 86399.57 gives 86400. The day then moves one away
            // from zero with secs 0, because negative days also count their time away from zero.
            days += day < 0 ? -1 : 1;
        }
    }
    civilFromDays(kEpoch + days, y, m, d);
    *hh = int(secs / 3600);
    *mi = int(secs / 60 % 60);
    *ss = int(secs % 60);
}

double civilToDay(int y, int m, int d, int hh, int mi, int ss)
{
    double days = double(daysFromCivil(y, unsigned(m), unsigned(d)) - kEpoch);
    double t = (hh * 3600.0 + mi * 60.0 + ss) / 86400.0;
    // The time is subtracted for negative days so that dayToCivil reads it back. 29/12/1899 06:00
    // gives days -1 and returns -1.25.
    return days >= 0 ? days + t : days - t;
}

double toDayNumber(const QDateTime& dt)
{
    QDate dd = dt.date();
    QTime t = dt.time();
    // Uses the QDateTime's own date and time fields; milliseconds are dropped.
    return civilToDay(dd.year(), dd.month(), dd.day(), t.hour(), t.minute(), t.second());
}

QDateTime fromDayNumber(double day)
{
    int y, m, d, hh, mi, ss;
    dayToCivil(day, &y, &m, &d, &hh, &mi, &ss);
    // Out-of-range day numbers raise inside dayToCivil before any QDate is built.
    return QDateTime(QDate(y, m, d), QTime(hh, mi, ss));
}

namespace {
bool validDate(int y, int m, int d)
{
    // QDate::isValid rejects days such as 31/02. The year range matches checkedDay.
    return y >= 100 && y <= 9999 && m >= 1 && m <= 12 && QDate::isValid(y, m, d);
}
int expandYear(int y, int digits)
{
    // One or two digits pivot at 30: 29 gives 2029 and 30 gives 1930. Three or more digits are
    // kept as written, so "0029" stays 29 and then fails validDate.
    if (digits <= 2)
        return y < 30 ? 2000 + y : 1900 + y;
    return y;
}
} // namespace

bool parseDateText(const QString& input, double* out)
{
    QString s = input.trimmed();
    if (s.isEmpty())
        return false;
    // split into number groups and separators
    struct Tok { QString text; bool num; };
    std::vector<Tok> toks;
    for (int i = 0; i < s.size();) {
        QChar c = s[i];
        if (c.isDigit()) {
            int j = i;
            while (j < s.size() && s[j].isDigit()) ++j;
            toks.push_back({s.mid(i, j - i), true});
            i = j;
        } else if (c.isSpace()) {
            ++i;
            toks.push_back({QStringLiteral(" "), false});
        } else if (c.isLetter()) {
            int j = i;
            while (j < s.size() && (s[j].isLetter() || s[j] == QLatin1Char('/'))) ++j;
            // Uppercased so that "pm" and "t" match the tests below.
            toks.push_back({s.mid(i, j - i).toUpper(), false});
            i = j;
        } else {
            toks.push_back({QString(c), false});
            ++i;
        }
    }
    // collapse repeated blanks
    std::vector<Tok> t;
    // Blanks are dropped when one was kept just before or when nothing was kept yet, so runs
    // collapse to a single blank.
    for (auto& k : toks)
        if (!(k.text == QLatin1String(" ") && (t.empty() || t.back().text == QLatin1String(" "))))
            t.push_back(k);
    while (!t.empty() && t.back().text == QLatin1String(" ")) t.pop_back();
    // also accept ISO "T"
    for (auto& k : t)
        if (k.text == QLatin1String("T")) k.text = QStringLiteral(" ");

    size_t p = 0;
    bool haveDate = false, haveTime = false;
    // Defaults to day 0, so a time alone such as "10:30" returns 10.5/24 = 0.4375.
    int y = 1899, m = 12, d = 30, hh = 0, mi = 0, ss = 0;
    auto isSep = [&](size_t i, const char* seps) {
        return i < t.size() && !t[i].num && t[i].text.size() == 1 && QByteArray(seps).contains(t[i].text[0].toLatin1());
    };
    // date part: n sep n [sep n]
    if (p + 2 < t.size() + 0 && t[p].num && isSep(p + 1, "/-.") && p + 2 < t.size() && t[p + 2].num) {
        QString a = t[p].text, b = t[p + 2].text, c;
        size_t q = p + 3;
        bool three = false;
        if (isSep(q, "/-.") && q + 1 < t.size() && t[q + 1].num) {
            c = t[q + 1].text;
            three = true;
            q += 2;
        }
        if (three) {
            // A first group of three or more digits reads as year-month-day ("2023-12-25").
            // Otherwise the order is day-month-year ("25/12/23" gives 2023).
            if (a.size() >= 3) { // y/m/d
                y = a.toInt(); m = b.toInt(); d = c.toInt();
            } else {
                d = a.toInt(); m = b.toInt(); y = expandYear(c.toInt(), int(c.size()));
            }
        } else {
            // d/m of the current year
            d = a.toInt(); m = b.toInt(); y = QDate::currentDate().year();
        }
        if (!validDate(y, m, d))
            return false;
        haveDate = true;
        p = q;
        if (p < t.size() && t[p].text == QLatin1String(" ")) ++p;
    }
    // time part: h:m[:s] [AM|PM]
    if (p < t.size() && t[p].num && isSep(p + 1, ":") && p + 2 < t.size() && t[p + 2].num) {
        hh = t[p].text.toInt();
        mi = t[p + 2].text.toInt();
        p += 3;
        if (isSep(p, ":") && p + 1 < t.size() && t[p + 1].num) {
            ss = t[p + 1].text.toInt();
            p += 2;
        }
        if (p < t.size() && t[p].text == QLatin1String(" ")) ++p;
        if (p < t.size() && (t[p].text == QLatin1String("AM") || t[p].text == QLatin1String("PM"))) {
            // With AM or PM, an hour above 12 is rejected, 12 AM becomes 0, 12 PM stays 12 and 3
            // PM becomes 15.
            if (hh > 12) return false;
            if (t[p].text == QLatin1String("PM") && hh < 12) hh += 12;
            if (t[p].text == QLatin1String("AM") && hh == 12) hh = 0;
            ++p;
        }
        if (hh > 23 || mi > 59 || ss > 59)
            return false;
        haveTime = true;
    }
    // Leftover tokens ("25/12/2023x") or input with neither part make the parse fail, and *out is
    // left unchanged.
    if (p != t.size() || (!haveDate && !haveTime))
        return false;
    *out = civilToDay(y, m, d, hh, mi, ss);
    return true;
}

// ---- numbers --------------------------------------------------------------

QString formatNumberPlain(double d)
{
    if (std::isnan(d)) return QStringLiteral("NaN");
    // Whole values below 1e15 print as integers, so 1e14 gives "100000000000000" rather than an
    // exponent form.
    if (d == std::trunc(d) && std::fabs(d) < 1e15)
        return QString::number((long long)d);
    QString s = QString::number(d, 'g', 15);
    // 15 significant digits with 'g' switch to an exponent below 1e-4. For 1.5e-5 the fixed form
    // "0.000015000000000" is trimmed to "0.000015". Values under 1e-5 or from 1e15 keep the
    // exponent.
    if (s.contains(QLatin1Char('e')) && std::fabs(d) >= 1e-5 && std::fabs(d) < 1e15) {
        s = QString::number(d, 'f', 15);
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    }
    return s;
}

QString formatNumberRegional(double d)
{
    QString s = formatNumberPlain(d);
    // Only the decimal point changes; no thousands separators are added.
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return s;
}

bool parsePlainNumber(const QString& in, double* out)
{
    QString s = in.trimmed();
    if (s.isEmpty()) return false;
    bool ok = false;
    double d = s.toDouble(&ok);
    // Qt reads "nan", "inf" and "infinity"; Jet takes none of them for a number.
    if (!ok || !std::isfinite(d)) return false;
    *out = d;
    return true;
}

namespace {
// "-123" or "123.45": read directly. Both this and QString::toDouble round
// correctly, so they give the same bits; other forms are left to Qt.
bool plainDecimal(const char* b, const char* e, double* out)
{
    const char* p = b;
    // Accepts only an optional minus, digits, and an optional dot followed by at least one digit.
    // "+1", "1.", ".5" and exponents return false and go to Qt.
    if (p < e && *p == '-') ++p;
    const char* digits = p;
    while (p < e && *p >= '0' && *p <= '9') ++p;
    if (p == digits) return false;
    if (p < e && *p == '.') {
        const char* frac = ++p;
        while (p < e && *p >= '0' && *p <= '9') ++p;
        if (p == frac) return false;
    }
    if (p != e) return false;
    const auto r = std::from_chars(b, e, *out);
    return r.ec == std::errc() && r.ptr == e;
}
} // namespace

bool parseRegionalNumber(const QString& in, double* out)
{
    QString s = in.trimmed();
    // A leading R$ currency prefix is stripped before reading.
    if (s.startsWith(QLatin1String("R$"))) s = s.mid(2).trimmed();
    if (s.isEmpty()) return false;
    // The values compared and formatted are mostly plain numbers.
    if (s.size() < 64) {
        char b[64];
        qsizetype n = 0;
        bool ascii = true;
        for (QChar c : s) {
            if (c == QLatin1Char('.')) continue;
            const char16_t u = c == QLatin1Char(',') ? u'.' : c.unicode();
            if (u >= 128) { ascii = false; break; }
            b[n++] = char(u);
        }
        double d = 0;
        if (ascii && plainDecimal(b, b + n, &d)) {
            if (!std::isfinite(d)) return false;
            *out = d;
            return true;
        }
    }
    // thousands dots must sit in groups of three before the comma
    QString t;
    for (QChar c : s) {
        if (c == QLatin1Char('.')) continue;
        // Dots are dropped wherever they sit and the comma becomes the decimal point, so "1.234,5"
        // reads as 1234.5.
        t += c == QLatin1Char(',') ? QLatin1Char('.') : c;
    }
    bool ok = false;
    double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d)) return false;
    *out = d;
    return true;
}

// Reads the leading number of a text and ignores whatever follows: "12abc" gives 12 and "abc"
// gives 0. Blanks and tabs are skipped even between digits, so "1 2" gives 12. A sign is accepted
// only at the start.
double vbVal(const QString& s)
{
    QString t;
    bool seenDigit = false, seenPoint = false, seenExp = false;
    int i = 0;
    auto skip = [&]() { while (i < s.size() && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t'))) ++i; };
    skip();
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) { t += s[i]; ++i; }
    for (; i < s.size(); ++i) {
        QChar c = s[i];
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) continue;
        if (c.isDigit()) { t += c; seenDigit = true; continue; }
        if (c == QLatin1Char('.') && !seenPoint && !seenExp) { t += c; seenPoint = true; continue; }
        // E or D starts an exponent only after a digit and when a digit follows, optionally after
        // a sign. "1.5D+3" gives 1500, while "1e" stops at the letter and gives 1.
        if ((c == QLatin1Char('e') || c == QLatin1Char('E') || c == QLatin1Char('d') || c == QLatin1Char('D')) && seenDigit && !seenExp) {
            // only when digits follow
            int j = i + 1;
            if (j < s.size() && (s[j] == QLatin1Char('-') || s[j] == QLatin1Char('+'))) ++j;
            if (j < s.size() && s[j].isDigit()) {
                t += QLatin1Char('e');
                if (s[i + 1] == QLatin1Char('-') || s[i + 1] == QLatin1Char('+')) { t += s[i + 1]; ++i; }
                seenExp = true;
                continue;
            }
        }
        break;
    }
    if (!seenDigit) return 0;
    return t.toDouble();
}

// ---- Currency -------------------------------------------------------------

Currency Currency::fromDouble(double d)
{
    // The negated test also raises for NaN. The bound stays just below the int64 limit of about
    // 9.22e18.
    double s = d * 10000.0;
    if (!(std::fabs(s) < 9.2e18))
        raise(3421);
    // A scaled value of 2.5 becomes 2 and 3.5 becomes 4.
    return fromScaled(std::int64_t(std::nearbyint(s)));   // Jet rounds a half to even
}

QString Currency::toString() const
{
    // the magnitude in unsigned arithmetic: -INT64_MIN does not fit an int64
    const std::uint64_t a = v_ < 0 ? 0 - std::uint64_t(v_) : std::uint64_t(v_);
    QString s = QString::number(a / 10000);
    const std::uint64_t f = a % 10000;
    if (f) {
        // The remainder is padded to four digits, then trailing zeros are dropped: v_ 10500 gives
        // "1.05" and v_ -12345 gives "-1.2345".
        QString fr = QStringLiteral("%1").arg(f, 4, 10, QLatin1Char('0'));
        while (fr.endsWith(QLatin1Char('0'))) fr.chop(1);
        s += QLatin1Char('.') + fr;
    }
    return v_ < 0 ? QLatin1Char('-') + s : s;
}

// ---- Value ----------------------------------------------------------------

Value Value::dateTime(const QDateTime& dt)
{
    return date(nerim::db::toDayNumber(dt));
}

bool Value::isNumeric() const
{
    // Every kind except Null and Text counts, including Boolean and Date.
    return k_ != Kind::Null && k_ != Kind::Text;
}

namespace {
bool textToNumber(const QString& s, double* d)
{
    QString t = s.trimmed();
    // True and Verdadeiro map to -1, Jet's true; False and Falso map to 0; any other text must
    // read as a regional number.
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || t.compare(QLatin1String("Verdadeiro"), Qt::CaseInsensitive) == 0) { *d = -1; return true; }
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || t.compare(QLatin1String("Falso"), Qt::CaseInsensitive) == 0) { *d = 0; return true; }
    return parseRegionalNumber(t, d);
}
} // namespace

bool Value::toBool() const
{
    switch (k_) {
    case Kind::Null: raise(3421);
    case Kind::Text: {
        double d;
        // "0" gives false, while Null and texts that are not numbers raise.
        if (!textToNumber(s_, &d)) raise(3421);
        return d != 0;
    }
    case Kind::Single: case Kind::Double: case Kind::Date: return d_ != 0;
    default: return i_ != 0;
    }
}

double Value::toDouble() const
{
    switch (k_) {
    case Kind::Null: raise(3421);
    case Kind::Text: {
        double d;
        if (!textToNumber(s_, &d)) {
            // Number first, then date text, so "25/12/2023" yields its day number.
            if (parseDateText(s_, &d)) return d;
            raise(3421);
        }
        return d;
    }
    case Kind::Currency: return double(i_) / 10000.0;
    case Kind::Single: case Kind::Double: case Kind::Date: return d_;
    default: return double(i_);
    }
}

std::int64_t Value::toInt64() const
{
    if (k_ == Kind::Boolean || k_ == Kind::Byte || k_ == Kind::Integer || k_ == Kind::Long)
        return i_;
    double d = toDouble();
    if (!(std::fabs(d) < 9.2e18)) raise(3421);
    // 2.5 gives 2, 3.5 gives 4, and the text "2,5" gives 2.
    return (std::int64_t)std::nearbyint(d);   // default rounding mode: half to even
}

Currency Value::toCurrency() const
{
    if (k_ == Kind::Currency) return Currency::fromScaled(i_);
    if (k_ == Kind::Boolean || k_ == Kind::Byte || k_ == Kind::Integer || k_ == Kind::Long)
        return Currency::fromScaled(i_ * 10000);
    return Currency::fromDouble(toDouble());
}

double Value::toDayNumber() const
{
    if (k_ == Kind::Text) {
        double d;
        if (parseDateText(s_, &d)) return d;
        if (parseRegionalNumber(s_, &d)) return d;
        raise(3421);
    }
    return toDouble();
}

QDateTime Value::toDateTime() const
{
    return fromDayNumber(toDayNumber());
}

void Value::toCivil(int* y, int* m, int* d, int* hh, int* mi, int* ss) const
{
    dayToCivil(toDayNumber(), y, m, d, hh, mi, ss);
}

namespace {
QString dateText(double day, bool always)
{
    int y, m, d, hh, mi, ss;
    dayToCivil(day, &y, &m, &d, &hh, &mi, &ss);
    QString date = QStringLiteral("%1/%2/%3").arg(d, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(y, 4, 10, QLatin1Char('0'));
    QString time = QStringLiteral("%1:%2:%3").arg(hh, 2, 10, QLatin1Char('0')).arg(mi, 2, 10, QLatin1Char('0')).arg(ss, 2, 10, QLatin1Char('0'));
    if (always) return date + QLatin1Char(' ') + time;
    bool hasTime = hh || mi || ss;
    // Day 0 with a time prints the time alone (0.5 gives "12:00:00"), and midnight prints the date
    // alone.
    if (std::trunc(day) == 0 && hasTime) return time;
    return hasTime ? date + QLatin1Char(' ') + time : date;
}
} // namespace

QString Value::toText() const
{
    switch (k_) {
    case Kind::Null: raise(3421);
    case Kind::Text: return s_;
    case Kind::Boolean: return i_ ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Currency: { QString s = Currency::fromScaled(i_).toString(); s.replace(QLatin1Char('.'), QLatin1Char(',')); return s; }
    // Narrowed to float first so the printed digits are those a Single holds: 0.1 prints as
    // "0,100000001490116".
    case Kind::Single: return formatNumberRegional(double(float(d_)));
    case Kind::Double: return formatNumberRegional(d_);
    case Kind::Date: return dateText(d_, false);
    default: return QString::number(i_);
    }
}

QString Value::toPlainText() const
{
    switch (k_) {
    case Kind::Null: return QStringLiteral("NULL");
    case Kind::Text: return s_;
    case Kind::Boolean: return i_ ? QStringLiteral("-1") : QStringLiteral("0");
    case Kind::Currency: return Currency::fromScaled(i_).toString();
    case Kind::Single: return formatNumberPlain(double(float(d_)));
    case Kind::Double: return formatNumberPlain(d_);
    case Kind::Date: return dateText(d_, true);
    default: return QString::number(i_);
    }
}

bool operator==(const Value& a, const Value& b)
{
    // Kinds must match, so Integer 1 and Long 1, or a Date and a Double of the same value, compare
    // unequal.
    if (a.k_ != b.k_) return false;
    switch (a.k_) {
    case Value::Kind::Null: return true;
    case Value::Kind::Text: return a.s_ == b.s_;
    case Value::Kind::Single: case Value::Kind::Double: case Value::Kind::Date: return a.d_ == b.d_;
    default: return a.i_ == b.i_;
    }
}

} // namespace nerim::db
