// Links and pass-through queries: the ODBC side of the engine's catalogue,
// and statements whose tables all reach one ODBC source.
#include "engine_impl.h"
#include "odbc.h"

#include <QDateTime>

namespace nerim::db {

using sql::Kind;
using sql::Token;

// Jet text for an ODBC source: names of links replaced by the server's
// quoted table names, Jet constants in the server's terms.
QString odbcText(const std::vector<Token>& toks, const std::map<QString, QString>& names)
{
    // Works on a copy so the caller's tokens stay untouched. Trailing semicolons are dropped so
    // the rendered text ends with the statement itself.
    std::vector<Token> t = toks;
    while (!t.empty() && t.back().kind == Token::Semicolon) t.pop_back();
    for (size_t i = 0; i < t.size(); ++i) {
        Token& k = t[i];
        // A token right after a dot is the qualified part of a name, such as the column in
        // "t.col". It is never replaced by a link's source or turned into a constant.
        bool afterDot = i > 0 && t[i - 1].kind == Token::Dot;
        // Only bare identifiers that are not followed by "(" count as the constants TRUE and
        // FALSE, so a call such as TRUE() is kept. TRUE becomes the number token 1 and FALSE
        // becomes 0.
        if (k.kind == Token::Ident && !afterDot && (i + 1 >= t.size() || t[i + 1].kind != Token::LParen)) {
            if (k.is("TRUE")) k = {Token::Number, QStringLiteral("1")};
            else if (k.is("FALSE")) k = {Token::Number, QStringLiteral("0")};
        }
        // Names are looked up lower-cased, the form linksOf uses for the keys, so "Orders" and
        // "ORDERS" both find the entry for a link named orders. The replacement is the
        // server-quoted table text, put in as an identifier token so render writes it as it
        // stands.
        if (sql::isName(k) && !afterDot) {
            auto it = names.find(k.text.toLower());
            if (it != names.end()) k = {Token::Ident, it->second};
        }
        // A date token holds a day number. It is written as an ODBC timestamp escape {ts '...'} to
        // the second, so the fraction of a day keeps its hours, minutes and seconds.
        if (k.kind == Token::Date) {
            QDateTime dt = fromDayNumber(k.text.toDouble());
            k = {Token::Ident, QStringLiteral("{ts '%1'}").arg(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))};
        }
    }
    // The changed tokens are joined back into statement text.
    return sql::render(t);
}

// The links a statement reads, when all of them reach one ODBC source;
// a statement mixing links and local tables is refused.
std::shared_ptr<TableDef::Data> DatabaseImpl::linksOf(const QStringList& tables, std::map<QString, QString>* names)
{
    // first is the first link met. Every later link must carry the same connect string.
    std::shared_ptr<TableDef::Data> first;
    // Set when a listed name is not a link. An unknown name and a table with an empty connect
    // string both count as local.
    bool local = false;
    for (const QString& n : tables) {
        auto l = findTable(n);
        if (l && !l->connect.isEmpty()) {
            // Links with different connect strings raise 3251. A mix of links and local names is
            // refused after the loop, so the order of the list makes no difference.
            if (first && first->connect != l->connect) raise(3251);
            if (!first) first = l;
            // names is optional. When given, each link's lower-cased name maps to its
            // server-quoted source table, or to the link's own name when no source is set. This is
            // the map odbcText expects, and quoting opens the link's connection here.
            if (names) {
                OdbcConnection& c = odbcFor(l->connect);
                (*names)[l->name.toLower()] = c.quote(l->source.isEmpty() ? l->name : l->source);
            }
        } else {
            local = true;
        }
    }
    // Returns null when no name is a link.
    if (first && local) raise(3251);
    return first;
}

namespace {
// Gives one line per column: name, type number and size, separated by tabs and ended by a newline.
QString fieldsText(const std::vector<OdbcColumn>& cols)
{
    QString s;
    for (auto& c : cols) s += QStringLiteral("%1\t%2\t%3\n").arg(c.name).arg(int(c.type)).arg(c.size);
    return s;
}
} // namespace

void DatabaseImpl::linkTable(const std::shared_ptr<TableDef::Data>& t)
{
    // A name already used by a table or query raises 3012 before the server is contacted. A
    // connect string not starting with "ODBC;" (in any case) raises 3170.
    if (nameInUse(t->name)) raise(3012, {t->name});
    if (!t->connect.startsWith(QLatin1String("ODBC;"), Qt::CaseInsensitive)) raise(3170);
    QString source = t->source.isEmpty() ? t->name : t->source;
    OdbcConnection& c = odbcFor(t->connect);
    // Columns and key are read from the server now, so an unreachable server or a missing source
    // table fails the call before any row is written.
    auto cols = c.columns(source);
    QStringList keys = c.primaryKey(source);
    // The stored attributes have the dbAttachedODBC bit cleared. The key field names are stored
    // joined by tabs.
    run(QStringLiteral("INSERT INTO MSysNerimObjects (Name, Kind, Connect, SourceTable, Attributes, Fields, KeyFields) VALUES (?, 'LINK', ?, ?, ?, ?, ?)"),
        Kind::Insert, {Value(t->name), Value(t->connect), Value(source), Value::longInt(std::int32_t(t->attributes & ~dbAttachedODBC)),
                       Value(fieldsText(cols)), Value(keys.join(QLatin1Char('\t')))});
    // The handle is marked stored and bound to this database with its alive token, which lets
    // later calls tell whether the database is gone. The catalogue is then reloaded so it lists
    // the new link.
    t->stored = true;
    t->db = this;
    t->dbAlive = alive;
    tablesLoaded = false;
    loadTables();
}

void DatabaseImpl::refreshLink(TableDef::Data& t)
{
    // Only links can be refreshed; a table with an empty connect string raises 3219.
    if (t.connect.isEmpty()) raise(3219);
    QString source = t.source.isEmpty() ? t.name : t.source;
    OdbcConnection& c = odbcFor(t.connect);
    auto cols = c.columns(source);
    QStringList keys = c.primaryKey(source);
    // The current connect string and source are written along with the fresh column and key
    // snapshot, so changes made to the handle are kept.
    run(QStringLiteral("UPDATE MSysNerimObjects SET Fields = ?, KeyFields = ?, Connect = ?, SourceTable = ? WHERE Name = ? AND Kind = 'LINK'"),
        Kind::Update, {Value(fieldsText(cols)), Value(keys.join(QLatin1Char('\t'))), Value(t.connect), Value(source), Value(t.name)});
    tablesLoaded = false;
    loadTables();
}

void DatabaseImpl::loadLinkIndexes(TableDef::Data& t)
{
    // Server indexes are read once and then reused until the flag is cleared, as Indexes::refresh
    // does.
    if (t.linkIndexesLoaded) return;
    OdbcConnection& c = odbcFor(t.connect);
    // Each index points back to the table as the catalogue holds it. That pointer is null when the
    // name is not found there.
    auto self = findTable(t.name);
    std::vector<std::shared_ptr<Index::Data>> list;
    for (auto& x : c.indexes(t.source.isEmpty() ? t.name : t.source)) {
        auto i = std::make_shared<Index::Data>();
        i->name = x.name;
        i->primary = x.primary;
        i->unique = x.unique;
        // A primary-key index is also marked required. Only the name, primary, unique and fields
        // come from the server.
        i->required = x.primary;
        i->fields = x.fields;
        i->stored = true;
        i->table = self;
        list.push_back(i);
    }
    // The whole list is replaced, so index objects held from before no longer belong to it.
    t.indexes = std::move(list);
    t.linkIndexesLoaded = true;
}

OdbcConnection& DatabaseImpl::odbcFor(const QString& connect)
{
    // The cache key is the text after "ODBC;" with outer spaces trimmed. " ODBC;DSN=x" and
    // "odbc;DSN=x" both give "DSN=x" and share one connection. Other strings raise 3305.
    QString c = connect.trimmed();
    if (!c.startsWith(QLatin1String("ODBC;"), Qt::CaseInsensitive)) raise(3305);
    c = c.mid(5);
    auto it = odbc.find(c);
    if (it != odbc.end()) return *it->second;
    auto conn = std::make_unique<OdbcConnection>(c, core.get());
    // The map owns each connection through a unique_ptr, so the returned reference points at a
    // heap object that stays in place as the map grows.
    return *odbc.emplace(c, std::move(conn)).first->second;
}

void DatabaseImpl::executePassThrough(QueryDef::Data& q)
{
    // The query text goes to the server unchanged, with the query's timeout.
    OdbcConnection& c = odbcFor(q.connect);
    OdbcResult r = c.run(q.sql, {}, q.timeout, false);
    // A negative row count means the server gave none; it is recorded as 0 in both the query and
    // the database.
    q.affected = affected = r.rowCount < 0 ? 0 : r.rowCount;
}

} // namespace nerim::db
