// Recordsets: rows are read when the recordset opens (so no lock is held on
// the file while a caller walks them); edits go back by rowid to the local
// table, or by key to the server table of a link.
#include "engine_impl.h"
#include "odbc.h"

#include <sqlite3.h>

#include <optional>

namespace nerim::db {

using sql::Kind;
using sql::Token;

namespace {
// Name under which openLocal puts the base table's rowid as the first select column; that column
// is read into Row::rowid and kept out of cols.
const char* const kRowid = "nerim$rowid";

// A source made of one name token is opened as a table, link or saved query rather than as SQL
// text.
bool bareName(const std::vector<Token>& t) { return t.size() == 1 && sql::isName(t[0]); }

// SELECT ... FROM one table [alias] with nothing that merges rows: the rows
// can be edited. Returns the index of the table token, or 0.
size_t singleTable(const std::vector<Token>& t)
{
    // Only tokens at parenthesis depth 0 are checked, so a FROM, JOIN or GROUP inside a bracketed
    // subquery does not stop editing, while a second top-level FROM does.
    if (t.empty() || !t[0].is("SELECT")) return 0;
    int depth = 0;
    size_t from = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const Token& k = t[i];
        if (k.kind == Token::LParen) { ++depth; continue; }
        if (k.kind == Token::RParen) { --depth; continue; }
        if (depth) continue;
        if (k.is("DISTINCT") || k.is("GROUP") || k.is("UNION") || k.is("JOIN") || k.is("HAVING") || k.is("LIMIT")) return 0;
        if (k.is("FROM")) {
            if (from) return 0;
            from = i;
        }
    }
    // After the table name only nothing, "AS alias" or a bare alias may come, then WHERE or ORDER:
    // for SELECT a FROM T x WHERE a > 1 the index of T is returned, while SELECT a FROM T, U gives
    // 0 because the comma is neither an alias nor WHERE or ORDER.
    if (!from || from + 1 >= t.size() || !sql::isName(t[from + 1])) return 0;
    size_t j = from + 2;
    if (j < t.size() && t[j].is("AS")) j += 2;
    else if (j < t.size() && sql::isName(t[j]) && !t[j].is("WHERE") && !t[j].is("ORDER")) ++j;
    if (j < t.size() && !(t[j].is("WHERE") || t[j].is("ORDER"))) return 0;
    return from + 1;
}

// Types of select-list items that SQLite cannot tell: MAX(date) is a date,
// CVDATE(...) is a date, and so on. Empty when the list cannot be followed
// (a "*" in it, for one).
std::vector<std::optional<DataType>> itemTypes(const std::vector<Token>& t, DatabaseImpl* db, const QStringList& tables)
{
    std::vector<std::optional<DataType>> out;
    if (t.empty() || !t[0].is("SELECT")) return out;
    size_t i = 1;
    // DISTINCT or ALL right after SELECT is not part of the first item.
    if (i < t.size() && (t[i].is("DISTINCT") || t[i].is("ALL"))) ++i;
    std::vector<std::pair<size_t, size_t>> items;
    int depth = 0;
    size_t start = i;
    // Items are split at commas of depth 0 up to the top-level FROM: SELECT MAX(d), CCUR(x) AS c
    // FROM T gives the token ranges "MAX(d)" and "CCUR(x) AS c".
    for (; i < t.size(); ++i) {
        if (t[i].kind == Token::LParen) ++depth;
        else if (t[i].kind == Token::RParen) --depth;
        else if (depth == 0 && t[i].kind == Token::Comma) { items.push_back({start, i}); start = i + 1; }
        else if (depth == 0 && t[i].is("FROM")) break;
    }
    items.push_back({start, i});
    // Gives a column's type from the first local table in the list that has a column of that name;
    // links and unknown names give no type.
    auto columnType = [&](const QString& name) -> std::optional<DataType> {
        for (const QString& tb : tables) {
            QString real = db->localTable(tb);
            if (real.isEmpty()) continue;
            for (auto& c : db->columns(real))
                if (c.name.compare(name, Qt::CaseInsensitive) == 0) return c.type;
        }
        return std::nullopt;
    };
    for (auto [a, b] : items) {
        // drop "AS alias" / "alias"
        if (b >= a + 2 && t[b - 2].is("AS")) b -= 2;
        // Only the AS form of alias is dropped, so an item ending in a bare alias such as MAX(d) m
        // no longer ends in ")" and is left without a type.
        std::optional<DataType> ty;
        for (size_t k = a; k < b; ++k)
            if (t[k].op("*")) return {};
        if (b == a + 1 && t[a].kind == Token::Date) ty = DataType::Date;
        // An item is one call when it reads name ( ... ) and the parenthesis opened after the name
        // closes only at the item's end; in f(a) + g(b) it closes before the end, so the item is
        // not one call.
        bool oneCall = b > a + 2 && t[a].kind == Token::Ident && t[a + 1].kind == Token::LParen && t[b - 1].kind == Token::RParen;
        for (size_t k = a + 1, d = 0; oneCall && k < b; ++k) {
            if (t[k].kind == Token::LParen) ++d;
            else if (t[k].kind == Token::RParen && --d == 0 && k != b - 1) oneCall = false;
        }
        if (oneCall) {
            const Token& f = t[a];
            if (f.is("MAX") || f.is("MIN") || f.is("FIRST") || f.is("LAST")) {
                // Aggregates take their argument column's type: MAX(d) is 4 tokens with the name
                // at index 2, and MAX(T.d) is 6 tokens with it at index 4; any other argument
                // gives no type.
                if (b - a == 4 && sql::isName(t[a + 2])) ty = columnType(t[a + 2].text);
                else if (b - a == 6 && sql::isName(t[a + 4]) && t[a + 3].kind == Token::Dot) ty = columnType(t[a + 4].text);
            } else if (f.is("CVDATE") || f.is("CDATE") || f.is("DATEVALUE") || f.is("DATEADD") || f.is("NOW") || f.is("DATE") ||
                       f.is("DATESERIAL") || f.is("TIMEVALUE") || f.is("TIMESERIAL") || f.is("TIME")) {
                ty = DataType::Date;
            } else if (f.is("CCUR")) {
                ty = DataType::Currency;
            } else if (f.is("CBOOL") || f.is("NERIM_ISNULL") || f.is("ISDATE") || f.is("ISNUMERIC")) {
                ty = DataType::Boolean;
            }
        }
        // One entry per select item, nullopt where no type could be worked out.
        out.push_back(ty);
    }
    return out;
}

// Returns the name the query uses for the table: the alias after AS, else a bare alias, else the
// table name itself; openLocal qualifies rowid with it, since SQLite no longer resolves the
// table's own name once an alias is given.
QString aliasOf(const std::vector<Token>& t, size_t tableTok)
{
    size_t j = tableTok + 1;
    if (j + 1 < t.size() && t[j].is("AS")) return t[j + 1].text;
    if (j < t.size() && sql::isName(t[j]) && !t[j].is("WHERE") && !t[j].is("ORDER")) return t[j].text;
    return t[tableTok].text;
}
} // namespace

// A single name is tried, in order, as a local table (a table recordset, or SELECT * for other
// types), a linked table with a connect string, and a saved query, which is sent as pass-through
// when it has a connect string; an unknown name raises 3078. Any other text must translate to a
// SELECT: one that linksOf finds a link for goes to the server, any other runs locally.
// dbOpenTable is refused with 3219 for links and SQL text.
std::unique_ptr<RecordsetImpl> DatabaseImpl::openRecordset(const QString& source, int type, int options)
{
    checkOpen();
    std::vector<Token> toks = sql::tokenize(source);
    while (!toks.empty() && toks.back().kind == Token::Semicolon) toks.pop_back();
    if (toks.empty()) raise(3078, {source});
    bool readOnlyRs = (options & dbReadOnly) != 0;
    std::unique_ptr<RecordsetImpl> rs;
    if (bareName(toks)) {
        QString name = toks[0].text;
        QString real = localTable(name);
        // A name starting with MSysNerim, such as MSysNerimSecurity, is not opened as a table; it
        // falls through to the link and query lookups, and to 3078 when neither matches.
        if (!real.isEmpty() && !real.startsWith(QLatin1String("MSysNerim"), Qt::CaseInsensitive)) {
            if (type == 0 || type == dbOpenTable) rs = openTable(real);
            else rs = openLocal(QStringLiteral("SELECT * FROM ") + sql::quoteName(real), type, real);
        } else if (auto link = findTable(name); link && !link->connect.isEmpty()) {
            if (type == dbOpenTable) raise(3219);
            rs = openLink(link, QString(), type, link->name);
        } else if (auto q = findQuery(name)) {
            if (!q->connect.trimmed().isEmpty()) rs = openPassThrough(*q);
            else rs = openLocal(q->sql, type, q->name);
        } else {
            raise(3078, {name});
        }
    } else {
        if (type == dbOpenTable) raise(3219);
        Statement st = statement(source);
        const std::shared_ptr<const sql::Translated> tr = st.tr;
        if (tr->kind != Kind::Select) raise(3219);
        if (auto link = linksOf(tr->tables, nullptr)) {
            // A query over a single link table is named after the link, a query over several after
            // its own text.
            rs = openLink(link, source, type, tr->tables.size() == 1 ? link->name : source);
        } else {
            rs = openLocal(source, type, QString(), true, &st);
        }
    }
    // dbReadOnly only clears updatable after opening; the rows and columns are read exactly as
    // without it.
    if (readOnlyRs) rs->updatable = false;
    return rs;
}

namespace {
// dbAlive holds the database's liveness weakly; checkOpen tests it before each use, so a recordset
// whose database object has gone raises 3420 instead of touching it.
std::unique_ptr<RecordsetImpl> newRs(DatabaseImpl* d, const QString& name, int type)
{
    auto rs = std::make_unique<RecordsetImpl>();
    rs->core = d->core;
    rs->db = d;
    rs->dbAlive = d->alive;
    rs->name = name;
    rs->type = type;
    return rs;
}

// Text keeps its declared size and other types take the default; Text and Memo are variable
// fields, the rest fixed, with the autoincrement flag added for a counter. base equal to name is
// what lets set() and update() write the column.
RecordsetImpl::Col colOf(const ColumnDef& c)
{
    RecordsetImpl::Col k;
    k.name = c.name;
    k.base = c.name;
    k.type = c.type;
    k.size = c.type == DataType::Text ? c.size : defaultSize(c.type);
    k.attributes = (c.type == DataType::Text || c.type == DataType::Memo ? dbVariableField : dbFixedField) | (c.counter ? dbAutoIncrField : 0);
    k.required = c.notNull;
    k.defaultValue = defaultFromSql(c.defaultSql);
    return k;
}
} // namespace

// A table recordset: the columns come from the schema and each row starts as a rowid only, loaded
// on first access through current() and loadRow. The rowid list is fixed at opening, so rows that
// other code adds afterwards are not in it, and a listed row deleted meanwhile raises 3167 when it
// is loaded.
std::unique_ptr<RecordsetImpl> DatabaseImpl::openTable(const QString& table)
{
    auto rs = newRs(this, table, dbOpenTable);
    for (auto& c : columns(table)) rs->cols.push_back(colOf(c));
    rs->table = table;
    rs->target = RecordsetImpl::Target::Local;
    rs->updatable = !readOnly;
    // only the row ids now: a big table opened to seek one row stays cheap
    QString text = QStringLiteral("SELECT rowid FROM %1").arg(sql::quoteName(table));
    SqliteStmt st(this, prepare(text, Kind::Select, true), true);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        RecordsetImpl::Row row;
        row.rowid = sqlite3_column_int64(st, 0);
        row.loaded = false;
        rs->rows.push_back(std::move(row));
    }
    // Any step result other than SQLITE_DONE is handed to fail with the statement text and the
    // table.
    if (rc != SQLITE_DONE) { fail(rc, Kind::Select, text, table); }
    st.finish();
    rs->pos = 0;
    return rs;
}

// Works out the columns of a prepared SELECT from column index first onward, first being 1 when a
// rowid column leads. A declared column whose name matches a base-table column takes that column's
// whole definition under the name shown, so an editable recordset keeps size, attributes and
// default; other declared columns get type and size from columnFromDecl. typed records which
// columns had a declared type; the rest are typed from the rows in openLocal.
std::shared_ptr<const DatabaseImpl::RecordsetShape> DatabaseImpl::recordsetShape(sqlite3_stmt* st, const QString& text, int first,
                                                                                const QString& base,
                                                                                const std::vector<ColumnDef>& baseCols)
{
    auto shape = std::make_shared<RecordsetShape>();
    const int n = sqlite3_column_count(st);
    for (int c = first; c < n; ++c) {
        RecordsetImpl::Col k;
        k.name = QString::fromUtf8(sqlite3_column_name(st, c));
        const char* decl = sqlite3_column_decltype(st, c);
        bool found = false;
        // SQLite gives no declared type for an expression, so a computed column never takes a base
        // column's definition, even when its alias matches a column name.
        if (decl && !base.isEmpty()) {
            for (auto& bc : baseCols)
                if (bc.name.compare(k.name, Qt::CaseInsensitive) == 0) {
                    QString shown = k.name;
                    k = colOf(bc);
                    k.name = shown;
                    found = true;
                    break;
                }
        }
        if (!found && decl) {
            ColumnDef cd = columnFromDecl(k.name, QString::fromUtf8(decl), false);
            k.type = cd.type;
            k.size = cd.type == DataType::Text ? cd.size : defaultSize(cd.type);
            k.attributes = dbFixedField;
        }
        shape->typed.push_back(decl != nullptr);
        shape->cols.push_back(std::move(k));
    }
    // A long text holds values (not lifted): it is not met again. Texts
    // whose literals stay are many: the map stays small.
    if (text.size() <= 4096) {
        // At 256 entries the whole map is cleared rather than trimmed, so the 257th text starts a
        // fresh map.
        if (recordsetShapes.size() >= 256) recordsetShapes.clear();
        recordsetShapes[text] = shape;
    }
    return shape;
}

// Runs a SELECT on the local file and reads every row. A dynaset on a writable file over one local
// table is rewritten to put that table's rowid first, so edits can go back by rowid; any other
// query is read without a base table, and its recordset is not made updatable here. ready passes
// in a statement already made by the caller.
std::unique_ptr<RecordsetImpl> DatabaseImpl::openLocal(const QString& jet, int type, const QString& name, bool lift,
                                                      Statement* ready)
{
    Statement s = ready ? std::move(*ready) : statement(jet, lift);
    const sql::Translated& tr = *s.tr;
    if (tr.kind != Kind::Select) raise(3219);
    // Type 0 stands for the default, a dynaset.
    int t = type == 0 ? dbOpenDynaset : type;
    auto rs = newRs(this, name.isEmpty() ? jet : name, t);
    bool wantEdit = (t == dbOpenDynaset) && !readOnly;
    QString text = tr.sql;
    QString base;
    std::vector<ColumnDef> baseCols;
    if (wantEdit) {
        size_t tt = singleTable(tr.tokens);
        if (tt) {
            base = localTable(tr.tokens[tt].text);
            if (!base.isEmpty()) {
                baseCols = columns(base);
                std::vector<Token> tok = tr.tokens;
                QString alias = aliasOf(tok, tt);
                // SELECT a FROM T x WHERE a > 1 becomes SELECT x.rowid AS "nerim$rowid", followed
                // by the original tokens after SELECT; singleTable has already refused DISTINCT,
                // so nothing can sit between SELECT and the first item.
                text = QStringLiteral("SELECT %1.rowid AS \"%2\", ").arg(sql::quoteName(alias), QLatin1String(kRowid)) + sql::render(tok, 1);
            }
        }
    }
    // A lifted statement's schema was read by statement(), an editable one's
    // by columns(): the columns kept below must be of this schema.
    if (base.isEmpty() && !s.lifted()) checkSchemaCookie();
    sqlite3_stmt* prepared = nullptr;
    try {
        prepared = prepare(text, Kind::Select, true, s.values);
    } catch (const EngineError&) {
        // Only a lifted statement is retried, and the retry passes lift as false, so it runs at
        // most once.
        if (!s.lifted()) throw;
        return openLocal(jet, type, name, false);   // fails as the caller's own text does, or runs that way
    }
    SqliteStmt st(this, prepared, true);
    bindAll(st, s);
    int n = sqlite3_column_count(st);
    int first = base.isEmpty() ? 0 : 1;
    // The columns follow from the text and the schema alone: made once.
    std::shared_ptr<const RecordsetShape> shape;
    // A cached shape is used only while its column count still matches the prepared statement:
    // after a column is added to T, SELECT * FROM T prepares one more column and the shape is
    // built again.
    if (auto it = recordsetShapes.find(text); it != recordsetShapes.end() && it->second->cols.size() == size_t(n - first))
        shape = it->second;
    else
        shape = recordsetShape(st, text, first, base, baseCols);
    rs->cols = shape->cols;
    const std::vector<bool>& typed = shape->typed;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        RecordsetImpl::Row row;
        if (first) row.rowid = sqlite3_column_int64(st, 0);
        for (int c = first; c < n; ++c) row.v.push_back(read(st, c, rs->cols[size_t(c - first)].type, typed[size_t(c - first)]));
        rs->rows.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        const Failure f = failure(rc);
        st.finish();
        // The failure is read before finish() so the error is the step's own; a lifted statement
        // is reported through plainSql rather than with its lifted text.
        raiseFailure(f, Kind::Select, s.lifted() ? plainSql(jet, s) : text, tr.tables.value(0));
    }
    st.finish();
    // columns of expressions: the type the expression gives, else the type
    // of their first value
    auto inferred = itemTypes(tr.tokens, this, tr.tables);
    // When the item list cannot be followed or its count differs from the columns read, every
    // untyped column falls back to typing from its values.
    if (inferred.size() != rs->cols.size()) inferred.assign(rs->cols.size(), std::nullopt);
    for (size_t c = 0; c < rs->cols.size(); ++c) {
        if (typed[c]) continue;
        auto& k = rs->cols[c];
        if (inferred[c]) {
            k.type = *inferred[c];
            k.size = k.type == DataType::Text ? 255 : defaultSize(k.type);
            for (auto& r : rs->rows) {
                try {
                    // A value that cannot be coerced to the inferred type is left as it was read.
                    r.v[c] = coerce(r.v[c], k.type, 0, k.name);
                } catch (const EngineError&) {
                }
            }
            continue;
        }
        // Without an inferred type the first non-null value decides: Long or Double for those
        // kinds, Text for any other, and a column of only nulls stays Text. In a Text column every
        // non-text value then becomes its plain text, so a column whose first value is "abc" and a
        // later one 5 holds "5".
        k.type = DataType::Text;
        for (auto& r : rs->rows) {
            const Value& v = r.v[c];
            if (v.isNull()) continue;
            k.type = v.kind() == Value::Kind::Long ? DataType::Long : v.kind() == Value::Kind::Double ? DataType::Double : DataType::Text;
            break;
        }
        k.size = k.type == DataType::Text ? 255 : defaultSize(k.type);
        if (k.type == DataType::Text)
            for (auto& r : rs->rows) if (!r.v[c].isNull() && r.v[c].kind() != Value::Kind::Text) r.v[c] = Value(r.v[c].toPlainText());
    }
    // Only a query rewritten with the leading rowid is made updatable here, pointed at its base
    // table.
    if (!base.isEmpty()) {
        rs->table = base;
        rs->target = RecordsetImpl::Target::Local;
        rs->updatable = true;
    }
    rs->pos = 0;
    return rs;
}

// Opens a recordset on a linked server table and reads all its rows at once. Without SQL text it
// selects everything from the link's server-side name (source, else the link's own name);
// otherwise the query is rewritten by odbcText with names mapping local link names to the
// server's. A dynaset over the bare link, or over a one-table query on a single link, is editable
// by key through the server.
std::unique_ptr<RecordsetImpl> DatabaseImpl::openLink(const std::shared_ptr<TableDef::Data>& link, const QString& jet, int type, const QString& name)
{
    OdbcConnection& c = odbcFor(link->connect);
    QString source = link->source.isEmpty() ? link->name : link->source;
    QString text;
    std::vector<Token> toks;
    if (jet.isEmpty()) {
        text = QStringLiteral("SELECT * FROM ") + c.quote(source);
    } else {
        toks = sql::tokenize(jet);
        std::map<QString, QString> names;
        linksOf(translate(jet).tables, &names);
        text = odbcText(toks, names);
    }
    OdbcResult r = c.run(text, {}, 0, true);
    int t = type == 0 ? dbOpenDynaset : type;
    auto rs = newRs(this, name, t);
    for (auto& oc : r.cols) {
        RecordsetImpl::Col k;
        k.name = oc.name;
        k.base = oc.name;
        k.type = oc.type;
        k.size = oc.size;
        k.attributes = oc.type == DataType::Text || oc.type == DataType::Memo ? dbVariableField : dbFixedField;
        rs->cols.push_back(k);
    }
    for (auto& row : r.rows) rs->rows.push_back({row, 0, false});
    bool editable = t == dbOpenDynaset && (jet.isEmpty() || (singleTable(sql::tokenize(jet)) != 0 && translate(jet).tables.size() == 1));
    if (editable) {
        rs->target = RecordsetImpl::Target::Odbc;
        rs->odbcConnect = link->connect;
        rs->table = source;
        // When any key field is missing from the columns read, the list is emptied, and update and
        // remove then match the row on every column that is not Memo, LongBinary or Single.
        rs->keyFields = link->keyFields;
        // a key left out of the columns read cannot find the row again
        for (const QString& kf : rs->keyFields)
            if (rs->column(kf) < 0) { rs->keyFields.clear(); break; }
        rs->updatable = true;
    }
    rs->pos = 0;
    return rs;
}

// Sends the saved query's text unchanged to its server and shows the result as a snapshot. A query
// marked as returning no records is still run and then raises 3219; one that should return rows
// but gives no columns raises 3325. Its columns have no base name, so set() refuses each of them
// with 3164.
std::unique_ptr<RecordsetImpl> DatabaseImpl::openPassThrough(QueryDef::Data& q)
{
    OdbcConnection& c = odbcFor(q.connect);
    OdbcResult r = c.run(q.sql, {}, q.timeout, q.returnsRecords);
    if (!q.returnsRecords) raise(3219);
    if (r.cols.empty()) raise(3325);
    auto rs = newRs(this, q.name, dbOpenSnapshot);
    for (auto& oc : r.cols) {
        RecordsetImpl::Col k;
        k.name = oc.name;
        k.type = oc.type;
        k.size = oc.size;
        rs->cols.push_back(k);
    }
    for (auto& row : r.rows) rs->rows.push_back({row, 0, false});
    rs->pos = 0;
    return rs;
}

// ---- RecordsetImpl ------------------------------------------------------------

void RecordsetImpl::checkOpen() const
{
    // Raises 3420 when the recordset is closed, its database object has gone, or the database has
    // no SQLite handle open.
    if (!open || dbAlive.expired() || !db || !db->db) raise(3420);
}

// While editing, the edit buffer stands for the current row. Otherwise pos must be on a row (3021)
// that is not deleted (3167), and a row not yet loaded is read now; loadRow marks it deleted and
// raises 3167 when the table no longer has it.
const std::vector<Value>& RecordsetImpl::current() const
{
    checkOpen();
    if (editMode != dbEditNone) return buf;
    if (pos < 0 || pos >= long(rows.size())) raise(3021);
    if (rows[size_t(pos)].deleted) raise(3167);
    if (!rows[size_t(pos)].loaded) loadRow(size_t(pos));
    return rows[size_t(pos)].v;
}

// Gives -1 when no column has the name.
int RecordsetImpl::column(const QString& name) const
{
    // Letter case changes no length: only names of the same length compared.
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i].name.size() == name.size() && cols[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

Value RecordsetImpl::get(int c) const
{
    return current()[size_t(c)];
}

// Writes only into the edit buffer, coerced to the column's type, with Text limited to its size.
// Counter columns and columns with no base, such as expressions and pass-through results, refuse
// with 3164; dirty marks the column for update().
void RecordsetImpl::set(int c, const Value& v)
{
    checkOpen();
    if (editMode == dbEditNone) raise(3020);
    const Col& k = cols[size_t(c)];
    if (k.attributes & dbAutoIncrField) raise(3164);
    if (k.base.isEmpty()) raise(3164);
    buf[size_t(c)] = coerce(v, k.type, k.type == DataType::Text ? k.size : 0, k.name);
    dirty[size_t(c)] = true;
}

// Writes the edit buffer back using only the dirty columns. A Local target uses INSERT, or UPDATE
// ... WHERE rowid = ?, then reads the row back so defaults and the database's own changes show; an
// Odbc target uses INSERT, or UPDATE with a WHERE on the values first read, and keeps the buffer
// as the row. Any other target raises 3027.
void RecordsetImpl::update()
{
    checkOpen();
    if (editMode == dbEditNone) raise(3020);
    std::vector<int> changed;
    for (size_t c = 0; c < cols.size(); ++c)
        if (dirty[c]) changed.push_back(int(c));
    // Reads one row back by rowid; columns with no base keep the buffer's value, and when the row
    // is not found the buffer itself becomes the row.
    auto reloadLocal = [&](qint64 rowid) -> Row {
        QStringList names;
        for (auto& k : cols) names << (k.base.isEmpty() ? QStringLiteral("NULL") : sql::quoteName(k.base));
        QString text = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(names.join(QStringLiteral(", ")), sql::quoteName(table));
        SqliteStmt st(db, db->prepare(text, Kind::Select, true), true);
        sqlite3_bind_int64(st, 1, rowid);
        Row row;
        row.rowid = rowid;
        if (sqlite3_step(st) == SQLITE_ROW)
            for (size_t c = 0; c < cols.size(); ++c)
                row.v.push_back(cols[c].base.isEmpty() ? buf[c] : DatabaseImpl::read(st, int(c), cols[c].type, true));
        else
            row.v = buf;
        st.finish();
        return row;
    };
    if (target == Target::Local) {
        Kind kind = editMode == dbEditAdd ? Kind::Insert : Kind::Update;
        QString text;
        std::vector<Value> params;
        if (editMode == dbEditAdd) {
            QStringList names, marks;
            for (int c : changed) { names << sql::quoteName(cols[size_t(c)].base); marks << QStringLiteral("?"); params.push_back(buf[size_t(c)]); }
            // An add with no set column uses DEFAULT VALUES, so every column takes its default.
            text = names.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(sql::quoteName(table))
                                   : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(sql::quoteName(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        } else {
            // An edit that changed nothing runs no statement and just leaves edit mode.
            if (changed.empty()) { editMode = dbEditNone; return; }
            QStringList sets;
            for (int c : changed) { sets << sql::quoteName(cols[size_t(c)].base) + QStringLiteral(" = ?"); params.push_back(buf[size_t(c)]); }
            text = QStringLiteral("UPDATE %1 SET %2 WHERE rowid = ?").arg(sql::quoteName(table), sets.join(QStringLiteral(", ")));
        }
        SqliteStmt st(db, db->prepare(text, kind, true), true);
        for (size_t k = 0; k < params.size(); ++k) DatabaseImpl::bind(st, int(k + 1), params[k]);
        // The rowid comes after the SET values: with two changed columns it is bound as parameter
        // 3.
        if (editMode == dbEditInProgress) sqlite3_bind_int64(st, int(params.size() + 1), rows[size_t(pos)].rowid);
        int rc = sqlite3_step(st);
        if (rc != SQLITE_DONE) { db->fail(rc, kind, text, table); }
        // The change count and the new rowid are read right after the step, before any other
        // statement on the connection could alter them; 0 changes means the row was no longer
        // there and raises 3167.
        long changes = long(sqlite3_changes64(db->db));
        qint64 rowid = editMode == dbEditAdd ? sqlite3_last_insert_rowid(db->db) : rows[size_t(pos)].rowid;
        st.finish();
        if (changes == 0) raise(3167);
        Row row = reloadLocal(rowid);
        if (editMode == dbEditAdd) {
            rows.push_back(row);
            lastModified = long(rows.size()) - 1;
        } else {
            rows[size_t(pos)] = row;
            lastModified = pos;
        }
    } else if (target == Target::Odbc) {
        OdbcConnection& c = db->odbcFor(odbcConnect);
        std::vector<Value> params;
        QString text;
        if (editMode == dbEditAdd) {
            QStringList names, marks;
            for (int k : changed) { names << c.quote(cols[size_t(k)].base); marks << QStringLiteral("?"); params.push_back(buf[size_t(k)]); }
            text = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(c.quote(table), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
        } else {
            if (changed.empty()) { editMode = dbEditNone; return; }
            QStringList sets, where;
            for (int k : changed) { sets << c.quote(cols[size_t(k)].base) + QStringLiteral(" = ?"); params.push_back(buf[size_t(k)]); }
            const std::vector<Value>& orig = rows[size_t(pos)].v;
            // Without key fields, every column but Memo, LongBinary and Single is matched against
            // the row as first read: a row (1, "a", NULL) gives Id = ? AND N = ? AND X IS NULL,
            // since = never matches a NULL.
            QStringList keys = keyFields;
            if (keys.isEmpty())
                for (auto& k : cols) if (k.type != DataType::Memo && k.type != DataType::LongBinary && k.type != DataType::Single) keys << k.name;
            for (const QString& kf : keys) {
                int ci = column(kf);
                if (orig[size_t(ci)].isNull()) where << c.quote(cols[size_t(ci)].base) + QStringLiteral(" IS NULL");
                else { where << c.quote(cols[size_t(ci)].base) + QStringLiteral(" = ?"); params.push_back(orig[size_t(ci)]); }
            }
            text = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(c.quote(table), sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND ")));
        }
        OdbcResult r = c.run(text, params, 0, false);
        // No row matched the values first read, so the server row was changed or removed since
        // then; this raises 3197.
        if (editMode == dbEditInProgress && r.rowCount == 0) raise(3197);
        if (editMode == dbEditAdd) {
            rows.push_back({buf, 0, false});
            lastModified = long(rows.size()) - 1;
        } else {
            rows[size_t(pos)].v = buf;
            lastModified = pos;
        }
    } else {
        raise(3027);
    }
    // Edit mode ends only after success; a raise above leaves the buffer and edit mode in place
    // for another try.
    editMode = dbEditNone;
}

// Reads the current row again for a local recordset; for links, or a position off the rows,
// nothing happens.
void RecordsetImpl::refreshCurrent()
{
    if (target != Target::Local || pos < 0 || pos >= long(rows.size())) return;
    loadRow(size_t(pos));
}

// Fills row i from the table by its rowid; it is const and still writes rows, so that current()
// can load rows on first access. Columns with no base keep what they held, and resize adds empty
// Values for a row never loaded. A rowid no longer in the table marks the row deleted and raises
// 3167.
void RecordsetImpl::loadRow(size_t i) const
{
    QStringList names;
    for (auto& k : cols) names << (k.base.isEmpty() ? QStringLiteral("NULL") : sql::quoteName(k.base));
    QString text = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?").arg(names.join(QStringLiteral(", ")), sql::quoteName(table));
    SqliteStmt st(db, db->prepare(text, Kind::Select, true), true);
    sqlite3_bind_int64(st, 1, rows[i].rowid);
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
        Row& row = rows[i];
        row.v.resize(cols.size());
        for (size_t c = 0; c < cols.size(); ++c)
            if (!cols[c].base.isEmpty()) row.v[c] = DatabaseImpl::read(st, int(c), cols[c].type, true);
        row.loaded = true;
        st.finish();
        return;
    }
    st.finish();
    if (rc != SQLITE_DONE) db->fail(rc, Kind::Select, text, table);
    rows[i].deleted = true;
    raise(3167);
}

// Deletes the current row; current() first checks the position and the deleted flag and, for an
// unloaded table row, that the row still exists. Local rows go by rowid, link rows by the same key
// or all-column match as update. The row is only marked deleted, so the other rows keep their
// positions.
void RecordsetImpl::remove()
{
    checkOpen();
    if (!updatable) raise(3027);
    current();
    Row& row = rows[size_t(pos)];
    if (target == Target::Local) {
        db->run(QStringLiteral("DELETE FROM %1 WHERE rowid = ?").arg(sql::quoteName(table)), Kind::Delete, {Value::dbl(double(row.rowid))});
    } else {
        OdbcConnection& c = db->odbcFor(odbcConnect);
        QStringList keys = keyFields, where;
        std::vector<Value> params;
        if (keys.isEmpty())
            for (auto& k : cols) if (k.type != DataType::Memo && k.type != DataType::LongBinary && k.type != DataType::Single) keys << k.name;
        for (const QString& kf : keys) {
            int ci = column(kf);
            if (row.v[size_t(ci)].isNull()) where << c.quote(cols[size_t(ci)].base) + QStringLiteral(" IS NULL");
            else { where << c.quote(cols[size_t(ci)].base) + QStringLiteral(" = ?"); params.push_back(row.v[size_t(ci)]); }
        }
        c.run(QStringLiteral("DELETE FROM %1 WHERE %2").arg(c.quote(table), where.join(QStringLiteral(" AND "))), params, 0, false);
    }
    row.deleted = true;
}

// Only for table recordsets (3251). Finds the named index among the table's indexes by name
// without regard to case, raising 3265 when it or one of its fields is missing, keeps its column
// numbers for seek, and replaces the rows with the table's rowids in index order, all unloaded.
// pos goes back to the first row and any edit is dropped.
void RecordsetImpl::setIndex(const QString& name)
{
    checkOpen();
    if (type != dbOpenTable) raise(3251);
    auto t = db->findTable(table);
    if (!t) raise(3265);
    db->loadTableDetails(*t);
    std::shared_ptr<Index::Data> found;
    for (auto& i : t->indexes)
        if (i->name.compare(name, Qt::CaseInsensitive) == 0) found = i;
    if (!found) raise(3265);
    indexCols.clear();
    QStringList order;
    // A leading "-" marks a descending field: "-Date" orders by Date DESC.
    for (QString f : found->fields) {
        bool desc = f.startsWith(QLatin1Char('-'));
        if (desc) f = f.mid(1);
        int c = column(f);
        if (c < 0) raise(3265);
        indexCols.push_back(c);
        order << sql::quoteName(f) + (desc ? QStringLiteral(" DESC") : QString());
    }
    // the rows in the index's order
    QString text = QStringLiteral("SELECT rowid FROM %1 ORDER BY %2").arg(sql::quoteName(table), order.join(QStringLiteral(", ")));
    SqliteStmt st(db, db->prepare(text, Kind::Select, true), true);
    std::vector<Row> fresh;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        Row row;
        row.rowid = sqlite3_column_int64(st, 0);
        row.loaded = false;
        fresh.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) { db->fail(rc, Kind::Select, text, table); }
    st.finish();
    rows = std::move(fresh);
    index = found->name;
    pos = 0;
    editMode = dbEditNone;
}

// Moves to the first row that matches keys against the current index; noMatch stays true when none
// does, and pos is then left where it was. Keys pair with the index's leading columns, 1 to 13 of
// them, and op must be one of =, >=, >, <=, <.
void RecordsetImpl::seek(const QString& op, const std::vector<Value>& keys)
{
    checkOpen();
    if (type != dbOpenTable) raise(3251);
    if (index.isEmpty()) raise(3019);
    if (keys.empty() || keys.size() > indexCols.size() || keys.size() > 13) raise(3001);
    QString o = op.trimmed();
    if (o != QLatin1String("=") && o != QLatin1String(">=") && o != QLatin1String(">") && o != QLatin1String("<=") && o != QLatin1String("<")) raise(3001);
    QStringList lhs, rhs, order;
    std::vector<Value> params;
    for (size_t k = 0; k < keys.size(); ++k) {
        const Col& c = cols[size_t(indexCols[k])];
        lhs << sql::quoteName(c.base);
        rhs << QStringLiteral("?");
        // Null keys pass unchanged; others are coerced to the column's type, so the text "5"
        // compares with an integer column as 5.
        params.push_back(keys[k].isNull() ? keys[k] : coerce(keys[k], c.type, 0, c.name));
    }
    // For < and <= the order is descending, so LIMIT 1 gives the nearest row below the key; the
    // order covers every index column, not only those given.
    for (int ic : indexCols) order << sql::quoteName(cols[size_t(ic)].base) + (o.startsWith(QLatin1Char('<')) ? QStringLiteral(" DESC") : QString());
    QString cond;
    if (o == QLatin1String("=")) {
        QStringList parts;
        // IS rather than = lets a Null key find a row whose value is Null.
        for (int k = 0; k < lhs.size(); ++k) parts << lhs[k] + QStringLiteral(" IS ?");
        cond = parts.join(QStringLiteral(" AND "));
    } else {
        // A row-value comparison: keys (3, "b") with > give (A, B) > (?, ?), which holds for (3,
        // "c") and (4, "a"): the first column decides and later ones only break ties.
        cond = QStringLiteral("(%1) %2 (%3)").arg(lhs.join(QStringLiteral(", ")), o, rhs.join(QStringLiteral(", ")));
    }
    auto r = db->query(QStringLiteral("SELECT rowid FROM %1 WHERE %2 ORDER BY %3 LIMIT 1").arg(sql::quoteName(table), cond, order.join(QStringLiteral(", "))), params);
    editMode = dbEditNone;
    noMatch = true;
    if (r.empty()) return;
    qint64 rowid = r[0][0].toInt64();
    // The rowid found is looked up in this recordset's rows; a row deleted through this recordset,
    // or one not in its row list, leaves noMatch true.
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].rowid == rowid && !rows[i].deleted) {
            pos = long(i);
            noMatch = false;
            return;
        }
}

} // namespace nerim::db
