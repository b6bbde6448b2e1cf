// Data definition on the host's file: CREATE/ALTER/DROP parsed on tokens,
// indexes with their Jet names and flags, table rebuilds, and the triggers
// that keep Jet's rules SQLite has no constraint for.
#include "engine_impl.h"

#include <sqlite3.h>

#include <functional>

namespace nerim::db {

using sql::Kind;
using sql::Token;

// Every schema change runs inside the savepoint nerim_ddl. Cached translations and the loaded
// table list are dropped before the change, after a failure and after success, so nothing read
// from a half-made schema outlives the call. renameColumn, setColumnDefault, renameTable and
// renameIndex call this directly, and executeDdlSteps wraps each DDL statement in it.
void DatabaseImpl::atomically(const std::function<void()>& f)
{
    forgetTranslations();
    tablesLoaded = false;
    run(QStringLiteral("SAVEPOINT nerim_ddl"), Kind::AlterTable);
    try {
        f();
    } catch (...) {
        // This is called directly and its result ignored, so a failure while rolling back cannot
        // replace the exception rethrown below. ROLLBACK TO keeps the savepoint open, so the
        // RELEASE that follows is needed to end it.
        sqlite3_exec(db, "ROLLBACK TO nerim_ddl; RELEASE nerim_ddl", nullptr, nullptr, nullptr);
        forgetTranslations();   // what was read of the schema half made is gone
        tablesLoaded = false;
        throw;
    }
    run(QStringLiteral("RELEASE nerim_ddl"), Kind::AlterTable);
    forgetTranslations();
    tablesLoaded = false;
}

namespace {
// Always throws, choosing the error number from the statement kind. DROP TABLE and DROP INDEX
// share one number, and every kind without its own case gets the default.
[[noreturn]] void syntax(Kind k)
{
    switch (k) {
    case Kind::CreateTable: raise(3290);
    case Kind::AlterTable: raise(3293);
    case Kind::DropTable: case Kind::DropIndex: raise(3295);
    default: raise(3289);
    }
}

// (a, b DESC, ...) -> {"a", "-b"}
QStringList fieldList(const std::vector<Token>& t, size_t* i, Kind k)
{
    // *i must point at '(' and is left just past the matching ')'. An empty list "()" is refused
    // because a name must come first. For example, the tokens ( a , b DESC ) give {"a", "-b"} and
    // move *i forward by 6.
    QStringList out;
    if (*i >= t.size() || t[*i].kind != Token::LParen) syntax(k);
    ++*i;
    for (;;) {
        if (*i >= t.size() || !sql::isName(t[*i])) syntax(k);
        QString f = t[*i].text;
        ++*i;
        if (*i < t.size() && t[*i].is("DESC")) { f.prepend(QLatin1Char('-')); ++*i; }
        else if (*i < t.size() && t[*i].is("ASC")) ++*i;
        out << f;
        if (*i < t.size() && t[*i].kind == Token::Comma) { ++*i; continue; }
        if (*i < t.size() && t[*i].kind == Token::RParen) { ++*i; break; }
        syntax(k);
    }
    return out;
}

// Reads one column definition: the name, the type words, then the attributes up to a ',' or ')',
// which is left unconsumed for the caller. PRIMARY KEY and UNIQUE only add the column's name to
// *pk or *uq, and are dropped when those are null. CONSTRAINT <name>, WITH COMP and REFERENCES are
// read and discarded.
ColumnDef parseColumn(const std::vector<Token>& t, size_t* i, Kind k, QStringList* pk, QStringList* uq)
{
    ColumnDef c;
    if (*i >= t.size() || !sql::isName(t[*i])) syntax(k);
    c.name = t[*i].text;
    checkName(c.name);
    ++*i;
    if (!parseTypeWords(t, i, &c)) {
        // When the type words fail, a name token where a type was expected raises a different
        // error than any other token.
        if (*i < t.size() && t[*i].kind == Token::Ident) raise(3259);
        raise(3292);
    }
    while (*i < t.size() && t[*i].kind != Token::Comma && t[*i].kind != Token::RParen) {
        const Token& w = t[*i];
        // NOT NULL is matched before the bare NULL below, so "NOT NULL" sets notNull while a lone
        // NULL is accepted and ignored.
        if (w.is("NOT") && *i + 1 < t.size() && t[*i + 1].is("NULL")) { c.notNull = true; *i += 2; continue; }
        if (w.is("NULL")) { ++*i; continue; }
        if (w.is("CONSTRAINT")) { *i += 2; continue; }
        if (w.is("PRIMARY") && *i + 1 < t.size() && t[*i + 1].is("KEY")) { if (pk) *pk << c.name; *i += 2; continue; }
        if (w.is("UNIQUE")) { if (uq) *uq << c.name; ++*i; continue; }
        if (w.is("WITH") && *i + 1 < t.size() && (t[*i + 1].is("COMP") || t[*i + 1].is("COMPRESSION"))) { *i += 2; continue; }
        if (w.is("DEFAULT") && *i + 1 < t.size()) {
            size_t j = *i + 1;
            QString lit;
            // A leading '-' is kept only in front of a number or date text, so DEFAULT -5 gives
            // "-5". TRUE and FALSE become the Jet yes/no values -1 and 0.
            if (t[j].op("-") && j + 1 < t.size()) { lit = QStringLiteral("-"); ++j; }
            const Token& v = t[j];
            // Strings are quoted here, so defaultSql is always ready to paste as an SQL literal.
            if (v.kind == Token::String) lit = sql::quoteString(v.text);
            else if (v.kind == Token::Number || v.kind == Token::Date) lit += v.text;
            else if (v.is("TRUE")) lit = QStringLiteral("-1");
            else if (v.is("FALSE")) lit = QStringLiteral("0");
            else syntax(k);
            c.defaultSql = lit;
            *i = j + 1;
            continue;
        }
        // The referenced table name and its optional field list are skipped. No foreign key is
        // stored.
        if (w.is("REFERENCES")) {
            *i += 2;
            if (*i < t.size() && t[*i].kind == Token::LParen) fieldList(t, i, k);
            continue;
        }
        raise(3292);
    }
    // A counter column is always stored nullable, whatever NOT NULL said.
    if (c.counter) c.notNull = false;
    return c;
}
} // namespace

// The raw text is tokenised again, and trailing semicolons are dropped so that the token-count
// checks further on can be exact. Only error 3211 is rethrown, now carrying the table name. All
// other errors pass through unchanged.
void DatabaseImpl::executeDdl(const sql::Translated& tr, const QString& text)
{
    std::vector<Token> t = sql::tokenize(text);
    while (!t.empty() && t.back().kind == Token::Semicolon) t.pop_back();
    // the table a lock conflict names
    QString table;
    // For the index statements the table follows ON. For CREATE/ALTER/DROP TABLE it is the third
    // token, for example Orders in "ALTER TABLE Orders ...".
    if (tr.kind == Kind::CreateIndex || tr.kind == Kind::DropIndex) {
        for (size_t i = 0; i + 1 < t.size(); ++i)
            if (t[i].is("ON") && sql::isName(t[i + 1])) { table = t[i + 1].text; break; }
    } else if (t.size() > 2 && sql::isName(t[2])) {
        table = t[2].text;
    }
    try {
        executeDdlSteps(tr, t);
    } catch (const EngineError& e) {
        if (e.numero() == 3211) raise(3211, {table});
        throw;
    }
}

void DatabaseImpl::executeDdlSteps(const sql::Translated& tr, const std::vector<Token>& t)
{
    // A statement can take several steps, such as the table, its triggers and its indexes. One
    // savepoint makes them happen together or not at all.
    atomically([&] {
        switch (tr.kind) {
        case Kind::CreateTable: createTable(t); break;
        case Kind::CreateIndex: createIndex(t); break;
        case Kind::AlterTable: alterTable(t); break;
        case Kind::DropTable:
            // DROP TABLE must be exactly three tokens: DROP TABLE name.
            if (t.size() != 3 || !sql::isName(t[2])) syntax(Kind::DropTable);
            dropTable(t[2].text);
            break;
        case Kind::DropIndex: {
            // DROP INDEX name ON table
            if (t.size() != 5 || !sql::isName(t[2]) || !t[3].is("ON") || !sql::isName(t[4])) syntax(Kind::DropIndex);
            // The table is passed first and the index second, the reverse of their order in the
            // statement.
            dropIndex(t[4].text, t[2].text);
            break;
        }
        default: raise(3129);
        }
    });
}

// Column-level PRIMARY KEY and UNIQUE are gathered in pk and uq, and table-level constraints in
// cons. Indexes are only made after the table and its triggers exist.
void DatabaseImpl::createTable(const std::vector<Token>& t)
{
    const Kind k = Kind::CreateTable;
    if (t.size() < 4 || !sql::isName(t[2])) syntax(k);
    QString name = t[2].text;
    checkName(name);
    if (nameInUse(name)) raise(3010, {name});
    size_t i = 3;
    // t[3] exists because the size check above demands at least four tokens.
    if (t[i].kind != Token::LParen) syntax(k);
    ++i;
    std::vector<ColumnDef> cols;
    struct Constraint { QString name; QStringList fields; bool primary; };
    std::vector<Constraint> cons;
    QStringList pk, uq;
    for (;;) {
        if (i >= t.size()) syntax(k);
        if (t[i].is("CONSTRAINT") || t[i].is("PRIMARY") || t[i].is("UNIQUE") || t[i].is("FOREIGN")) {
            QString cname;
            if (t[i].is("CONSTRAINT")) {
                if (i + 1 >= t.size() || !sql::isName(t[i + 1])) syntax(k);
                cname = t[i + 1].text;
                i += 2;
            }
            if (i + 1 < t.size() && t[i].is("PRIMARY") && t[i + 1].is("KEY")) {
                i += 2;
                // An unnamed table-level primary key is named PrimaryKey.
                cons.push_back({cname.isEmpty() ? QStringLiteral("PrimaryKey") : cname, fieldList(t, &i, k), true});
            } else if (i < t.size() && t[i].is("UNIQUE")) {
                ++i;
                QStringList f = fieldList(t, &i, k);
                // An unnamed UNIQUE is named after its fields: UNIQUE (a, b) becomes "Index_a_b".
                cons.push_back({cname.isEmpty() ? QStringLiteral("Index_") + f.join(QLatin1Char('_')) : cname, f, false});
            } else if (i + 1 < t.size() && t[i].is("FOREIGN") && t[i + 1].is("KEY")) {
                // FOREIGN KEY is parsed only to be skipped, and no index or reference results.
                i += 2;
                fieldList(t, &i, k);
                if (i < t.size() && t[i].is("REFERENCES")) { i += 2; if (i < t.size() && t[i].kind == Token::LParen) fieldList(t, &i, k); }
            } else {
                syntax(k);
            }
        } else {
            ColumnDef c = parseColumn(t, &i, k, &pk, &uq);
            for (auto& o : cols)
                if (o.name.compare(c.name, Qt::CaseInsensitive) == 0) raise(3191);
            cols.push_back(c);
        }
        if (i < t.size() && t[i].kind == Token::Comma) { ++i; continue; }
        if (i < t.size() && t[i].kind == Token::RParen) { ++i; break; }
        syntax(k);
    }
    // The statement must end right at the closing ')', and a table with constraints but no columns
    // is refused.
    if (i != t.size() || cols.empty()) syntax(k);
    int counters = 0;
    for (auto& c : cols) counters += c.counter ? 1 : 0;
    // A table may hold at most one counter column.
    if (counters > 1) raise(3259);
    QStringList defs;
    for (auto& c : cols) defs << columnSql(c);
    run(QStringLiteral("CREATE TABLE %1 (%2)").arg(sql::quoteName(name), defs.join(QStringLiteral(", "))), k);
    yesNoTriggers(name);
    // Every column marked PRIMARY KEY joins one composite key named PrimaryKey. A table-level
    // PRIMARY KEY as well would make a second primary, which createIndexInternal refuses.
    if (!pk.isEmpty()) cons.push_back({QStringLiteral("PrimaryKey"), pk, true});
    for (const QString& u : uq) cons.push_back({QStringLiteral("Index_") + u, {u}, false});
    // Each constraint becomes a unique index, and a primary one is also marked required.
    for (auto& c : cons) createIndexInternal(name, c.name, c.fields, true, c.primary, false, c.primary);
}

void DatabaseImpl::createIndex(const std::vector<Token>& t)
{
    const Kind k = Kind::CreateIndex;
    size_t i = 1;
    bool unique = false;
    // Accepts CREATE [UNIQUE] INDEX name ON table (fields) [WITH PRIMARY | DISALLOW NULL | IGNORE
    // NULL ...], with the WITH options in any order or repeated.
    if (t[i].is("UNIQUE")) { unique = true; ++i; }
    ++i;   // INDEX
    if (i + 2 >= t.size() || !sql::isName(t[i]) || !t[i + 1].is("ON") || !sql::isName(t[i + 2])) syntax(k);
    QString name = t[i].text, table = t[i + 2].text;
    i += 3;
    QStringList fields = fieldList(t, &i, k);
    bool primary = false, ignoreNulls = false, required = false;
    if (i < t.size()) {
        if (!t[i].is("WITH")) syntax(k);
        ++i;
        while (i < t.size()) {
            if (t[i].is("PRIMARY")) { primary = true; ++i; }
            else if (t[i].is("DISALLOW") && i + 1 < t.size() && t[i + 1].is("NULL")) { required = true; i += 2; }
            else if (t[i].is("IGNORE") && i + 1 < t.size() && t[i + 1].is("NULL")) { ignoreNulls = true; i += 2; }
            else syntax(k);
        }
    }
    // PRIMARY implies both unique and required.
    createIndexInternal(table, name, fields, unique || primary, primary, ignoreNulls, required || primary);
}

// Lists a table's indexes with both their Jet names and their SQLite names. Fields use fieldList's
// form, with "-" marking a descending one.
std::vector<IndexInfo> indexesOf(DatabaseImpl* d, const QString& table)
{
    std::vector<IndexInfo> out;
    // Without the MSysNerimIndexes catalog, the Jet name is the SQLite name and ignoreNulls stays
    // at its default.
    if (d->localTable(QStringLiteral("MSysNerimIndexes")).isEmpty()) {
        // a file made elsewhere and opened read-only: SQLite's own names only
        for (auto& r : d->query(QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(?) ORDER BY seq DESC"), {Value(table)})) {
            IndexInfo x;
            x.name = x.sqliteName = r[0].toText();
            x.unique = r[1].toInt64() != 0;
            x.origin = r[2].toText();
            // origin "pk" is SQLite's mark for an index made by a PRIMARY KEY clause.
            x.primary = x.origin == QLatin1String("pk");
            for (auto& f : d->query(QStringLiteral("SELECT name, \"desc\" FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno"), {Value(x.sqliteName)}))
                x.fields << (f[1].toInt64() ? QStringLiteral("-") : QString()) + f[0].toText();
            out.push_back(x);
        }
        return out;
    }
    // The LEFT JOIN keeps indexes that have no catalog row, for example ones made by another tool.
    // These are listed under their SQLite name.
    auto list = d->query(QStringLiteral(
        "SELECT il.name, il.\"unique\", il.origin, m.IndexName, m.IsPrimary, m.IgnoreNulls FROM pragma_index_list(?) il "
        "LEFT JOIN MSysNerimIndexes m ON m.SqliteName = il.name ORDER BY il.seq DESC"), {Value(table)});
    for (auto& r : list) {
        IndexInfo x;
        x.sqliteName = r[0].toText();
        x.unique = r[1].toInt64() != 0;
        x.origin = r[2].toText();
        x.name = r[3].isNull() ? x.sqliteName : r[3].toText();
        // IsPrimary and IgnoreNulls are stored as -1 or 0, so any nonzero value counts as true.
        x.primary = !r[4].isNull() && r[4].toInt64() != 0;
        x.ignoreNulls = !r[5].isNull() && r[5].toInt64() != 0;
        // An index SQLite made for a PRIMARY KEY counts as primary even if the catalog row says
        // otherwise.
        if (x.origin == QLatin1String("pk")) x.primary = true;
        for (auto& f : d->query(QStringLiteral("SELECT name, \"desc\" FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno"), {Value(x.sqliteName)}))
            x.fields << (f[1].toInt64() ? QStringLiteral("-") : QString()) + f[0].toText();
        out.push_back(x);
    }
    return out;
}

std::vector<std::pair<bool, QStringList>> DatabaseImpl::indexesOfTable(const QString& table)
{
    std::vector<std::pair<bool, QStringList>> out;
    // Reduced to (primary, fields) pairs; yesNoTriggers uses this to find the key fields that must
    // not take Null.
    for (auto& x : indexesOf(this, table)) out.push_back({x.primary, x.fields});
    return out;
}

void DatabaseImpl::createIndexInternal(const QString& table, const QString& name, QStringList fields, bool unique,
                                       bool primary, bool ignoreNulls, bool required)
{
    Q_UNUSED(required);
    // Index names are resolved against the local table's stored name, not the name as typed.
    QString real = localTable(table);
    if (real.isEmpty()) {
        // A name that exists only as a linked table raises a different error from a name that does
        // not exist at all.
        if (findTable(table)) raise(3057);
        raise(3371);
    }
    auto existing = indexesOf(this, real);
    for (auto& x : existing) {
        // Jet names must be unique per table regardless of case.
        if (x.name.compare(name, Qt::CaseInsensitive) == 0) raise(3375, {real, name});
        // A table can have only one primary index.
        if (primary && x.primary) raise(3283);
    }
    auto cols = columns(real);
    QStringList parts;
    for (const QString& f : fields) {
        // A leading "-" means descending; for example, "-b" becomes "b" DESC.
        QString bare = f.startsWith(QLatin1Char('-')) ? f.mid(1) : f;
        bool found = false;
        for (auto& c : cols) if (c.name.compare(bare, Qt::CaseInsensitive) == 0) found = true;
        if (!found) raise(3265);
        parts << sql::quoteName(bare) + (f.startsWith(QLatin1Char('-')) ? QStringLiteral(" DESC") : QString());
        if (primary) {
            // A primary index is refused if any existing row already has Null in one of its
            // fields.
            auto nulls = query(QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NULL LIMIT 1").arg(sql::quoteName(real), sql::quoteName(bare)));
            if (!nulls.empty()) raise(3058);
        }
    }
    // The SQLite name is "table$index", for example "Orders$PrimaryKey". If that name is taken,
    // and SQLite keeps tables, indexes and triggers in one namespace, it tries
    // "Orders$PrimaryKey$2", then $3, and so on, comparing without case.
    QString sqliteName = real + QLatin1Char('$') + name;
    for (int n = 2; !query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ? COLLATE NOCASE"), {Value(sqliteName)}).empty(); ++n)
        sqliteName = real + QLatin1Char('$') + name + QLatin1Char('$') + QString::number(n);
    run(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)").arg(unique ? QStringLiteral("UNIQUE ") : QString(), sql::quoteName(sqliteName),
                                                           sql::quoteName(real), parts.join(QStringLiteral(", "))), Kind::CreateIndex);
    // OR REPLACE overwrites any catalog row already recorded for the same key. The flags are
    // stored as the Jet values -1 and 0.
    run(QStringLiteral("INSERT OR REPLACE INTO MSysNerimIndexes (TableName, IndexName, SqliteName, IsPrimary, IgnoreNulls) VALUES (?, ?, ?, ?, ?)"),
        Kind::Insert, {Value(real), Value(name), Value(sqliteName), Value::longInt(primary ? -1 : 0), Value::longInt(ignoreNulls ? -1 : 0)});
    // A new primary index means the key-Null triggers must be made again to cover its fields.
    if (primary) yesNoTriggers(real);
}

void DatabaseImpl::dropIndex(const QString& table, const QString& index)
{
    QString real = localTable(table);
    if (real.isEmpty()) raise(3371);
    for (auto& x : indexesOf(this, real)) {
        if (x.name.compare(index, Qt::CaseInsensitive) != 0) continue;
        // Only indexes whose origin is "c", made by CREATE INDEX, can be dropped. The ones SQLite
        // made from constraints inside the table's own definition cannot.
        if (x.origin != QLatin1String("c")) raise(3219);
        run(QStringLiteral("DROP INDEX %1").arg(sql::quoteName(x.sqliteName)), Kind::DropIndex);
        run(QStringLiteral("DELETE FROM MSysNerimIndexes WHERE SqliteName = ?"), Kind::Delete, {Value(x.sqliteName)});
        // Dropping the primary index also removes its key-Null trigger, once the triggers are made
        // again.
        if (x.primary) yesNoTriggers(real);
        return;
    }
    // No index matched the name.
    raise(3372, {index, real});
}

void DatabaseImpl::dropTable(const QString& name)
{
    QString real = localTable(name);
    if (real.isEmpty()) {
        // A name that is not local may be a link. Dropping a link only removes its row in
        // MSysNerimObjects, and the linked data is untouched.
        auto link = findTable(name);
        if (!link) raise(3376, {name});
        run(QStringLiteral("DELETE FROM MSysNerimObjects WHERE Name = ? AND Kind = 'LINK'"), Kind::Delete, {Value(link->name)});
        tablesLoaded = false;
        return;
    }
    // The engine's own MSysNerim tables cannot be dropped, and are reported as though they do not
    // exist.
    if (real.startsWith(QLatin1String("MSysNerim"), Qt::CaseInsensitive)) raise(3376, {name});
    run(QStringLiteral("DROP TABLE %1").arg(sql::quoteName(real)), Kind::DropTable);
    // SQLite drops the table's indexes and triggers along with it, so only the catalog rows are
    // left to remove.
    run(QStringLiteral("DELETE FROM MSysNerimIndexes WHERE TableName = ?"), Kind::Delete, {Value(real)});
}

// Accepts ADD CONSTRAINT name PRIMARY KEY|UNIQUE (fields), ADD [COLUMN] definition, DROP
// CONSTRAINT name, DROP [COLUMN] name, and ALTER [COLUMN] definition.
void DatabaseImpl::alterTable(const std::vector<Token>& t)
{
    const Kind k = Kind::AlterTable;
    if (t.size() < 5 || !sql::isName(t[2])) syntax(k);
    QString table = t[2].text;
    QString real = localTable(table);
    if (real.isEmpty()) raise(3371);
    size_t i = 3;
    if (t[i].is("ADD")) {
        ++i;
        // t[4] exists because at least five tokens were required above.
        if (t[i].is("CONSTRAINT")) {
            if (i + 1 >= t.size() || !sql::isName(t[i + 1])) syntax(k);
            QString cname = t[i + 1].text;
            i += 2;
            bool primary = false;
            if (i + 1 < t.size() && t[i].is("PRIMARY") && t[i + 1].is("KEY")) { primary = true; i += 2; }
            else if (i < t.size() && t[i].is("UNIQUE")) ++i;
            else syntax(k);
            QStringList f = fieldList(t, &i, k);
            if (i != t.size()) syntax(k);
            createIndexInternal(real, cname, f, true, primary, false, primary);
            return;
        }
        if (t[i].is("COLUMN")) ++i;
        QStringList pk, uq;
        ColumnDef c = parseColumn(t, &i, k, &pk, &uq);
        if (i != t.size()) syntax(k);
        addColumn(real, c);
        // A column added with PRIMARY KEY gets a primary index named PrimaryKey, which fails if
        // the table already has a primary index.
        if (!pk.isEmpty()) createIndexInternal(real, QStringLiteral("PrimaryKey"), pk, true, true, false, true);
        for (auto& u : uq) createIndexInternal(real, QStringLiteral("Index_") + u, {u}, true, false, false, false);
        return;
    }
    if (t[i].is("DROP")) {
        ++i;
        if (i < t.size() && t[i].is("CONSTRAINT")) {
            if (i + 2 != t.size() || !sql::isName(t[i + 1])) syntax(k);
            dropIndex(real, t[i + 1].text);
            return;
        }
        if (i < t.size() && t[i].is("COLUMN")) ++i;
        if (i + 1 != t.size() || !sql::isName(t[i])) syntax(k);
        dropColumn(real, t[i].text);
        return;
    }
    if (t[i].is("ALTER")) {
        ++i;
        if (i < t.size() && t[i].is("COLUMN")) ++i;
        // Null pk and uq mean that PRIMARY KEY or UNIQUE in an ALTER COLUMN are accepted but have
        // no effect.
        ColumnDef c = parseColumn(t, &i, k, nullptr, nullptr);
        if (i != t.size()) syntax(k);
        alterColumn(real, c);
        return;
    }
    syntax(k);
}

void DatabaseImpl::addColumn(const QString& table, const ColumnDef& c)
{
    checkName(c.name);
    auto cols = columns(table);
    for (auto& o : cols)
        if (o.name.compare(c.name, Qt::CaseInsensitive) == 0) raise(3380, {c.name, table});
    // SQLite's ADD COLUMN cannot add a NOT NULL column without a default, so such a column, like a
    // counter, is added by rebuilding the table.
    if (c.counter || (c.notNull && c.defaultSql.isEmpty())) {
        for (auto& o : cols) if (c.counter && o.counter) raise(3259);
        std::map<QString, QString> from;
        // Old columns map to themselves. The new column has no source, so the copied rows get its
        // default or Null.
        for (auto& o : cols) from[o.name] = o.name;
        cols.push_back(c);
        rebuild(table, cols, from);
        return;
    }
    // Otherwise SQLite adds the column in place. The triggers are then made again so the new
    // column gets its own checks.
    run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(sql::quoteName(table), columnSql(c)), Kind::AlterTable);
    yesNoTriggers(table);
    // a yes/no field is never Null: the rows already there say No
    if (c.type == DataType::Boolean && c.defaultSql.isEmpty())
        run(QStringLiteral("UPDATE %1 SET %2 = 0").arg(sql::quoteName(table), sql::quoteName(c.name)), Kind::Update);
}

void DatabaseImpl::dropColumn(const QString& table, const QString& column)
{
    auto cols = columns(table);
    auto it = std::find_if(cols.begin(), cols.end(), [&](const ColumnDef& c) { return c.name.compare(column, Qt::CaseInsensitive) == 0; });
    if (it == cols.end()) raise(3381, {column, table});
    // A column used by any index, in either direction, cannot be dropped.
    for (auto& x : indexesOf(this, table))
        for (auto f : x.fields) {
            if (f.startsWith(QLatin1Char('-'))) f = f.mid(1);
            if (f.compare(column, Qt::CaseInsensitive) == 0) raise(3280);
        }
    // The last remaining column cannot be dropped either.
    if (cols.size() == 1) raise(3280);
    QString name = it->name;
    cols.erase(it);
    std::map<QString, QString> from;
    // The dropped column is left out of `from`, so its values are not copied.
    for (auto& o : cols) from[o.name] = o.name;
    rebuild(table, cols, from);
}

void DatabaseImpl::alterColumn(const QString& table, const ColumnDef& c)
{
    auto cols = columns(table);
    bool found = false;
    std::map<QString, QString> from;
    // The new definition replaces the old one, but it keeps the stored case of the name, and it
    // keeps the old default when no new default is given.
    for (auto& o : cols) {
        from[o.name] = o.name;
        if (o.name.compare(c.name, Qt::CaseInsensitive) == 0) {
            QString keepDefault = o.defaultSql;
            QString realName = o.name;
            o = c;
            o.name = realName;
            if (o.defaultSql.isEmpty()) o.defaultSql = keepDefault;
            found = true;
        }
    }
    if (!found) raise(3265);
    // Every column is copied under its own name. A changed type receives the old values through
    // SQLite's INSERT ... SELECT.
    rebuild(table, cols, from);
}

void DatabaseImpl::renameColumn(const QString& table, const QString& from, const QString& to)
{
    checkName(to);
    auto cols = columns(table);
    bool found = false;
    for (auto& o : cols) {
        // Renaming to the same name with different case is allowed, while any other existing name
        // clashes.
        if (o.name.compare(to, Qt::CaseInsensitive) == 0 && from.compare(to, Qt::CaseInsensitive) != 0) raise(3191);
        if (o.name.compare(from, Qt::CaseInsensitive) == 0) found = true;
    }
    if (!found) raise(3265);
    atomically([&] {
        // SQLite's RENAME COLUMN also rewrites the indexes and triggers that name the column.
        run(QStringLiteral("ALTER TABLE %1 RENAME COLUMN %2 TO %3").arg(sql::quoteName(table), sql::quoteName(from), sql::quoteName(to)), Kind::AlterTable);
    });
}

void DatabaseImpl::setColumnDefault(const QString& table, const QString& column, const QString& value)
{
    auto cols = columns(table);
    std::map<QString, QString> from;
    bool found = false;
    for (auto& o : cols) {
        from[o.name] = o.name;
        if (o.name.compare(column, Qt::CaseInsensitive) == 0) {
            // defaultToSql turns the given value into a literal for the column's type. SQLite
            // cannot change a default in place, so the table is rebuilt.
            o.defaultSql = defaultToSql(value, o.type);
            found = true;
        }
    }
    if (!found) raise(3265);
    atomically([&] { rebuild(table, cols, from); });
}

void DatabaseImpl::renameTable(const QString& from, const QString& to)
{
    checkName(to);
    // A rename that changes only case skips the name-in-use check.
    if (from.compare(to, Qt::CaseInsensitive) != 0 && nameInUse(to)) raise(3012, {to});
    QString real = localTable(from);
    atomically([&] {
        if (real.isEmpty()) {
            auto link = findTable(from);
            if (!link) raise(3265);
            // A linked table is renamed only in MSysNerimObjects.
            run(QStringLiteral("UPDATE MSysNerimObjects SET Name = ? WHERE Name = ?"), Kind::Update, {Value(to), Value(link->name)});
            return;
        }
        run(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(sql::quoteName(real), sql::quoteName(to)), Kind::AlterTable);
        // The catalog follows the new table name, but the SQLite index names keep their "oldname$"
        // prefix.
        run(QStringLiteral("UPDATE MSysNerimIndexes SET TableName = ? WHERE TableName = ?"), Kind::Update, {Value(to), Value(real)});
    });
}

void DatabaseImpl::renameIndex(const QString& table, const QString& from, const QString& to)
{
    QString real = localTable(table);
    if (real.isEmpty()) raise(3371);
    auto list = indexesOf(this, real);
    const IndexInfo* found = nullptr;
    for (auto& x : list) {
        // A change of case only is allowed; any other name already in use on this table is
        // refused.
        if (x.name.compare(to, Qt::CaseInsensitive) == 0 && from.compare(to, Qt::CaseInsensitive) != 0) raise(3284);
        if (x.name.compare(from, Qt::CaseInsensitive) == 0) found = &x;
    }
    if (!found) raise(3265);
    atomically([&] {
        // Only the Jet name changes, and the SQLite index keeps its name. Deleting and then
        // inserting also creates a catalog row for an index that had none.
        run(QStringLiteral("DELETE FROM MSysNerimIndexes WHERE SqliteName = ?"), Kind::Delete, {Value(found->sqliteName)});
        run(QStringLiteral("INSERT INTO MSysNerimIndexes (TableName, IndexName, SqliteName, IsPrimary, IgnoreNulls) VALUES (?, ?, ?, ?, ?)"),
            Kind::Insert, {Value(real), Value(to), Value(found->sqliteName), Value::longInt(found->primary ? -1 : 0), Value::longInt(found->ignoreNulls ? -1 : 0)});
    });
}

// SQLite cannot change a column in place: the table is made again with the
// new columns, the rows copied, and the indexes put back.
void DatabaseImpl::rebuild(const QString& table, const std::vector<ColumnDef>& cols, const std::map<QString, QString>& from)
{
    // Index SQL is read before the old table is dropped. sql IS NOT NULL leaves out SQLite's
    // automatic indexes, which have no SQL to run again.
    auto idx = query(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='index' AND tbl_name = ? COLLATE NOCASE AND sql IS NOT NULL"), {Value(table)});
    QString tmp = QStringLiteral("nerim$rebuild");
    QStringList defs, to, src;
    for (auto& c : cols) {
        defs << columnSql(c);
        // `from` maps each new column to its source column. For example, with from = {a: a, b: b}
        // and cols a, b, c, this gives INSERT INTO tmp (a, b) SELECT a, b FROM the table, and c
        // takes its default.
        auto it = from.find(c.name);
        if (it != from.end()) { to << sql::quoteName(c.name); src << sql::quoteName(it->second); }
    }
    run(QStringLiteral("CREATE TABLE %1 (%2)").arg(sql::quoteName(tmp), defs.join(QStringLiteral(", "))), Kind::AlterTable);
    if (!to.isEmpty())
        run(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4").arg(sql::quoteName(tmp), to.join(QStringLiteral(", ")), src.join(QStringLiteral(", ")), sql::quoteName(table)), Kind::Insert);
    // the counter goes on from the highest number ever given, not the highest kept
    std::vector<std::vector<Value>> seq;
    // sqlite_sequence exists only once some table has used AUTOINCREMENT. Its row for this table
    // is read before DROP TABLE, which removes that row.
    if (!localTable(QStringLiteral("sqlite_sequence")).isEmpty())
        seq = query(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ? COLLATE NOCASE"), {Value(table)});
    run(QStringLiteral("DROP TABLE %1").arg(sql::quoteName(table)), Kind::AlterTable);
    // The copy takes the old name only after the original table has gone.
    run(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(sql::quoteName(tmp), sql::quoteName(table)), Kind::AlterTable);
    bool counter = false;
    for (auto& c : cols) counter = counter || c.counter;
    // For example, if the old seq was 120 and the highest row kept is 80, the renamed copy's row
    // holds 80, so it is raised to 120 and the next counter is 121. If there is no row yet, one is
    // inserted.
    if (counter && !seq.empty() && !seq[0][0].isNull()) {
        run(QStringLiteral("UPDATE sqlite_sequence SET seq = ? WHERE name = ? AND seq < ?"), Kind::Update, {seq[0][0], Value(table), seq[0][0]});
        if (query(QStringLiteral("SELECT 1 FROM sqlite_sequence WHERE name = ?"), {Value(table)}).empty())
            run(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?, ?)"), Kind::Insert, {Value(table), seq[0][0]});
    }
    for (auto& r : idx) {
        QString s = r[0].toText();
        // sqlite3_exec is called directly here so that a failing index is skipped instead of
        // throwing.
        char* err = nullptr;
        core->trace(QStringLiteral("sqlite"), s);
        if (sqlite3_exec(db, s.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            sqlite3_free(err);
            // an index on a column that went away goes with it
        }
    }
    // Catalog rows whose SQLite index did not come back are removed.
    run(QStringLiteral("DELETE FROM MSysNerimIndexes WHERE TableName = ? COLLATE NOCASE AND SqliteName NOT IN (SELECT name FROM sqlite_master WHERE type='index')"),
        Kind::Delete, {Value(table)});
    // The old table's triggers went with it, so they are made again for the new columns.
    yesNoTriggers(table);
}

// Jet rules SQLite has no constraint for, kept by triggers the engine makes
// again whenever the table changes: yes/no columns hold -1 or 0 (never Null)
// whatever a statement writes; number columns refuse a text (3464) and a
// value outside their type's range (6); Currency keeps 4 decimals; dates
// keep to the years 100 to 9999 (6); the fields of a primary index take no
// Null. One trigger per table, rule and statement kind (the schema SQLite
// parses at every opening stays small); an UPDATE checks only the values it
// changed. Only core SQL, so other SQLite tools can still write the file.
void DatabaseImpl::yesNoTriggers(const QString& table)
{
    // Only triggers whose names start with nerim$ are dropped and made again, so triggers made by
    // anyone else stay.
    auto old = query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='trigger' AND tbl_name = ? COLLATE NOCASE AND substr(name,1,6) = 'nerim$'"),
                     {Value(table)});
    for (auto& r : old) run(QStringLiteral("DROP TRIGGER %1").arg(sql::quoteName(r[0].toText())), Kind::AlterTable);
    QString t = sql::quoteName(table);
    // body(update) is the trigger's text after FOR EACH ROW; `columns` the
    // columns whose change fires the UPDATE one.
    auto pair = [&](const QString& kind, const QStringList& columns, const std::function<QString(bool)>& body) {
        // A rule with no columns gets no triggers.
        if (columns.isEmpty()) return;
        // Trigger names have the form nerim$<rule>$<table>$i for INSERT and $u for UPDATE, for
        // example nerim$yesno$Orders$u.
        QString base = QStringLiteral("nerim$") + kind + QLatin1Char('$') + table;
        run(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 FOR EACH ROW %3").arg(sql::quoteName(base + QStringLiteral("$i")), t, body(false)),
            Kind::AlterTable);
        // UPDATE OF limits firing to statements that set one of the listed columns.
        run(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 FOR EACH ROW %4")
                .arg(sql::quoteName(base + QStringLiteral("$u")), columns.join(QStringLiteral(", ")), t, body(true)),
            Kind::AlterTable);
    };
    QStringList yesNo, checked, whole, currency, typed;   // quoted names
    QStringList mismatch, range;                           // conditions on NEW
    for (auto& c : columns(table)) {
        // Counter columns get no checks.
        if (c.counter) continue;
        QString col = sql::quoteName(c.name);
        if (c.type == DataType::Boolean) {
            yesNo << col;
            continue;
        }
        // whole-number columns take a fraction rounded (below), so their
        // bounds are half a unit wider; the rounded value is checked again
        // when the rounding writes it
        QString lo, hi;
        switch (c.type) {
        case DataType::Byte: lo = QStringLiteral("-0.5"); hi = QStringLiteral("255.5"); break;
        case DataType::Integer: lo = QStringLiteral("-32768.5"); hi = QStringLiteral("32767.5"); break;
        case DataType::Long: lo = QStringLiteral("-2147483648.5"); hi = QStringLiteral("2147483647.5"); break;
        case DataType::Single: lo = QStringLiteral("-3.402823466e38"); hi = QStringLiteral("3.402823466e38"); break;
        case DataType::Double: lo = QStringLiteral("-1.7976931348623157e308"); hi = QStringLiteral("1.7976931348623157e308"); break;
        case DataType::Currency: lo = QStringLiteral("-922337203685477.5807"); hi = QStringLiteral("922337203685477.5807"); break;
        case DataType::Date: lo = QStringLiteral("-657434.99999"); hi = QStringLiteral("2958465.99999"); break;
        // Types without numeric bounds, such as text, get no check trigger.
        default: continue;
        }
        checked << col;
        if (c.type == DataType::Byte || c.type == DataType::Integer || c.type == DataType::Long) whole << col;
        if (c.type == DataType::Currency) currency << col;
        // a date may still arrive as a date text, which reading understands;
        // any other text has been refused before the range is looked at
        if (c.type == DataType::Date) {
            range << QStringLiteral("typeof(NEW.%1) IN ('integer', 'real') AND NEW.%1 NOT BETWEEN %2 AND %3").arg(col, lo, hi);
        } else {
            typed << col;
            // a text or a blob is never below '' (numbers and Null are)
            mismatch << QStringLiteral("NEW.%1 >= ''").arg(col);
            range << QStringLiteral("NEW.%1 NOT BETWEEN %2 AND %3").arg(col, lo, hi);
        }
    }
    // the conditions joined by OR; on UPDATE each only for a changed value
    auto any = [](const QStringList& conds, const QStringList& cols, bool update) {
        QStringList out;
        for (qsizetype i = 0; i < conds.size(); ++i)
            out << (update ? QStringLiteral("(NEW.%1 IS NOT OLD.%1 AND %2)").arg(cols[i], conds[i]) : QStringLiteral("(%1)").arg(conds[i]));
        return out.join(QStringLiteral(" OR "));
    };
    // rewrites the row when one of its values breaks the rule: `set` gives
    // a column's new value, its own when it keeps to the rule
    using Expr = std::function<QString(const QString&)>;
    // The trigger's WHEN fires if any listed column breaks the rule. Its UPDATE rewrites every
    // listed column of that row, and `set` returns a good value unchanged.
    auto fix = [&](const QStringList& cols, const Expr& bad, const Expr& set) {
        QStringList when, sets;
        for (const QString& c : cols) {
            when << QStringLiteral("(%1)").arg(bad(QStringLiteral("NEW.") + c));
            sets << c + QStringLiteral(" = ") + set(c);
        }
        return QStringLiteral("WHEN %1 BEGIN UPDATE %2 SET %3 WHERE rowid = NEW.rowid; END")
            .arg(when.join(QStringLiteral(" OR ")), t, sets.join(QStringLiteral(", ")));
    };
    pair(QStringLiteral("yesno"), yesNo, [&](bool) {
        // Null becomes 0, 0 and -1 stay as they are, and any other value, such as 1 or 'x',
        // becomes -1.
        return fix(yesNo, [](const QString& c) { return QStringLiteral("%1 IS NULL OR %1 NOT IN (0, -1)").arg(c); },
                   [](const QString& c) { return QStringLiteral("CASE WHEN %1 IS NULL THEN 0 WHEN %1 IN (0, -1) THEN %1 ELSE -1 END").arg(c); });
    });
    pair(QStringLiteral("check"), checked, [&](bool update) {
        QString b = QStringLiteral("BEGIN ");
        // The text test runs first, so a text value aborts with 3464 and not with the range error
        // it would also meet.
        if (!mismatch.isEmpty()) b += QStringLiteral("SELECT RAISE(ABORT, 'nerim:3464') WHERE %1; ").arg(any(mismatch, typed, update));
        return b + QStringLiteral("SELECT RAISE(ABORT, 'nerim:6') WHERE %1; END").arg(any(range, checked, update));
    });
    // a half goes to the even neighbour, as Jet stores it
    pair(QStringLiteral("int"), whole, [&](bool) {
        return fix(whole, [](const QString& c) { return QStringLiteral("typeof(%1) = 'real'").arg(c); },
                   [](const QString& c) {
                       // Only real values are changed, and a value exactly halfway goes to the
                       // even integer. For example, 2.5 gives 2*round(1.25) = 2, 3.5 gives
                       // 2*round(1.75) = 4, -2.5 gives 2*round(-1.25) = -2, and 2.6 gives round =
                       // 3.
                       return QStringLiteral("CASE typeof(%1) WHEN 'real' THEN CASE WHEN abs(%1 - CAST(%1 AS INTEGER)) = 0.5 "
                                             "THEN 2 * CAST(round(%1 / 2) AS INTEGER) ELSE CAST(round(%1) AS INTEGER) END ELSE %1 END")
                           .arg(c);
                   });
    });
    pair(QStringLiteral("cur"), currency, [&](bool) {
        // A real value with more than 4 decimals is rounded, for example 1.23456 to 1.2346.
        // Integers pass unchanged.
        return fix(currency, [](const QString& c) { return QStringLiteral("typeof(%1) = 'real' AND %1 <> round(%1, 4)").arg(c); },
                   [](const QString& c) { return QStringLiteral("CASE typeof(%1) WHEN 'real' THEN round(%1, 4) ELSE %1 END").arg(c); });
    });
    QStringList keyNulls;
    // Every field of a primary index, with any "-" stripped, must not be Null.
    for (auto& x : indexesOfTable(table)) {
        if (!x.first) continue;
        for (QString f : x.second) {
            if (f.startsWith(QLatin1Char('-'))) f = f.mid(1);
            keyNulls << QStringLiteral("NEW.%1 IS NULL").arg(sql::quoteName(f));
        }
    }
    if (!keyNulls.isEmpty()) {
        // A single trigger body covers all key fields. The UPDATE trigger has no OF list, so it
        // fires on any update of the row.
        QString body = QStringLiteral("FOR EACH ROW WHEN %1 BEGIN SELECT RAISE(ABORT, 'nerim:3058'); END").arg(keyNulls.join(QStringLiteral(" OR ")));
        QString base = QStringLiteral("nerim$key$") + table;
        run(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 %3").arg(sql::quoteName(base + QStringLiteral("$i")), t, body), Kind::AlterTable);
        run(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE ON %2 %3").arg(sql::quoteName(base + QStringLiteral("$u")), t, body), Kind::AlterTable);
    }
}

} // namespace nerim::db
