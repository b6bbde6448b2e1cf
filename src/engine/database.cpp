// The host's file: SQLite with Jet's meaning. Opening (lock file, password),
// statements, data definition and the engine's system tables.
#include "engine_impl.h"
#include "odbc.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QSysInfo>

#include <list>
#include <openssl/crypto.h>

namespace nerim::db {

using sql::Kind;
using sql::Token;

// ---- prepared statements kept between calls -------------------------------

class StmtCache {
public:
    explicit StmtCache(size_t cap) : cap_(cap) {}
    ~StmtCache() { clear(); }
    sqlite3_stmt* take(const QString& sql)
    {
        auto it = map_.find(sql);
        if (it == map_.end()) return nullptr;
        sqlite3_stmt* s = it->second->second;
        order_.erase(it->second);
        map_.erase(it);
        return s;
    }
    void put(const QString& sql, sqlite3_stmt* s)
    {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        if (map_.count(sql)) { sqlite3_finalize(s); return; }
        order_.push_front({sql, s});
        map_[sql] = order_.begin();
        while (order_.size() > cap_) {
            auto& last = order_.back();
            sqlite3_finalize(last.second);
            map_.erase(last.first);
            order_.pop_back();
        }
    }
    void clear()
    {
        for (auto& e : order_) sqlite3_finalize(e.second);
        order_.clear();
        map_.clear();
    }
private:
    size_t cap_;
    std::list<std::pair<QString, sqlite3_stmt*>> order_;
    std::unordered_map<QString, std::list<std::pair<QString, sqlite3_stmt*>>::iterator> map_;
};

DatabaseImpl::DatabaseImpl() : cache(std::make_unique<StmtCache>(48)) {}
DatabaseImpl::~DatabaseImpl() { close(); }

DatabaseImpl* TableDef::Data::checkDb() const
{
    if (!db || dbAlive.expired() || !db->db) raise(3420);
    return db;
}
DatabaseImpl* QueryDef::Data::checkDb() const
{
    if (!db || dbAlive.expired() || !db->db) raise(3420);
    return db;
}

namespace {
QString connectItem(const QString& connect, const char* key)
{
    for (const QString& item : connect.split(QLatin1Char(';'))) {
        int eq = int(item.indexOf(QLatin1Char('=')));
        if (eq > 0 && item.left(eq).trimmed().compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return item.mid(eq + 1);
    }
    return {};
}
const int kIterations = 60000;
QString hostName() { return QSysInfo::machineHostName(); }
} // namespace

void DatabaseImpl::open(const QString& p, bool excl, bool ro, const QString& connect, bool create, const QString& newPwd)
{
    path = p;
    exclusive = excl;
    readOnly = ro;
    QFileInfo fi(p);
    if (create) {
        if (fi.exists()) raise(3204, {p});
        if (!fi.absoluteDir().exists()) raise(3044, {fi.absolutePath()});
    } else if (!fi.exists() || fi.isDir()) {
        raise(3024, {p});
    }
    switch (lock.acquire(p, excl)) {
    case LockFile::Result::Ok: break;
    // Jet's numbers: asking for exclusive use of a file in use is 3356;
    // any opening of a file held exclusively is 3045.
    case LockFile::Result::InUse: raise(3356, {QStringLiteral("Admin"), hostName()});
    case LockFile::Result::HeldExclusively: raise(3045, {p});
    case LockFile::Result::Failed:
        if (!ro) raise(3051, {p});
        break;
    }
    try {
        int flags = ro ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0));
        int rc = sqlite3_open_v2(QFile::encodeName(p).constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            if (db) { sqlite3_close_v2(db); db = nullptr; }
            raise(rc == SQLITE_CANTOPEN ? 3051 : 3043, {p});
        }
        sqlite3_extended_result_codes(db, 1);
        sqlite3_busy_timeout(db, core->busyMs);
        registerJetFunctions(db);
        // a file that is not a database at all
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) raise(3343, {p});
        if (rc == SQLITE_BUSY) raise(3218);
        if (rc != SQLITE_OK) raise(3049, {p});
        if (create) {
            run(QStringLiteral("PRAGMA journal_mode=DELETE"));
            ensureSystemTables();
            if (!newPwd.isEmpty()) {
                QByteArray salt = randomSalt();
                run(QStringLiteral("INSERT INTO MSysNerimSecurity (Id, Salt, Iterations, Hash) VALUES (1, ?, ?, ?)"), Kind::Insert,
                    {Value(QString::fromLatin1(salt.toHex())), Value::longInt(kIterations),
                     Value(QString::fromLatin1(passwordHash(newPwd, salt, kIterations).toHex()))});
            }
        } else {
            if (!readOnly) ensureSystemTables();
            if (!localTable(QStringLiteral("MSysNerimSecurity")).isEmpty()) {
                auto rows = query(QStringLiteral("SELECT Salt, Iterations, Hash FROM MSysNerimSecurity WHERE Id = 1"));
                if (!rows.empty()) {
                    QByteArray salt = QByteArray::fromHex(rows[0][0].toText().toLatin1());
                    int it = int(rows[0][1].toInt64());
                    QByteArray want = QByteArray::fromHex(rows[0][2].toText().toLatin1());
                    QByteArray got = passwordHash(connectItem(connect, "pwd"), salt, it);
                    if (want.size() != got.size() || CRYPTO_memcmp(want.constData(), got.constData(), size_t(got.size())) != 0)
                        raise(3031);
                }
            }
        }
    } catch (...) {
        close();
        throw;
    }
}

void DatabaseImpl::close()
{
    odbc.clear();
    if (cache) cache->clear();
    translations.clear();
    if (db) {
        sqlite3_close_v2(db);
        db = nullptr;
    }
    lock.release();
    tables.clear();
    queries.clear();
    tablesLoaded = queriesLoaded = false;
}

void DatabaseImpl::checkOpen() const
{
    if (!db) raise(3420);
}

void DatabaseImpl::ensureSystemTables()
{
    static const char* const ddl[] = {
        "CREATE TABLE IF NOT EXISTS MSysNerimObjects (Name TEXT NOT NULL PRIMARY KEY COLLATE NOCASE, Kind TEXT NOT NULL, "
        "Connect TEXT, SourceTable TEXT, Attributes INTEGER NOT NULL DEFAULT 0, SqlText TEXT, OdbcTimeout INTEGER NOT NULL DEFAULT 60, "
        "ReturnsRecords INTEGER NOT NULL DEFAULT -1, Fields TEXT, KeyFields TEXT)",
        "CREATE TABLE IF NOT EXISTS MSysNerimIndexes (TableName TEXT NOT NULL COLLATE NOCASE, IndexName TEXT NOT NULL COLLATE NOCASE, "
        "SqliteName TEXT NOT NULL, IsPrimary INTEGER NOT NULL DEFAULT 0, IgnoreNulls INTEGER NOT NULL DEFAULT 0, "
        "PRIMARY KEY (TableName, IndexName))",
        "CREATE TABLE IF NOT EXISTS MSysNerimSecurity (Id INTEGER PRIMARY KEY CHECK (Id = 1), Salt TEXT NOT NULL, "
        "Iterations INTEGER NOT NULL, Hash TEXT NOT NULL)",
    };
    auto have = query(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ('MSysNerimObjects','MSysNerimIndexes','MSysNerimSecurity')"));
    if (!have.empty() && have[0][0].toInt64() == 3) return;
    for (const char* s : ddl) run(QString::fromLatin1(s));
}

// ---- SQLite plumbing ------------------------------------------------------

sqlite3_stmt* DatabaseImpl::prepare(const QString& text, Kind kind, bool cached)
{
    checkOpen();
    core->trace(QStringLiteral("sqlite"), text);
    if (cached)
        if (sqlite3_stmt* s = cache->take(text)) return s;
    sqlite3_stmt* st = nullptr;
    QByteArray b = text.toUtf8();
    int rc = sqlite3_prepare_v3(db, b.constData(), int(b.size()), cached ? SQLITE_PREPARE_PERSISTENT : 0, &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        fail(rc, kind, text);
    }
    if (!st) raise(3129);
    return st;
}

void DatabaseImpl::finish(sqlite3_stmt* st, bool cached)
{
    if (!st) return;
    if (cached && db) cache->put(QString::fromUtf8(sqlite3_sql(st)), st);
    else sqlite3_finalize(st);
}

void DatabaseImpl::fail(int rc, Kind kind, const QString& text, const QString& table)
{
    QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    int ext = db ? sqlite3_extended_errcode(db) : rc;
    int prim = rc & 0xff;
    if (msg.startsWith(QLatin1String("nerim:"))) raise(msg.mid(6).toLong());
    if (prim == SQLITE_BUSY || prim == SQLITE_LOCKED) {
        switch (kind) {
        case Kind::CreateTable: case Kind::CreateIndex: case Kind::AlterTable: case Kind::DropTable: case Kind::DropIndex:
            raise(3211, {table});
        case Kind::Select: raise(3008, {table});
        default: raise(3218);
        }
    }
    if (prim == SQLITE_CONSTRAINT) {
        if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY) raise(3022);
        if (ext == SQLITE_CONSTRAINT_NOTNULL) {
            QString f = msg.section(QLatin1Char(':'), 1).trimmed();
            raise(3314, {f.section(QLatin1Char('.'), -1)});
        }
        if (ext == SQLITE_CONSTRAINT_CHECK) {
            if (msg.contains(QLatin1String("length("))) raise(3163);
            raise(3317, {table});
        }
        raise(3022);
    }
    if (prim == SQLITE_READONLY) raise(3027);
    if (prim == SQLITE_MISMATCH) raise(3421);
    if (prim == SQLITE_IOERR || prim == SQLITE_FULL || prim == SQLITE_CANTOPEN) raise(3043);
    if (prim == SQLITE_CORRUPT || prim == SQLITE_NOTADB) raise(3049, {path});
    if (msg.startsWith(QLatin1String("no such table:"))) raise(3078, {msg.section(QLatin1Char(':'), 1).trimmed()});
    if (msg.startsWith(QLatin1String("no such column:"))) raise(3061, {QStringLiteral("1")});
    if (msg.startsWith(QLatin1String("no such function:"))) raise(3085, {msg.section(QLatin1Char(':'), 1).trimmed()});
    if (msg.startsWith(QLatin1String("ambiguous column name"))) raise(3079, {msg.section(QLatin1Char(':'), 1).trimmed()});
    switch (kind) {
    case Kind::Insert: raise(3134);
    case Kind::Update: raise(3144);
    case Kind::CreateTable: raise(3290);
    case Kind::AlterTable: raise(3293);
    case Kind::DropTable: case Kind::DropIndex: raise(3295);
    default: raise(3075, {text});
    }
}

void DatabaseImpl::bind(sqlite3_stmt* st, int i, const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Null: sqlite3_bind_null(st, i); break;
    case Value::Kind::Text: {
        QByteArray b = v.toText().toUtf8();
        sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    case Value::Kind::Boolean: sqlite3_bind_int64(st, i, v.toBool() ? -1 : 0); break;
    case Value::Kind::Byte: case Value::Kind::Integer: case Value::Kind::Long: sqlite3_bind_int64(st, i, v.toInt64()); break;
    case Value::Kind::Currency: {
        Currency c = v.toCurrency();
        if (c.scaled() % 10000 == 0) sqlite3_bind_int64(st, i, c.scaled() / 10000);
        else sqlite3_bind_double(st, i, c.toDouble());
        break;
    }
    case Value::Kind::Single: sqlite3_bind_double(st, i, double(float(v.toDouble()))); break;
    default: sqlite3_bind_double(st, i, v.toDouble()); break;
    }
}

Value DatabaseImpl::read(sqlite3_stmt* st, int i, DataType t, bool typed)
{
    int ct = sqlite3_column_type(st, i);
    if (ct == SQLITE_NULL) return Value::null();
    auto text = [&]() { return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, i)), sqlite3_column_bytes(st, i)); };
    if (!typed) {
        if (ct == SQLITE_INTEGER) {
            sqlite3_int64 v = sqlite3_column_int64(st, i);
            if (v >= INT32_MIN && v <= INT32_MAX) return Value::longInt(std::int32_t(v));
            return Value::dbl(double(v));
        }
        if (ct == SQLITE_FLOAT) return Value::dbl(sqlite3_column_double(st, i));
        return Value(text());
    }
    auto number = [&]() -> double {
        if (ct == SQLITE_TEXT) {
            double d;
            if (parsePlainNumber(text(), &d)) return d;
            raise(3421);
        }
        return sqlite3_column_double(st, i);
    };
    switch (t) {
    case DataType::Boolean: return Value::boolean(number() != 0);
    case DataType::Byte: return Value::byte(std::uint8_t(std::llround(number())));
    case DataType::Integer: return Value::integer(std::int16_t(std::llround(number())));
    case DataType::Long:
        if (ct == SQLITE_INTEGER) return Value::longInt(std::int32_t(sqlite3_column_int64(st, i)));
        return Value::longInt(std::int32_t(std::llround(number())));
    case DataType::Currency: return Value::currency(Currency::fromDouble(number()));
    case DataType::Single: return Value::single(float(number()));
    case DataType::Double: case DataType::BigInt: return Value::dbl(number());
    case DataType::Date:
        if (ct == SQLITE_TEXT) {
            double d;
            if (parseDateText(text(), &d)) return Value::date(d);
        }
        return Value::date(number());
    case DataType::Text: case DataType::Memo:
        if (ct == SQLITE_FLOAT) return Value(formatNumberPlain(sqlite3_column_double(st, i)));
        return Value(text());
    default: return Value(text());
    }
}

void DatabaseImpl::run(const QString& text, Kind kind, const std::vector<Value>& params)
{
    sqlite3_stmt* st = prepare(text, kind, false);
    for (size_t k = 0; k < params.size(); ++k) bind(st, int(k + 1), params[k]);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
    if (rc != SQLITE_DONE) {
        sqlite3_finalize(st);
        fail(rc, kind, text);
    }
    sqlite3_finalize(st);
}

std::vector<std::vector<Value>> DatabaseImpl::query(const QString& text, const std::vector<Value>& params)
{
    sqlite3_stmt* st = prepare(text, Kind::Select, true);
    for (size_t k = 0; k < params.size(); ++k) bind(st, int(k + 1), params[k]);
    std::vector<std::vector<Value>> out;
    int rc;
    int n = sqlite3_column_count(st);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<Value> row;
        for (int c = 0; c < n; ++c) row.push_back(read(st, c, DataType::Text, false));
        out.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) {
        finish(st, true);
        fail(rc, Kind::Select, text);
    }
    finish(st, true);
    return out;
}

const sql::Translated& DatabaseImpl::translate(const QString& jet)
{
    auto it = translations.find(jet);
    if (it != translations.end()) return it->second;
    if (translations.size() > 2000) translations.clear();
    sql::Translated t = sql::translate(jet, [this](const QString& name) -> std::optional<QString> {
        auto q = findQuery(name);
        if (!q || !q->connect.trimmed().isEmpty()) return std::nullopt;
        sql::Translated inner = sql::translate(q->sql);
        if (inner.kind != Kind::Select) return std::nullopt;
        return inner.sql;
    });
    return translations.emplace(jet, std::move(t)).first->second;
}

// ---- names ------------------------------------------------------------------

QString DatabaseImpl::localTable(const QString& name)
{
    if (name.isEmpty()) return {};
    auto r = query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name = ? COLLATE NOCASE"), {Value(name)});
    return r.empty() ? QString() : r[0][0].toText();
}

std::shared_ptr<TableDef::Data> DatabaseImpl::findTable(const QString& name)
{
    loadTables();
    for (auto& t : tables)
        if (t->name.compare(name, Qt::CaseInsensitive) == 0) return t;
    return nullptr;
}

std::shared_ptr<QueryDef::Data> DatabaseImpl::findQuery(const QString& name)
{
    loadQueries();
    for (auto& q : queries)
        if (q->name.compare(name, Qt::CaseInsensitive) == 0) return q;
    return nullptr;
}

bool DatabaseImpl::nameInUse(const QString& name)
{
    return !localTable(name).isEmpty() || findTable(name) || findQuery(name);
}

std::vector<ColumnDef> DatabaseImpl::columns(const QString& table)
{
    std::vector<ColumnDef> out;
    auto rows = query(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"), {Value(table)});
    int pkCount = 0;
    for (auto& r : rows) if (r[4].toInt64() > 0) ++pkCount;
    for (auto& r : rows) {
        ColumnDef c = columnFromDecl(r[0].toText(), r[1].isNull() ? QString() : r[1].toText(), r[4].toInt64() > 0 && pkCount == 1);
        c.notNull = r[2].toInt64() != 0 && !c.counter;
        if (!r[3].isNull()) c.defaultSql = r[3].toPlainText();
        out.push_back(c);
    }
    return out;
}

// ---- statements ---------------------------------------------------------------

namespace {
bool isDdl(Kind k)
{
    return k == Kind::CreateTable || k == Kind::CreateIndex || k == Kind::AlterTable || k == Kind::DropTable || k == Kind::DropIndex;
}

} // namespace

// Jet text for an ODBC source: names of links replaced by the server's
// quoted table names, Jet constants in the server's terms.
QString odbcText(const std::vector<Token>& toks, const std::map<QString, QString>& names)
{
    std::vector<Token> t = toks;
    while (!t.empty() && t.back().kind == Token::Semicolon) t.pop_back();
    for (size_t i = 0; i < t.size(); ++i) {
        Token& k = t[i];
        bool afterDot = i > 0 && t[i - 1].kind == Token::Dot;
        if (k.kind == Token::Ident && !afterDot && (i + 1 >= t.size() || t[i + 1].kind != Token::LParen)) {
            if (k.is("TRUE")) k = {Token::Number, QStringLiteral("1")};
            else if (k.is("FALSE")) k = {Token::Number, QStringLiteral("0")};
        }
        if (sql::isName(k) && !afterDot) {
            auto it = names.find(k.text.toLower());
            if (it != names.end()) k = {Token::Ident, it->second};
        }
        if (k.kind == Token::Date) {
            QDateTime dt = fromDayNumber(k.text.toDouble());
            k = {Token::Ident, QStringLiteral("{ts '%1'}").arg(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))};
        }
    }
    return sql::render(t);
}

// The links a statement reads, when all of them reach one ODBC source;
// a statement mixing links and local tables is refused.
std::shared_ptr<TableDef::Data> DatabaseImpl::linksOf(const QStringList& tables, std::map<QString, QString>* names)
{
    std::shared_ptr<TableDef::Data> first;
    bool local = false;
    for (const QString& n : tables) {
        auto l = findTable(n);
        if (l && !l->connect.isEmpty()) {
            if (first && first->connect != l->connect) raise(3251);
            if (!first) first = l;
            if (names) {
                OdbcConnection& c = odbcFor(l->connect);
                (*names)[l->name.toLower()] = c.quote(l->source.isEmpty() ? l->name : l->source);
            }
        } else {
            local = true;
        }
    }
    if (first && local) raise(3251);
    return first;
}


void DatabaseImpl::execute(const QString& text, int options)
{
    Q_UNUSED(options);   // a failing statement never leaves part of its work
    checkOpen();
    affected = 0;
    const sql::Translated t = translate(text);
    if (t.kind == Kind::Select) {
        // SELECT ... INTO new FROM ...: Jet's make-table query
        int depth = 0;
        for (size_t i = 0; i + 1 < t.tokens.size(); ++i) {
            const Token& k = t.tokens[i];
            if (k.kind == Token::LParen) ++depth;
            else if (k.kind == Token::RParen) --depth;
            else if (depth == 0 && k.is("FROM")) break;
            else if (depth == 0 && k.is("INTO") && sql::isName(t.tokens[i + 1])) {
                makeTable(text, t.tokens[i + 1].text);
                return;
            }
        }
        raise(3065);
    }
    switch (t.kind) {
    case Kind::Select: raise(3065);
    case Kind::Empty: case Kind::Other: raise(3129);
    default: break;
    }
    if (isDdl(t.kind)) {
        if (readOnly) raise(3027);
        executeDdl(t, text);
        return;
    }
    // a statement on linked tables goes to their server
    std::map<QString, QString> names;
    if (auto link = linksOf(t.tables, &names)) {
        OdbcResult r = odbcFor(link->connect).run(odbcText(sql::tokenize(text), names), {}, 0, false);
        affected = r.rowCount < 0 ? 0 : r.rowCount;
        return;
    }
    sqlite3_stmt* st = prepare(t.sql, t.kind, true);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
    if (rc != SQLITE_DONE) {
        finish(st, true);
        fail(rc, t.kind, t.sql, t.tables.value(0));
    }
    affected = long(sqlite3_changes64(db));
    finish(st, true);
}

void DatabaseImpl::makeTable(const QString& jet, const QString& name)
{
    if (readOnly) raise(3027);
    if (nameInUse(name)) raise(3010, {name});
    // the same SELECT without its INTO clause, on the original tokens
    std::vector<Token> toks = sql::tokenize(jet);
    while (!toks.empty() && toks.back().kind == Token::Semicolon) toks.pop_back();
    int depth = 0;
    for (size_t i = 0; i + 1 < toks.size(); ++i) {
        if (toks[i].kind == Token::LParen) ++depth;
        else if (toks[i].kind == Token::RParen) --depth;
        else if (depth == 0 && toks[i].is("INTO")) { toks.erase(toks.begin() + long(i), toks.begin() + long(i + 2)); break; }
    }
    QString select;
    for (size_t i = 0; i < toks.size(); ++i) {
        // keep the caller's text form: strings and names as they were
        select += (i ? QStringLiteral(" ") : QString());
        const Token& k = toks[i];
        if (k.kind == Token::String) select += sql::quoteString(k.text);
        else if (k.kind == Token::Name) select += QLatin1Char('[') + k.text + QLatin1Char(']');
        else if (k.kind == Token::Date) select += k.text;
        else select += k.text;
    }
    auto shape = openLocal(select, dbOpenSnapshot, QString());
    std::vector<ColumnDef> cols;
    for (auto& c : shape->cols) {
        ColumnDef d;
        d.name = c.name;
        d.type = c.type == DataType::Binary ? DataType::LongBinary : c.type;
        d.size = c.type == DataType::Text ? std::max<long>(c.size, 1) : defaultSize(c.type);
        for (auto& o : cols)
            if (o.name.compare(d.name, Qt::CaseInsensitive) == 0) raise(3191);
        cols.push_back(d);
    }
    const sql::Translated tr = translate(select);
    atomically([&] {
        QStringList defs, names;
        for (auto& c : cols) { defs << columnSql(c); names << sql::quoteName(c.name); }
        run(QStringLiteral("CREATE TABLE %1 (%2)").arg(sql::quoteName(name), defs.join(QStringLiteral(", "))), Kind::CreateTable);
        yesNoTriggers(name);
        run(QStringLiteral("INSERT INTO %1 (%2) %3").arg(sql::quoteName(name), names.join(QStringLiteral(", ")), tr.sql), Kind::Insert);
        affected = long(sqlite3_changes64(db));
    });
}

void DatabaseImpl::atomically(const std::function<void()>& f)
{
    translations.clear();
    tablesLoaded = false;
    run(QStringLiteral("SAVEPOINT nerim_ddl"), Kind::AlterTable);
    try {
        f();
    } catch (...) {
        sqlite3_exec(db, "ROLLBACK TO nerim_ddl; RELEASE nerim_ddl", nullptr, nullptr, nullptr);
        tablesLoaded = false;
        throw;
    }
    run(QStringLiteral("RELEASE nerim_ddl"), Kind::AlterTable);
    tablesLoaded = false;
}

namespace {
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

ColumnDef parseColumn(const std::vector<Token>& t, size_t* i, Kind k, QStringList* pk, QStringList* uq)
{
    ColumnDef c;
    if (*i >= t.size() || !sql::isName(t[*i])) syntax(k);
    c.name = t[*i].text;
    ++*i;
    if (!parseTypeWords(t, i, &c)) {
        if (*i < t.size() && t[*i].kind == Token::Ident) raise(3259);
        raise(3292);
    }
    while (*i < t.size() && t[*i].kind != Token::Comma && t[*i].kind != Token::RParen) {
        const Token& w = t[*i];
        if (w.is("NOT") && *i + 1 < t.size() && t[*i + 1].is("NULL")) { c.notNull = true; *i += 2; continue; }
        if (w.is("NULL")) { ++*i; continue; }
        if (w.is("CONSTRAINT")) { *i += 2; continue; }
        if (w.is("PRIMARY") && *i + 1 < t.size() && t[*i + 1].is("KEY")) { if (pk) *pk << c.name; *i += 2; continue; }
        if (w.is("UNIQUE")) { if (uq) *uq << c.name; ++*i; continue; }
        if (w.is("WITH") && *i + 1 < t.size() && (t[*i + 1].is("COMP") || t[*i + 1].is("COMPRESSION"))) { *i += 2; continue; }
        if (w.is("DEFAULT") && *i + 1 < t.size()) {
            size_t j = *i + 1;
            QString lit;
            if (t[j].op("-") && j + 1 < t.size()) { lit = QStringLiteral("-"); ++j; }
            const Token& v = t[j];
            if (v.kind == Token::String) lit = sql::quoteString(v.text);
            else if (v.kind == Token::Number || v.kind == Token::Date) lit += v.text;
            else if (v.is("TRUE")) lit = QStringLiteral("-1");
            else if (v.is("FALSE")) lit = QStringLiteral("0");
            else syntax(k);
            c.defaultSql = lit;
            *i = j + 1;
            continue;
        }
        if (w.is("REFERENCES")) {
            *i += 2;
            if (*i < t.size() && t[*i].kind == Token::LParen) fieldList(t, i, k);
            continue;
        }
        raise(3292);
    }
    if (c.counter) c.notNull = false;
    return c;
}
} // namespace

void DatabaseImpl::executeDdl(const sql::Translated& tr, const QString& text)
{
    std::vector<Token> t = sql::tokenize(text);
    while (!t.empty() && t.back().kind == Token::Semicolon) t.pop_back();
    atomically([&] {
        switch (tr.kind) {
        case Kind::CreateTable: createTable(t); break;
        case Kind::CreateIndex: createIndex(t); break;
        case Kind::AlterTable: alterTable(t); break;
        case Kind::DropTable:
            if (t.size() != 3 || !sql::isName(t[2])) syntax(Kind::DropTable);
            dropTable(t[2].text);
            break;
        case Kind::DropIndex: {
            // DROP INDEX name ON table
            if (t.size() != 5 || !sql::isName(t[2]) || !t[3].is("ON") || !sql::isName(t[4])) syntax(Kind::DropIndex);
            dropIndex(t[4].text, t[2].text);
            break;
        }
        default: raise(3129);
        }
    });
}

void DatabaseImpl::createTable(const std::vector<Token>& t)
{
    const Kind k = Kind::CreateTable;
    if (t.size() < 4 || !sql::isName(t[2])) syntax(k);
    QString name = t[2].text;
    if (nameInUse(name)) raise(3010, {name});
    size_t i = 3;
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
                cons.push_back({cname.isEmpty() ? QStringLiteral("PrimaryKey") : cname, fieldList(t, &i, k), true});
            } else if (i < t.size() && t[i].is("UNIQUE")) {
                ++i;
                QStringList f = fieldList(t, &i, k);
                cons.push_back({cname.isEmpty() ? QStringLiteral("Index_") + f.join(QLatin1Char('_')) : cname, f, false});
            } else if (i + 1 < t.size() && t[i].is("FOREIGN") && t[i + 1].is("KEY")) {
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
    if (i != t.size() || cols.empty()) syntax(k);
    int counters = 0;
    for (auto& c : cols) counters += c.counter ? 1 : 0;
    if (counters > 1) raise(3259);
    QStringList defs;
    for (auto& c : cols) defs << columnSql(c);
    run(QStringLiteral("CREATE TABLE %1 (%2)").arg(sql::quoteName(name), defs.join(QStringLiteral(", "))), k);
    yesNoTriggers(name);
    if (!pk.isEmpty()) cons.push_back({QStringLiteral("PrimaryKey"), pk, true});
    for (const QString& u : uq) cons.push_back({QStringLiteral("Index_") + u, {u}, false});
    for (auto& c : cons) createIndexInternal(name, c.name, c.fields, true, c.primary, false, c.primary);
}

void DatabaseImpl::createIndex(const std::vector<Token>& t)
{
    const Kind k = Kind::CreateIndex;
    size_t i = 1;
    bool unique = false;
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
    createIndexInternal(table, name, fields, unique || primary, primary, ignoreNulls, required || primary);
}

namespace {
struct IndexInfo {
    QString name, sqliteName, origin;
    bool primary = false, unique = false, ignoreNulls = false;
    QStringList fields;
};
} // namespace

static std::vector<IndexInfo> indexesOf(DatabaseImpl* d, const QString& table)
{
    std::vector<IndexInfo> out;
    if (d->localTable(QStringLiteral("MSysNerimIndexes")).isEmpty()) {
        // a file made elsewhere and opened read-only: SQLite's own names only
        for (auto& r : d->query(QStringLiteral("SELECT name, \"unique\", origin FROM pragma_index_list(?) ORDER BY seq DESC"), {Value(table)})) {
            IndexInfo x;
            x.name = x.sqliteName = r[0].toText();
            x.unique = r[1].toInt64() != 0;
            x.origin = r[2].toText();
            x.primary = x.origin == QLatin1String("pk");
            for (auto& f : d->query(QStringLiteral("SELECT name, \"desc\" FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno"), {Value(x.sqliteName)}))
                x.fields << (f[1].toInt64() ? QStringLiteral("-") : QString()) + f[0].toText();
            out.push_back(x);
        }
        return out;
    }
    auto list = d->query(QStringLiteral(
        "SELECT il.name, il.\"unique\", il.origin, m.IndexName, m.IsPrimary, m.IgnoreNulls FROM pragma_index_list(?) il "
        "LEFT JOIN MSysNerimIndexes m ON m.SqliteName = il.name ORDER BY il.seq DESC"), {Value(table)});
    for (auto& r : list) {
        IndexInfo x;
        x.sqliteName = r[0].toText();
        x.unique = r[1].toInt64() != 0;
        x.origin = r[2].toText();
        x.name = r[3].isNull() ? x.sqliteName : r[3].toText();
        x.primary = !r[4].isNull() && r[4].toInt64() != 0;
        x.ignoreNulls = !r[5].isNull() && r[5].toInt64() != 0;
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
    for (auto& x : indexesOf(this, table)) out.push_back({x.primary, x.fields});
    return out;
}

void DatabaseImpl::createIndexInternal(const QString& table, const QString& name, QStringList fields, bool unique,
                                       bool primary, bool ignoreNulls, bool required)
{
    Q_UNUSED(required);
    QString real = localTable(table);
    if (real.isEmpty()) {
        if (findTable(table)) raise(3057);
        raise(3371);
    }
    auto existing = indexesOf(this, real);
    for (auto& x : existing) {
        if (x.name.compare(name, Qt::CaseInsensitive) == 0) raise(3375, {real, name});
        if (primary && x.primary) raise(3283);
    }
    auto cols = columns(real);
    QStringList parts;
    for (const QString& f : fields) {
        QString bare = f.startsWith(QLatin1Char('-')) ? f.mid(1) : f;
        bool found = false;
        for (auto& c : cols) if (c.name.compare(bare, Qt::CaseInsensitive) == 0) found = true;
        if (!found) raise(3265);
        parts << sql::quoteName(bare) + (f.startsWith(QLatin1Char('-')) ? QStringLiteral(" DESC") : QString());
        if (primary) {
            auto nulls = query(QStringLiteral("SELECT 1 FROM %1 WHERE %2 IS NULL LIMIT 1").arg(sql::quoteName(real), sql::quoteName(bare)));
            if (!nulls.empty()) raise(3058);
        }
    }
    QString sqliteName = real + QLatin1Char('$') + name;
    for (int n = 2; !query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = ? COLLATE NOCASE"), {Value(sqliteName)}).empty(); ++n)
        sqliteName = real + QLatin1Char('$') + name + QLatin1Char('$') + QString::number(n);
    run(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)").arg(unique ? QStringLiteral("UNIQUE ") : QString(), sql::quoteName(sqliteName),
                                                           sql::quoteName(real), parts.join(QStringLiteral(", "))), Kind::CreateIndex);
    run(QStringLiteral("INSERT OR REPLACE INTO MSysNerimIndexes (TableName, IndexName, SqliteName, IsPrimary, IgnoreNulls) VALUES (?, ?, ?, ?, ?)"),
        Kind::Insert, {Value(real), Value(name), Value(sqliteName), Value::longInt(primary ? -1 : 0), Value::longInt(ignoreNulls ? -1 : 0)});
    if (primary) yesNoTriggers(real);
}

void DatabaseImpl::dropIndex(const QString& table, const QString& index)
{
    QString real = localTable(table);
    if (real.isEmpty()) raise(3371);
    for (auto& x : indexesOf(this, real)) {
        if (x.name.compare(index, Qt::CaseInsensitive) != 0) continue;
        if (x.origin != QLatin1String("c")) raise(3219);
        run(QStringLiteral("DROP INDEX %1").arg(sql::quoteName(x.sqliteName)), Kind::DropIndex);
        run(QStringLiteral("DELETE FROM MSysNerimIndexes WHERE SqliteName = ?"), Kind::Delete, {Value(x.sqliteName)});
        if (x.primary) yesNoTriggers(real);
        return;
    }
    raise(3372, {index, real});
}

void DatabaseImpl::dropTable(const QString& name)
{
    QString real = localTable(name);
    if (real.isEmpty()) {
        auto link = findTable(name);
        if (!link) raise(3376, {name});
        run(QStringLiteral("DELETE FROM MSysNerimObjects WHERE Name = ? AND Kind = 'LINK'"), Kind::Delete, {Value(link->name)});
        tablesLoaded = false;
        return;
    }
    if (real.startsWith(QLatin1String("MSysNerim"), Qt::CaseInsensitive)) raise(3376, {name});
    run(QStringLiteral("DROP TABLE %1").arg(sql::quoteName(real)), Kind::DropTable);
    run(QStringLiteral("DELETE FROM MSysNerimIndexes WHERE TableName = ?"), Kind::Delete, {Value(real)});
}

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
        ColumnDef c = parseColumn(t, &i, k, nullptr, nullptr);
        if (i != t.size()) syntax(k);
        alterColumn(real, c);
        return;
    }
    syntax(k);
}

void DatabaseImpl::addColumn(const QString& table, const ColumnDef& c)
{
    auto cols = columns(table);
    for (auto& o : cols)
        if (o.name.compare(c.name, Qt::CaseInsensitive) == 0) raise(3380, {c.name, table});
    if (c.counter || (c.notNull && c.defaultSql.isEmpty())) {
        for (auto& o : cols) if (c.counter && o.counter) raise(3259);
        std::map<QString, QString> from;
        for (auto& o : cols) from[o.name] = o.name;
        cols.push_back(c);
        rebuild(table, cols, from);
        return;
    }
    run(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(sql::quoteName(table), columnSql(c)), Kind::AlterTable);
    if (c.type == DataType::Boolean) yesNoTriggers(table);
}

void DatabaseImpl::dropColumn(const QString& table, const QString& column)
{
    auto cols = columns(table);
    auto it = std::find_if(cols.begin(), cols.end(), [&](const ColumnDef& c) { return c.name.compare(column, Qt::CaseInsensitive) == 0; });
    if (it == cols.end()) raise(3381, {column, table});
    for (auto& x : indexesOf(this, table))
        for (auto f : x.fields) {
            if (f.startsWith(QLatin1Char('-'))) f = f.mid(1);
            if (f.compare(column, Qt::CaseInsensitive) == 0) raise(3280);
        }
    if (cols.size() == 1) raise(3280);
    QString name = it->name;
    cols.erase(it);
    std::map<QString, QString> from;
    for (auto& o : cols) from[o.name] = o.name;
    rebuild(table, cols, from);
}

void DatabaseImpl::alterColumn(const QString& table, const ColumnDef& c)
{
    auto cols = columns(table);
    bool found = false;
    std::map<QString, QString> from;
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
    rebuild(table, cols, from);
}

void DatabaseImpl::renameColumn(const QString& table, const QString& from, const QString& to)
{
    auto cols = columns(table);
    bool found = false;
    for (auto& o : cols) {
        if (o.name.compare(to, Qt::CaseInsensitive) == 0 && from.compare(to, Qt::CaseInsensitive) != 0) raise(3191);
        if (o.name.compare(from, Qt::CaseInsensitive) == 0) found = true;
    }
    if (!found) raise(3265);
    atomically([&] {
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
            o.defaultSql = defaultToSql(value, o.type);
            found = true;
        }
    }
    if (!found) raise(3265);
    atomically([&] { rebuild(table, cols, from); });
}

void DatabaseImpl::renameTable(const QString& from, const QString& to)
{
    if (from.compare(to, Qt::CaseInsensitive) != 0 && nameInUse(to)) raise(3012, {to});
    QString real = localTable(from);
    atomically([&] {
        if (real.isEmpty()) {
            auto link = findTable(from);
            if (!link) raise(3265);
            run(QStringLiteral("UPDATE MSysNerimObjects SET Name = ? WHERE Name = ?"), Kind::Update, {Value(to), Value(link->name)});
            return;
        }
        run(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(sql::quoteName(real), sql::quoteName(to)), Kind::AlterTable);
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
        if (x.name.compare(to, Qt::CaseInsensitive) == 0 && from.compare(to, Qt::CaseInsensitive) != 0) raise(3284);
        if (x.name.compare(from, Qt::CaseInsensitive) == 0) found = &x;
    }
    if (!found) raise(3265);
    atomically([&] {
        run(QStringLiteral("DELETE FROM MSysNerimIndexes WHERE SqliteName = ?"), Kind::Delete, {Value(found->sqliteName)});
        run(QStringLiteral("INSERT INTO MSysNerimIndexes (TableName, IndexName, SqliteName, IsPrimary, IgnoreNulls) VALUES (?, ?, ?, ?, ?)"),
            Kind::Insert, {Value(real), Value(to), Value(found->sqliteName), Value::longInt(found->primary ? -1 : 0), Value::longInt(found->ignoreNulls ? -1 : 0)});
    });
}

// SQLite cannot change a column in place: the table is made again with the
// new columns, the rows copied, and the indexes put back.
void DatabaseImpl::rebuild(const QString& table, const std::vector<ColumnDef>& cols, const std::map<QString, QString>& from)
{
    auto idx = query(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='index' AND tbl_name = ? COLLATE NOCASE AND sql IS NOT NULL"), {Value(table)});
    QString tmp = QStringLiteral("nerim$rebuild");
    QStringList defs, to, src;
    for (auto& c : cols) {
        defs << columnSql(c);
        auto it = from.find(c.name);
        if (it != from.end()) { to << sql::quoteName(c.name); src << sql::quoteName(it->second); }
    }
    run(QStringLiteral("CREATE TABLE %1 (%2)").arg(sql::quoteName(tmp), defs.join(QStringLiteral(", "))), Kind::AlterTable);
    if (!to.isEmpty())
        run(QStringLiteral("INSERT INTO %1 (%2) SELECT %3 FROM %4").arg(sql::quoteName(tmp), to.join(QStringLiteral(", ")), src.join(QStringLiteral(", ")), sql::quoteName(table)), Kind::Insert);
    run(QStringLiteral("DROP TABLE %1").arg(sql::quoteName(table)), Kind::AlterTable);
    run(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(sql::quoteName(tmp), sql::quoteName(table)), Kind::AlterTable);
    for (auto& r : idx) {
        QString s = r[0].toText();
        char* err = nullptr;
        core->trace(QStringLiteral("sqlite"), s);
        if (sqlite3_exec(db, s.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
            sqlite3_free(err);
            // an index on a column that went away goes with it
        }
    }
    run(QStringLiteral("DELETE FROM MSysNerimIndexes WHERE TableName = ? COLLATE NOCASE AND SqliteName NOT IN (SELECT name FROM sqlite_master WHERE type='index')"),
        Kind::Delete, {Value(table)});
    yesNoTriggers(table);
}

// Jet rules SQLite has no constraint for, kept by triggers the engine makes
// again whenever the table changes: yes/no columns hold -1 or 0 whatever
// number a statement writes, and the fields of a primary index take no Null.
void DatabaseImpl::yesNoTriggers(const QString& table)
{
    auto old = query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='trigger' AND tbl_name = ? COLLATE NOCASE AND substr(name,1,6) = 'nerim$'"),
                     {Value(table)});
    for (auto& r : old) run(QStringLiteral("DROP TRIGGER %1").arg(sql::quoteName(r[0].toText())), Kind::AlterTable);
    QString t = sql::quoteName(table);
    for (auto& c : columns(table)) {
        if (c.type != DataType::Boolean) continue;
        QString col = sql::quoteName(c.name);
        QString body = QStringLiteral("FOR EACH ROW WHEN NEW.%1 NOT IN (0, -1) BEGIN UPDATE %2 SET %1 = -1 WHERE rowid = NEW.rowid; END").arg(col, t);
        QString base = QStringLiteral("nerim$yesno$") + table + QLatin1Char('$') + c.name;
        run(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 %3").arg(sql::quoteName(base + QStringLiteral("$i")), t, body), Kind::AlterTable);
        run(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 %4").arg(sql::quoteName(base + QStringLiteral("$u")), col, t, body), Kind::AlterTable);
    }
    QStringList keyNulls;
    for (auto& x : indexesOfTable(table)) {
        if (!x.first) continue;
        for (QString f : x.second) {
            if (f.startsWith(QLatin1Char('-'))) f = f.mid(1);
            keyNulls << QStringLiteral("NEW.%1 IS NULL").arg(sql::quoteName(f));
        }
    }
    if (!keyNulls.isEmpty()) {
        QString body = QStringLiteral("FOR EACH ROW WHEN %1 BEGIN SELECT RAISE(ABORT, 'nerim:3058'); END").arg(keyNulls.join(QStringLiteral(" OR ")));
        QString base = QStringLiteral("nerim$key$") + table;
        run(QStringLiteral("CREATE TRIGGER %1 AFTER INSERT ON %2 %3").arg(sql::quoteName(base + QStringLiteral("$i")), t, body), Kind::AlterTable);
        run(QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE ON %2 %3").arg(sql::quoteName(base + QStringLiteral("$u")), t, body), Kind::AlterTable);
    }
}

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
    if (!localTable(QStringLiteral("MSysNerimObjects")).isEmpty()) {
        auto links = query(QStringLiteral("SELECT Name, Connect, SourceTable, Attributes, Fields, KeyFields FROM MSysNerimObjects WHERE Kind = 'LINK'"));
        for (auto& r : links) {
            auto d = std::make_shared<TableDef::Data>();
            d->db = this;
            d->dbAlive = alive;
            d->name = r[0].toText();
            d->connect = r[1].isNull() ? QString() : r[1].toText();
            d->source = r[2].isNull() ? QString() : r[2].toText();
            d->attributes = long(r[3].toInt64()) | dbAttachedODBC;
            d->stored = true;
            QString fields = r[4].isNull() ? QString() : r[4].toText();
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
            d->loaded = true;
            fresh.push_back(d);
        }
    }
    std::sort(fresh.begin(), fresh.end(), [](auto& a, auto& b) { return a->name.compare(b->name, Qt::CaseInsensitive) < 0; });
    // keep the objects callers already hold
    for (auto& f : fresh)
        for (auto& old : tables)
            if (old->name.compare(f->name, Qt::CaseInsensitive) == 0 && old->connect == f->connect) {
                old->loaded = false;
                old->fields.clear();
                old->indexes.clear();
                if (!f->connect.isEmpty()) { old->fields = f->fields; old->keyFields = f->keyFields; old->loaded = true; old->source = f->source; old->attributes = f->attributes; }
                f = old;
                break;
            }
    tables = fresh;
    tablesLoaded = true;
}

void DatabaseImpl::loadTableDetails(TableDef::Data& t)
{
    if (t.loaded || !t.stored) return;
    QString real = localTable(t.name);
    if (real.isEmpty()) raise(3265);
    t.fields.clear();
    t.indexes.clear();
    auto self = findTable(t.name);
    for (auto& c : columns(real)) {
        auto f = std::make_shared<Field::Data>();
        f->name = c.name;
        f->type = c.type;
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
    if (t->stored) raise(3367);
    if (t->name.trimmed().isEmpty()) raise(3125, {t->name});
    if (!t->connect.trimmed().isEmpty()) { linkTable(t); return; }
    if (nameInUse(t->name)) raise(3010, {t->name});
    if (t->fields.empty()) raise(3264);
    atomically([&] {
        QStringList defs;
        for (auto& f : t->fields) {
            ColumnDef c;
            c.name = f->name;
            c.type = f->type;
            c.size = f->type == DataType::Text ? (f->size > 0 ? f->size : 255) : defaultSize(f->type);
            c.counter = (f->attributes & dbAutoIncrField) != 0;
            c.notNull = f->required && !c.counter;
            c.defaultSql = defaultToSql(f->defaultValue, f->type);
            defs << columnSql(c);
        }
        run(QStringLiteral("CREATE TABLE %1 (%2)").arg(sql::quoteName(t->name), defs.join(QStringLiteral(", "))), Kind::CreateTable);
        yesNoTriggers(t->name);
        for (auto& i : t->indexes)
            createIndexInternal(t->name, i->name, i->fields, i->unique || i->primary, i->primary, i->ignoreNulls, i->required);
    });
    t->stored = true;
    t->loaded = false;
    t->db = this;
    t->dbAlive = alive;
    tablesLoaded = false;
    loadTables();
}

namespace {
QString fieldsText(const std::vector<OdbcColumn>& cols)
{
    QString s;
    for (auto& c : cols) s += QStringLiteral("%1\t%2\t%3\n").arg(c.name).arg(int(c.type)).arg(c.size);
    return s;
}
} // namespace

void DatabaseImpl::linkTable(const std::shared_ptr<TableDef::Data>& t)
{
    if (nameInUse(t->name)) raise(3012, {t->name});
    if (!t->connect.startsWith(QLatin1String("ODBC;"), Qt::CaseInsensitive)) raise(3170);
    QString source = t->source.isEmpty() ? t->name : t->source;
    OdbcConnection& c = odbcFor(t->connect);
    auto cols = c.columns(source);
    QStringList keys = c.primaryKey(source);
    run(QStringLiteral("INSERT INTO MSysNerimObjects (Name, Kind, Connect, SourceTable, Attributes, Fields, KeyFields) VALUES (?, 'LINK', ?, ?, ?, ?, ?)"),
        Kind::Insert, {Value(t->name), Value(t->connect), Value(source), Value::longInt(std::int32_t(t->attributes & ~dbAttachedODBC)),
                       Value(fieldsText(cols)), Value(keys.join(QLatin1Char('\t')))});
    t->stored = true;
    t->db = this;
    t->dbAlive = alive;
    tablesLoaded = false;
    loadTables();
}

void DatabaseImpl::refreshLink(TableDef::Data& t)
{
    if (t.connect.isEmpty()) raise(3219);
    QString source = t.source.isEmpty() ? t.name : t.source;
    OdbcConnection& c = odbcFor(t.connect);
    auto cols = c.columns(source);
    QStringList keys = c.primaryKey(source);
    run(QStringLiteral("UPDATE MSysNerimObjects SET Fields = ?, KeyFields = ?, Connect = ?, SourceTable = ? WHERE Name = ? AND Kind = 'LINK'"),
        Kind::Update, {Value(fieldsText(cols)), Value(keys.join(QLatin1Char('\t'))), Value(t.connect), Value(source), Value(t.name)});
    tablesLoaded = false;
    loadTables();
}

void DatabaseImpl::loadQueries()
{
    if (queriesLoaded) return;
    std::vector<std::shared_ptr<QueryDef::Data>> fresh;
    if (!localTable(QStringLiteral("MSysNerimObjects")).isEmpty()) {
        auto rows = query(QStringLiteral("SELECT Name, SqlText, Connect, OdbcTimeout, ReturnsRecords FROM MSysNerimObjects WHERE Kind = 'QUERY' ORDER BY Name COLLATE NOCASE"));
        for (auto& r : rows) {
            std::shared_ptr<QueryDef::Data> q;
            for (auto& old : queries)
                if (old->name.compare(r[0].toText(), Qt::CaseInsensitive) == 0) q = old;
            if (!q) q = std::make_shared<QueryDef::Data>();
            q->db = this;
            q->dbAlive = alive;
            q->name = r[0].toText();
            q->sql = r[1].isNull() ? QString() : r[1].toText();
            q->connect = r[2].isNull() ? QString() : r[2].toText();
            q->timeout = int(r[3].toInt64());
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
    if (readOnly) raise(3027);
    run(QStringLiteral("INSERT OR REPLACE INTO MSysNerimObjects (Name, Kind, SqlText, Connect, OdbcTimeout, ReturnsRecords) VALUES (?, 'QUERY', ?, ?, ?, ?)"),
        Kind::Insert, {Value(q.name), Value(q.sql), q.connect.isEmpty() ? Value::null() : Value(q.connect), Value::longInt(q.timeout),
                       Value::longInt(q.returnsRecords ? -1 : 0)});
    translations.clear();
}

void DatabaseImpl::deleteQuery(const QString& name)
{
    auto q = findQuery(name);
    if (!q) raise(3265);
    run(QStringLiteral("DELETE FROM MSysNerimObjects WHERE Name = ? AND Kind = 'QUERY'"), Kind::Delete, {Value(q->name)});
    q->stored = false;
    queriesLoaded = false;
    translations.clear();
}

OdbcConnection& DatabaseImpl::odbcFor(const QString& connect)
{
    QString c = connect.trimmed();
    if (!c.startsWith(QLatin1String("ODBC;"), Qt::CaseInsensitive)) raise(3305);
    c = c.mid(5);
    auto it = odbc.find(c);
    if (it != odbc.end()) return *it->second;
    auto conn = std::make_unique<OdbcConnection>(c, core.get());
    return *odbc.emplace(c, std::move(conn)).first->second;
}

void DatabaseImpl::executePassThrough(QueryDef::Data& q)
{
    OdbcConnection& c = odbcFor(q.connect);
    OdbcResult r = c.run(q.sql, {}, q.timeout, false);
    q.affected = affected = r.rowCount < 0 ? 0 : r.rowCount;
}

// ---- password -------------------------------------------------------------

void DatabaseImpl::newPassword(const QString& oldPwd, const QString& newPwd)
{
    checkOpen();
    if (readOnly) raise(3027);
    if (!exclusive) raise(3621);
    auto rows = query(QStringLiteral("SELECT Salt, Iterations, Hash FROM MSysNerimSecurity WHERE Id = 1"));
    if (!rows.empty()) {
        QByteArray salt = QByteArray::fromHex(rows[0][0].toText().toLatin1());
        QByteArray want = QByteArray::fromHex(rows[0][2].toText().toLatin1());
        QByteArray got = passwordHash(oldPwd, salt, int(rows[0][1].toInt64()));
        if (want.size() != got.size() || CRYPTO_memcmp(want.constData(), got.constData(), size_t(got.size())) != 0) raise(3031);
    } else if (!oldPwd.isEmpty()) {
        raise(3031);
    }
    run(QStringLiteral("DELETE FROM MSysNerimSecurity"), Kind::Delete);
    if (!newPwd.isEmpty()) {
        QByteArray salt = randomSalt();
        run(QStringLiteral("INSERT INTO MSysNerimSecurity (Id, Salt, Iterations, Hash) VALUES (1, ?, ?, ?)"), Kind::Insert,
            {Value(QString::fromLatin1(salt.toHex())), Value::longInt(kIterations),
             Value(QString::fromLatin1(passwordHash(newPwd, salt, kIterations).toHex()))});
    }
}

} // namespace nerim::db
