/*
 * Translates statements of the Jet dialect into SQLite text by working on token lists rather than
 * on strings. tokenize turns the text into Token records (a kind, a text, and a param number that
 * tokenize never sets), and classify reads the statement kind from the leading words. translate
 * then runs a fixed order of rewrites over the tokens, and render prints them back with SQLite
 * quoting. rewriteDayComparisons and rewriteDateTexts are further passes over such a token list,
 * driven by callbacks that say which columns hold dates. liftLiterals marks literals with
 * parameter numbers that render prints as ?N and that shapeOf hides; refused input goes through
 * raise with an error number and the offending text.
 */
#include "sqltext.h"
#include "internal.h"

#include <QDate>
#include <functional>
#include <set>

namespace nerim::db::sql {

// Matches only bare identifiers, ignoring case: a bracketed [Select] or the string 'select' never
// counts as the keyword, which is how every keyword test below leaves quoted names alone.
bool Token::is(const char* word) const
{
    return kind == Ident && text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
}

// Bare identifiers and bracketed or backticked names both count as names; strings, numbers and
// dates do not.
bool isName(const Token& t) { return t.kind == Token::Ident || t.kind == Token::Name; }
// The text is the name as written, with any brackets or backticks already stripped by tokenize.
QString nameOf(const Token& t) { return t.text; }

// Doubles each embedded double quote and wraps the result, so a"b becomes "a""b"; render uses it
// for every Name token, turning [My Table] into "My Table".
QString quoteName(const QString& name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// Same scheme for text literals: it's becomes 'it''s', the form SQLite reads back as the original
// value.
QString quoteString(const QString& value)
{
    QString v = value;
    v.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + v + QLatin1Char('\'');
}

namespace {

// Numbers are ASCII digits only, as SQLite reads them: any other digit is a
// character of a name there.
bool digit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }
// Any code unit from 0x80 up starts a name whether or not it is a letter, so non-ASCII symbols and
// digits join names instead of being refused.
bool identStart(QChar c) { return c.isLetter() || c == QLatin1Char('_') || c.unicode() >= 0x80; }
// After the first character ASCII digits and $ are allowed too, so a1$ is one identifier while 1a
// splits into the number 1 and the name a.
bool identPart(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c.unicode() >= 0x80; }

// #12/25/2020# and #2020-12-25 10:00#: SQL date literals are month/day/year.
QString dateLiteral(const QString& body)
{
    // Splits at spaces into a date part and a time part. A three-part date, with slashes or
    // dashes, is read year first when its first part has four characters, else as month/day/year:
    // 12/25/2020 gives m=12, d=25, y=2020, and 2020-12-25 10:00 gives y=2020, m=12, d=25 plus the
    // parsed time. Anything else, such as a time alone, goes whole to parseDateText. The result is
    // the day number as plain number text, so a Date token renders like a number.
    QString b = body.trimmed();
    double day = 0;
    QStringList dt = b.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QString datePart = dt.value(0), timePart = dt.mid(1).join(QLatin1Char(' '));
    QStringList p = QString(datePart).replace(QLatin1Char('-'), QLatin1Char('/')).split(QLatin1Char('/'));
    if (p.size() == 3 && !datePart.contains(QLatin1Char(':'))) {
        int y, m, d;
        if (p[0].size() == 4) { y = p[0].toInt(); m = p[1].toInt(); d = p[2].toInt(); }
        else {
            m = p[0].toInt(); d = p[1].toInt(); y = p[2].toInt();
            // Two-digit years pivot at 30: 1/2/05 gives 2005 and 1/2/45 gives 1945; a year written
            // with three or more digits is taken as it is.
            if (p[2].size() <= 2) y += y < 30 ? 2000 : 1900;
            if (m > 12 && d <= 12) std::swap(m, d);   // day first when the first number cannot be a month
        }
        // Years outside 100..9999 and impossible dates such as 2/30/2020 are refused, with the
        // literal and its hashes as the message text.
        if (y < 100 || y > 9999 || !QDate::isValid(y, m, d)) raise(3075, {QLatin1Char('#') + body + QLatin1Char('#')});
        day = civilToDay(y, m, d);
        if (!timePart.isEmpty()) {
            double t;
            if (!parseDateText(timePart, &t)) raise(3075, {QLatin1Char('#') + body + QLatin1Char('#')});
            // Before the epoch the day number is negative and the time is added away from zero:
            // day -2 with time 0.25 becomes -2.25, so the fraction still holds the time of day.
            day += day >= 0 ? t : -t;
        }
    } else if (!parseDateText(b, &day)) {
        raise(3075, {QLatin1Char('#') + body + QLatin1Char('#')});
    }
    return formatNumberPlain(day);
}

} // namespace

std::vector<Token> tokenize(const QString& s)
{
    // Scans once from left to right, each branch consuming one token and continuing; whitespace
    // and both comment forms produce nothing. Any character no branch accepts, an unterminated
    // quote, bracket, backtick or hash, and any NUL are refused with error 3075.
    std::vector<Token> out;
    const int n = int(s.size());
    int i = 0;
    // Reports the whole statement, not the fragment, as the text of error 3075.
    auto unterminated = [&]() { raise(3075, {s}); };
    // SQLite stops reading a statement at a NUL: it would run only the part
    // before it. Values holding one are written as CHR(0), never as is.
    if (s.contains(QChar(0))) raise(3075, {QString(s).replace(QChar(0), QLatin1String("\\0"))});
    while (i < n) {
        QChar c = s[i];
        if (c.isSpace()) { ++i; continue; }
        // Any two dashes start a comment, even between operands: a--b leaves just the name a. The
        // newline itself is then skipped as whitespace.
        if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {   // comment to end of line
            while (i < n && s[i] != QLatin1Char('\n')) ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            int j = s.indexOf(QLatin1String("*/"), i + 2);
            i = j < 0 ? n : j + 2;
            continue;
        }
        // Both quote characters delimit text, and the closing quote must match the opening one, so
        // 'say "hi"' holds the double quotes as plain characters.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString v;
            int j = i + 1;
            for (;;) {
                // a whole run up to the next quote at once: literals may hold a whole answer
                const qsizetype q = s.indexOf(c, j);
                if (q < 0) unterminated();
                v += QStringView(s).mid(j, q - j);
                j = int(q);
                // A doubled quote is one quote character of the value: 'it''s' yields it's, and
                // the scan goes on after the pair.
                if (j + 1 < n && s[j + 1] == c) { v += c; j += 2; continue; }
                break;
            }
            out.push_back({Token::String, v});
            i = j + 1;
            continue;
        }
        // A bracketed name runs to the first ] and is kept raw, spaces and keywords included, as a
        // Name token.
        if (c == QLatin1Char('[')) {
            int j = s.indexOf(QLatin1Char(']'), i + 1);
            if (j < 0) unterminated();
            out.push_back({Token::Name, s.mid(i + 1, j - i - 1)});
            i = j + 1;
            continue;
        }
        if (c == QLatin1Char('`')) {
            int j = s.indexOf(QLatin1Char('`'), i + 1);
            if (j < 0) unterminated();
            out.push_back({Token::Name, s.mid(i + 1, j - i - 1)});
            i = j + 1;
            continue;
        }
        // A #...# literal is converted at once, so a bad date is refused here and the token
        // already holds a day number.
        if (c == QLatin1Char('#')) {
            int j = s.indexOf(QLatin1Char('#'), i + 1);
            if (j < 0) unterminated();
            out.push_back({Token::Date, dateLiteral(s.mid(i + 1, j - i - 1))});
            i = j + 1;
            continue;
        }
        // A number starts with a digit, or with a dot followed by a digit, and takes the whole
        // following run of digits and dots.
        if (digit(c) || (c == QLatin1Char('.') && i + 1 < n && digit(s[i + 1]))) {
            int j = i;
            while (j < n && (digit(s[j]) || s[j] == QLatin1Char('.'))) ++j;
            // An exponent is taken only when e is followed by a digit or by a sign and a digit:
            // 1.5e-3 is one token, while 2ex gives the number 2 and the name ex.
            if (j < n && (s[j] == QLatin1Char('e') || s[j] == QLatin1Char('E')) && j + 1 < n &&
                (digit(s[j + 1]) || ((s[j + 1] == QLatin1Char('-') || s[j + 1] == QLatin1Char('+')) && j + 2 < n && digit(s[j + 2])))) {
                // Moves onto the first exponent digit after a sign, or past the first digit when
                // there is no sign; the loop then takes the remaining digits.
                j += 2;
                while (j < n && digit(s[j])) ++j;
            }
            out.push_back({Token::Number, s.mid(i, j - i)});
            i = j;
            continue;
        }
        if (identStart(c)) {
            int j = i;
            while (j < n && identPart(s[j])) ++j;
            out.push_back({Token::Ident, s.mid(i, j - i)});
            i = j;
            continue;
        }
        // Jet's one system variable: the counter given by this connection's last INSERT.
        if (c == QLatin1Char('@') && s.mid(i, 10).compare(QLatin1String("@@IDENTITY"), Qt::CaseInsensitive) == 0 &&
            (i + 10 >= n || !identPart(s[i + 10]))) {
            out.push_back({Token::Ident, s.mid(i, 10)});
            i += 10;
            continue;
        }
        if (c == QLatin1Char('(')) { out.push_back({Token::LParen, QStringLiteral("(")}); ++i; continue; }
        if (c == QLatin1Char(')')) { out.push_back({Token::RParen, QStringLiteral(")")}); ++i; continue; }
        if (c == QLatin1Char(',')) { out.push_back({Token::Comma, QStringLiteral(",")}); ++i; continue; }
        // Both . and ! separate qualifier from member, so a!b renders as a.b; != is the one
        // exception and becomes <>. A dot before a digit was already taken as a number.
        if (c == QLatin1Char('.') || c == QLatin1Char('!')) {
            if (c == QLatin1Char('!') && i + 1 < n && s[i + 1] == QLatin1Char('=')) {
                out.push_back({Token::Op, QStringLiteral("<>")});
                i += 2;
                continue;
            }
            out.push_back({Token::Dot, QStringLiteral(".")});
            ++i;
            continue;
        }
        if (c == QLatin1Char(';')) { out.push_back({Token::Semicolon, QStringLiteral(";")}); ++i; continue; }
        if (c == QLatin1Char('?')) { out.push_back({Token::Param, QStringLiteral("?")}); ++i; continue; }
        // The two-character operators are <=, >= and <>; any other pair, such as => or ><, stays
        // two tokens.
        if (c == QLatin1Char('<') || c == QLatin1Char('>')) {
            if (i + 1 < n && (s[i + 1] == QLatin1Char('=') || (c == QLatin1Char('<') && s[i + 1] == QLatin1Char('>')))) {
                out.push_back({Token::Op, s.mid(i, 2)});
                i += 2;
            } else {
                out.push_back({Token::Op, QString(c)});
                ++i;
            }
            continue;
        }
        // || is kept whole as SQLite's text join; a single | and the other listed characters
        // become one-character operators.
        if (QStringLiteral("=+-*/\\&^%|").contains(c)) {
            if (c == QLatin1Char('|') && i + 1 < n && s[i + 1] == QLatin1Char('|')) {
                out.push_back({Token::Op, QStringLiteral("||")});
                i += 2;
                continue;
            }
            out.push_back({Token::Op, QString(c)});
            ++i;
            continue;
        }
        raise(3075, {s});
    }
    return out;
}

// Prints tokens [from, to) with single spaces, except after ( and ., before ), comma, . and ;, and
// between an identifier and (. So SELECT f ( a . b ) FROM [t] comes out as SELECT f(a.b) FROM "t".
// Names and strings are re-quoted; other tokens print their text as it is.
QString render(const std::vector<Token>& toks, size_t from, size_t to)
{
    QString out;
    // An end past the list is clipped to its size.
    if (to > toks.size()) to = toks.size();
    const Token* prev = nullptr;
    for (size_t i = from; i < to; ++i) {
        const Token& t = toks[i];
        bool space = prev && !(prev->kind == Token::LParen || prev->kind == Token::Dot) &&
                     !(t.kind == Token::RParen || t.kind == Token::Comma || t.kind == Token::Dot || t.kind == Token::Semicolon) &&
                     !(t.kind == Token::LParen && prev->kind == Token::Ident);
        // A number next to a dot would read back as one number ("5" "." "E1" as 5.E1)
        const auto numeric = [](const Token* k) { return k->kind == Token::Number || k->kind == Token::Date; };
        if (prev && ((numeric(prev) && t.kind == Token::Dot) || (prev->kind == Token::Dot && numeric(&t)))) space = true;
        if (space) out += QLatin1Char(' ');
        // A lifted literal prints as a numbered parameter ?N in place of its value, so two
        // statements that differ only in such values render the same.
        if (t.param > 0) {
            out += QLatin1Char('?') + QString::number(t.param);
            prev = &t;
            continue;
        }
        switch (t.kind) {
        case Token::Name: out += quoteName(t.text); break;
        case Token::String: out += quoteString(t.text); break;
        default: out += t.text; break;
        }
        prev = &t;
    }
    return out;
}

// Decides from the first one to three tokens only. A leading ( counts as a SELECT, and so does
// TRANSFORM; CREATE UNIQUE INDEX is an index. Everything else, including a CREATE or DROP with
// nothing after it, is Other.
Kind classify(const std::vector<Token>& t)
{
    if (t.empty()) return Kind::Empty;
    const Token& a = t[0];
    if (a.kind == Token::LParen) return Kind::Select;
    if (a.is("SELECT") || a.is("TRANSFORM")) return Kind::Select;
    if (a.is("INSERT")) return Kind::Insert;
    if (a.is("UPDATE")) return Kind::Update;
    if (a.is("DELETE")) return Kind::Delete;
    if (a.is("CREATE") && t.size() > 1) {
        if (t[1].is("TABLE")) return Kind::CreateTable;
        if (t[1].is("INDEX") || (t[1].is("UNIQUE") && t.size() > 2 && t[2].is("INDEX"))) return Kind::CreateIndex;
    }
    if (a.is("ALTER") && t.size() > 1 && t[1].is("TABLE")) return Kind::AlterTable;
    if (a.is("DROP") && t.size() > 1) {
        if (t[1].is("TABLE")) return Kind::DropTable;
        if (t[1].is("INDEX")) return Kind::DropIndex;
    }
    return Kind::Other;
}

namespace {

// Clause and logic words that end an operand when a rewrite scans outward from an operator; only
// bare identifiers match, checked ignoring case against each word in turn.
bool boundaryWord(const Token& t)
{
    static const char* const words[] = {"AND", "OR", "NOT", "XOR", "EQV", "IMP", "LIKE", "IS", "IN", "BETWEEN",
                                        "SELECT", "FROM", "WHERE", "ON", "HAVING", "SET", "AS", "BY", "THEN",
                                        "ELSE", "WHEN", "CASE", "END", "VALUES", "ORDER", "GROUP", "UNION",
                                        "INTO", "DISTINCT", "ASC", "DESC", "JOIN", "INNER", "LEFT", "RIGHT",
                                        "TOP", "LIMIT", "DISTINCTROW", "ALL"};
    if (t.kind != Token::Ident) return false;
    for (const char* w : words)
        if (t.is(w)) return true;
    return false;
}

// Commas, semicolons and the six comparison operators also end operands, while + - * / do not, so
// an operand of & reaches over arithmetic.
bool boundary(const Token& t)
{
    if (t.kind == Token::Comma || t.kind == Token::Semicolon) return true;
    if (t.kind == Token::Op) {
        static const char* const ops[] = {"=", "<>", "<", ">", "<=", ">="};
        for (const char* o : ops)
            if (t.text == QLatin1String(o)) return true;
    }
    return boundaryWord(t);
}

// a & b & c  ->  nerim_concat(a, b, c); operands reach over arithmetic and
// stop at comparisons, logic words, commas and clause words.
void rewriteConcat(std::vector<Token>& t)
{
    // Each pass rewrites the leftmost & together with its whole chain, which removes every & in
    // that chain, and the loop repeats until none is left. Trace: SELECT a + 1 & b & 'x' FROM t
    // gives the operands [a + 1], [b] and ['x'] and becomes SELECT nerim_concat(a + 1, b, 'x')
    // FROM t.
    for (;;) {
        size_t amp = t.size();
        for (size_t i = 0; i < t.size(); ++i)
            if (t[i].op("&")) { amp = i; break; }
        if (amp == t.size()) return;
        // left end
        size_t start = amp;
        {
            // Walks left over balanced parentheses; an unmatched ( means the & sits inside a call
            // or group, which bounds the operand there.
            int depth = 0;
            size_t i = amp;
            while (i > 0) {
                const Token& k = t[i - 1];
                if (k.kind == Token::RParen) { ++depth; --i; continue; }
                if (k.kind == Token::LParen) { if (depth == 0) break; --depth; --i; continue; }
                if (depth == 0 && boundary(k)) break;
                --i;
            }
            start = i;
        }
        // operands to the right, across further "&" at the same depth
        std::vector<std::pair<size_t, size_t>> ops;
        ops.push_back({start, amp});
        size_t pos = amp + 1;
        size_t end = pos;
        for (;;) {
            // Each operand ends at a boundary, at a ) that closes the enclosing group, at another
            // & at this depth, or at the end of the list.
            int depth = 0;
            size_t i = pos;
            while (i < t.size()) {
                const Token& k = t[i];
                if (k.kind == Token::LParen) { ++depth; ++i; continue; }
                if (k.kind == Token::RParen) { if (depth == 0) break; --depth; ++i; continue; }
                if (depth == 0 && (boundary(k) || k.op("&"))) break;
                ++i;
            }
            ops.push_back({pos, i});
            end = i;
            if (i < t.size() && t[i].op("&")) { pos = i + 1; continue; }
            break;
        }
        // SQLite takes at most 127 arguments: long chains join in groups
        // (a group of Nulls is Null, which the next join takes as empty)
        const size_t group = 100;
        std::vector<Token> rep;
        // With 250 operands the groups hold 100, 100 and 50, and the result is
        // nerim_concat(nerim_concat(...), nerim_concat(...), nerim_concat(...)); up to 100
        // operands give a single call.
        for (size_t g = 0; g < ops.size(); g += group) {
            std::vector<Token> part;
            part.push_back({Token::Ident, QStringLiteral("nerim_concat")});
            part.push_back({Token::LParen, QStringLiteral("(")});
            for (size_t k = g; k < ops.size() && k < g + group; ++k) {
                if (k > g) part.push_back({Token::Comma, QStringLiteral(",")});
                // An empty operand, as in & b at the very start or a & & b, is refused with the
                // statement rendered so far.
                if (ops[k].first == ops[k].second) raise(3075, {render(t)});
                part.insert(part.end(), t.begin() + long(ops[k].first), t.begin() + long(ops[k].second));
            }
            part.push_back({Token::RParen, QStringLiteral(")")});
            if (!rep.empty()) rep.push_back({Token::Comma, QStringLiteral(",")});
            rep.insert(rep.end(), part.begin(), part.end());
        }
        if (ops.size() > group) {
            rep.insert(rep.begin(), {{Token::Ident, QStringLiteral("nerim_concat")}, {Token::LParen, QStringLiteral("(")}});
            rep.push_back({Token::RParen, QStringLiteral(")")});
        }
        // Erases from the left operand through the last one and inserts the call in their place,
        // so the next pass searches a list with no & left from this chain.
        t.erase(t.begin() + long(start), t.begin() + long(end));
        t.insert(t.begin() + long(start), rep.begin(), rep.end());
    }
}

// a \ b and a ^ b bind tighter than anything SQLite could be told, so their
// operands are single terms: a name, a literal, a call or a parenthesis.
size_t termStart(const std::vector<Token>& t, size_t end)   // term ends just before end
{
    // Walks back from the operator. A closing parenthesis takes the whole group, plus the name
    // before it when that makes a call, then any qualifier chain and a unary minus. With 2 * f(x)
    // ^ 3 the term is f(x); with t.c ^ 2 it is t.c. No token before the operator is refused.
    if (end == 0) raise(3075, {render(t)});
    size_t i = end - 1;
    if (t[i].kind == Token::RParen) {
        int depth = 0;
        for (;; --i) {
            if (t[i].kind == Token::RParen) ++depth;
            else if (t[i].kind == Token::LParen && --depth == 0) break;
            // Reaching the first token without finding the matching ( refuses the statement.
            if (i == 0) raise(3075, {render(t)});
        }
        if (i > 0 && t[i - 1].kind == Token::Ident && !boundaryWord(t[i - 1])) --i;   // a call, not "SELECT (x)"
    }
    while (i >= 2 && t[i - 1].kind == Token::Dot && isName(t[i - 2])) i -= 2;
    // A minus is taken as unary, and joins the term, only at the start or after an operator, ( or
    // comma: -2 ^ 3 gives nerim_pow(-2, 3), but a - b ^ 2 leaves the minus outside.
    if (i >= 1 && t[i - 1].op("-") && (i == 1 || t[i - 2].kind == Token::Op || t[i - 2].kind == Token::LParen || t[i - 2].kind == Token::Comma)) --i;
    return i;
}
size_t termEnd(const std::vector<Token>& t, size_t start)   // one past the term
{
    // Mirrors termStart: an optional leading minus, then either a call or parenthesised group up
    // to its matching ), or one token followed by any .name pairs. With 2 ^ t.c + 1 the term is
    // t.c, and the + stays outside.
    size_t i = start;
    if (i < t.size() && t[i].op("-")) ++i;
    // An operator at the end of the list has no right operand and is refused.
    if (i >= t.size()) raise(3075, {render(t)});
    if (t[i].kind == Token::Ident && i + 1 < t.size() && t[i + 1].kind == Token::LParen) ++i;
    if (t[i].kind == Token::LParen) {
        int depth = 0;
        for (; i < t.size(); ++i) {
            if (t[i].kind == Token::LParen) ++depth;
            else if (t[i].kind == Token::RParen && --depth == 0) return i + 1;
        }
        raise(3075, {render(t)});
    }
    ++i;
    while (i + 1 < t.size() && t[i].kind == Token::Dot && isName(t[i + 1])) i += 2;
    return i;
}
void rewriteTight(std::vector<Token>& t, const char* op, const char* fn)
{
    // Each occurrence becomes fn(left, right), and the scan resumes at the new call, so chains
    // group from the left. 2 ^ 3 ^ 2 first becomes nerim_pow(2, 3) ^ 2 and then
    // nerim_pow(nerim_pow(2, 3), 2), the earlier call being taken whole as the next left term.
    for (size_t i = 0; i < t.size(); ++i) {
        if (!t[i].op(op)) continue;
        size_t a = termStart(t, i), b = termEnd(t, i + 1);
        std::vector<Token> rep = {{Token::Ident, QString::fromLatin1(fn)}, {Token::LParen, QStringLiteral("(")}};
        rep.insert(rep.end(), t.begin() + long(a), t.begin() + long(i));
        rep.push_back({Token::Comma, QStringLiteral(",")});
        rep.insert(rep.end(), t.begin() + long(i + 1), t.begin() + long(b));
        rep.push_back({Token::RParen, QStringLiteral(")")});
        t.erase(t.begin() + long(a), t.begin() + long(b));
        t.insert(t.begin() + long(a), rep.begin(), rep.end());
        i = a;
    }
}

// The same six operators boundary accepts; rewriteComparisons uses this test to let a comparison's
// operand scan pass over other comparisons.
bool comparison(const Token& k)
{
    return k.kind == Token::Op && (k.text == QLatin1String("=") || k.text == QLatin1String("<>") || k.text == QLatin1String("<") ||
                                   k.text == QLatin1String(">") || k.text == QLatin1String("<=") || k.text == QLatin1String(">="));
}

// Where an operand of an operator at i begins (walking left) or ends (one
// past, walking right), at i's depth, stopping at stop(token).
template <class Stop>
size_t operandStart(const std::vector<Token>& t, size_t i, Stop stop)
{
    // Moves left while tracking depth: a ) opens a nested group, an unmatched ( ends the operand
    // at the group's start, and stop is asked only at depth 0, with the token's index. Returns the
    // operand's first index, or 0.
    int depth = 0;
    while (i > 0) {
        const Token& k = t[i - 1];
        if (k.kind == Token::RParen) ++depth;
        else if (k.kind == Token::LParen) { if (depth == 0) break; --depth; }
        else if (depth == 0 && stop(k, i - 1)) break;
        --i;
    }
    return i;
}
// Moves right the same way and returns the index of the token that ends the operand: an unmatched
// ), a token stop accepts at depth 0, or the list's size.
template <class Stop>
size_t operandEnd(const std::vector<Token>& t, size_t i, Stop stop)
{
    int depth = 0;
    for (; i < t.size(); ++i) {
        const Token& k = t[i];
        if (k.kind == Token::LParen) ++depth;
        else if (k.kind == Token::RParen) { if (depth == 0) break; --depth; }
        else if (depth == 0 && stop(k, i)) break;
    }
    return i;
}

// True where a token ends an operand: a value, a name or a closing parenthesis
// (so a "-" or "+" after it is binary).
bool endsOperand(const Token& k)
{
    // In x = +1 or SELECT +a the + follows an operator or a clause word, so it counts as unary and
    // rewritePlus leaves it alone.
    return k.kind == Token::Number || k.kind == Token::String || k.kind == Token::Date || k.kind == Token::Name ||
           k.kind == Token::RParen || k.kind == Token::Param || (k.kind == Token::Ident && !boundaryWord(k));
}

// a + b -> nerim_add(a, b): two texts join (VB's "+"), anything with Null is
// Null, numbers add. "+" and "-" share a level and go left to right.
void rewritePlus(std::vector<Token>& t)
{
    // Left to right, each binary + becomes nerim_add(left, right). The left operand reaches back
    // to a boundary or &, and the right one stops at the next binary + or -. So a + b - c + d
    // becomes nerim_add(a, b) - c + d, then nerim_add(nerim_add(a, b) - c, d), the earlier call
    // being taken whole because its comma sits at depth 1.
    for (size_t i = 1; i < t.size(); ++i) {
        if (!t[i].op("+") || !endsOperand(t[i - 1])) continue;
        auto lower = [&](const Token& k, size_t) { return boundary(k) || k.op("&"); };
        size_t a = operandStart(t, i, lower);
        size_t b = operandEnd(t, i + 1, [&](const Token& k, size_t j) {
            // j > i + 1 keeps a sign that opens the right operand: in a + -b the - belongs to the
            // operand instead of ending it.
            return lower(k, j) || ((k.op("+") || k.op("-")) && j > i + 1 && endsOperand(t[j - 1]));
        });
        // A + with nothing on one side, as in SELECT 1 + FROM t, is refused.
        if (a == i || b == i + 1) raise(3075, {render(t)});
        std::vector<Token> rep = {{Token::Ident, QStringLiteral("nerim_add")}, {Token::LParen, QStringLiteral("(")}};
        rep.insert(rep.end(), t.begin() + long(a), t.begin() + long(i));
        rep.push_back({Token::Comma, QStringLiteral(",")});
        rep.insert(rep.end(), t.begin() + long(i + 1), t.begin() + long(b));
        rep.push_back({Token::RParen, QStringLiteral(")")});
        t.erase(t.begin() + long(a), t.begin() + long(b));
        t.insert(t.begin() + long(a), rep.begin(), rep.end());
        // Resumes just inside the new call, so a + inside a parenthesised right operand, as in a +
        // (b + c), is reached and rewritten next.
        i = a + 1;
    }
}

// A comparison gives -1 or 0, as Jet's do. SQLite gives 1: where the result
// is used as a value, the comparison is negated; a whole condition (after
// WHERE, ON, HAVING, WHEN, AND, OR, NOT) is left as it is, so an index can
// still serve it (-1 and 1 are both true there).
void rewriteComparisons(std::vector<Token>& t, Kind kind)
{
    // Words after which a whole condition begins; a comparison right after one can stay as it is.
    auto conditionWord = [](const Token& k) {
        return k.is("WHERE") || k.is("AND") || k.is("OR") || k.is("NOT") || k.is("ON") || k.is("HAVING") || k.is("WHEN");
    };
    // Words, and the semicolon, that end a condition on its right.
    auto conditionEndWord = [](const Token& k) {
        return k.kind == Token::Semicolon || k.is("AND") || k.is("OR") || k.is("ORDER") || k.is("GROUP") || k.is("HAVING") ||
               k.is("UNION") || k.is("LIMIT") || k.is("THEN") || k.is("WHERE") || k.is("JOIN") || k.is("INNER") ||
               k.is("LEFT") || k.is("RIGHT");
    };
    // the SET clause of an UPDATE: its "=" at the top level assign
    size_t setFrom = t.size(), setTo = t.size();
    // Finds the first top-level SET and the first WHERE or FROM after it; a top-level = strictly
    // between them is an assignment, not a comparison, and is skipped below.
    if (kind == Kind::Update) {
        int depth = 0;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i].kind == Token::LParen) ++depth;
            else if (t[i].kind == Token::RParen) --depth;
            else if (depth == 0 && t[i].is("SET") && setFrom == t.size()) setFrom = i;
            else if (depth == 0 && setFrom != t.size() && (t[i].is("WHERE") || t[i].is("FROM")) && setTo == t.size()) setTo = i;
        }
    }
    // Net parenthesis depth before pos, recounted from the start at each call.
    auto depthAt = [&](size_t pos) {
        int d = 0;
        for (size_t k = 0; k < pos; ++k) {
            if (t[k].kind == Token::LParen) ++d;
            else if (t[k].kind == Token::RParen) --d;
        }
        return d;
    };
    // A ( right after a name that is not a clause word opens a call's arguments, so in IIf(a = 1,
    // x, y) the comparison is a value and becomes IIf(-(a = 1), x, y).
    auto callParen = [&](size_t open) { return open > 0 && t[open - 1].kind == Token::Ident && !boundaryWord(t[open - 1]); };
    // Returns the matching ) for the ( at open, or the list's size when there is none.
    auto closeOf = [&](size_t open) {
        int d = 0;
        for (size_t k = open; k < t.size(); ++k) {
            if (t[k].kind == Token::LParen) ++d;
            else if (t[k].kind == Token::RParen && --d == 0) return k;
        }
        return t.size();
    };
    // Scans back from close to its matching (; the k-- > 0 form visits index 0 and stops without
    // wrapping.
    auto openOf = [&](size_t close) {
        int d = 0;
        for (size_t k = close + 1; k-- > 0;) {
            if (t[k].kind == Token::RParen) ++d;
            else if (t[k].kind == Token::LParen && --d == 0) return k;
        }
        return t.size();
    };
    // [s, e) stands where a whole condition stands: between condition words,
    // or in parentheses that do
    std::function<bool(size_t, size_t)> conditionPosition = [&](size_t s, size_t e) -> bool {
        bool left = false, right = false;
        if (s > 0 && conditionWord(t[s - 1])) left = true;
        else if (s > 0 && t[s - 1].kind == Token::LParen && !callParen(s - 1)) {
            size_t close = closeOf(s - 1);
            left = close < t.size() && conditionPosition(s - 1, close + 1);
        }
        if (!left) return false;
        if (e >= t.size() || conditionEndWord(t[e])) right = true;
        else if (t[e].kind == Token::RParen) {
            size_t open = openOf(e);
            right = open < t.size() && !callParen(open) && conditionPosition(open, e + 1);
        }
        return right;
    };
    // For SELECT a = 1 FROM t, the operands reach back to SELECT and on to FROM, and the span is
    // not in condition position. The result is SELECT -(a = 1) FROM t, giving -1 or 0.
    for (size_t i = 0; i < t.size(); ++i) {
        if (!comparison(t[i])) continue;
        if (i > setFrom && i < setTo && t[i].op("=") && depthAt(i) == 0) continue;
        // Comparisons are not stops, so a chain such as a < b = c is taken as one span.
        auto stop = [&](const Token& k, size_t) { return boundary(k) && !comparison(k); };
        size_t s = operandStart(t, i, stop), e = operandEnd(t, i + 1, stop);
        if (conditionPosition(s, e)) continue;
        // The ) goes in first so that s stays valid; the two tokens then inserted at s shift the
        // comparison by two, which i += 2 follows.
        t.insert(t.begin() + long(e), {Token::RParen, QStringLiteral(")")});
        t.insert(t.begin() + long(s), {{Token::Op, QStringLiteral("-")}, {Token::LParen, QStringLiteral("(")}});
        i += 2;
    }
}

// SELECT TOP n ...  ->  SELECT ... LIMIT n (at the end of that SELECT)
void rewriteTop(std::vector<Token>& t)
{
    // i + 2 < size leaves room for at least SELECT TOP n. Only DISTINCT or ALL may sit between
    // SELECT and TOP, and n must be a number token. Trace: SELECT TOP 5 a FROM t ORDER BY a
    // becomes SELECT a FROM t ORDER BY a LIMIT 5.
    for (size_t i = 0; i + 2 < t.size(); ++i) {
        if (!t[i].is("SELECT")) continue;
        size_t j = i + 1;
        if (t[j].is("DISTINCT") || t[j].is("ALL")) ++j;
        if (j + 1 >= t.size() || !t[j].is("TOP") || t[j + 1].kind != Token::Number) continue;
        QString n = t[j + 1].text;
        bool percent = j + 2 < t.size() && t[j + 2].is("PERCENT");
        if (percent) continue;   // not supported: left for SQLite to refuse
        t.erase(t.begin() + long(j), t.begin() + long(j + 2));
        int depth = 0;
        size_t k = i;
        // LIMIT goes before the ) that closes the enclosing group, before a top-level ;, or at the
        // end, so (SELECT TOP 1 x FROM t) becomes (SELECT x FROM t LIMIT 1).
        for (; k < t.size(); ++k) {
            if (t[k].kind == Token::LParen) ++depth;
            else if (t[k].kind == Token::RParen) { if (depth == 0) break; --depth; }
            else if (t[k].kind == Token::Semicolon && depth == 0) break;
        }
        t.insert(t.begin() + long(k), {{Token::Ident, QStringLiteral("LIMIT")}, {Token::Number, n}});
    }
}

} // namespace

Translated translate(const QString& jetSql, const QueryExpander& expand)
{
    // Tokenizes the text and passes it on as well, as the message for a refused join.
    return translate(tokenize(jetSql), jetSql, expand);
}

Translated translate(std::vector<Token> t, const QString& jetSql, const QueryExpander& expand)
{
    // Rewrites run in a fixed order on one token list: words and constants, DELETE and UPDATE
    // shapes, TOP, the tight operators, &, +, comparisons, /, literal collation, and last the
    // table scan. The result carries the kind, the tables read, the final tokens and their
    // rendering.
    Translated r;
    while (!t.empty() && t.back().kind == Token::Semicolon) t.pop_back();
    // one statement per text: anything after its end is refused, never dropped
    for (const Token& k : t)
        if (k.kind == Token::Semicolon) raise(3142);
    // The kind is read from the text as written, before any rewrite, and selects which
    // statement-specific rewrites run.
    r.kind = classify(t);

    // words and constants
    for (size_t i = 0; i < t.size(); ++i) {
        Token& k = t[i];
        // A word after a dot is a column, such as t.True, and one before ( is a call, so neither
        // becomes a constant or an operator.
        bool afterDot = i > 0 && t[i - 1].kind == Token::Dot;
        bool call = i + 1 < t.size() && t[i + 1].kind == Token::LParen;
        if (k.kind == Token::Ident && !afterDot && !call) {
            if (k.is("TRUE")) { k = {Token::Number, QStringLiteral("-1")}; continue; }
            if (k.is("FALSE")) { k = {Token::Number, QStringLiteral("0")}; continue; }
            if (k.is("MOD")) { k = {Token::Op, QStringLiteral("%")}; continue; }
        }
        // names SQLite reads as its own words
        if (k.kind == Token::Ident && call && !afterDot && (k.is("ISNULL") || k.is("LEFT") || k.is("RIGHT")))
            k.text = QStringLiteral("nerim_") + k.text.toLower();
        // DISTINCTROW is dropped outright. --i makes the loop revisit the token that moved into
        // place; at i = 0 the unsigned wrap comes back to 0 on ++i.
        if (k.kind == Token::Ident && k.is("DISTINCTROW")) { t.erase(t.begin() + long(i)); --i; continue; }
        if (k.kind == Token::Ident && k.is("@@IDENTITY")) k.text = QStringLiteral("last_insert_rowid()");
    }
    // DELETE * FROM / DELETE t.* FROM
    if (r.kind == Kind::Delete && t.size() > 2) {
        size_t from = 1;
        while (from < t.size() && !t[from].is("FROM")) ++from;
        if (from < t.size() && from > 1) t.erase(t.begin() + 1, t.begin() + long(from));
    }
    // UPDATE a INNER JOIN b ON cond SET ... [WHERE w]
    //   ->  UPDATE a SET ... FROM b WHERE (cond) [AND (w)]
    if (r.kind == Kind::Update) {
        // Only top-level words count: the first JOIN, the first ON after it, the first SET, and
        // the first WHERE after SET. Zero means not found, since index 0 is UPDATE itself.
        size_t join = 0, on = 0, set = 0, where = 0;
        int depth = 0;
        for (size_t i = 1; i < t.size(); ++i) {
            if (t[i].kind == Token::LParen) { ++depth; continue; }
            if (t[i].kind == Token::RParen) { --depth; continue; }
            if (depth) continue;
            if (!join && t[i].is("JOIN")) join = i;
            else if (join && !on && t[i].is("ON")) on = i;
            else if (!set && t[i].is("SET")) set = i;
            else if (set && !where && t[i].is("WHERE")) where = i;
        }
        // Rewrites only when ON comes before SET. Trace: UPDATE a INNER JOIN b ON a.k = b.k SET
        // a.x = b.y WHERE b.z = 1 becomes UPDATE a SET a.x = b.y FROM b WHERE (a.k = b.k) AND (b.z
        // = 1). A bare JOIN is treated as INNER; LEFT or RIGHT is refused with the original text.
        if (join && on && set && on < set) {
            size_t joinWord = join;
            if (t[join - 1].is("INNER")) joinWord = join - 1;
            else if (t[join - 1].is("LEFT") || t[join - 1].is("RIGHT")) raise(3075, {jetSql});
            std::vector<Token> out(t.begin(), t.begin() + long(joinWord));                 // UPDATE a [AS x]
            size_t end = where ? where : t.size();
            out.insert(out.end(), t.begin() + long(set), t.begin() + long(end));            // SET ...
            out.push_back({Token::Ident, QStringLiteral("FROM")});
            out.insert(out.end(), t.begin() + long(join + 1), t.begin() + long(on));        // b [AS y]
            out.push_back({Token::Ident, QStringLiteral("WHERE")});
            out.push_back({Token::LParen, QStringLiteral("(")});
            out.insert(out.end(), t.begin() + long(on + 1), t.begin() + long(set));         // cond
            out.push_back({Token::RParen, QStringLiteral(")")});
            if (where) {
                out.push_back({Token::Ident, QStringLiteral("AND")});
                out.push_back({Token::LParen, QStringLiteral("(")});
                out.insert(out.end(), t.begin() + long(where + 1), t.end());
                out.push_back({Token::RParen, QStringLiteral(")")});
            }
            t = out;
        }
    }
    // UPDATE t SET t.c = ...  ->  SET c = ...
    if (r.kind == Kind::Update) {
        // Within the SET clause at depth 0, a qualified name that starts an assignment loses its
        // qualifier: SET t.c = 1, u.d = 2 becomes SET c = 1, d = 2, whatever table the qualifier
        // names.
        int depth = 0;
        bool inSet = false, atStart = false;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i].kind == Token::LParen) { ++depth; continue; }
            if (t[i].kind == Token::RParen) { --depth; continue; }
            if (depth != 0) continue;
            if (t[i].is("SET")) { inSet = true; atStart = true; continue; }
            if (t[i].is("WHERE") || t[i].is("FROM")) { inSet = false; continue; }
            if (!inSet) continue;
            if (t[i].kind == Token::Comma) { atStart = true; continue; }
            if (atStart && i + 2 < t.size() && isName(t[i]) && t[i + 1].kind == Token::Dot && isName(t[i + 2])) {
                t.erase(t.begin() + long(i), t.begin() + long(i + 2));
            }
            atStart = false;
        }
    }
    rewriteTop(t);
    rewriteTight(t, "^", "nerim_pow");
    rewriteTight(t, "\\", "nerim_idiv");
    rewriteConcat(t);
    rewritePlus(t);
    rewriteComparisons(t, r.kind);
    // "/" always divides as floating point ("\\" is the whole-number one):
    // the left operand, already reduced (same precedence, left to right),
    // is made a real first
    for (size_t i = 0; i < t.size(); ++i) {
        if (!t[i].op("/")) continue;
        // The 1.0 lands just before the /, so a / b reads as (a * 1.0) / b: 7 / 2 gives 3.5 rather
        // than SQLite's whole-number 3.
        t.insert(t.begin() + long(i), {{Token::Op, QStringLiteral("*")}, {Token::Number, QStringLiteral("1.0")}});
        i += 2;
    }
    // a text literal compared with anything compares without case, as Jet does
    // (columns already carry the collation; expressions do not)
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != Token::String) continue;
        auto cmp = [](const Token& k) {
            return k.kind == Token::Op && (k.text == QLatin1String("=") || k.text == QLatin1String("<>") || k.text == QLatin1String("<") ||
                                           k.text == QLatin1String(">") || k.text == QLatin1String("<=") || k.text == QLatin1String(">="));
        };
        // Only a literal directly beside a comparison operator gets the collation, as in x = 'abc'
        // or 'abc' < x; a literal in a LIKE or in an IN list does not.
        bool compared = (i > 0 && cmp(t[i - 1])) || (i + 1 < t.size() && cmp(t[i + 1]));
        if (!compared) continue;
        // The collation goes right after the literal, and i += 2 steps over it; a collation named
        // JETNOCASE has to exist on the SQLite connection for the text to run.
        t.insert(t.begin() + long(i) + 1, {{Token::Ident, QStringLiteral("COLLATE")}, {Token::Ident, QStringLiteral("JETNOCASE")}});
        i += 2;
    }

    // tables read, and saved queries used as tables
    for (size_t i = 0; i + 1 < t.size(); ++i) {
        // Records each table named after FROM, JOIN, INTO or a leading UPDATE in r.tables, in text
        // order and with repeats. Opening parentheses are skipped, and a subquery's SELECT or a
        // qualified name ends the list.
        if (!(t[i].is("FROM") || t[i].is("JOIN") || t[i].is("INTO") || (i == 0 && t[i].is("UPDATE")))) continue;
        size_t j = i + 1;
        while (j < t.size()) {
            while (j < t.size() && t[j].kind == Token::LParen) ++j;
            if (j >= t.size() || !isName(t[j]) || t[j].is("SELECT")) break;
            if (j + 1 < t.size() && t[j + 1].kind == Token::Dot) break;   // schema-qualified: leave it
            QString name = t[j].text;
            r.tables << name;
            // Only FROM and JOIN expand. When expand returns text for a name, the name becomes (
            // text ) AS name, the text travelling as one Ident token that render prints verbatim;
            // an alias already written is kept instead.
            if (expand && (t[i].is("FROM") || t[i].is("JOIN"))) {
                if (auto sub = expand(name)) {
                    std::vector<Token> rep = {{Token::LParen, QStringLiteral("(")}, {Token::Ident, *sub}, {Token::RParen, QStringLiteral(")")}};
                    bool aliased = j + 1 < t.size() && (t[j + 1].is("AS") || (isName(t[j + 1]) && !boundaryWord(t[j + 1]) && !t[j + 1].is("WHERE")));
                    if (!aliased) {
                        rep.push_back({Token::Ident, QStringLiteral("AS")});
                        rep.push_back({Token::Name, name});
                    }
                    t.erase(t.begin() + long(j));
                    t.insert(t.begin() + long(j), rep.begin(), rep.end());
                    // Leaves j on the last inserted token, the alias name or the closing ), so the
                    // alias check below starts after it.
                    j += rep.size() - 1;
                }
            }
            // comma-separated FROM lists
            size_t k = j + 1;
            // Steps over an alias, written with or without AS, and over any closing parentheses; a
            // following comma continues the list only after FROM, as in FROM a x, b y.
            if (k < t.size() && t[k].is("AS")) k += 2;
            else if (k < t.size() && isName(t[k]) && !boundaryWord(t[k]) && !t[k].is("WHERE") && !t[k].is("SET")) k += 1;
            while (k < t.size() && t[k].kind == Token::RParen) ++k;
            if (k < t.size() && t[k].kind == Token::Comma && t[i].is("FROM")) { j = k + 1; continue; }
            break;
        }
    }
    // The final tokens are kept beside the rendered text, so token passes such as the date
    // rewrites below can still work on them.
    r.tokens = t;
    r.sql = render(t);
    return r;
}

namespace {

// FORMAT ( a [. b] , 'DD/MM/YYYY' ) at i: the column's tokens, or nothing.
struct FormatCall { size_t end = 0; QString qualifier, column, literal; bool isColumn = false; bool ok = false; };
// Recognises FORMAT(x, 'DD/MM/YYYY') at i, where x is q.c, a bare name not followed by (, or a
// text literal; the format text is matched ignoring case. On success end is one past the ) and ok
// is set; any other shape returns the default with ok false.
FormatCall formatCall(const std::vector<Token>& t, size_t i)
{
    FormatCall f;
    // Six tokens from i are the least a match needs: FORMAT ( c , 'DD/MM/YYYY' ).
    if (i + 5 >= t.size() + 0 || !t[i].is("FORMAT") || t[i + 1].kind != Token::LParen) return f;
    size_t j = i + 2;
    if (j + 2 < t.size() && isName(t[j]) && t[j + 1].kind == Token::Dot && isName(t[j + 2])) {
        f.qualifier = t[j].text;
        f.column = t[j + 2].text;
        f.isColumn = true;
        j += 3;
    } else if (j < t.size() && isName(t[j]) && !(j + 1 < t.size() && t[j + 1].kind == Token::LParen)) {
        f.column = t[j].text;
        f.isColumn = true;
        j += 1;
    } else if (j < t.size() && t[j].kind == Token::String) {
        f.literal = t[j].text;
        j += 1;
    } else {
        return f;
    }
    if (j + 2 >= t.size() + 0 || t[j].kind != Token::Comma || t[j + 1].kind != Token::String ||
        t[j + 1].text.compare(QLatin1String("DD/MM/YYYY"), Qt::CaseInsensitive) != 0 || j + 2 >= t.size() ||
        t[j + 2].kind != Token::RParen)
        return f;
    f.end = j + 3;
    f.ok = true;
    return f;
}

// True when i follows a ( or a word that begins a condition, so a FORMAT comparison is rewritten
// only where it stands as a whole condition.
bool conditionStart(const std::vector<Token>& t, size_t i)
{
    if (i == 0) return false;
    const Token& k = t[i - 1];
    return k.kind == Token::LParen || k.is("WHERE") || k.is("AND") || k.is("OR") || k.is("NOT") || k.is("ON") || k.is("HAVING");
}

// The matching right edge: the end of the list, a ), a ; or a word that ends a condition.
bool conditionEnd(const std::vector<Token>& t, size_t i)
{
    if (i >= t.size()) return true;
    const Token& k = t[i];
    return k.kind == Token::RParen || k.kind == Token::Semicolon || k.is("AND") || k.is("OR") || k.is("ORDER") ||
           k.is("GROUP") || k.is("HAVING") || k.is("UNION") || k.is("LIMIT");
}

// 17 significant digits let any double read back unchanged, so the range bounds below are exact.
QString exactNumber(double d) { return QString::number(d, 'g', 17); }

} // namespace

// Replaces FORMAT(c, 'DD/MM/YYYY') = FORMAT('25/12/2020', 'DD/MM/YYYY'), in either order, by a
// range test on c, so the column is compared without formatting each row. Exactly one side must be
// a column, the literal must parse as a date, and isDate must accept the column. Returns whether
// anything was rewritten.
bool rewriteDayComparisons(std::vector<Token>& t, const DateColumnTest& isDate)
{
    bool changed = false;
    for (size_t i = 0; i < t.size(); ++i) {
        if (!conditionStart(t, i)) continue;
        FormatCall a = formatCall(t, i);
        if (!a.ok || a.end >= t.size() || !t[a.end].op("=")) continue;
        FormatCall b = formatCall(t, a.end + 1);
        if (!b.ok || !conditionEnd(t, b.end) || a.isColumn == b.isColumn) continue;
        const FormatCall& col = a.isColumn ? a : b;
        const FormatCall& lit = a.isColumn ? b : a;
        double day;
        if (!parseDateText(lit.literal, &day)) continue;
        int y, m, d, hh, mi, ss;
        try {
            dayToCivil(day, &y, &m, &d, &hh, &mi, &ss);
        } catch (const EngineError&) {
            continue;
        }
        // Taking the date alone drops any time in the literal, so '25/12/2020 10:00' still selects
        // the whole day.
        const double start = civilToDay(y, m, d);
        // before 31/12/1899 the time is the fraction's absolute value: left as written
        if (start < 1 || start >= 2958465) continue;
        if (!isDate(col.qualifier, col.column)) continue;
        // Half a second in days. The range [start - half, start + 1 - half) counts a value within
        // half a second before midnight as the next day, and a value within half a second of the
        // following midnight as outside.
        const double half = 0.5 / 86400.0;
        std::vector<Token> c;
        if (!col.qualifier.isEmpty()) c = {{Token::Name, col.qualifier}, {Token::Dot, QStringLiteral(".")}};
        c.push_back({Token::Name, col.column});
        std::vector<Token> rep = {{Token::LParen, QStringLiteral("(")}};
        rep.insert(rep.end(), c.begin(), c.end());
        rep.push_back({Token::Op, QStringLiteral(">=")});
        rep.push_back({Token::Number, exactNumber(start - half)});
        rep.push_back({Token::Ident, QStringLiteral("AND")});
        rep.insert(rep.end(), c.begin(), c.end());
        rep.push_back({Token::Op, QStringLiteral("<")});
        rep.push_back({Token::Number, exactNumber(start + 1 - half)});
        rep.push_back({Token::RParen, QStringLiteral(")")});
        // The whole comparison, from i to the second call's end, is replaced; i then moves to the
        // range's closing ).
        t.erase(t.begin() + long(i), t.begin() + long(b.end));
        t.insert(t.begin() + long(i), rep.begin(), rep.end());
        i += rep.size() - 1;
        changed = true;
    }
    return changed;
}

namespace {

// t[s, e) is one text literal (the translation may have given it a collation).
bool onlyALiteral(const std::vector<Token>& t, size_t s, size_t e)
{
    if (s >= e || t[s].kind != Token::String) return false;
    if (s + 1 == e) return true;
    // The three-token form is what translate leaves after a literal beside a comparison operator,
    // as in SET d = '1/2/2020'.
    return s + 3 == e && t[s + 1].is("COLLATE") && t[s + 2].is("JETNOCASE");
}

// Replaces the literal t[s, e) by its day number when the column holds dates.
bool dateText(std::vector<Token>& t, size_t s, size_t e, bool isDate, size_t* shrink)
{
    *shrink = 0;
    // Acts only for a date column whose value is exactly one literal; an expression is left alone.
    if (!isDate || !onlyALiteral(t, s, e)) return false;
    double day;
    // A text that does not parse as a date is refused with error 3464 rather than stored as text.
    if (!parseDateText(t[s].text, &day)) raise(3464);
    t[s] = {Token::Number, formatNumberPlain(day)};
    // Any COLLATE pair goes with the literal; *shrink reports the 0 or 2 tokens removed, so the
    // caller's index still points at the token that ended the value.
    t.erase(t.begin() + long(s + 1), t.begin() + long(e));
    *shrink = e - s - 1;
    return true;
}

bool holdsDates(const std::vector<std::pair<QString, bool>>& cols, const QString& name)
{
    // The first column whose name matches ignoring case decides; an unknown column counts as not
    // holding dates.
    for (const auto& c : cols)
        if (c.first.compare(name, Qt::CaseInsensitive) == 0) return c.second;
    return false;
}

} // namespace

bool rewriteDateTexts(std::vector<Token>& t, Kind kind, const ColumnsOf& columnsOf)
{
    // Turns date text given to date columns into day numbers in INSERT ... VALUES (...) and UPDATE
    // ... SET, using columnsOf to learn each column's name and whether it holds dates. Other
    // statement kinds are left as they are. Returns whether a literal was replaced.
    bool changed = false;
    size_t shrink = 0;
    if (kind == Kind::Insert) {
        // INSERT INTO name [( columns )] VALUES ( values )
        if (t.size() < 6 || !t[1].is("INTO") || !isName(t[2])) return false;
        if (t.size() > 3 && t[3].kind == Token::Dot) return false;
        const auto cols = columnsOf(t[2].text);
        if (cols.empty()) return false;
        std::vector<QString> targets;
        size_t i = 3;
        // With a column list, its names are the targets in order; without one, every column of the
        // table, in the order columnsOf gives them.
        if (t[i].kind == Token::LParen) {
            for (++i; i < t.size() && t[i].kind != Token::RParen; ++i)
                if (isName(t[i])) targets.push_back(t[i].text);
            ++i;
        } else {
            for (const auto& c : cols) targets.push_back(c.first);
        }
        if (i + 1 >= t.size() || !t[i].is("VALUES") || t[i + 1].kind != Token::LParen) return false;
        // Each top-level comma or the closing ) ends one value, and the nth value goes with the
        // nth target. INSERT INTO t (a, d) VALUES (1, '25/12/2020'), with d a date column, turns
        // the second value into its day number. Only the first tuple is read, and values past the
        // target count are left.
        size_t s = i + 2, n = 0;
        int depth = 0;
        for (size_t j = s; j < t.size(); ++j) {
            if (t[j].kind == Token::LParen) { ++depth; continue; }
            const bool closing = t[j].kind == Token::RParen && depth == 0;
            if (t[j].kind == Token::RParen && !closing) { --depth; continue; }
            if (!closing && !(t[j].kind == Token::Comma && depth == 0)) continue;
            if (n < targets.size() && dateText(t, s, j, holdsDates(cols, targets[n]), &shrink)) {
                changed = true;
                // Pulls j back by the tokens removed, so it stays on the comma or ) that ended the
                // value.
                j -= shrink;
            }
            if (closing) break;
            ++n;
            s = j + 1;
        }
        return changed;
    }
    // The UPDATE form needs the table name right after UPDATE and a table with known columns.
    if (kind != Kind::Update || t.size() < 4 || !isName(t[1])) return false;
    // UPDATE name ... SET column = value, ... [FROM ...] [WHERE ...]
    const auto cols = columnsOf(t[1].text);
    if (cols.empty()) return false;
    size_t i = 2;
    while (i < t.size() && !t[i].is("SET")) ++i;
    int depth = 0;
    QString column;
    size_t s = 0;
    // Each assignment runs from a top-level name = to the next top-level comma, WHERE, FROM or the
    // end of the list; the loop goes one past the last token so that the final value is closed
    // too.
    for (size_t j = i + 1; j <= t.size(); ++j) {
        const bool end = j == t.size() || (depth == 0 && (t[j].kind == Token::Comma || t[j].is("WHERE") || t[j].is("FROM")));
        if (end) {
            if (!column.isEmpty() && dateText(t, s, j, holdsDates(cols, column), &shrink)) {
                changed = true;
                j -= shrink;
            }
            // WHERE, FROM or the end stop the scan; a comma starts the next item with no target
            // yet.
            if (j == t.size() || t[j].kind != Token::Comma) break;
            column.clear();
            continue;
        }
        if (t[j].kind == Token::LParen) ++depth;
        else if (t[j].kind == Token::RParen) --depth;
        else if (depth == 0 && column.isEmpty() && isName(t[j]) && j + 1 < t.size() && t[j + 1].op("=")) {
            column = t[j].text;
            s = j + 2;
            ++j;
        }
    }
    return changed;
}

int liftLiterals(std::vector<Token>& t)
{
    // A "?" of the caller's text is one of SQLite's parameters, numbered by
    // its place among the others: a lifted literal would take its number
    // (and its value). Such a statement keeps its literals.
    for (const Token& k : t)
        if (k.kind == Token::Param) return 0;
    struct Frame {
        bool selectList = false;   // between SELECT and FROM
        bool ordinals = false;     // after ORDER BY / GROUP BY
        bool untouchable = false;  // inside FORMAT( … )
    };
    // One frame per open parenthesis on top of the statement level. A stray ) never pops the
    // bottom frame, and a new frame starts with no clause state of its own.
    std::vector<Frame> frames(1);
    int n = 0;
    // 1 to 10 ASCII digits up to 2147483647: 2147483647 is lifted, while 2147483648, 1.5 and 1e3
    // stay in the text.
    auto wholeLong = [](const QString& s) {
        if (s.isEmpty() || s.size() > 10) return false;
        for (QChar c : s)
            if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        return s.toLongLong() <= 2147483647LL;
    };
    for (size_t i = 0; i < t.size(); ++i) {
        Token& k = t[i];
        Frame& f = frames.back();
        const Token* prev = i ? &t[i - 1] : nullptr;
        switch (k.kind) {
        case Token::LParen: {
            Frame inner;
            // an expression of the result list names its column whole, however deep
            inner.untouchable = f.untouchable || f.selectList || f.ordinals || (prev && prev->is("FORMAT"));
            frames.push_back(inner);
            continue;
        }
        case Token::RParen:
            if (frames.size() > 1) frames.pop_back();
            continue;
        case Token::Ident: {
            // most words are names: only those starting like a clause word are compared
            // (a letter outside ASCII may still compare equal without case: those are compared)
            const char16_t c0 = k.text.isEmpty() ? 0 : (k.text[0].unicode() | 0x20);
            if (c0 < 0x80 && c0 != u's' && c0 != u'f' && c0 != u'o' && c0 != u'g' && c0 != u'w' && c0 != u'h' &&
                c0 != u'u' && c0 != u'v' && c0 != u'j')
                continue;
            // SELECT opens a result list in the current frame and FROM closes it. ORDER BY and
            // GROUP BY begin a part where a number is a column position, so ORDER BY 2 keeps its
            // 2; the other listed clause words end that part.
            if (k.is("SELECT")) { f.selectList = true; f.ordinals = false; }
            else if (k.is("FROM")) f.selectList = false;
            else if ((k.is("ORDER") || k.is("GROUP")) && i + 1 < t.size() && t[i + 1].is("BY")) f.ordinals = true;
            else if (k.is("WHERE") || k.is("HAVING") || k.is("UNION") || k.is("SET") || k.is("VALUES") || k.is("ON") ||
                     k.is("JOIN"))
                f.ordinals = false;
            continue;
        }
        case Token::String:
        case Token::Number: {
            // Literals of the result list, of ORDER BY or GROUP BY, and of any group inside those
            // or inside FORMAT( ) stay in the text.
            if (f.selectList || f.ordinals || f.untouchable) continue;
            // A literal right after AS, IN, TOP, LIMIT or OFFSET stays as well.
            if (prev && (prev->is("AS") || prev->is("IN") || prev->is("TOP") || prev->is("LIMIT") || prev->is("OFFSET"))) continue;
            if (k.kind == Token::Number) {
                if (!wholeLong(k.text)) continue;
                // A number next to a dot token also stays where it is.
                if ((prev && prev->kind == Token::Dot) || (i + 1 < t.size() && t[i + 1].kind == Token::Dot)) continue;
            }
            // Numbers 1, 2, ... follow text order, the same N that render prints as ?N for this
            // literal.
            k.param = ++n;
            continue;
        }
        default:
            continue;
        }
    }
    // Returns how many literals were marked; 0 also when the statement already had a ?.
    return n;
}

QString shapeOf(const std::vector<Token>& toks)
{
    // Renders the statement with each marked literal replaced by a marker text that differs for
    // text and numbers, so WHERE a = 1 and WHERE a = 2 give one shape while WHERE a = 'x' gives
    // another. The replacement carries no parameter number, so render prints the marker itself.
    std::vector<Token> marked = toks;
    for (Token& k : marked) {
        if (!k.param) continue;
        k = {Token::Op, k.kind == Token::String ? QStringLiteral("\x01S") : QStringLiteral("\x01N")};
    }
    return render(marked);
}

} // namespace nerim::db::sql
