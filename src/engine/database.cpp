// The host's file: SQLite with Jet's meaning. Opening (lock file, password),
// statements, data definition and the engine's system tables.
#include "engine_impl.h"

#include "common/senhas.h"
#include "odbc.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSysInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nerim::db {

using sql::Kind;
using sql::Token;

// ---- prepared statements kept between calls -------------------------------

class StmtCache {
public:
    // cap is the largest number of statements kept idle. DatabaseImpl builds the cache with 48.
    explicit StmtCache(size_t cap) : cap_(cap) {}
    ~StmtCache() { clear(); }
    // Removes the statement from the cache, so the caller holds it alone until put gives it back.
    // A second user of the same text meanwhile gets null and prepares its own copy.
    sqlite3_stmt* take(const QString& sql)
    {
        auto it = map_.find(sql);
        if (it == map_.end()) return nullptr;
        sqlite3_stmt* s = it->second->second;
        order_.erase(it->second);
        map_.erase(it);
        return s;
    }
    // The statement is reset and its bindings cleared here, so the next take starts from a clean
    // state.
    void put(const QString& sql, sqlite3_stmt* s)
    {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
        // A copy prepared while the first was out finds its text already cached and is finalized,
        // so one entry per text is kept.
        if (map_.count(sql)) { sqlite3_finalize(s); return; }
        order_.push_front({sql, s});
        map_[sql] = order_.begin();
        // The most recently returned statements sit at the front. Past cap, the oldest are
        // finalized from the back; with cap 48, the 49th distinct put finalizes the statement
        // returned longest ago.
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
    // List of (SQL text, statement), most recently returned first; it owns the statements, which
    // clear and the destructor finalize.
    std::list<std::pair<QString, sqlite3_stmt*>> order_;
    // Index from SQL text to its list node. std::list iterators stay valid while other nodes are
    // added or removed, which this map depends on.
    std::unordered_map<QString, std::list<std::pair<QString, sqlite3_stmt*>>::iterator> map_;
};

DatabaseImpl::DatabaseImpl() : cache(std::make_unique<StmtCache>(48)) {}
DatabaseImpl::~DatabaseImpl() { close(); }

// Raises 3420 when the data is detached, when the database behind the weak dbAlive has been
// destroyed, or when the connection is closed; otherwise it returns the database.
DatabaseImpl* TableDef::Data::checkDb() const
{
    if (!db || dbAlive.expired() || !db->db) raise(3420);
    return db;
}
// Same test as TableDef::Data::checkDb, for a saved query's data.
DatabaseImpl* QueryDef::Data::checkDb() const
{
    if (!db || dbAlive.expired() || !db->db) raise(3420);
    return db;
}

namespace {
// sqlite's own busy wait, with a word to the program once the wait passes a
// second. Returning 0 gives up: the statement then fails with SQLITE_BUSY.
int esperarTrava(void* dados, int vezes)
{
    auto* d = static_cast<DatabaseImpl*>(dados);
    using namespace std::chrono;
    const auto agora = steady_clock::now();
    // SQLite passes 0 on the first call of a new wait, which starts the clock and re-arms the
    // one-time callback.
    if (vezes == 0) {
        d->busySince = agora;
        d->busyTold = false;
    }
    const auto passou = duration_cast<milliseconds>(agora - d->busySince).count();
    // The budget is busyMs from the first call of this wait. readSchemaVersion sets it to 0, so
    // there the first call already gives up.
    if (passou >= d->busyMs) return 0;
    // Until the statement ends (DatabaseImpl::finish): a program writing
    // batch after batch lets this one in.
    if (!d->waitSaid) d->waitSaid = d->lock.wish(true);
    // The program's callback runs at most once per wait, and only after a full second.
    if (!d->busyTold && passou >= 1000 && d->core->lockWaitCallback) {
        d->busyTold = true;
        d->core->lockWaitCallback();
    }
    // Back-off per retry: short sleeps first, then 100 ms from the 12th call on. The sleep never
    // passes the budget: with busyMs 300 and 290 ms gone, it sleeps 10 ms.
    static constexpr int passos[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    const int passo = vezes < 12 ? passos[vezes] : 100;
    sqlite3_sleep(static_cast<int>(std::min<long long>(passo, d->busyMs - passou)));
    return 1;
}

// Values in braces may hold ";" (ODBC's rule).
QString connectItem(const QString& connect, const char* key)
{
    return nerim::itemDeConexao(connect, QLatin1String(key));
}
QString hostName() { return QSysInfo::machineHostName(); }

// What stands at the path must be a plain file (a link to one is fine): a
// FIFO opened for reading waits for a writer for ever, a device or socket is
// no database. Looked at with stat first, and the header read through a
// descriptor that cannot wait, checked again, in case the path was swapped.
void checkDatabaseFile(const QString& p)
{
    const QByteArray name = QFile::encodeName(p);
    struct stat st {};
    // A missing path or a directory raises 3024; anything else that is not a regular file raises
    // 3343.
    if (::stat(name.constData(), &st) != 0 || S_ISDIR(st.st_mode)) raise(3024, {p});
    if (!S_ISREG(st.st_mode)) raise(3343, {p});
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // Returning here leaves the error to sqlite3_open_v2, whose message names the real cause.
    if (fd < 0) return;   // unreadable: the opening below tells why
    // The SQLite header string is 16 bytes, including its final NUL.
    char head[16];
    ssize_t n = -1;
    // fstat on the open descriptor checks what was actually opened, not what the path named a
    // moment before.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        do n = ::read(fd, head, sizeof head);
        while (n < 0 && errno == EINTR);
    }
    ::close(fd);
    // SQLite would take an empty file for a new database and write it;
    // opening never writes a file that is not already a database
    if (n != ssize_t(sizeof head) || std::memcmp(head, "SQLite format 3\0", sizeof head) != 0) raise(3343, {p});
}
} // namespace

// Checks the path, takes the lock file, opens SQLite, and then either sets up a new file or checks
// the password of an existing one. A failure after the lock is taken closes everything, including
// the lock, before the error goes on.
void DatabaseImpl::open(const QString& p, bool excl, bool ro, const QString& connect, bool create, const QString& newPwd)
{
    path = p;
    exclusive = excl;
    readOnly = ro;
    // Setting NERIM_ENGINE_LITERALS to plain turns off the literal lifting done in statement().
    liftLiterals = qgetenv("NERIM_ENGINE_LITERALS") != "plain";
    QFileInfo fi(p);
    // Creating requires that nothing stands at the path yet and that its folder exists. Opening
    // requires an existing SQLite file.
    if (create) {
        if (fi.exists()) raise(3204, {p});
        if (!fi.absoluteDir().exists()) raise(3044, {fi.absolutePath()});
    } else {
        checkDatabaseFile(p);
    }
    switch (lock.acquire(p, excl)) {
    case LockFile::Result::Ok: break;
    // Jet's numbers: asking for exclusive use of a file in use is 3356;
    // any opening of a file held exclusively is 3045.
    case LockFile::Result::InUse: raise(3356, {QStringLiteral("Admin"), hostName()});
    case LockFile::Result::HeldExclusively: raise(3045, {p});
    // Without the lock file, only a read-only opening goes on.
    case LockFile::Result::Failed:
        if (!ro) raise(3051, {p});
        break;
    }
    try {
        int flags = ro ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0));
        // NOMUTEX leaves the connection without SQLite's own locking, so one thread at a time may
        // use it.
        int rc = sqlite3_open_v2(QFile::encodeName(p).constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            if (db) { sqlite3_close_v2(db); db = nullptr; }
            raise(rc == SQLITE_CANTOPEN ? 3051 : 3043, {p});
        }
        // With extended codes on, step results carry sub-codes, which is why raiseFailure masks rc
        // with 0xff to get the primary code.
        sqlite3_extended_result_codes(db, 1);
        // Copied from core so that readSchemaVersion can zero it for a single read.
        busyMs = core->busyMs;
        sqlite3_busy_handler(db, &esperarTrava, this);
        registerJetFunctions(db);
        // a file that is not a database at all
        rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) raise(3343, {p});
        // a read refused by another process's write or exclusive lock
        if (rc == SQLITE_BUSY) raise(3008, {QStringLiteral("MSysObjects")});
        if (rc != SQLITE_OK) raise(3049, {p});
        // A new file gets the DELETE journal, the catalogue tables, the current trigger rules and
        // an optional password.
        if (create) {
            run(QStringLiteral("PRAGMA journal_mode=DELETE"));
            ensureSystemTables();
            upgradeRules();
            if (!newPwd.isEmpty()) storePassword(newPwd);
        } else {
            // These steps write to the file, so a read-only opening skips them and relies on the
            // file as it stands. The password is checked either way, from the pwd item of the
            // connect string.
            if (!readOnly) {
                ensureSystemTables();
                upgradeRules();
            }
            checkPassword(connectItem(connect, "pwd"));
        }
    } catch (...) {
        // close releases the lock file and any half-open connection before the error reaches the
        // caller.
        close();
        throw;
    }
}

// Also runs from the destructor and after a failed open. Called again, it finds db null and only
// clears state.
void DatabaseImpl::close()
{
    odbc.clear();
    if (cache) cache->clear();
    forgetTranslations();
    // Only the pointer is dropped here: the loop below finalizes every statement still on the
    // connection, this one included.
    schemaVersionStmt = nullptr;   // finalized below with the rest
    if (db) {
        // a statement still held would keep its read transaction open
        while (sqlite3_stmt* s = sqlite3_next_stmt(db, nullptr)) sqlite3_finalize(s);
        sqlite3_close_v2(db);
        db = nullptr;
    }
    // The wish flag is reset with the lock, so the next open starts without an outstanding wish.
    lock.release();
    waitSaid = false;
    tables.clear();
    queries.clear();
    tablesLoaded = queriesLoaded = false;
}

void DatabaseImpl::checkOpen() const
{
    if (!db) raise(3420);
}

// Creates the engine's three catalogue tables. The count lets a file that has all three return
// without writing anything. A file missing only some gets just those, since each statement uses IF
// NOT EXISTS.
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
    // The CHECK (Id = 1) on MSysNerimSecurity allows a single password row.
    auto have = query(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type='table' AND name IN ('MSysNerimObjects','MSysNerimIndexes','MSysNerimSecurity')"));
    if (!have.empty() && have[0][0].toInt64() == 3) return;
    for (const char* s : ddl) run(QString::fromLatin1(s));
}

// Files whose tables predate a rule of the engine's triggers get them the
// first time they are opened for writing (user_version counts the rule
// sets: 1 the rules, 2 one trigger per table and rule instead of one per
// column).
void DatabaseImpl::upgradeRules()
{
    const int kRules = 2;
    auto v = query(QStringLiteral("PRAGMA user_version"));
    // A version of 2 or more means the triggers are current. A failed read gives an empty result
    // and leads to the upgrade.
    if (!v.empty() && v[0][0].toInt64() >= kRules) return;
    try {
        atomically([&] {
            // Every user table, leaving out SQLite's own tables, the MSysNerim catalogue and the
            // nerim$rebuild table.
            auto tables = query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND substr(name,1,7) <> 'sqlite_' "
                                               "AND lower(substr(name,1,9)) <> 'msysnerim' AND name <> 'nerim$rebuild'"));
            // all at once first: an earlier rule set's names may be taken
            // by the new ones of another table
            for (auto& r : query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='trigger' AND substr(name,1,6) = 'nerim$'")))
                run(QStringLiteral("DROP TRIGGER %1").arg(sql::quoteName(r[0].toText())), Kind::AlterTable);
            // New triggers are made only after every nerim$ trigger of every table has been
            // dropped, as the comment above explains.
            for (auto& r : tables) yesNoTriggers(r[0].toText());
            // The version is set inside the same atomically call, so a failed upgrade leaves it
            // unchanged and the next writable opening tries again.
            run(QStringLiteral("PRAGMA user_version = %1").arg(kRules));
        });
    } catch (const EngineError&) {
        // busy or read-only medium: the next opening tries again
    }
}

// ---- SQLite plumbing ------------------------------------------------------

namespace {
// The statement as it reads with its bound values written in, for the trace.
QString withValues(const QString& sql, const std::vector<Value>& values)
{
    // Only for the trace: each ?N outside quotes becomes its value, with text quoted. With values
    // {5, "y"}, a = ?1 AND b = 'x?2' becomes a = 5 AND b = 'x?2'.
    QString out;
    out.reserve(sql.size());
    QChar quote;
    for (qsizetype i = 0; i < sql.size(); ++i) {
        const QChar c = sql[i];
        // Inside quotes everything is copied as it stands. A doubled quote closes and reopens the
        // quote, so it still ends inside.
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            out += c;
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) quote = c;
        // A bare ? and a ?N past the end of values are left as written.
        if (c == QLatin1Char('?') && i + 1 < sql.size() && sql[i + 1].isDigit()) {
            qsizetype j = i + 1;
            while (j < sql.size() && sql[j].isDigit()) ++j;
            const qsizetype k = sql.mid(i + 1, j - i - 1).toLongLong() - 1;
            if (k >= 0 && k < qsizetype(values.size())) {
                const Value& v = values[size_t(k)];
                out += v.kind() == Value::Kind::Text ? sql::quoteString(v.toText()) : v.toPlainText();
                i = j - 1;
                continue;
            }
        }
        out += c;
    }
    return out;
}
} // namespace

// Returns a statement the caller owns until finish. The trace shows the bound values written in,
// so it reads like the statement that runs.
sqlite3_stmt* DatabaseImpl::prepare(const QString& text, Kind kind, bool cached, const std::vector<Value>& values)
{
    checkOpen();
    if (core->traceOn || core->traceCallback) core->trace(QStringLiteral("sqlite"), values.empty() ? text : withValues(text, values));
    // A cached statement is taken out of the cache, not shared; finish puts it back.
    if (cached)
        if (sqlite3_stmt* s = cache->take(text)) return s;
    sqlite3_stmt* st = nullptr;
    QByteArray b = text.toUtf8();
    // The PERSISTENT flag is SQLite's hint that the statement will be reused many times.
    int rc = sqlite3_prepare_v3(db, b.constData(), int(b.size()), cached ? SQLITE_PREPARE_PERSISTENT : 0, &st, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(st);
        fail(rc, kind, text);
    }
    // SQLITE_OK with no statement means the text held only whitespace or comments.
    if (!st) raise(3129);
    return st;
}

// Ends the wish the busy handler may have made during this statement, then returns a cached
// statement to the cache under its own SQL text. Once the connection is closed, it finalizes
// instead.
void DatabaseImpl::finish(sqlite3_stmt* st, bool cached)
{
    if (waitSaid) {
        lock.wish(false);
        waitSaid = false;
    }
    if (!st) return;
    if (cached && db) cache->put(QString::fromUtf8(sqlite3_sql(st)), st);
    else sqlite3_finalize(st);
}

// Copies SQLite's message and codes at once, because the next call on the connection replaces
// them. execute calls this before finish for that reason.
DatabaseImpl::Failure DatabaseImpl::failure(int rc) const
{
    Failure f;
    f.rc = rc;
    f.msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    f.ext = db ? sqlite3_extended_errcode(db) : rc;
    f.sys = db ? sqlite3_system_errno(db) : 0;
    return f;
}

void DatabaseImpl::fail(int rc, Kind kind, const QString& text, const QString& table)
{
    raiseFailure(failure(rc), kind, text, table);
}

// Turns a SQLite failure into a Jet error number; the order of the tests decides between
// overlapping cases.
void DatabaseImpl::raiseFailure(const Failure& f, Kind kind, const QString& text, const QString& table)
{
    const QString& msg = f.msg;
    const int ext = f.ext;
    const int prim = f.rc & 0xff;
    // An error raised by the engine's own SQL functions or triggers carries its number after the
    // prefix: "nerim:3421" raises 3421.
    if (msg.startsWith(QLatin1String("nerim:"))) raise(msg.mid(6).toLong());
    // Busy or locked becomes 3211 for data definition, 3008 for a SELECT and 3218 for anything
    // else, each naming the table where one applies.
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
            // SQLite's message reads "NOT NULL constraint failed: t.col". The text after the colon
            // is t.col, and its last dot-separated part, col, is reported.
            QString f = msg.section(QLatin1Char(':'), 1).trimmed();
            raise(3314, {f.section(QLatin1Char('.'), -1)});
        }
        if (ext == SQLITE_CONSTRAINT_CHECK) {
            if (msg.contains(QLatin1String("length("))) raise(3163);
            raise(3317, {table});
        }
        raise(3022);
    }
    // Tested before the generic I/O branch, so a full disk or quota is reported as 3026 and not
    // 3043.
    if (prim == SQLITE_READONLY) raise(3027);
    if (prim == SQLITE_MISMATCH) raise(3421);
    // A full disk (or quota) is Jet's own number: it will not pass by trying again.
    const int sys = f.sys;
    if (prim == SQLITE_FULL || (prim == SQLITE_IOERR && (sys == ENOSPC || sys == EDQUOT))) raise(3026);
    if (prim == SQLITE_IOERR || prim == SQLITE_CANTOPEN) raise(3043);
    if (prim == SQLITE_CORRUPT || prim == SQLITE_NOTADB) raise(3049, {path});
    // These match SQLite's message text, passing on the name that follows the colon.
    if (msg.startsWith(QLatin1String("no such table:"))) raise(3078, {msg.section(QLatin1Char(':'), 1).trimmed()});
    if (msg.startsWith(QLatin1String("no such column:"))) raise(3061, {QStringLiteral("1")});
    if (msg.startsWith(QLatin1String("no such function:"))) raise(3085, {msg.section(QLatin1Char(':'), 1).trimmed()});
    if (msg.startsWith(QLatin1String("ambiguous column name"))) raise(3079, {msg.section(QLatin1Char(':'), 1).trimmed()});
    // Failures not matched above get a number by the kind of statement; the default names the
    // statement's text.
    switch (kind) {
    case Kind::Insert: raise(3134);
    case Kind::Update: raise(3144);
    case Kind::CreateTable: raise(3290);
    case Kind::AlterTable: raise(3293);
    case Kind::DropTable: case Kind::DropIndex: raise(3295);
    default: raise(3075, {text});
    }
}

// Binds one value at 1-based position i, with SQLITE_TRANSIENT because the UTF-8 buffer is local.
void DatabaseImpl::bind(sqlite3_stmt* st, int i, const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::Null: sqlite3_bind_null(st, i); break;
    case Value::Kind::Text: {
        QByteArray b = v.toText().toUtf8();
        sqlite3_bind_text(st, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        break;
    }
    // True is stored as -1, Jet's value for yes.
    case Value::Kind::Boolean: sqlite3_bind_int64(st, i, v.toBool() ? -1 : 0); break;
    case Value::Kind::Byte: case Value::Kind::Integer: case Value::Kind::Long: sqlite3_bind_int64(st, i, v.toInt64()); break;
    // Whole amounts bind as integers and fractional ones as doubles. A scaled value of 120000
    // binds 12; 125000 binds 12.5.
    case Value::Kind::Currency: {
        Currency c = v.toCurrency();
        if (c.scaled() % 10000 == 0) sqlite3_bind_int64(st, i, c.scaled() / 10000);
        else sqlite3_bind_double(st, i, c.toDouble());
        break;
    }
    // Passing through float keeps only what a Single holds, so the stored double equals the Single
    // value.
    case Value::Kind::Single: sqlite3_bind_double(st, i, double(float(v.toDouble()))); break;
    default: sqlite3_bind_double(st, i, v.toDouble()); break;
    }
}

// Reads column i. Untyped reads follow SQLite's own storage class; typed reads convert to the
// column's Jet type.
Value DatabaseImpl::read(sqlite3_stmt* st, int i, DataType t, bool typed)
{
    int ct = sqlite3_column_type(st, i);
    if (ct == SQLITE_NULL) return Value::null();
    auto text = [&]() { return textFromSqlite(sqlite3_column_text(st, i), sqlite3_column_bytes(st, i)); };
    // Untyped: integers within 32 bits become Long, larger ones Double, reals Double, and
    // everything else, blobs included, text.
    if (!typed) {
        if (ct == SQLITE_INTEGER) {
            sqlite3_int64 v = sqlite3_column_int64(st, i);
            // 3000000000 is past INT32_MAX, so it comes back as Double 3e9.
            if (v >= INT32_MIN && v <= INT32_MAX) return Value::longInt(std::int32_t(v));
            return Value::dbl(double(v));
        }
        if (ct == SQLITE_FLOAT) return Value::dbl(sqlite3_column_double(st, i));
        return Value(text());
    }
    // Text that is not a plain number raises 3421 instead of reading as 0.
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
    // Byte and Integer round to the nearest whole number before the narrowing cast.
    case DataType::Byte: return Value::byte(std::uint8_t(std::llround(number())));
    case DataType::Integer: return Value::integer(std::int16_t(std::llround(number())));
    case DataType::Long:
        // A stored integer is read directly, without passing through double.
        if (ct == SQLITE_INTEGER) return Value::longInt(std::int32_t(sqlite3_column_int64(st, i)));
        return Value::longInt(std::int32_t(std::llround(number())));
    case DataType::Currency: return Value::currency(Currency::fromDouble(number()));
    case DataType::Single: return Value::single(float(number()));
    case DataType::Double: case DataType::BigInt: return Value::dbl(number());
    case DataType::Date:
        // Date text is tried first. Text that is not a date then goes through number(), which
        // accepts a plain number or raises.
        if (ct == SQLITE_TEXT) {
            double d;
            if (parseDateText(text(), &d)) return Value::date(d);
        }
        return Value::date(number());
    case DataType::Text: case DataType::Memo:
        // A real in a Text or Memo column is shown as formatNumberPlain writes it.
        if (ct == SQLITE_FLOAT) return Value(formatNumberPlain(sqlite3_column_double(st, i)));
        return Value(text());
    default: return Value(text());
    }
}

// Runs a statement that is not kept in the cache, discarding any rows it returns.
void DatabaseImpl::run(const QString& text, Kind kind, const std::vector<Value>& params)
{
    SqliteStmt st(this, prepare(text, kind, false), false);
    for (size_t k = 0; k < params.size(); ++k) bind(st, int(k + 1), params[k]);
    int rc;
    // The rows are stepped through to SQLITE_DONE so the statement's whole work is done before its
    // result is checked.
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
    if (rc != SQLITE_DONE) fail(rc, kind, text);
}

// Runs a cached statement and returns every row untyped, so the DataType passed to read plays no
// part.
std::vector<std::vector<Value>> DatabaseImpl::query(const QString& text, const std::vector<Value>& params)
{
    SqliteStmt st(this, prepare(text, Kind::Select, true), true);
    for (size_t k = 0; k < params.size(); ++k) bind(st, int(k + 1), params[k]);
    std::vector<std::vector<Value>> out;
    int rc;
    int n = sqlite3_column_count(st);
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        std::vector<Value> row;
        for (int c = 0; c < n; ++c) row.push_back(read(st, c, DataType::Text, false));
        out.push_back(std::move(row));
    }
    if (rc != SQLITE_DONE) fail(rc, Kind::Select, text);
    return out;
}

// Translations are kept by Jet text and dropped all at once past 2000 entries. The returned
// reference lasts only until a later call empties the map, so callers copy it straight away.
const sql::Translated& DatabaseImpl::translate(const QString& jet)
{
    auto it = translations.find(jet);
    if (it != translations.end()) return it->second;
    if (translations.size() > 2000) translations.clear();
    sql::Translated t = translateTokens(sql::tokenize(jet), jet);
    return translations.emplace(jet, std::move(t)).first->second;
}

// Translates Jet tokens. Saved local SELECT queries named in the statement are inlined, and date
// comparisons are rewritten for local Date columns.
sql::Translated DatabaseImpl::translateTokens(std::vector<Token> toks, const QString& jet)
{
    // Only a saved query with no connect string whose SQL translates to a SELECT is inlined;
    // nullopt leaves the name as written.
    sql::Translated t = sql::translate(std::move(toks), jet, [this](const QString& name) -> std::optional<QString> {
        decltype(findQuery(name)) q;
        try {
            q = findQuery(name);
        } catch (const EngineError& e) {
            // the catalogue could not be read: the table asked for is what the user knows
            if (e.numero() == 3008) raise(3008, {name});
            throw;
        }
        // A linked query has a connect string and a query of another kind does not translate to a
        // SELECT, so neither is inlined.
        if (!q || !q->connect.trimmed().isEmpty()) return std::nullopt;
        sql::Translated inner = sql::translate(q->sql);
        if (inner.kind != Kind::Select) return std::nullopt;
        return inner.sql;
    });
    // a day comparison on a date column of a local table runs as a range
    if (t.kind == Kind::Select || t.kind == Kind::Update || t.kind == Kind::Delete || t.kind == Kind::Insert) {
        // A column counts as a date only when every table of the statement is local and the named
        // column found there has type Date.
        bool changed = sql::rewriteDayComparisons(t.tokens, [&](const QString& qualifier, const QString& column) {
            bool found = false;
            for (const QString& name : t.tables) {
                QString real = localTable(name);
                if (real.isEmpty()) return false;       // a link or a saved query: its columns are not known here
                // A qualifier naming another table of the statement makes this table skip the
                // column. A qualifier naming no table, such as an alias, lets every table be
                // searched.
                if (!qualifier.isEmpty() && qualifier.compare(name, Qt::CaseInsensitive) != 0 &&
                    t.tables.contains(qualifier, Qt::CaseInsensitive))
                    continue;                           // another table of the statement
                for (const ColumnDef& c : columns(real))
                    if (c.name.compare(column, Qt::CaseInsensitive) == 0) {
                        if (c.type != DataType::Date) return false;
                        found = true;
                    }
            }
            return found;
        });
        // rewriteDateTexts gets each local table's columns with a Date flag. A link or saved query
        // gives an empty list.
        if (sql::rewriteDateTexts(t.tokens, t.kind, [&](const QString& name) {
                std::vector<std::pair<QString, bool>> out;
                const QString real = localTable(name);
                if (real.isEmpty()) return out;
                for (const ColumnDef& c : columns(real)) out.emplace_back(c.name, c.type == DataType::Date);
                return out;
            }))
            changed = true;
        // The SQL is rendered again only when a rewrite changed the tokens.
        if (changed) t.sql = sql::render(t.tokens);
    }
    return t;
}

// Lifts literals into bound parameters, so statements differing only in their values share one
// translation, cached by shape. Anything unusual takes the plain path: a translation of the exact
// text with no values.
DatabaseImpl::Statement DatabaseImpl::statement(const QString& jet, bool lift)
{
    auto plain = [&] {
        Statement s;
        s.tr = std::make_shared<const sql::Translated>(translate(jet));
        return s;
    };
    // Either the caller or the NERIM_ENGINE_LITERALS setting can turn lifting off.
    if (!lift || !liftLiterals) return plain();
    std::vector<Token> toks = sql::tokenize(jet);
    while (!toks.empty() && toks.back().kind == Token::Semicolon) toks.pop_back();
    // Only SELECT, INSERT, UPDATE and DELETE are lifted.
    const Kind kind = sql::classify(toks);
    if (kind != Kind::Select && kind != Kind::Insert && kind != Kind::Update && kind != Kind::Delete) return plain();
    // A semicolon left inside means more than one statement. SELECT ... INTO is the make-table
    // form, which execute reads from the caller's text.
    for (const Token& k : toks)
        if (k.kind == Token::Semicolon || (kind == Kind::Select && k.is("INTO"))) return plain();   // refused, or a make-table
    // A statement with no literal gains nothing from a shape and goes plain.
    const int n = sql::liftLiterals(toks);
    if (n == 0) return plain();
    Statement s;
    s.values.reserve(size_t(n));
    for (const Token& k : toks) {
        if (!k.param) continue;
        // Values follow token order, which gives ?1, ?2 and so on. Strings bind as text and every
        // other lifted literal as a Long.
        s.values.push_back(k.kind == Token::String ? Value(k.text) : Value::longInt(std::int32_t(k.text.toLong())));
    }
    const QString shape = sql::shapeOf(toks);
    // Checked before the shapes are looked up, so a schema change empties them first.
    checkSchemaCookie();
    // A shape recorded as null is one whose translation depends on its literals, and it always
    // goes plain.
    if (auto it = shapes.find(shape); it != shapes.end()) {
        if (!it->second) return plain();
        s.tr = it->second;
        return s;
    }
    // A translation error on the lifted form is not reported; the plain path raises the error the
    // caller's own text gives.
    sql::Translated t;
    try {
        t = translateTokens(std::move(toks), jet);
    } catch (const EngineError&) {
        return plain();   // it fails the plain way, with the caller's text
    }
    // a literal the translation read and rewrote makes the shape depend on it
    std::vector<bool> seen(size_t(n) + 1, false);
    // Each translated parameter is marked seen. With n = 2 and only ?1 left after translation,
    // seen[2] stays false and the shape is recorded as null.
    for (Token& k : t.tokens) {
        if (!k.param) continue;
        seen[size_t(k.param)] = true;
        // Clearing the text also keeps the cached tokens from holding the first caller's value.
        k.text.clear();   // the cache keeps no caller's values
    }
    bool whole = true;
    for (int i = 1; i <= n; ++i) whole = whole && seen[size_t(i)];
    // The shapes are emptied whole once past 500.
    if (shapes.size() > 500) shapes.clear();
    if (!whole) {
        shapes.emplace(shape, nullptr);
        return plain();
    }
    auto shared = std::make_shared<const sql::Translated>(std::move(t));
    shapes.emplace(shape, shared);
    s.tr = std::move(shared);
    return s;
}

void DatabaseImpl::bindAll(sqlite3_stmt* st, const Statement& s)
{
    for (size_t k = 0; k < s.values.size(); ++k) bind(st, int(k + 1), s.values[k]);
}

// Error messages show the caller's statement. A lifted translation holds ?N placeholders, so the
// plain translation is used when it succeeds, and otherwise the lifted SQL.
QString DatabaseImpl::plainSql(const QString& jet, const Statement& s)
{
    if (!s.lifted()) return s.tr->sql;
    try {
        return translate(jet).sql;
    } catch (const EngineError&) {
        return s.tr->sql;
    }
}

qint64 DatabaseImpl::readSchemaVersion()
{
    // read without waiting: a locked file is waited for once, by the statement itself
    qint64 version = -1;
    // With busyMs at 0, the busy handler gives up on its first call, so this read never waits.
    const int wait = busyMs;
    busyMs = 0;
    // The guard restores the wait on every way out of the function.
    const auto restore = qScopeGuard([&] { busyMs = wait; });
    // Prepared once and kept. close forgets the pointer after finalizing every statement, so a
    // later open prepares it again.
    if (!schemaVersionStmt)
        sqlite3_prepare_v3(db, "PRAGMA schema_version", -1, SQLITE_PREPARE_PERSISTENT, &schemaVersionStmt, nullptr);
    if (schemaVersionStmt) {
        if (sqlite3_step(schemaVersionStmt) == SQLITE_ROW) version = sqlite3_column_int64(schemaVersionStmt, 0);
        // Resetting right after the read ends the statement's read transaction.
        sqlite3_reset(schemaVersionStmt);
    }
    return version;
}

// Keeps the per-schema caches in step with the file. When the version has changed or could not be
// read, shapes, column lists, recordset shapes and kept statements are all dropped.
void DatabaseImpl::checkSchemaCookie()
{
    const qint64 version = readSchemaVersion();
    // -1 never matches, so an unreadable version always clears.
    if (version >= 0 && version == columnCacheVersion) return;
    shapes.clear();
    columnCache.clear();
    recordsetShapes.clear();
    // A kept statement is compiled again only when it next steps: until
    // then its columns are those of the old schema (a SELECT * opened after
    // ALTER TABLE missed the new column).
    if (cache) cache->clear();
    // SQLite reads another program's schema again only when a statement on
    // a table meets the new cookie; until then what it compiles, and what
    // pragma_table_info says, is of the old schema.
    if (version >= 0) {
        // A statement touching sqlite_master is what makes SQLite load another program's newer
        // schema, as the comment above explains. A failure here is ignored, since the caller's own
        // statement will meet it.
        try {
            query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE 0"));
        } catch (const EngineError&) {
        }
    }
    // The version is stored only after the caches are empty.
    columnCacheVersion = version;
}

void DatabaseImpl::forgetTranslations()
{
    translations.clear();
    shapes.clear();
    columnCache.clear();
    recordsetShapes.clear();
    // -1 makes the next checkSchemaCookie clear again and read the version afresh.
    columnCacheVersion = -1;
}

// ---- names ------------------------------------------------------------------

QString DatabaseImpl::localTable(const QString& name)
{
    // Returns the table's name as stored, whatever the case asked: orders gives Orders. An empty
    // name or an unknown table gives an empty string.
    if (name.isEmpty()) return {};
    auto r = query(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name = ? COLLATE NOCASE"), {Value(name)});
    return r.empty() ? QString() : r[0][0].toText();
}

// The table list is loaded on first use, then searched by name without regard to case.
std::shared_ptr<TableDef::Data> DatabaseImpl::findTable(const QString& name)
{
    loadTables();
    for (auto& t : tables)
        if (t->name.compare(name, Qt::CaseInsensitive) == 0) return t;
    return nullptr;
}

// The same lazy load and search, over saved queries.
std::shared_ptr<QueryDef::Data> DatabaseImpl::findQuery(const QString& name)
{
    loadQueries();
    for (auto& q : queries)
        if (q->name.compare(name, Qt::CaseInsensitive) == 0) return q;
    return nullptr;
}

bool DatabaseImpl::nameInUse(const QString& name)
{
    // A name is taken by a local SQLite table, by a table entry that may be a link, or by a saved
    // query.
    return !localTable(name).isEmpty() || findTable(name) || findQuery(name);
}

// Column list of a local table, cached by lower-case name and checked against the schema cookie
// first.
std::vector<ColumnDef> DatabaseImpl::columns(const QString& table)
{
    checkSchemaCookie();
    const QString key = table.toLower();
    if (auto it = columnCache.find(key); it != columnCache.end()) return it->second;
    std::vector<ColumnDef> out;
    auto rows = query(QStringLiteral("SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)"), {Value(table)});
    // A primary key spanning several columns makes pkCount over 1, so none of its INTEGER columns
    // reads as a counter.
    int pkCount = 0;
    for (auto& r : rows) if (r[4].toInt64() > 0) ++pkCount;
    for (auto& r : rows) {
        ColumnDef c = columnFromDecl(r[0].toText(), r[1].isNull() ? QString() : r[1].toText(), r[4].toInt64() > 0 && pkCount == 1);
        // A counter is never reported NOT NULL, even though SQLite marks its key that way.
        c.notNull = r[2].toInt64() != 0 && !c.counter;
        if (!r[3].isNull()) c.defaultSql = r[3].toPlainText();
        out.push_back(c);
    }
    // An empty list, as for a missing table, is not cached, so a table created later is seen. The
    // cache is emptied once past 200 tables.
    if (!out.empty()) {
        if (columnCache.size() > 200) columnCache.clear();
        columnCache.emplace(key, out);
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


// Runs an action statement. A SELECT is allowed only as make-table. Data definition needs a
// writable file. Statements on linked tables go to their server, and everything else runs on
// SQLite. affected holds the rows changed, starting at 0.
void DatabaseImpl::execute(const QString& text, int options)
{
    Q_UNUSED(options);   // a failing statement never leaves part of its work
    checkOpen();
    affected = 0;
    Statement s = statement(text);
    const sql::Translated& t = *s.tr;
    // Only INTO at the top level before FROM, and followed by a name, makes a make-table query;
    // any other SELECT raises 3065.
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
    // A read-only opening refuses data definition before anything runs.
    if (isDdl(t.kind)) {
        if (readOnly) raise(3027);
        executeDdl(t, text);
        return;
    }
    // a statement on linked tables goes to their server
    std::map<QString, QString> names;
    // linksOf fills names for each linked table; odbcText rewrites the caller's tokens with them.
    if (auto link = linksOf(t.tables, &names)) {
        OdbcResult r = odbcFor(link->connect).run(odbcText(sql::tokenize(text), names), {}, 0, false);
        // A server that reports no row count gives 0.
        affected = r.rowCount < 0 ? 0 : r.rowCount;
        return;
    }
    sqlite3_stmt* prepared = nullptr;
    // When the lifted form fails to prepare, the plain statement is tried. It either runs or fails
    // as the caller's own text does.
    try {
        prepared = prepare(t.sql, t.kind, true, s.values);
    } catch (const EngineError&) {
        if (!s.lifted()) throw;
        s = statement(text, false);   // fails as the caller's own text does, or runs that way
        prepared = prepare(s.tr->sql, s.tr->kind, true);
    }
    SqliteStmt st(this, prepared, true);
    bindAll(st, s);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {}
    if (rc != SQLITE_DONE) {
        // The failure is read before finish, because finish can run SQLite calls that replace the
        // message.
        const Failure f = failure(rc);
        st.finish();
        raiseFailure(f, s.tr->kind, plainSql(text, s), s.tr->tables.value(0));
    }
    // sqlite3_changes64 counts only the rows changed by this statement.
    affected = long(sqlite3_changes64(db));
}

// Creates the table named by INTO and fills it from the SELECT: output columns become new columns,
// then the rows are copied.
void DatabaseImpl::makeTable(const QString& jet, const QString& name)
{
    if (readOnly) raise(3027);
    // The name must pass checkName and be free as a local table, linked table or saved query.
    checkName(name);
    if (nameInUse(name)) raise(3010, {name});
    // the same SELECT without its INTO clause, on the original tokens
    std::vector<Token> toks = sql::tokenize(jet);
    while (!toks.empty() && toks.back().kind == Token::Semicolon) toks.pop_back();
    // Removes INTO and the name after it at the top level, leaving a plain SELECT.
    int depth = 0;
    for (size_t i = 0; i + 1 < toks.size(); ++i) {
        if (toks[i].kind == Token::LParen) ++depth;
        else if (toks[i].kind == Token::RParen) --depth;
        else if (depth == 0 && toks[i].is("INTO")) { toks.erase(toks.begin() + long(i), toks.begin() + long(i + 2)); break; }
    }
    // The text is rebuilt from tokens with strings re-quoted and names bracketed, so the SELECT
    // reads as the caller wrote it.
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
    // The SELECT is opened as a snapshot to learn its column names and types.
    auto shape = openLocal(select, dbOpenSnapshot, QString());
    std::vector<ColumnDef> cols;
    for (auto& c : shape->cols) {
        ColumnDef d;
        d.name = c.name;
        // Binary becomes LongBinary, and Text keeps its size but never less than 1. Other types
        // take their default size.
        d.type = c.type == DataType::Binary ? DataType::LongBinary : c.type;
        d.size = c.type == DataType::Text ? std::max<long>(c.size, 1) : defaultSize(c.type);
        // Two output columns with the same name apart from case raise 3191 before anything is
        // written.
        for (auto& o : cols)
            if (o.name.compare(d.name, Qt::CaseInsensitive) == 0) raise(3191);
        cols.push_back(d);
    }
    // Translated before atomically, so a translation error leaves no half-made table.
    const sql::Translated tr = translate(select);
    // The table, its triggers and its rows are all made inside one atomically call.
    atomically([&] {
        QStringList defs, names;
        for (auto& c : cols) { defs << columnSql(c); names << sql::quoteName(c.name); }
        run(QStringLiteral("CREATE TABLE %1 (%2)").arg(sql::quoteName(name), defs.join(QStringLiteral(", "))), Kind::CreateTable);
        yesNoTriggers(name);
        // The INSERT names its columns in the order of the SELECT's output.
        run(QStringLiteral("INSERT INTO %1 (%2) %3").arg(sql::quoteName(name), names.join(QStringLiteral(", ")), tr.sql), Kind::Insert);
        // affected holds the rows copied into the new table.
        affected = long(sqlite3_changes64(db));
    });
}

} // namespace nerim::db
