// Jet column types as the engine writes them into SQLite declarations, and
// back. The declared type is the Jet type word, so a file keeps its meaning
// without any side table.
#include "engine_impl.h"

#include <QHash>

namespace nerim::db {

long defaultSize(DataType t)
{
    switch (t) {
    case DataType::Boolean: case DataType::Byte: return 1;
    case DataType::Integer: return 2;
    case DataType::Long: case DataType::Single: return 4;
    case DataType::Currency: case DataType::Double: case DataType::Date: case DataType::BigInt: return 8;
    case DataType::Text: return 255;
    default: return 0;
    }
}

// Rejects an empty name, one over 64 characters, one starting with whitespace, or one holding a
// control character (below 0x20 or 0x7f) or any of . ! ` [ ]. For example "Order.Lines" fails on
// the dot. The failure is raised with the name as its argument.
void checkName(const QString& name)
{
    bool ok = !name.isEmpty() && name.size() <= 64 && !name[0].isSpace();
    // The loop does not stop at the first bad character: any of them clears ok, and the single
    // raise below reports the name.
    for (QChar c : name)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || QStringLiteral(".!`[]").contains(c)) ok = false;
    if (!ok) raise(3125, {name});
}

namespace {
// One type word, the Jet type it declares, and whether it makes an autonumber column.
struct Word { const char* w; DataType t; bool counter; };
// Each word is compared whole and appears once, so the order of entries does not matter. INTEGER
// means the two-byte Integer here while INT means Long. columnSql writes back one word per type
// from this table, so a column read back keeps its type, except BigInt, which is written as DOUBLE
// and reads back as Double.
const Word kWords[] = {
    {"TEXT", DataType::Text, false}, {"VARCHAR", DataType::Text, false}, {"CHAR", DataType::Text, false},
    {"CHARACTER", DataType::Text, false}, {"STRING", DataType::Text, false}, {"ALPHANUMERIC", DataType::Text, false},
    {"NVARCHAR", DataType::Text, false}, {"NCHAR", DataType::Text, false},
    {"MEMO", DataType::Memo, false}, {"LONGTEXT", DataType::Memo, false}, {"LONGCHAR", DataType::Memo, false},
    {"NOTE", DataType::Memo, false}, {"NTEXT", DataType::Memo, false},
    {"BYTE", DataType::Byte, false}, {"TINYINT", DataType::Byte, false}, {"INTEGER1", DataType::Byte, false},
    {"INTEGER", DataType::Integer, false}, {"SHORT", DataType::Integer, false}, {"SMALLINT", DataType::Integer, false},
    {"INTEGER2", DataType::Integer, false},
    {"LONG", DataType::Long, false}, {"INT", DataType::Long, false}, {"INTEGER4", DataType::Long, false},
    {"SINGLE", DataType::Single, false}, {"REAL", DataType::Single, false}, {"FLOAT4", DataType::Single, false},
    {"IEEESINGLE", DataType::Single, false},
    {"DOUBLE", DataType::Double, false}, {"FLOAT", DataType::Double, false}, {"FLOAT8", DataType::Double, false},
    {"IEEEDOUBLE", DataType::Double, false}, {"NUMBER", DataType::Double, false}, {"NUMERIC", DataType::Double, false},
    {"DECIMAL", DataType::Double, false},
    {"DATE", DataType::Date, false}, {"DATETIME", DataType::Date, false}, {"TIME", DataType::Date, false},
    {"TIMESTAMP", DataType::Date, false},
    {"CURRENCY", DataType::Currency, false}, {"MONEY", DataType::Currency, false},
    {"COUNTER", DataType::Long, true}, {"AUTOINCREMENT", DataType::Long, true}, {"IDENTITY", DataType::Long, true},
    {"YESNO", DataType::Boolean, false}, {"BIT", DataType::Boolean, false}, {"LOGICAL", DataType::Boolean, false},
    {"LOGICAL1", DataType::Boolean, false}, {"BOOLEAN", DataType::Boolean, false},
    {"BINARY", DataType::Binary, false}, {"VARBINARY", DataType::Binary, false},
    {"LONGBINARY", DataType::LongBinary, false}, {"OLEOBJECT", DataType::LongBinary, false},
    {"IMAGE", DataType::LongBinary, false}, {"GENERAL", DataType::LongBinary, false},
};
// Linear, case-insensitive scan over the whole table. An unknown word gives null, which
// parseTypeWords turns into a false return.
const Word* findWord(const QString& w)
{
    for (const Word& k : kWords)
        if (w.compare(QLatin1String(k.w), Qt::CaseInsensitive) == 0) return &k;
    return nullptr;
}
} // namespace

// Reads one type word at *i and an optional parenthesised size, filling type, counter and a
// default size. For tokens TEXT ( 50 ) this gives Text with size 50 and leaves *i four tokens on.
// VARCHAR(300) returns false. Once the word is found, *i has already moved past it even when the
// parenthesis part then fails.
bool parseTypeWords(const std::vector<sql::Token>& t, size_t* i, ColumnDef* c)
{
    if (*i >= t.size() || t[*i].kind != sql::Token::Ident) return false;
    const Word* w = findWord(t[*i].text);
    if (!w) return false;
    ++*i;
    c->type = w->t;
    c->counter = w->counter;
    c->size = defaultSize(w->t);
    // The parenthesis is optional: a bare word keeps the default size set just above.
    if (*i < t.size() && t[*i].kind == sql::Token::LParen) {
        size_t j = *i + 1;
        if (j >= t.size() || t[j].kind != sql::Token::Number) return false;
        long n = t[j].text.toLong();
        ++j;
        // Skips the comma and whatever single token follows it, so DECIMAL(10,2) passes. The scale
        // is never read.
        if (j < t.size() && t[j].kind == sql::Token::Comma) j += 2;      // (precision, scale)
        if (j >= t.size() || t[j].kind != sql::Token::RParen) return false;
        *i = j + 1;
        // Only Text takes the number as its size, within 1..255. Other types accept it and keep
        // their default size, so DOUBLE(10) stays 8.
        if (c->type == DataType::Text) {
            if (n < 1 || n > 255) return false;
            c->size = n;
        }
    }
    // COUNTER(seed, step): accepted, numbering starts at 1
    return true;
}

namespace {
ColumnDef parseDecl(const QString& name, const QString& decl, bool pk)
{
    ColumnDef c;
    c.name = name;
    QString d = decl.trimmed();
    // Checked before tokenizing. SQLite's INTEGER PRIMARY KEY is how columnSql writes a counter,
    // so a sole key column declared INTEGER reads back as an autonumber Long.
    if (pk && d.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0) {
        c.type = DataType::Long;
        c.counter = true;
        c.size = 4;
        return c;
    }
    // The engine itself writes Integer as SMALLINT, so a plain INTEGER here comes from another
    // tool and keeps SQLite's wide integer meaning instead of the table's two-byte Integer.
    if (d.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0 && !pk) {
        c.type = DataType::Long;     // SQLite's meaning in files made by other tools
        c.size = 4;
        return c;
    }
    std::vector<sql::Token> toks;
    // A declaration that does not tokenize is not an error: it leaves toks empty and falls to the
    // default just below.
    try {
        toks = sql::tokenize(d);
    } catch (const EngineError&) {
    }
    size_t i = 0;
    // An empty declaration becomes Text of 255. An unreadable or unknown one, such as BLOB,
    // becomes Memo with size 0.
    if (toks.empty() || !parseTypeWords(toks, &i, &c)) {
        c.type = d.isEmpty() ? DataType::Text : DataType::Memo;
        c.size = c.type == DataType::Text ? 255 : 0;
    }
    c.name = name;
    return c;
}
} // namespace

// Results are kept per thread, keyed by the declaration text, in two tables chosen by pk, because
// INTEGER parses differently for a key column. Since many columns share a declaration, a cached
// entry is copied and given the caller's name. At 256 entries the table is emptied whole instead
// of evicting single entries.
ColumnDef columnFromDecl(const QString& name, const QString& decl, bool pk)
{
    // A file has few distinct declarations, and each recordset reads those
    // of its columns: each is parsed once per thread.
    thread_local QHash<QString, ColumnDef> parsed[2];
    QHash<QString, ColumnDef>& cache = parsed[pk ? 1 : 0];
    if (const auto it = cache.constFind(decl); it != cache.cend()) {
        ColumnDef c = *it;
        c.name = name;
        return c;
    }
    ColumnDef c = parseDecl(name, decl, pk);
    if (cache.size() >= 256) cache.clear();
    cache.insert(decl, c);
    return c;
}

// Builds one column definition for CREATE TABLE. A counter returns at once as INTEGER PRIMARY KEY
// AUTOINCREMENT, without NOT NULL or DEFAULT. Every other type gets the word that parseDecl maps
// back to it; Binary is written as LONGBINARY and so reads back as LongBinary.
QString columnSql(const ColumnDef& c)
{
    QString n = sql::quoteName(c.name);
    if (c.counter) return n + QStringLiteral(" INTEGER PRIMARY KEY AUTOINCREMENT");
    QString s = n + QLatin1Char(' ');
    switch (c.type) {
    case DataType::Boolean: s += QStringLiteral("BIT"); break;
    case DataType::Byte: s += QStringLiteral("BYTE"); break;
    case DataType::Integer: s += QStringLiteral("SMALLINT"); break;
    case DataType::Long: s += QStringLiteral("LONG"); break;
    case DataType::Currency: s += QStringLiteral("CURRENCY"); break;
    case DataType::Single: s += QStringLiteral("SINGLE"); break;
    case DataType::Double: case DataType::BigInt: s += QStringLiteral("DOUBLE"); break;
    case DataType::Date: s += QStringLiteral("DATETIME"); break;
    // For size 10 the check is length(n) <= 10, plus a byte-length bound when the text holds
    // char(0). A value "ab", NUL, "cd" has length() 2 and 5 bytes, so it passes. raiseFailure
    // recognises this check by the "length(" in SQLite's message.
    case DataType::Text:
        // SQLite's length() stops at a NUL: a text holding one is bounded by
        // its bytes instead (never fewer than its characters), so a NUL cannot
        // stretch the field. Built-in functions only: any SQLite can write it.
        s += QStringLiteral("TEXT(%1) COLLATE JETNOCASE CHECK (length(%2) <= %1 AND "
                            "(instr(%2, char(0)) = 0 OR length(CAST(%2 AS BLOB)) <= %1))")
                 .arg(c.size)
                 .arg(n);
        break;
    case DataType::Memo: s += QStringLiteral("LONGTEXT COLLATE JETNOCASE"); break;
    case DataType::Binary: case DataType::LongBinary: s += QStringLiteral("LONGBINARY"); break;
    }
    // NOT NULL and DEFAULT follow the collation and the check. defaultSql is inserted as SQL text,
    // as defaultToSql produced it.
    if (c.notNull) s += QStringLiteral(" NOT NULL");
    if (!c.defaultSql.isEmpty()) s += QStringLiteral(" DEFAULT ") + c.defaultSql;
    return s;
}

// Turns a Jet default expression into the SQL text of a DEFAULT clause. An empty result means no
// default, both for blank input and for NULL. TRUE and YES become -1, FALSE and NO become 0,
// whatever the column type.
QString defaultToSql(const QString& text, DataType t)
{
    QString v = text.trimmed();
    if (v.isEmpty()) return {};
    // A value wrapped in either matching quote is re-quoted with its inner text as it stands. So
    // "abc" and 'abc' both become quoteString("abc").
    if (v.size() >= 2 && ((v.startsWith(QLatin1Char('"')) && v.endsWith(QLatin1Char('"'))) ||
                          (v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))))
        return sql::quoteString(v.mid(1, v.size() - 2));
    if (v.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0 || v.compare(QLatin1String("YES"), Qt::CaseInsensitive) == 0) return QStringLiteral("-1");
    if (v.compare(QLatin1String("FALSE"), Qt::CaseInsensitive) == 0 || v.compare(QLatin1String("NO"), Qt::CaseInsensitive) == 0) return QStringLiteral("0");
    if (v.compare(QLatin1String("NULL"), Qt::CaseInsensitive) == 0) return {};
    double d;
    // A numeric-looking default stays a string for Text and Memo, so "42" on a Text column stores
    // the text 42 rather than a number.
    if (t != DataType::Text && t != DataType::Memo && parsePlainNumber(v, &d)) return formatNumberPlain(d);
    // A plain number was already taken above as a day number; only date text reaches
    // parseDateText. Text that parses as neither falls through to a quoted string.
    if (t == DataType::Date) {
        if (parseDateText(v, &d)) return formatNumberPlain(d);
    }
    return sql::quoteString(v);
}

// Shows a stored DEFAULT in Jet form. A single-quoted SQL string becomes double-quoted with
// doubled quotes collapsed, so 'it''s' shows as "it's". Anything else, such as -1 or 42, is
// returned trimmed.
QString defaultFromSql(const QString& s)
{
    QString v = s.trimmed();
    if (v.size() >= 2 && v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\''))) {
        QString inner = v.mid(1, v.size() - 2);
        inner.replace(QLatin1String("''"), QLatin1String("'"));
        return QLatin1Char('"') + inner + QLatin1Char('"');
    }
    return v;
}

// Converts a value to a column's type before it is written. Null passes through for every type.
// Integer types are range-checked: 300 into Byte or 40000 into Integer raises 3421. Memo and the
// binary types go through text.
Value coerce(const Value& v, DataType t, long size, const QString& fieldName)
{
    Q_UNUSED(fieldName);
    if (v.isNull()) return v;
    switch (t) {
    case DataType::Boolean: return Value::boolean(v.toBool());
    case DataType::Byte: { auto i = v.toInt64(); if (i < 0 || i > 255) raise(3421); return Value::byte(std::uint8_t(i)); }
    case DataType::Integer: { auto i = v.toInt64(); if (i < -32768 || i > 32767) raise(3421); return Value::integer(std::int16_t(i)); }
    case DataType::Long: { auto i = v.toInt64(); if (i < INT32_MIN || i > INT32_MAX) raise(3421); return Value::longInt(std::int32_t(i)); }
    case DataType::Currency: return Value::currency(v.toCurrency());
    case DataType::Single: return Value::single(float(v.toDouble()));
    case DataType::Double: case DataType::BigInt: return Value::dbl(v.toDouble());
    case DataType::Date: return Value::date(checkedDay(v.toDayNumber()));
    case DataType::Text: {
        QString s = v.toText();
        // size counts UTF-16 units of the text. Size 0 means no limit, as for a Text column whose
        // size was never set.
        if (size > 0 && s.size() > size) raise(3163);
        return Value(s);
    }
    default: return Value(v.toText());
    }
}

} // namespace nerim::db
