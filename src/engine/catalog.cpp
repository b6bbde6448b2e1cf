// The collections of table definitions and saved queries as the file keeps
// them (sqlite_master and MSysNerimObjects).
#include "engine_impl.h"

namespace nerim::db {

using sql::Kind;
using sql::Token;

// ---- collections ------------------------------------------------------------

void DatabaseImpl::loadTables()
{
    if (tablesLoaded) return;
    std::vector<std::shared_ptr<TableDef::Data>> fresh;
    auto local = query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND substr(name,1,7) <> 'sqlite_' "
                                      "AND lower(substr(name,1,9)) <> 'msysnerim' AND name <> 'nerim$rebuild'"));
    for (auto& r : local) {
        auto d = std::make_shared<TableDef::Data>();
        d->db = this;
        d->dbAlive = alive;
        d->name = r[0].toText();
        d->stored = true;
        fresh.push_back(d);
    }
    // Linked tables exist only as LINK rows in MSysNerimObjects, so these rows are read only when
    // that table is present in the file.
    if (!localTable(QStringLiteral("MSysNerimObjects")).isEmpty()) {
        auto links = query(QStringLiteral("SELECT Name, Connect, SourceTable, Attributes, Fields, KeyFields FROM MSysNerimObjects WHERE Kind = 'LINK'"));
        for (auto& r : links) {
            auto d = std::make_shared<TableDef::Data>();
            d->db = this;
            d->dbAlive = alive;
            d->name = r[0].toText();
            d->connect = r[1].isNull() ? QString() : r[1].toText();
            d->source = r[2].isNull() ? QString() : r[2].toText();
            // dbAttachedODBC is always ORed in, so every row read here counts as attached whatever
            // its stored Attributes value holds.
            d->attributes = long(r[3].toInt64()) | dbAttachedODBC;
            d->stored = true;
            QString fields = r[4].isNull() ? QString() : r[4].toText();
            // Fields holds one line per field, with name, type number and size split by tabs. For
            // example, "Id\t4\t4" gives a field Id of DataType(4) with size 4. Missing parts come
            // back empty or zero through value().
            for (const QString& line : fields.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                QStringList p = line.split(QLatin1Char('\t'));
                auto f = std::make_shared<Field::Data>();
                f->name = p.value(0);
                f->type = DataType(p.value(1).toInt());
                f->size = p.value(2).toLong();
                f->table = d;
                d->fields.push_back(f);
            }
            d->keyFields = r[5].isNull() ? QStringList() : r[5].toText().split(QLatin1Char('\t'), Qt::SkipEmptyParts);
            // Marked loaded because the field list came from the row, so loadTableDetails returns
            // at once for these tables.
            d->loaded = true;
            fresh.push_back(d);
        }
    }
    // Sorting by name ignores case, so the collection order does not depend on how names are
    // capitalised.
    std::sort(fresh.begin(), fresh.end(), [](auto& a, auto& b) { return a->name.compare(b->name, Qt::CaseInsensitive) < 0; });
    // keep the objects callers already hold
    for (auto& f : fresh)
        for (auto& old : tables)
            if (old->name.compare(f->name, Qt::CaseInsensitive) == 0 && old->connect == f->connect) {
                // A fresh entry whose name matches, ignoring case, and whose connect string is
                // equal is replaced by the existing object, so pointers callers hold stay valid.
                // Its cached fields and indexes are dropped.
                old->loaded = false;
                old->linkIndexesLoaded = false;
                old->fields.clear();
                old->indexes.clear();
                // Linked entries take their fields, key fields, source and attributes from the row
                // right away. Local ones stay unloaded and are filled on demand by
                // loadTableDetails.
                if (!f->connect.isEmpty()) { old->fields = f->fields; old->keyFields = f->keyFields; old->loaded = true; old->source = f->source; old->attributes = f->attributes; }
                f = old;
                break;
            }
    // Objects with no match among the rows just read drop out of the collection.
    tables = fresh;
    tablesLoaded = true;
}

void DatabaseImpl::loadTableDetails(TableDef::Data& t)
{
    // Definitions not yet stored keep their in-memory fields and indexes untouched.
    if (t.loaded || !t.stored) return;
    QString real = localTable(t.name);
    // Error 3265 is raised when the name no longer maps to a local table.
    if (real.isEmpty()) raise(3265);
    t.fields.clear();
    t.indexes.clear();
    // t is only a reference, so the owning pointer used for each field's and index's table link is
    // looked up by name.
    auto self = findTable(t.name);
    for (auto& c : columns(real)) {
        auto f = std::make_shared<Field::Data>();
        f->name = c.name;
        f->type = c.type;
        // Only Text keeps the column's declared size; every other type gets defaultSize for its
        // type.
        f->size = c.type == DataType::Text ? c.size : defaultSize(c.type);
        f->attributes = (c.type == DataType::Text || c.type == DataType::Memo ? dbVariableField : dbFixedField) | (c.counter ? dbAutoIncrField : 0);
        f->required = c.notNull;
        f->defaultValue = defaultFromSql(c.defaultSql);
        f->table = self;
        t.fields.push_back(f);
    }
    for (auto& x : indexesOf(this, real)) {
        auto i = std::make_shared<Index::Data>();
        i->name = x.name;
        i->primary = x.primary;
        i->unique = x.unique;
        i->ignoreNulls = x.ignoreNulls;
        // Required is set only for primary-key indexes.
        i->required = x.primary;
        i->fields = x.fields;
        i->stored = true;
        i->sqliteName = x.sqliteName;
        i->table = self;
        t.indexes.push_back(i);
    }
    t.loaded = true;
}

void DatabaseImpl::appendTable(const std::shared_ptr<TableDef::Data>& t)
{
    // Appending a definition that is already stored raises 3367.
    if (t->stored) raise(3367);
    checkName(t->name);
    for (auto& f : t->fields) checkName(f->name);
    // A non-blank connect string hands the definition to linkTable before the name-in-use and
    // empty-field checks run.
    if (!t->connect.trimmed().isEmpty()) { linkTable(t); return; }
    if (nameInUse(t->name)) raise(3010, {t->name});
    if (t->fields.empty()) raise(3264);
    atomically([&] {
        QStringList defs;
        for (auto& f : t->fields) {
            ColumnDef c;
            c.name = f->name;
            c.type = f->type;
            // A Text field with no positive size is created with size 255.
            c.size = f->type == DataType::Text ? (f->size > 0 ? f->size : 255) : defaultSize(f->type);
            c.counter = (f->attributes & dbAutoIncrField) != 0;
            // Counter columns are never declared NOT NULL, even when marked required.
            c.notNull = f->required && !c.counter;
            c.defaultSql = defaultToSql(f->defaultValue, f->type);
            defs << columnSql(c);
        }
        run(QStringLiteral("CREATE TABLE %1 (%2)").arg(sql::quoteName(t->name), defs.join(QStringLiteral(", "))), Kind::CreateTable);
        yesNoTriggers(t->name);
        for (auto& i : t->indexes)
            createIndexInternal(t->name, i->name, i->fields, i->unique || i->primary, i->primary, i->ignoreNulls, i->required);
    });
    // The collection is reloaded so the new table appears, and its details are read back from the
    // file on first use.
    t->stored = true;
    t->loaded = false;
    t->db = this;
    t->dbAlive = alive;
    tablesLoaded = false;
    loadTables();
}

void DatabaseImpl::loadQueries()
{
    // This lazy load is forced again when deleteQuery clears queriesLoaded.
    if (queriesLoaded) return;
    std::vector<std::shared_ptr<QueryDef::Data>> fresh;
    if (!localTable(QStringLiteral("MSysNerimObjects")).isEmpty()) {
        auto rows = query(QStringLiteral("SELECT Name, SqlText, Connect, OdbcTimeout, ReturnsRecords FROM MSysNerimObjects WHERE Kind = 'QUERY' ORDER BY Name COLLATE NOCASE"));
        for (auto& r : rows) {
            std::shared_ptr<QueryDef::Data> q;
            // An existing object matched by name, ignoring case, is refreshed in place rather than
            // replaced.
            for (auto& old : queries)
                if (old->name.compare(r[0].toText(), Qt::CaseInsensitive) == 0) q = old;
            if (!q) q = std::make_shared<QueryDef::Data>();
            q->db = this;
            q->dbAlive = alive;
            q->name = r[0].toText();
            q->sql = r[1].isNull() ? QString() : r[1].toText();
            q->connect = r[2].isNull() ? QString() : r[2].toText();
            q->timeout = int(r[3].toInt64());
            // saveQuery stores true as -1, and any nonzero value reads back as true.
            q->returnsRecords = r[4].toInt64() != 0;
            q->stored = true;
            fresh.push_back(q);
        }
    }
    queries = fresh;
    queriesLoaded = true;
}

void DatabaseImpl::saveQuery(QueryDef::Data& q)
{
    // A read-only database raises 3027.
    if (readOnly) raise(3027);
    // An empty connect string is stored as NULL. queriesLoaded is not cleared here, so an already
    // loaded collection is not re-read.
    run(QStringLiteral("INSERT OR REPLACE INTO MSysNerimObjects (Name, Kind, SqlText, Connect, OdbcTimeout, ReturnsRecords) VALUES (?, 'QUERY', ?, ?, ?, ?)"),
        Kind::Insert, {Value(q.name), Value(q.sql), q.connect.isEmpty() ? Value::null() : Value(q.connect), Value::longInt(q.timeout),
                       Value::longInt(q.returnsRecords ? -1 : 0)});
    forgetTranslations();
}

void DatabaseImpl::deleteQuery(const QString& name)
{
    auto q = findQuery(name);
    if (!q) raise(3265);
    run(QStringLiteral("DELETE FROM MSysNerimObjects WHERE Name = ? AND Kind = 'QUERY'"), Kind::Delete, {Value(q->name)});
    // The held object is marked unstored, and the next loadQueries leaves it out of the
    // collection.
    q->stored = false;
    queriesLoaded = false;
    forgetTranslations();
}

} // namespace nerim::db
