/*
 * Translates T-SQL statements into SQLite SQL and registers SQLite functions that behave like some
 * T-SQL built-ins. instrucoes splits a batch into statements. traduzir tokenizes each one with
 * lexico, handles a few SET options itself, and rewrites DML through dml or DDL through ddl;
 * escrever then writes the tokens back with SQLite quoting. Rewritten statements call tsql_
 * functions and read tsql_ views, so prepararConexao must have run on the same connection before
 * the translated SQL executes. Contexto supplies the values substituted for @@ROWCOUNT, @@IDENTITY
 * and SCOPE_IDENTITY(), and every translation the code cannot handle throws NaoEntendido through
 * recusar.
 */
#include "traducao.h"

#include <QDateTime>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cmath>
#include <vector>

namespace standin {

namespace {

// One lexical token; tipo decides how t is read and how escrever quotes it back. is matches only
// bare Nome tokens, case-insensitively, so a bracketed [SELECT] is never taken for a keyword; sym
// compares symbols exactly.
struct Token {
    enum Tipo { Nome, Identificador, Texto, Numero, Variavel, Simbolo } tipo;
    QString t;   // Identificador and Texto: the content, unescaped
    bool is(const char* palavra) const { return tipo == Nome && t.compare(QLatin1String(palavra), Qt::CaseInsensitive) == 0; }
    bool sym(const char* s) const { return tipo == Simbolo && t == QLatin1String(s); }
};

// Every translation refusal passes through here; [[noreturn]] lets entre and tipoAte end without a
// return after it.
[[noreturn]] void recusar(const QString& motivo) { throw NaoEntendido{motivo}; }

// '#' may start a name so #name lexes as one Nome token; '$' may only continue one.
bool inicioDeNome(QChar c) { return c.isLetter() || c == u'_' || c == u'#'; }
bool parteDeNome(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'#' || c == u'$'; }

// The text between quotes `q` from s[i] (on the opening quote); a doubled
// closing quote is one.
QString entre(const QString& s, qsizetype& i, QChar fecha)
{
    // On s = 'it''s' with i on the first quote, the doubled quote adds one ' and the result is
    // it's, with i left just past the closing quote.
    QString r;
    for (++i; i < s.size(); ++i) {
        if (s[i] == fecha) {
            if (i + 1 < s.size() && s[i + 1] == fecha) {
                r += fecha;
                ++i;
                continue;
            }
            ++i;
            return r;
        }
        r += s[i];
    }
    // Reaching the end of s without a lone closing quote refuses the statement.
    recusar(QStringLiteral("Unclosed quotation mark"));
}

std::vector<Token> lexico(const QString& s)
{
    // Tokens are read left to right; whitespace and both comment forms are dropped, quoted forms
    // lose their quotes, and any character not handled below becomes a one-character symbol.
    std::vector<Token> out;
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c.isSpace()) { ++i; continue; }
        // A -- comment runs to the newline, which the next pass skips as whitespace.
        if (c == u'-' && i + 1 < s.size() && s[i + 1] == u'-') {
            while (i < s.size() && s[i] != u'\n') ++i;
            continue;
        }
        if (c == u'/' && i + 1 < s.size() && s[i + 1] == u'*') {
            const qsizetype f = s.indexOf(QStringLiteral("*/"), i + 2);
            if (f < 0) recusar(QStringLiteral("Missing end comment mark '*/'"));
            i = f + 2;
            continue;
        }
        // The N prefix of a Unicode literal is dropped, so N'x' and 'x' give the same Texto token.
        if ((c == u'N' || c == u'n') && i + 1 < s.size() && s[i + 1] == u'\'') {
            ++i;
            out.push_back({Token::Texto, entre(s, i, u'\'')});
            continue;
        }
        if (c == u'\'') { out.push_back({Token::Texto, entre(s, i, u'\'')}); continue; }
        // Bracketed and double-quoted names both become Identificador, and escrever always writes
        // them back in double quotes.
        if (c == u'[') { out.push_back({Token::Identificador, entre(s, i, u']')}); continue; }
        if (c == u'"') { out.push_back({Token::Identificador, entre(s, i, u'"')}); continue; }
        if (c == u'{') {
            // The ODBC escapes of dates: {ts '…'}, {d '…'}, {t '…'}
            static const QRegularExpression esc(QStringLiteral("\\G\\{\\s*(ts|d|t)\\s*'([^']*)'\\s*\\}"),
                                                QRegularExpression::CaseInsensitiveOption);
            // \G anchors the match at i, so the escape must begin exactly at the brace; only the
            // quoted text is kept, as an ordinary Texto token.
            const auto m = esc.match(s, i);
            if (!m.hasMatch()) recusar(QStringLiteral("Incorrect syntax near '{'"));
            out.push_back({Token::Texto, m.captured(2)});
            i += m.capturedLength();
            continue;
        }
        // Later '@' characters are consumed too, so @@ROWCOUNT is a single Variavel token.
        if (c == u'@') {
            qsizetype f = i + 1;
            while (f < s.size() && (parteDeNome(s[f]) || s[f] == u'@')) ++f;
            out.push_back({Token::Variavel, s.mid(i, f - i)});
            i = f;
            continue;
        }
        if (inicioDeNome(c)) {
            qsizetype f = i + 1;
            while (f < s.size() && parteDeNome(s[f])) ++f;
            out.push_back({Token::Nome, s.mid(i, f - i)});
            i = f;
            continue;
        }
        // Digits and dots are taken greedily with an optional exponent, so 2.5E-3 and .5 are
        // single Numero tokens.
        if (c.isDigit() || (c == u'.' && i + 1 < s.size() && s[i + 1].isDigit())) {
            qsizetype f = i;
            while (f < s.size() && (s[f].isDigit() || s[f] == u'.')) ++f;
            if (f < s.size() && (s[f] == u'e' || s[f] == u'E')) {
                ++f;
                if (f < s.size() && (s[f] == u'+' || s[f] == u'-')) ++f;
                while (f < s.size() && s[f].isDigit()) ++f;
            }
            out.push_back({Token::Numero, s.mid(i, f - i)});
            i = f;
            continue;
        }
        // Two-character operators are tried first so <> is one symbol; || and == are recognised
        // only so that dml and ddl can refuse them.
        static const char* const duplos[] = {"<>", "<=", ">=", "!=", "||", "==", "!<", "!>"};
        bool feito = false;
        for (const char* d : duplos)
            if (s.mid(i, 2) == QLatin1String(d)) {
                out.push_back({Token::Simbolo, QString::fromLatin1(d)});
                i += 2;
                feito = true;
                break;
            }
        if (feito) continue;
        out.push_back({Token::Simbolo, QString(c)});
        ++i;
    }
    return out;
}

QString citar(const QString& s, QChar q)
{
    // Each quote inside is doubled, e.g. citar of a'b with ' gives 'a''b'.
    QString t = s;
    t.replace(q, QString(2, q));
    return q + t + q;
}

QString escrever(const std::vector<Token>& toks)
{
    // Tokens are joined by single spaces, so a.b comes out as a . b, which SQLite reads the same
    // way.
    QString r;
    for (const Token& k : toks) {
        if (!r.isEmpty()) r += u' ';
        switch (k.tipo) {
        case Token::Identificador: r += citar(k.t, u'"'); break;
        case Token::Texto: r += citar(k.t, u'\''); break;
        default: r += k.t;
        }
    }
    return r;
}

const QStringList& palavrasChave()
{
    // Words after which a name and '(' are no function call.
    static const QStringList l = {"IN", "VALUES", "EXISTS", "AND", "OR", "NOT", "WHERE", "SELECT", "FROM", "AS", "ON",
                                  "WHEN", "THEN", "ELSE", "CASE", "KEY", "UNIQUE", "CHECK", "DEFAULT", "PRIMARY",
                                  "BY", "JOIN", "IS", "LIKE", "BETWEEN", "SET", "DISTINCT", "END", "OVER", "ALL", "ANY"};
    return l;
}

// T-SQL functions SQLite runs the same way (their arguments are translated).
const QStringList& funcoesIguais()
{
    static const QStringList l = {"COUNT", "MAX", "MIN", "SUM", "AVG", "UPPER", "LOWER", "LTRIM", "RTRIM",
                                  "REPLACE", "ABS", "COALESCE", "NULLIF"};
    return l;
}

// T-SQL functions answered by the stand-in's own SQLite functions.
QString funcaoPropria(const QString& nome)
{
    // A listed name maps to tsql_ plus its lowercase form, e.g. Len gives tsql_len, registered in
    // prepararConexao; any other name gives an empty string.
    static const QStringList proprias = {"CONVERT", "LEN", "CHARINDEX", "GETDATE", "SUBSTRING", "ISNULL"};
    const QString u = nome.toUpper();
    if (!proprias.contains(u)) return {};
    return QStringLiteral("tsql_") + u.toLower();
}

QString normalizarData(const QString& t)
{
    // 'yyyy/mm/dd[ hh:mi:ss]': the server reads it as a datetime where a
    // datetime is expected; stored as yyyy-mm-dd so that text order is date
    // order and every form of the same moment compares equal.
    static const QRegularExpression re(QStringLiteral("^(\\d{4})/(\\d{2})/(\\d{2})((?: \\d{2}:\\d{2}:\\d{2})?)$"));
    const auto m = re.match(t);
    // Only this exact shape is rewritten; a literal of the form dddd/dd/dd keeps its digits and
    // any time part, with the slashes turned into hyphens, and every other text is returned
    // unchanged.
    if (!m.hasMatch()) return t;
    return m.captured(1) + u'-' + m.captured(2) + u'-' + m.captured(3) + m.captured(4);
}

// An identity as the server gives it: numeric(38,0), which reaches the
// engine as a Double, so a real literal here.
Token identidade(const std::optional<long long>& v)
{
    // A value of 42 becomes the Numero token 42.0; an empty optional becomes the NULL keyword.
    return v ? Token{Token::Numero, QString::number(*v) + QStringLiteral(".0")} : Token{Token::Nome, QStringLiteral("NULL")};
}

// The type of CONVERT(type, …): its tokens up to the comma, as one word.
QString tipoAte(const std::vector<Token>& t, size_t& i)
{
    // i starts after CONVERT's opening parenthesis; the token texts up to the first top-level
    // comma are joined without spaces, e.g. VARCHAR ( 10 ) gives VARCHAR(10), and i is left on
    // that comma.
    QString tipo;
    int nivel = 0;
    for (; i < t.size(); ++i) {
        if (nivel == 0 && t[i].sym(",")) return tipo.toUpper();
        if (t[i].sym("(")) ++nivel;
        if (t[i].sym(")")) --nivel;
        // Depth below zero means CONVERT's closing parenthesis came before any comma, which is
        // refused.
        if (nivel < 0) break;
        tipo += t[i].t;
    }
    recusar(QStringLiteral("Incorrect syntax near 'CONVERT'"));
}

// SELECT, INSERT, UPDATE and DELETE.
std::vector<Token> dml(const std::vector<Token>& t, const Contexto& c)
{
    // limite keeps the n of a TOP n so it can be appended as LIMIT n; nivel is the parenthesis
    // depth, so only keywords outside parentheses steer the UPDATE and TOP handling.
    std::vector<Token> out;
    std::optional<QString> limite;
    int nivel = 0;
    bool noSet = false;   // UPDATE's SET list
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& k = t[i];
        const bool chamada = i + 1 < t.size() && t[i + 1].sym("(");
        if (k.sym("(")) ++nivel;
        if (k.sym(")")) --nivel;
        // noSet is true from UPDATE's top-level SET until the next top-level WHERE or FROM.
        if (nivel == 0 && t[0].is("UPDATE") && (k.is("SET") || k.is("WHERE") || k.is("FROM"))) noSet = k.is("SET");
        // SET Table.Column = …: SQLite takes the column's name alone.
        if (noSet && nivel == 0 && i + 3 < t.size() && t[i + 1].sym(".") && t[i + 3].sym("=") && t.size() > 1 &&
            k.t.compare(t[1].t, Qt::CaseInsensitive) == 0 && (out.back().is("SET") || out.back().sym(","))) {
            // Skipping the table name here and the dot through the loop's own ++i turns SET T.c =
            // 1 into SET c = 1; only the table named right after UPDATE is stripped.
            ++i;
            continue;
        }
        if (k.tipo == Token::Texto) {
            // Every text literal in DML is normalized, not only those compared with dates.
            out.push_back({Token::Texto, normalizarData(k.t)});
            continue;
        }
        if (k.tipo == Token::Variavel) {
            const QString v = k.t.toUpper();
            // The values are fixed at translation time from the Contexto; any other variable,
            // including a declared one, is refused.
            if (v == QLatin1String("@@ROWCOUNT")) out.push_back({Token::Numero, QString::number(c.linhas)});
            else if (v == QLatin1String("@@IDENTITY")) out.push_back(identidade(c.identidadeSessao));
            else recusar(QStringLiteral("Must declare the scalar variable \"%1\" (not understood by the stand-in)").arg(k.t));
            continue;
        }
        // These operators are refused wherever they appear in DML, so even a numeric a + 1 is
        // refused.
        if (k.sym("||") || k.sym("==") || k.sym("&") || k.sym("~") || k.sym("+"))
            recusar(QStringLiteral("Incorrect syntax near '%1' (not understood by the stand-in)").arg(k.t));
        if (k.tipo == Token::Nome) {
            // These words mean something in SQLite but not in T-SQL, so they are refused as
            // invalid column names.
            if (k.is("TRUE") || k.is("FALSE") || k.is("LIMIT") || k.is("GLOB") || k.is("REGEXP"))
                recusar(QStringLiteral("Invalid column name '%1'").arg(k.t));
            if (k.is("TOP")) {
                const bool aposSelect = !out.empty() && (out.back().is("SELECT") || out.back().is("DISTINCT"));
                // TOP is accepted only once, directly after the outer SELECT or DISTINCT and
                // followed by a number: SELECT TOP 5 a FROM t becomes SELECT a FROM t LIMIT 5.
                if (!aposSelect || nivel != 0 || i + 1 >= t.size() || t[i + 1].tipo != Token::Numero || limite)
                    recusar(QStringLiteral("Incorrect syntax near 'TOP' (only SELECT TOP n of the outer query is understood)"));
                limite = t[++i].t;
                continue;
            }
            if (k.is("sysobjects")) {
                out.push_back({Token::Nome, QStringLiteral("tsql_sysobjects")});
                continue;
            }
            if (k.is("INFORMATION_SCHEMA")) {
                if (i + 2 >= t.size() || !t[i + 1].sym(".") || !(t[i + 2].is("COLUMNS") || t[i + 2].is("TABLES")))
                    recusar(QStringLiteral("Invalid object name 'INFORMATION_SCHEMA' (only COLUMNS and TABLES are understood)"));
                // INFORMATION_SCHEMA.COLUMNS becomes tsql_information_schema_columns; i += 2 skips
                // the dot and the view name.
                out.push_back({Token::Nome, QStringLiteral("tsql_information_schema_") + t[i + 2].t.toLower()});
                i += 2;
                continue;
            }
            // A name after INTO, TABLE, UPDATE or a dot names a table or column, so INSERT INTO t
            // (a) is not taken for a call of t.
            const bool depoisDeTabela = !out.empty() && (out.back().is("INTO") || out.back().is("TABLE") ||
                                                         out.back().is("UPDATE") || out.back().sym("."));
            if (chamada && !depoisDeTabela && !palavrasChave().contains(k.t.toUpper())) {
                if (k.is("SCOPE_IDENTITY")) {
                    // SCOPE_IDENTITY must be followed by an empty pair of parentheses, which i +=
                    // 2 skips; the call becomes the literal from c.identidade.
                    if (i + 2 >= t.size() || !t[i + 2].sym(")")) recusar(QStringLiteral("Incorrect syntax near 'SCOPE_IDENTITY'"));
                    out.push_back(identidade(c.identidade));
                    i += 2;
                    continue;
                }
                const QString propria = funcaoPropria(k.t);
                // Every other call must be in one of the two lists; names in funcaoPropria's list
                // are renamed and the rest are kept as written.
                if (propria.isEmpty() && !funcoesIguais().contains(k.t.toUpper()))
                    recusar(QStringLiteral("'%1' is not a recognized built-in function name (not understood by the stand-in)").arg(k.t));
                out.push_back({Token::Nome, propria.isEmpty() ? k.t : propria});
                // CONVERT's type argument becomes a string: CONVERT(VARCHAR(10), x, 111) is
                // written as tsql_convert ( 'VARCHAR(10)' , x , 111 ). The loop then resumes after
                // the comma pushed here.
                if (k.is("CONVERT")) {
                    out.push_back(t[++i]);   // (
                    ++i;
                    out.push_back({Token::Texto, tipoAte(t, i)});
                    out.push_back(t[i]);     // ,
                }
                continue;
            }
        }
        out.push_back(k);
    }
    // LIMIT is added after the last token, so it follows any ORDER BY of the outer query.
    if (limite) {
        out.push_back({Token::Nome, QStringLiteral("LIMIT")});
        out.push_back({Token::Numero, *limite});
    }
    return out;
}

// CREATE TABLE, CREATE INDEX, ALTER TABLE … ADD, DROP TABLE, DROP INDEX … ON.
std::vector<Token> ddl(const std::vector<Token>& t)
{
    std::vector<Token> out;
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& k = t[i];
        // CLUSTERED and NONCLUSTERED are dropped wherever they appear.
        if (k.is("CLUSTERED") || k.is("NONCLUSTERED")) continue;
        if (k.tipo == Token::Variavel || k.sym("+") || k.sym("~") || k.sym("||"))
            recusar(QStringLiteral("Incorrect syntax near '%1' (not understood by the stand-in)").arg(k.t));
        // INT IDENTITY(1,1): SQLite's own counter.
        if (k.is("IDENTITY")) {
            // IDENTITY must follow INT, INTEGER or BIGINT and carry exactly seed, comma and step
            // in parentheses; the type token is replaced and the seed and step are discarded, so
            // id INT IDENTITY(1,1) becomes id INTEGER PRIMARY KEY AUTOINCREMENT.
            if (out.empty() || !(out.back().is("INT") || out.back().is("INTEGER") || out.back().is("BIGINT")) ||
                i + 5 >= t.size() || !t[i + 1].sym("(") || !t[i + 5].sym(")"))
                recusar(QStringLiteral("Incorrect syntax near 'IDENTITY' (only INT IDENTITY(seed,step) is understood)"));
            out.back() = {Token::Nome, QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")};
            i += 5;
            continue;
        }
        // (MAX): SQLite's type names take numbers only.
        if (k.sym("(") && i + 2 < t.size() && t[i + 1].is("MAX") && t[i + 2].sym(")")) {
            // VARCHAR(MAX) is written as VARCHAR (-1), which tamanhoDoTipo later reports as a
            // length of -1.
            out.push_back({Token::Simbolo, QStringLiteral("(-1)")});
            i += 2;
            continue;
        }
        // … ON [PRIMARY]: the filegroup.
        if (k.is("ON") && i + 2 == t.size() && (t[i + 1].is("PRIMARY") || (t[i + 1].tipo == Token::Identificador &&
                                                                        t[i + 1].t.compare(QLatin1String("PRIMARY"), Qt::CaseInsensitive) == 0)))
            break;
        out.push_back(k);
    }
    if (out.size() >= 4 && out[0].is("ALTER") && out[1].is("TABLE")) {
        // Only ALTER TABLE t ADD column is accepted; ADD CONSTRAINT, an explicit ADD COLUMN and
        // every other ALTER form are refused, and COLUMN is inserted after ADD for SQLite.
        if (!out[3].is("ADD") || (out.size() > 4 && (out[4].is("CONSTRAINT") || out[4].is("COLUMN"))))
            recusar(QStringLiteral("ALTER TABLE other than ADD column (not understood by the stand-in)"));
        out.insert(out.begin() + 4, {Token::Nome, QStringLiteral("COLUMN")});
    }
    // DROP INDEX name ON table: SQLite names indexes database-wide.
    if (out.size() == 5 && out[0].is("DROP") && out[1].is("INDEX") && out[3].is("ON")) out.resize(3);
    return out;
}

// ---- SQLite functions -------------------------------------------------------

QString textoDe(sqlite3_value* v)
{
    const auto* p = static_cast<const char16_t*>(sqlite3_value_text16(v));
    // SQLite reports the length in bytes, so halving it gives the UTF-16 code units; a null
    // pointer gives a null QString.
    return p ? QString::fromUtf16(p, sqlite3_value_bytes16(v) / 2) : QString();
}

void resultadoTexto(sqlite3_context* c, const QString& s)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, since s may not outlive the call.
    sqlite3_result_text16(c, s.utf16(), int(s.size() * 2), SQLITE_TRANSIENT);
}

QString dataPorEstilo(int a, int m, int d, int h, int mi, int s, int estilo)
{
    // z pads n with zeros to width w, e.g. z(7, 2) gives 07.
    const auto z = [](int n, int w) { return QStringLiteral("%1").arg(n, w, 10, QLatin1Char('0')); };
    const QString hora = z(h, 2) + u':' + z(mi, 2) + u':' + z(s, 2);
    // Styles 103, 111, 112, 108 or 8, and 120 give day/month/year, year/month/day, digits only,
    // time only, and year-month-day with time; any other style gives an empty string, which
    // convert refuses.
    switch (estilo) {
    case 103: return z(d, 2) + u'/' + z(m, 2) + u'/' + z(a, 4);
    case 111: return z(a, 4) + u'/' + z(m, 2) + u'/' + z(d, 2);
    case 112: return z(a, 4) + z(m, 2) + z(d, 2);
    case 108: case 8: return hora;
    case 120: return z(a, 4) + u'-' + z(m, 2) + u'-' + z(d, 2) + u' ' + hora;
    default: return {};
    }
}

// CONVERT(type, x[, style]), reading a datetime from its stored text.
void convert(sqlite3_context* c, int n, sqlite3_value** a)
{
    // The type arrives uppercased and without spaces from tipoAte, e.g. NVARCHAR(50); any other
    // type is refused.
    static const QRegularExpression tipoRe(QStringLiteral("^(N?VARCHAR|N?CHAR|INT|MONEY|FLOAT)(?:\\((\\d+)\\))?$"));
    const QString tipo = textoDe(a[0]);
    const auto m = tipoRe.match(tipo);
    if (!m.hasMatch()) {
        sqlite3_result_error(c, qPrintable(QStringLiteral("CONVERT to %1 is not understood by the stand-in").arg(tipo)), -1);
        return;
    }
    sqlite3_value* x = a[1];
    // A NULL value gives NULL for every accepted type.
    if (sqlite3_value_type(x) == SQLITE_NULL) { sqlite3_result_null(c); return; }
    const QString base = m.captured(1);
    if (base.endsWith(QLatin1String("CHAR"))) {
        // Without a length the server gives 30 characters.
        const int tamanho = m.captured(2).isEmpty() ? 30 : m.captured(2).toInt();
        QString s = textoDe(x);
        int aa, mm, dd, h, mi, ss;
        // Styles apply only with a third argument, and only to text that lerDataHora accepts and
        // that uses hyphens, i.e. the form normalizarData and tsql_getdate produce; other values
        // keep their text.
        if (n == 3 && sqlite3_value_type(x) == SQLITE_TEXT && lerDataHora(s, &aa, &mm, &dd, &h, &mi, &ss) &&
            s.contains(u'-')) {
            const QString f = dataPorEstilo(aa, mm, dd, h, mi, ss, sqlite3_value_int(a[2]));
            if (f.isEmpty()) {
                sqlite3_result_error(c, "CONVERT style not understood by the stand-in", -1);
                return;
            }
            s = f;
        } else if (sqlite3_value_type(x) == SQLITE_FLOAT) {
            // Floats are written with 15 significant digits before the length cut.
            s = QString::number(sqlite3_value_double(x), 'g', 15);
        }
        // The result is cut to the length, e.g. CONVERT(VARCHAR(5), 'abcdefg') gives abcde.
        resultadoTexto(c, s.left(tamanho));
        return;
    }
    bool ok = true;
    double v = sqlite3_value_double(x);
    // Text is trimmed and parsed as a number; text that fails to parse gives a conversion error.
    if (sqlite3_value_type(x) == SQLITE_TEXT) v = textoDe(x).trimmed().toDouble(&ok);
    if (!ok) {
        sqlite3_result_error(c, qPrintable(QStringLiteral("Conversion failed when converting the value '%1' to %2")
                                               .arg(textoDe(x), base)), -1);
        return;
    }
    // INT truncates toward zero, so 2.9 gives 2 and -2.9 gives -2; MONEY rounds to four decimals,
    // so 1.23456 gives 1.2346.
    if (base == QLatin1String("INT")) sqlite3_result_int64(c, static_cast<sqlite3_int64>(std::trunc(v)));
    else if (base == QLatin1String("MONEY")) sqlite3_result_double(c, std::round(v * 10000) / 10000);
    else sqlite3_result_double(c, v);
}

void len(sqlite3_context* c, int, sqlite3_value** a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) { sqlite3_result_null(c); return; }
    QString s = textoDe(a[0]);
    while (s.endsWith(u' ')) s.chop(1);   // trailing blanks do not count
    sqlite3_result_int64(c, s.size());
}

void charindex(sqlite3_context* c, int n, sqlite3_value** a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL || sqlite3_value_type(a[1]) == SQLITE_NULL) { sqlite3_result_null(c); return; }
    // The optional start is one-based and anything below 1 counts as 1.
    const qsizetype inicio = n == 3 ? std::max(1, sqlite3_value_int(a[2])) - 1 : 0;
    // indexOf gives -1 when not found, so the result is 0 then; CHARINDEX('b', 'abc') gives 1 + 1
    // = 2, case-insensitively.
    sqlite3_result_int64(c, textoDe(a[1]).indexOf(textoDe(a[0]), inicio, Qt::CaseInsensitive) + 1);
}

void substring(sqlite3_context* c, int, sqlite3_value** a)
{
    if (sqlite3_value_type(a[0]) == SQLITE_NULL) { sqlite3_result_null(c); return; }
    const QString s = textoDe(a[0]);
    const long long inicio = sqlite3_value_int64(a[1]);
    const long long n = sqlite3_value_int64(a[2]);
    if (n < 0) { sqlite3_result_error(c, "Invalid length parameter passed to the substring function.", -1); return; }
    // Positions before the first character count towards the length.
    const long long de = std::max(1LL, inicio);
    // SUBSTRING('abcdef', 0, 3) gives de = 1 and ate = 3, hence ab; SUBSTRING('abc', 2, 10) gives
    // bc because mid stops at the end.
    const long long ate = inicio + n;   // exclusive
    // A range ending at or before the first character, or starting past the end, gives an empty
    // string.
    if (ate <= de || de > s.size()) { resultadoTexto(c, QString()); return; }
    resultadoTexto(c, s.mid(qsizetype(de - 1), qsizetype(ate - de)));
}

void isnull(sqlite3_context* c, int, sqlite3_value** a)
{
    // The second argument is returned unchanged only when the first is NULL.
    sqlite3_result_value(c, sqlite3_value_type(a[0]) == SQLITE_NULL ? a[1] : a[0]);
}

void getdate(sqlite3_context* c, int, sqlite3_value**)
{
    // Local time in the same hyphenated form that normalizarData produces, so text comparison with
    // stored literals follows date order.
    resultadoTexto(c, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// CHARACTER_MAXIMUM_LENGTH and DATA_TYPE from a declared type.
void tamanhoDoTipo(sqlite3_context* c, int, sqlite3_value** a)
{
    static const QRegularExpression re(QStringLiteral("^\\s*N?(VAR)?CHAR\\s*\\(\\s*(-?\\d+)\\s*\\)"),
                                       QRegularExpression::CaseInsensitiveOption);
    const QString tipo = textoDe(a[0]);
    const auto m = re.match(tipo);
    // VARCHAR(50) gives 50 and VARCHAR (-1) gives -1; types containing TEXT give 2147483647; all
    // others give NULL.
    if (m.hasMatch()) sqlite3_result_int64(c, m.captured(2).toLongLong());
    else if (tipo.contains(QLatin1String("TEXT"), Qt::CaseInsensitive)) sqlite3_result_int64(c, 2147483647);
    else sqlite3_result_null(c);
}

void nomeDoTipo(sqlite3_context* c, int, sqlite3_value** a)
{
    // The lowercase type name without its size, e.g. VARCHAR (-1) gives varchar.
    QString tipo = textoDe(a[0]).toLower();
    const qsizetype p = tipo.indexOf(u'(');
    if (p >= 0) tipo.truncate(p);
    resultadoTexto(c, tipo.trimmed());
}

} // namespace

bool lerDataHora(const QString& texto, int* a, int* m, int* d, int* h, int* mi, int* s)
{
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})[-/](\\d{2})[-/](\\d{2})(?:[ T](\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.\\d+)?)?)?$"));
    // Hyphens and slashes are both accepted, time may follow a space or T, seconds and a fraction
    // are optional, and the fraction is ignored.
    const auto x = re.match(texto.trimmed());
    if (!x.hasMatch()) return false;
    *a = x.captured(1).toInt();
    *m = x.captured(2).toInt();
    *d = x.captured(3).toInt();
    *h = x.captured(4).toInt();
    *mi = x.captured(5).toInt();
    *s = x.captured(6).toInt();
    // Missing time parts read as 0; the outputs are written even when the date or time then fails
    // validation.
    return QDate(*a, *m, *d).isValid() && *h < 24 && *mi < 60 && *s < 60;
}

QStringList instrucoes(const QString& lote)
{
    static const QRegularExpression inicio(
        QStringLiteral("^\\s*(SELECT|INSERT|UPDATE|DELETE|SET|CREATE|ALTER|DROP|EXEC|EXECUTE|IF|DECLARE|WITH|BEGIN|"
                       "COMMIT|ROLLBACK|TRUNCATE)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    QStringList partes;
    for (const QString& linha : lote.split(u'\n')) {
        if (linha.trimmed().isEmpty()) continue;
        // A line starting with one of these keywords begins a new statement and other lines join
        // the previous one, so SELECT a, FROM t and INSERT … on three lines give two parts; blank
        // lines are dropped.
        if (partes.isEmpty() || inicio.match(linha).hasMatch()) partes << linha;
        else partes.last() += u'\n' + linha;
    }
    // ';' ends a statement too (outside quotes).
    QStringList out;
    for (const QString& p : partes) {
        QString atual;
        QChar aspa;
        for (const QChar ch : p) {
            // Quote state is kept per part: a doubled quote closes and reopens, so 'it''s' ends
            // outside quotes, and a bracket is closed by ].
            if (!aspa.isNull()) {
                if (ch == aspa) aspa = QChar();
            } else if (ch == u'\'' || ch == u'"' || ch == u'[') {
                aspa = ch == u'[' ? QChar(u']') : ch;
            } else if (ch == u';') {
                // A semicolon outside quotes ends a statement and is not kept; empty pieces are
                // dropped.
                if (!atual.trimmed().isEmpty()) out << atual;
                atual.clear();
                continue;
            }
            atual += ch;
        }
        if (!atual.trimmed().isEmpty()) out << atual;
    }
    return out;
}

Instrucao traduzir(const QString& texto, const Contexto& c)
{
    const std::vector<Token> t = lexico(texto);
    Instrucao r;
    // A statement with no tokens, such as a comment alone, returns the default Instrucao.
    if (t.empty()) return r;
    if (t[0].is("SET")) {
        const auto e = [&](size_t i, const char* p) { return i < t.size() && t[i].is(p); };
        // Only SET NOCOUNT ON or OFF changes the result; the other accepted SET options below
        // return the default Instrucao, and every other SET is refused.
        if (t.size() == 3 && e(1, "NOCOUNT") && (e(2, "ON") || e(2, "OFF"))) {
            r.tipo = Instrucao::Tipo::NoCount;
            r.nocount = e(2, "ON");
            return r;
        }
        // Only English: month names and date order would differ otherwise.
        if (t.size() == 3 && e(1, "LANGUAGE") && (t[2].tipo == Token::Texto || t[2].tipo == Token::Nome) &&
            (t[2].t.compare(QLatin1String("English"), Qt::CaseInsensitive) == 0 ||
             t[2].t.compare(QLatin1String("us_english"), Qt::CaseInsensitive) == 0))
            return r;
        if (t.size() == 6 && e(1, "TRANSACTION") && e(2, "ISOLATION") && e(3, "LEVEL") && e(4, "READ") &&
            (e(5, "UNCOMMITTED") || e(5, "COMMITTED")))
            return r;
        if (t.size() == 4 && e(1, "IDENTITY_INSERT") && (t[2].tipo == Token::Nome || t[2].tipo == Token::Identificador) &&
            (e(3, "ON") || e(3, "OFF")))
            return r;
        recusar(QStringLiteral("SET option not understood by the stand-in: %1").arg(texto.simplified()));
    }
    r.tipo = Instrucao::Tipo::Sql;
    if (t[0].is("SELECT") || t[0].is("INSERT") || t[0].is("UPDATE") || t[0].is("DELETE")) {
        r.sql = escrever(dml(t, c));
        // INSERT, UPDATE and DELETE are marked dml; for INSERT INTO the table name is kept as
        // written, without its quotes.
        r.dml = !t[0].is("SELECT");
        if (t[0].is("INSERT") && t.size() > 2 && t[1].is("INTO")) r.tabelaInserida = t[2].t;
        return r;
    }
    // CREATE, ALTER and DROP need more than two tokens; anything else is refused with at most 80
    // characters of the statement.
    if ((t[0].is("CREATE") || t[0].is("ALTER") || t[0].is("DROP")) && t.size() > 2) {
        r.sql = escrever(ddl(t));
        return r;
    }
    recusar(QStringLiteral("Statement not understood by the stand-in: %1").arg(texto.simplified().left(80)));
}

void prepararConexao(sqlite3* db)
{
    struct F { const char* nome; int args; void (*f)(sqlite3_context*, int, sqlite3_value**); };
    const F funcoes[] = {
        {"tsql_convert", 2, convert}, {"tsql_convert", 3, convert}, {"tsql_len", 1, len},
        {"tsql_charindex", 2, charindex}, {"tsql_charindex", 3, charindex}, {"tsql_substring", 3, substring},
        {"tsql_isnull", 2, isnull}, {"tsql_getdate", 0, getdate}, {"tsql_tamanho_tipo", 1, tamanhoDoTipo},
        {"tsql_nome_tipo", 1, nomeDoTipo},
    };
    // tsql_convert and tsql_charindex are registered once per argument count; tsql_getdate alone
    // is not marked deterministic, since its result changes between calls.
    for (const F& f : funcoes)
        sqlite3_create_function_v2(db, f.nome, f.args, SQLITE_UTF16 | (f.f == getdate ? 0 : SQLITE_DETERMINISTIC),
                                   nullptr, f.f, nullptr, nullptr, nullptr);
    // The server's catalogue, read from SQLite's: user tables and views only.
    sqlite3_exec(db,
                 "CREATE TEMP VIEW tsql_sysobjects AS SELECT name AS name, rowid AS id, "
                 "CASE type WHEN 'table' THEN 'U' ELSE 'V' END AS xtype, "
                 "CASE type WHEN 'table' THEN 'U' ELSE 'V' END AS type, 1 AS uid "
                 "FROM main.sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\';"
                 "CREATE TEMP VIEW tsql_information_schema_tables AS SELECT 'dbo' AS TABLE_SCHEMA, name AS TABLE_NAME, "
                 "CASE type WHEN 'table' THEN 'BASE TABLE' ELSE 'VIEW' END AS TABLE_TYPE "
                 "FROM main.sqlite_master WHERE type IN ('table', 'view') AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\';"
                 "CREATE TEMP VIEW tsql_information_schema_columns AS SELECT 'dbo' AS TABLE_SCHEMA, m.name AS TABLE_NAME, "
                 "p.name AS COLUMN_NAME, p.cid + 1 AS ORDINAL_POSITION, p.dflt_value AS COLUMN_DEFAULT, "
                 "CASE p.\"notnull\" WHEN 0 THEN 'YES' ELSE 'NO' END AS IS_NULLABLE, tsql_nome_tipo(p.type) AS DATA_TYPE, "
                 "tsql_tamanho_tipo(p.type) AS CHARACTER_MAXIMUM_LENGTH "
                 "FROM main.sqlite_master m JOIN pragma_table_info(m.name) p WHERE m.type = 'table';",
                 nullptr, nullptr, nullptr);
}

} // namespace standin
