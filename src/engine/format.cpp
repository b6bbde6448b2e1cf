// FORMAT() of the dialect: Access format strings read with a token table,
// written under the host's regional settings (pt-BR).
#include "internal.h"

#include <cmath>
#include <unordered_map>

namespace nerim::db {

namespace {
// Portuguese month names, indexed by month minus one (1..12). MonthName and MonthName3 read them.
const char* const kMonths[] = {"janeiro", "fevereiro", "março", "abril", "maio", "junho", "julho",
                               "agosto", "setembro", "outubro", "novembro", "dezembro"};
const char* const kMonthsShort[] = {"jan", "fev", "mar", "abr", "mai", "jun", "jul", "ago", "set", "out", "nov", "dez"};
// Weekday names start at Sunday and are indexed by wd minus one, where wd is 1 for Sunday through
// 7 for Saturday.
const char* const kDays[] = {"domingo", "segunda-feira", "terça-feira", "quarta-feira", "quinta-feira", "sexta-feira", "sábado"};
const char* const kDaysShort[] = {"dom", "seg", "ter", "qua", "qui", "sex", "sáb"};

// Token kinds for date patterns. Only Lit carries text in lit. Hour and Hour2 reuse lit as a flag:
// when it is non-empty, hours are shown on the twelve-hour clock.
enum class T { Lit, Day, Day2, DayName3, DayName, WeekDay, Week, Month, Month2, MonthName3, MonthName,
               Quarter, Year2, Year4, DayOfYear, Hour, Hour2, Min, Min2, Sec, Sec2, AmPm, AP, ampm, ap };

struct Tok { T t; QString lit; };

// One ';'-separated number section. minInt is the count of '0' before the point and maxDec the
// count of placeholders after it. minDec is the position of the last '0' after the point. valid is
// false when the section has no placeholder at all.
struct NumSection {
    QString prefix, suffix;
    int minInt = 0, minDec = 0, maxDec = 0;
    bool grouping = false, percent = false, valid = false;
};
} // namespace

// Compiled form of a pattern. kind decides which fields matter: toks for Date, sec and sections
// for Number, named for Named; Empty uses none of them.
struct FormatPattern {
    enum Kind { Date, Number, Named, Empty } kind = Empty;
    std::vector<Tok> toks;
    NumSection sec[3];
    int sections = 0;
    QString named;
};

namespace {

// Text before the first placeholder goes to prefix, and everything after the number body goes to
// suffix. Trace for $#,##0.00 "un": prefix "$", grouping on, minInt 1, maxDec 2, minDec 2, suffix
// " un".
NumSection parseNumberSection(const QString& p)
{
    NumSection s;
    int i = 0, n = int(p.size());
    bool inNum = false, afterPoint = false, done = false;
    QString* out = &s.prefix;
    while (i < n) {
        QChar c = p[i];
        if (c == QLatin1Char('"')) {
            int j = p.indexOf(QLatin1Char('"'), i + 1);
            // An unterminated quote takes the rest of the section as literal text.
            if (j < 0) j = n;
            *out += p.mid(i + 1, j - i - 1);
            i = j + 1;
            continue;
        }
        // A backslash copies the next character literally. A trailing lone backslash falls through
        // and is copied as-is.
        if (c == QLatin1Char('\\') && i + 1 < n) { *out += p[i + 1]; i += 2; continue; }
        if (!done && (c == QLatin1Char('0') || c == QLatin1Char('#'))) {
            inNum = true;
            // For "#.0#" the decimal placeholders give maxDec 2 but minDec 1, so one decimal is
            // always kept and the second is shown only if non-zero.
            if (afterPoint) { s.maxDec++; if (c == QLatin1Char('0')) s.minDec = s.maxDec; }
            else if (c == QLatin1Char('0')) s.minInt++;
            ++i;
            continue;
        }
        // Only the first '.' starts the decimals. A later '.' falls through, ends the number and
        // lands in the suffix.
        if (!done && c == QLatin1Char('.') && !afterPoint) { afterPoint = true; inNum = true; ++i; continue; }
        // A comma turns grouping on only after a placeholder and before the point. Before any
        // placeholder it stays in the prefix.
        if (!done && c == QLatin1Char(',') && inNum && !afterPoint) { s.grouping = true; ++i; continue; }
        // The first non-placeholder character after the number closes it for good, so any later
        // '0' or '#' is copied into the suffix as text.
        if (inNum) { done = true; out = &s.suffix; }
        // A '%' in either the prefix or the suffix sets percent, and the '%' is still copied as a
        // literal.
        if (c == QLatin1Char('%')) s.percent = true;
        *out += c;
        ++i;
    }
    s.valid = inNum;
    return s;
}

// Inserts '.' every three digits counted from the right, so "1234567" becomes "1.234.567". With
// n=7 dots go before index 1 and index 4.
QString groupDigits(const QString& digits)
{
    QString out;
    int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out += QLatin1Char('.');
        out += digits[i];
    }
    return out;
}

// Fixed-point text of |d| with dec decimals, half away from zero.
void splitFixed(double a, int dec, QString* ip, QString* fp)
{
    // Scales by 10^dec, rounds, and splits the integer digits. For a=0.05 and dec=2 the rounded
    // value is 5, padded to "005", giving ip "0" and fp "05".
    double scale = std::pow(10.0, dec);
    // The tiny bias pushes values such as 2.345*100, stored as 234.4999..., up to 235. Scaled
    // values of 1 or less get no bias.
    double r = std::round(a * scale + 1e-9 * (a * scale > 1 ? 1 : 0));
    // Format 'f' with 0 decimals prints plain digits with no exponent, so the string can be split
    // by position.
    QString s = QString::number(r, 'f', 0);
    if (dec > 0) {
        while (s.size() <= dec) s.prepend(QLatin1Char('0'));
        *ip = s.left(s.size() - dec);
        *fp = s.right(dec);
    } else {
        *ip = s;
        // dec 0 means no fractional part, and fp is cleared because the caller may pass a reused
        // string.
        fp->clear();
    }
}

// Formats |v| and decides the sign separately. For "#,##0.0#" and -1234.5 with no negative
// section: ip "1234", fp "50" trimmed to "5" by minDec 1, grouped to "1.234", result "-1.234,5".
QString formatNumberSection(const NumSection& s, double v, bool negSectionUsed)
{
    double a = std::fabs(v);
    // Percent sections show the value times 100, so 0.125 with "0.00%" gives "12,50%".
    if (s.percent) a *= 100;
    QString ip, fp;
    splitFixed(a, s.maxDec, &ip, &fp);
    while (fp.size() > s.minDec && fp.endsWith(QLatin1Char('0'))) fp.chop(1);
    // leading zeros: "#" alone shows no zero for values below one
    int lead = 0;
    while (lead < ip.size() && ip[lead] == QLatin1Char('0')) ++lead;
    // All leading zeros are stripped before padding back to minInt. With "#.00", 0.5 gives ",50"
    // and no integer digit.
    ip = ip.mid(lead);
    while (ip.size() < s.minInt) ip.prepend(QLatin1Char('0'));
    if (s.grouping) ip = groupDigits(ip);
    QString num = ip;
    // The decimal separator is a comma, matching the '.' used for grouping.
    if (!fp.isEmpty()) num += QLatin1Char(',') + fp;
    auto nonZero = [](const QString& t) { for (QChar c : t) if (c != QLatin1Char('0') && c != QLatin1Char('.')) return true; return false; };
    // No minus appears when a negative section already supplied its own text, or when rounding
    // left only zeros. So -0.001 with "0.00" gives "0,00", not "-0,00". nonZero ignores the '.'
    // group separators.
    bool negative = v < 0 && !negSectionUsed && (nonZero(ip) || nonZero(fp));
    // The minus goes before the prefix, ahead of any literal text.
    return (negative ? QStringLiteral("-") : QString()) + s.prefix + num + s.suffix;
}

// Digits are collected least significant first, padded with zeros up to width, then emitted in
// reverse. So 7 with width 2 gives "07" and 2024 with width 4 gives "2024".
void appendNumber(QString& out, int v, int width)
{
    char buf[16];
    int n = 0;
    unsigned u = unsigned(v < 0 ? -v : v);
    do { buf[n++] = char('0' + u % 10); u /= 10; } while (u);
    while (n < width) buf[n++] = '0';
    if (v < 0) out += QLatin1Char('-');
    while (n) out += QLatin1Char(buf[--n]);
}

QString two(int v) { QString s; appendNumber(s, v, 2); return s; }



// Splits the day number into civil date and time fields once, then renders each token from those
// fields.
QString formatDate(const std::vector<Tok>& toks, double day)
{
    int y, m, d, hh, mi, ss;
    dayToCivil(day, &y, &m, &d, &hh, &mi, &ss);
    QDate date(y, m, d);
    // QDate counts Monday as 1 and Sunday as 7. Applying %7+1 maps Sunday to 1 and Monday to 2,
    // matching the kDays indexing.
    int wd = date.dayOfWeek() % 7 + 1;   // 1 = Sunday
    QString out;
    out.reserve(24);
    for (const Tok& k : toks) {
        switch (k.t) {
        case T::Lit: out += k.lit; break;
        case T::Day: out += QString::number(d); break;
        case T::Day2: appendNumber(out, d, 2); break;
        case T::DayName3: out += QString::fromUtf8(kDaysShort[wd - 1]); break;
        case T::DayName: out += QString::fromUtf8(kDays[wd - 1]); break;
        case T::WeekDay: out += QString::number(wd); break;
        case T::Week: {
            // Weeks start on Sunday and week 1 holds January 1. If January 1 is a Wednesday
            // (jan1=4), Saturday Jan 4 gives (4+4-2)/7+1 = 1 and Sunday Jan 5 gives 2.
            int jan1 = QDate(y, 1, 1).dayOfWeek() % 7 + 1;
            out += QString::number((date.dayOfYear() + jan1 - 2) / 7 + 1);
            break;
        }
        case T::Month: out += QString::number(m); break;
        case T::Month2: appendNumber(out, m, 2); break;
        case T::MonthName3: out += QString::fromUtf8(kMonthsShort[m - 1]); break;
        case T::MonthName: out += QString::fromUtf8(kMonths[m - 1]); break;
        // Months 1-3 give quarter 1 and so on; August gives (8-1)/3+1 = 3.
        case T::Quarter: out += QString::number((m - 1) / 3 + 1); break;
        // Only the last two digits of the year are kept, zero-padded, so 2005 gives "05".
        case T::Year2: out += two(y % 100); break;
        case T::Year4: appendNumber(out, y, 4); break;
        case T::DayOfYear: out += QString::number(date.dayOfYear()); break;
        // A non-empty lit selects the twelve-hour clock: hour 0 shows 12, 13 shows 1, and 12 stays
        // 12.
        case T::Hour: out += QString::number(k.lit.isEmpty() ? hh : (hh % 12 == 0 ? 12 : hh % 12)); break;
        case T::Hour2: out += two(k.lit.isEmpty() ? hh : (hh % 12 == 0 ? 12 : hh % 12)); break;
        case T::Min: out += QString::number(mi); break;
        case T::Min2: appendNumber(out, mi, 2); break;
        case T::Sec: out += QString::number(ss); break;
        case T::Sec2: appendNumber(out, ss, 2); break;
        // The AM/PM markers test the 24-hour value, so hours 0-11 are AM whatever clock the hour
        // tokens use.
        case T::AmPm: out += hh < 12 ? QStringLiteral("AM") : QStringLiteral("PM"); break;
        case T::ampm: out += hh < 12 ? QStringLiteral("am") : QStringLiteral("pm"); break;
        case T::AP: out += hh < 12 ? QStringLiteral("A") : QStringLiteral("P"); break;
        case T::ap: out += hh < 12 ? QStringLiteral("a") : QStringLiteral("p"); break;
        }
    }
    return out;
}

struct Entry { const char* word; T t; };
// Longest first: the table is read in order.
const Entry kEntries[] = {
    {"dddd", T::DayName}, {"ddd", T::DayName3}, {"dd", T::Day2}, {"d", T::Day},
    {"ww", T::Week}, {"w", T::WeekDay},
    {"mmmm", T::MonthName}, {"mmm", T::MonthName3}, {"mm", T::Month2}, {"m", T::Month},
    {"q", T::Quarter}, {"yyyy", T::Year4}, {"yy", T::Year2}, {"y", T::DayOfYear},
    {"hh", T::Hour2}, {"h", T::Hour}, {"nn", T::Min2}, {"n", T::Min},
    {"ss", T::Sec2}, {"s", T::Sec},
};

// Quoted runs and backslash-escaped characters become literals. Codes from kEntries match
// case-insensitively, and any other character is kept as a one-character literal.
std::vector<Tok> tokenizeDate(const QString& p)
{
    std::vector<Tok> toks;
    int i = 0, n = int(p.size());
    // Decided once over the whole pattern, case-insensitively, before scanning, so an hour token
    // placed before the marker is still twelve-hour.
    bool twelveHour = p.contains(QLatin1String("AM/PM"), Qt::CaseInsensitive) || p.contains(QLatin1String("A/P"), Qt::CaseInsensitive);
    while (i < n) {
        QChar c = p[i];
        if (c == QLatin1Char('"')) {
            int j = p.indexOf(QLatin1Char('"'), i + 1);
            if (j < 0) j = n;
            toks.push_back({T::Lit, p.mid(i + 1, j - i - 1)});
            i = j + 1;
            continue;
        }
        if (c == QLatin1Char('\\') && i + 1 < n) { toks.push_back({T::Lit, QString(p[i + 1])}); i += 2; continue; }
        QString rest = p.mid(i);
        // The markers are tested before the code table so that the M in "AM/PM" is not read as a
        // month. Each spelling is matched case-sensitively.
        if (rest.startsWith(QLatin1String("AM/PM"))) { toks.push_back({T::AmPm, {}}); i += 5; continue; }
        if (rest.startsWith(QLatin1String("am/pm"))) { toks.push_back({T::ampm, {}}); i += 5; continue; }
        if (rest.startsWith(QLatin1String("A/P"))) { toks.push_back({T::AP, {}}); i += 3; continue; }
        if (rest.startsWith(QLatin1String("a/p"))) { toks.push_back({T::ap, {}}); i += 3; continue; }
        bool matched = false;
        for (const Entry& e : kEntries) {
            int len = int(qstrlen(e.word));
            if (rest.left(len).compare(QLatin1String(e.word), Qt::CaseInsensitive) == 0) {
                Tok t{e.t, {}};
                // Marks the hour token for twelve-hour display. formatDate only tests whether lit
                // is empty.
                if ((e.t == T::Hour || e.t == T::Hour2) && twelveHour) t.lit = QStringLiteral("12");
                toks.push_back(t);
                i += len;
                matched = true;
                break;
            }
        }
        if (matched) continue;
        toks.push_back({T::Lit, QString(c)});
        ++i;
    }
    // m/mm right after an hour, or right before seconds, means minutes.
    auto isField = [](T t) { return t != T::Lit; };
    // An m or mm becomes minutes when the nearest field before it is an hour, or the nearest field
    // after it is seconds. "hh:mm" and "mm:ss" give minutes, while in "dd/mm/yyyy" the preceding
    // Day2 keeps a month.
    for (size_t k = 0; k < toks.size(); ++k) {
        if (toks[k].t != T::Month && toks[k].t != T::Month2) continue;
        bool minutes = false;
        // The j-- > 0 form visits k-1 down to 0 without wrapping the unsigned index.
        for (size_t j = k; j-- > 0;) {
            if (!isField(toks[j].t)) continue;
            minutes = toks[j].t == T::Hour || toks[j].t == T::Hour2;
            break;
        }
        for (size_t j = k + 1; !minutes && j < toks.size(); ++j) {
            if (!isField(toks[j].t)) continue;
            minutes = toks[j].t == T::Sec || toks[j].t == T::Sec2;
            break;
        }
        if (minutes) toks[k].t = toks[k].t == T::Month ? T::Min : T::Min2;
    }
    // merge literals
    std::vector<Tok> merged;
    // Adjacent literals are joined, so in "d \"de\" mmmm" the space, "de" and space become one
    // token.
    for (auto& t : toks) {
        if (t.t == T::Lit && !merged.empty() && merged.back().t == T::Lit) merged.back().lit += t.lit;
        else merged.push_back(t);
    }
    return merged;
}

QString namedFormat(const QString& name, const Value& v)
{
    QString n = name.toLower();
    auto num = [&]() { return v.toDouble(); };
    if (n == QLatin1String("general number")) return formatNumberRegional(num());
    if (n == QLatin1String("currency")) {
        NumSection s = parseNumberSection(QStringLiteral("#,##0.00"));
        double d = num();
        // The absolute value is formatted and the minus is placed before "R$". A value that rounds
        // to "0,00" gets no minus, and -1234.567 gives "-R$ 1.234,57".
        QString body = formatNumberSection(s, std::fabs(d), false);
        return (d < 0 && body != QLatin1String("0,00") ? QStringLiteral("-R$ ") : QStringLiteral("R$ ")) + body;
    }
    if (n == QLatin1String("fixed")) return formatNumberSection(parseNumberSection(QStringLiteral("0.00")), num(), false);
    if (n == QLatin1String("standard")) return formatNumberSection(parseNumberSection(QStringLiteral("#,##0.00")), num(), false);
    if (n == QLatin1String("percent")) return formatNumberSection(parseNumberSection(QStringLiteral("0.00%")), num(), false);
    // 1234.5 prints as "1.23E+03", and the point is then swapped for a comma, giving "1,23E+03".
    if (n == QLatin1String("scientific")) { QString s = QString::number(num(), 'E', 2); s.replace(QLatin1Char('.'), QLatin1Char(',')); return s; }
    if (n == QLatin1String("yes/no")) return num() != 0 ? QStringLiteral("Sim") : QString::fromUtf8("Não");
    if (n == QLatin1String("true/false")) return num() != 0 ? QStringLiteral("Verdadeiro") : QStringLiteral("Falso");
    if (n == QLatin1String("on/off")) return num() != 0 ? QStringLiteral("Ativado") : QStringLiteral("Desativado");
    // Computed only once the numeric names have been ruled out; every later branch renders this
    // same day number.
    double day = v.toDayNumber();
    if (n == QLatin1String("short date")) return formatDate(tokenizeDate(QStringLiteral("dd/mm/yyyy")), day);
    if (n == QLatin1String("long date")) return formatDate(tokenizeDate(QStringLiteral("dddd, d \"de\" mmmm \"de\" yyyy")), day);
    if (n == QLatin1String("medium date")) return formatDate(tokenizeDate(QStringLiteral("dd-mmm-yy")), day);
    if (n == QLatin1String("long time")) return formatDate(tokenizeDate(QStringLiteral("hh:nn:ss")), day);
    if (n == QLatin1String("medium time") || n == QLatin1String("short time")) return formatDate(tokenizeDate(QStringLiteral("hh:nn")), day);
    return Value::date(day).toText();   // general date
}

// Compares the trimmed, lower-cased pattern against the known names. compileFormat stores the
// trimmed name and namedFormat lowercases it again, so "  Short Date " is recognised.
bool isNamed(const QString& p)
{
    static const char* const names[] = {"general number", "currency", "fixed", "standard", "percent", "scientific",
                                        "yes/no", "true/false", "on/off", "general date", "long date", "medium date",
                                        "short date", "long time", "medium time", "short time"};
    QString l = p.trimmed().toLower();
    for (const char* n : names)
        if (l == QLatin1String(n)) return true;
    return false;
}

} // namespace

// Classifies a pattern as Empty, Named, Number or Date. "0.00;(0.00);\"zero\"" becomes Number with
// three sections, "dd/mm/yyyy" becomes Date, and "\"#\"dd" is a Date because its '#' is quoted.
std::shared_ptr<FormatPattern> compileFormat(const QString& pattern)
{
    auto f = std::make_shared<FormatPattern>();
    if (pattern.isEmpty()) { f->kind = FormatPattern::Empty; return f; }
    if (isNamed(pattern)) { f->kind = FormatPattern::Named; f->named = pattern.trimmed(); return f; }
    // number patterns are made of digit placeholders; anything else is a date pattern
    QString unquoted;
    bool inq = false;
    for (QChar c : pattern) {
        if (c == QLatin1Char('"')) { inq = !inq; continue; }
        if (!inq) unquoted += c;
    }
    bool numeric = unquoted.contains(QLatin1Char('0')) || unquoted.contains(QLatin1Char('#'));
    if (numeric) {
        f->kind = FormatPattern::Number;
        QStringList parts = pattern.split(QLatin1Char(';'));
        // Sections past the third are dropped. sections records at most 3 so applyFormat never
        // reads past sec.
        for (int i = 0; i < parts.size() && i < 3; ++i) f->sec[i] = parseNumberSection(parts[i]);
        f->sections = int(std::min<qsizetype>(parts.size(), 3));
    } else {
        f->kind = FormatPattern::Date;
        f->toks = tokenizeDate(pattern);
    }
    return f;
}

QString applyFormat(const FormatPattern& p, const Value& v)
{
    switch (p.kind) {
    case FormatPattern::Empty:
        // With no pattern, dates use their own text, numbers use the regional form, and anything
        // else is returned as text.
        return v.kind() == Value::Kind::Date ? v.toText() : (v.isNumeric() ? formatNumberRegional(v.toDouble()) : v.toText());
    case FormatPattern::Named:
        // Text that parses as neither a regional number nor a date is returned unchanged, so the
        // named format is not applied to it.
        if (v.kind() == Value::Kind::Text) {
            double d;
            if (!parseRegionalNumber(v.toText(), &d) && !parseDateText(v.toText(), &d)) return v.toText();
        }
        return namedFormat(p.named, v);
    case FormatPattern::Number: {
        double d;
        if (v.kind() == Value::Kind::Text) {
            if (!parseRegionalNumber(v.toText(), &d)) return v.toText();
        } else {
            d = v.toDouble();
        }
        // The zero and negative sections pass true, so they add no minus of their own. With
        // "0;(0)" the value -5 gives "(5)".
        if (p.sections >= 3 && d == 0 && p.sec[2].valid) return formatNumberSection(p.sec[2], 0, true);
        if (p.sections >= 2 && d < 0 && p.sec[1].valid) return formatNumberSection(p.sec[1], d, true);
        // The first section adds the minus itself. This also happens when the negative section is
        // empty: "0;" leaves sec[1] invalid, so -5 gives "-5".
        return formatNumberSection(p.sec[0], d, false);
    }
    case FormatPattern::Date: {
        double day;
        if (v.kind() == Value::Kind::Text) {
            // For date patterns, text is tried as a date first and only then as a number.
            if (!parseDateText(v.toText(), &day) && !parseRegionalNumber(v.toText(), &day)) return v.toText();
        } else {
            day = v.toDouble();
        }
        return formatDate(p.toks, day);
    }
    }
    return {};
}

// Each thread keeps its own cache of compiled patterns, so lookups need no locking. Compiled
// patterns are shared through shared_ptr.
QString jetFormat(const Value& v, const QString& pattern)
{
    // Callers use a handful of patterns over and over: each is read once per
    // thread (patterns are never changed once compiled).
    thread_local std::unordered_map<QString, std::shared_ptr<FormatPattern>> compiled;
    auto it = compiled.find(pattern);
    if (it == compiled.end()) {
        // When 64 patterns are cached the whole cache is emptied before the new one is added,
        // which keeps its size bounded.
        if (compiled.size() >= 64) compiled.clear();
        it = compiled.emplace(pattern, compileFormat(pattern)).first;
    }
    return applyFormat(*it->second, v);
}

// Forwards to jetFormat, so it goes through the same per-thread cache.
QString formatValue(const Value& value, const QString& pattern)
{
    return jetFormat(value, pattern);
}

} // namespace nerim::db
