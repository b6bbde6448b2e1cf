// The public classes: thin handles over the internal state, each call
// leaving its error list in the engine when it fails.
#include "engine_impl.h"
#include "odbc.h"

#include <condition_variable>
#include <thread>
#include <utility>
#include <sqlite3.h>

namespace nerim::db {

// ---- DBEngine -------------------------------------------------------------------

DBEngine::DBEngine() : core_(std::make_shared<EngineCore>()) {}
// A background opening still pending is waited for and its database closed, so none is left
// running when the engine goes.
DBEngine::~DBEngine() { discardAhead(); }

// A single background opening, shared by the worker thread and the engine. The worker publishes db
// and done under m and signals opened, and finish collects the result.
struct OpeningAhead {
    QString path, connect;
    // Names of tables whose details the worker loads right after opening.
    QStringList describe;
    // the schema version they were described at (-1: unknown): another one
    // means they are read again
    qint64 describedAt = -1;
    bool exclusive = false, readOnly = false;
    std::mutex m;
    std::condition_variable opened;
    // done is checked under m by the waiter, so a signal sent before the wait starts is not lost.
    bool done = false;
    std::unique_ptr<Database> db;
    std::thread worker;

    // Waits for the opening; the database when it succeeded.
    std::unique_ptr<Database> finish()
    {
        {
            std::unique_lock lock(m);
            // Blocks until the worker has published, whether it succeeded or not.
            opened.wait(lock, [&] { return done; });
        }
        // The thread ends right after signalling, so this join is short.
        if (worker.joinable()) worker.join();
        // The database is moved out, so a second finish returns null.
        return std::move(db);
    }
};

namespace {
std::shared_ptr<OpeningAhead> takeAhead(EngineCore& core)
{
    // The pending opening is taken out under the engine's mutex, so only one caller gets it. The
    // result is null when there is none.
    std::lock_guard lock(core.aheadMutex);
    return std::exchange(core.ahead, nullptr);
}
} // namespace

void DBEngine::openDatabaseAhead(const QString& path, bool exclusive, bool readOnly, const QString& connect,
                                 const QStringList& describe)
{
    // Any earlier pending opening is finished and closed first, since only one is kept.
    discardAhead();
    auto a = std::make_shared<OpeningAhead>();
    a->path = path;
    a->connect = connect;
    a->describe = describe;
    a->exclusive = exclusive;
    a->readOnly = readOnly;
    try {
        // The lambda holds shared pointers to the record and the engine core, so both stay alive
        // while the thread runs even after the engine drops its own pointer.
        a->worker = std::thread([a, core = core_] {
            std::unique_ptr<Database> db;
            try {
                auto d = std::make_unique<DatabaseImpl>();
                d->core = core;
                d->open(a->path, a->exclusive, a->readOnly, a->connect, false, {});
                // The version is read before describing, so a schema change made meanwhile shows
                // up as a mismatch when the database is taken. It stays -1 when nothing is to be
                // described.
                const qint64 version = a->describe.isEmpty() ? -1 : d->readSchemaVersion();
                for (const QString& name : a->describe) {
                    // A table that fails to load is skipped, and the remaining names are still
                    // described.
                    try {
                        if (auto t = d->findTable(name)) d->loadTableDetails(*t);
                    } catch (...) {
                        // the program's own reading meets it, as always
                    }
                }
                // describedAt is written before done is published under m, so finish reads the
                // final value.
                a->describedAt = version;
                db = std::make_unique<Database>(std::move(d));
            } catch (...) {
                // met again, and told, by the opening that follows
            }
            // The result is published even after a failure, with db null, so finish never waits
            // forever.
            std::lock_guard lock(a->m);
            a->db = std::move(db);
            a->done = true;
            a->opened.notify_all();
        });
    } catch (const std::exception&) {
        // If the thread cannot be started, nothing is recorded, and a later openDatabase opens in
        // the calling thread.
        return;
    }
    std::lock_guard lock(core_->aheadMutex);
    // The record is stored only after its thread has started, so any record that takeAhead returns
    // has a worker to wait on.
    core_->ahead = std::move(a);
}

void DBEngine::discardAhead()
{
    if (auto a = takeAhead(*core_))
        if (auto db = a->finish()) db->close();
}

void DBEngine::setOption(int, const Value&) {}

QString lockFilePath(const QString& database) { return LockFile::pathFor(database); }

std::unique_ptr<Database> DBEngine::openDatabase(const QString& path, bool exclusive, bool readOnly, const QString& connect)
{
    // A pending opening is always taken and waited for first. It is used only when path,
    // exclusive, readOnly and connect all match exactly; the strings are compared
    // case-sensitively.
    if (auto a = takeAhead(*core_)) {
        auto db = a->finish();
        if (db && a->path == path && a->exclusive == exclusive && a->readOnly == readOnly && a->connect == connect) {
            // Another program may have changed the schema since: what was
            // described then is read again, as this opening would have.
            DatabaseImpl* d = db->impl();
            // When tables were described and the version is unknown or has moved, the catalogue is
            // marked stale so the next use reads it again. For example, described at version 7 and
            // reading 8 now means a reload.
            if (!a->describe.isEmpty() && (a->describedAt < 0 || d->readSchemaVersion() != a->describedAt))
                d->tablesLoaded = false;
            return db;
        }
        // A background opening with other arguments is closed before this call opens its own.
        if (db) db->close();
    }
    // A failure of the opening, including one first met by the worker, is reported here through
    // guard into the engine's error list.
    return guard(core_.get(), [&] {
        auto d = std::make_unique<DatabaseImpl>();
        d->core = core_;
        d->open(path, exclusive, readOnly, connect, false, {});
        return std::make_unique<Database>(std::move(d));
    });
}

std::unique_ptr<Database> DBEngine::createDatabase(const QString& path, const QString& password)
{
    return guard(core_.get(), [&] {
        auto d = std::make_unique<DatabaseImpl>();
        d->core = core_;
        // Same path as an opening, with the create flag and a password; a new database is never
        // exclusive or read-only.
        d->open(path, false, false, {}, true, password);
        return std::make_unique<Database>(std::move(d));
    });
}

// The error list the engine core keeps.
const std::vector<ErrorEntry>& DBEngine::errors() const { return core_->errors; }
// Sets the core's value. Database::setBusyTimeout sets only that database's own value.
void DBEngine::setBusyTimeout(int ms) { core_->busyMs = ms; }
int DBEngine::busyTimeout() const { return core_->busyMs; }
void DBEngine::setLockWaitCallback(std::function<void()> cb) { core_->lockWaitCallback = std::move(cb); }
void DBEngine::setTraceEnabled(bool on) { core_->traceOn = on; }
// Returns a copy of the log.
std::vector<TraceEntry> DBEngine::trace() const { return core_->traceLog; }
void DBEngine::clearTrace() { core_->traceLog.clear(); }
void DBEngine::setTraceCallback(std::function<void(const TraceEntry&)> cb) { core_->traceCallback = std::move(cb); }

// ---- Database -------------------------------------------------------------------

Database::Database(std::unique_ptr<DatabaseImpl> impl) : d_(std::move(impl)) {}
Database::~Database() = default;

QString Database::name() const { return d_->path; }
// True while the internal connection handle is set.
bool Database::isOpen() const { return d_->db != nullptr; }
void Database::close() { d_->close(); }

void Database::newPassword(const QString& oldPassword, const QString& newPassword)
{
    guard(d_->core.get(), [&] { d_->newPassword(oldPassword, newPassword); });
}

void Database::execute(const QString& sql, int options)
{
    guard(d_->core.get(), [&] { d_->execute(sql, options); });
}

// The count left by the last statement executed through this database, including pass-through
// queries.
long Database::recordsAffected() const { return d_->affected; }

// Reads SQLite's data_version counter, which changes when another connection commits. It returns
// -1 when the read fails with an EngineError, such as on a locked file.
qint64 Database::dataVersion()
{
    return guard(d_->core.get(), [&] {
        d_->checkOpen();
        // read without waiting: a locked file means "unknown", not a stall
        const int wait = d_->busyMs;
        // busyMs is zeroed for this one read and restored after it.
        d_->busyMs = 0;
        qint64 v = -1;
        try {
            v = d_->query(QStringLiteral("PRAGMA data_version"))[0][0].toInt64();
        } catch (const EngineError&) {
        }
        d_->busyMs = wait;
        return v;
    });
}

void Database::setBusyTimeout(int milliseconds)
{
    d_->busyMs = milliseconds;
}

std::unique_ptr<Recordset> Database::openRecordset(const QString& source, int type, int options)
{
    return guard(d_->core.get(), [&] { return std::make_unique<Recordset>(d_->openRecordset(source, type, options)); });
}

TableDefs Database::tableDefs() { return TableDefs(d_.get()); }
QueryDefs Database::queryDefs() { return QueryDefs(d_.get()); }

// Builds an unsaved handle only; nothing reaches the file until TableDefs::append. loaded is set
// so its field and index lists start empty and are not read from the file.
TableDef Database::createTableDef(const QString& name, long attributes, const QString& sourceTable, const QString& connect)
{
    auto t = std::make_shared<TableDef::Data>();
    t->db = d_.get();
    t->dbAlive = d_->alive;
    t->name = name;
    t->attributes = attributes;
    t->source = sourceTable;
    t->connect = connect;
    t->loaded = true;
    return TableDef(t);
}

QueryDef Database::createQueryDef(const QString& name, const QString& sql)
{
    return guard(d_->core.get(), [&] {
        d_->checkOpen();
        auto q = std::make_shared<QueryDef::Data>();
        q->db = d_.get();
        q->dbAlive = d_->alive;
        q->name = name;
        q->sql = sql;
        // A named query is saved at once and the catalogue reloaded. The catalogue's own handle is
        // returned, so later edits reach the shared entry. An empty name gives a temporary query
        // that is never stored.
        if (!name.isEmpty()) {
            // A name already used by a table or query raises 3012.
            if (d_->nameInUse(name)) raise(3012, {name});
            d_->saveQuery(*q);
            q->stored = true;
            d_->queriesLoaded = false;
            d_->loadQueries();
            if (auto stored = d_->findQuery(name)) return QueryDef(stored);
        }
        return QueryDef(q);
    });
}

void Database::beginTrans(bool writeLock)
{
    guard(d_->core.get(), [&] {
        // The outermost level opens a real transaction, and BEGIN IMMEDIATE takes the write lock
        // at once.
        const QString begin = writeLock ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN");
        // Nested levels become savepoints named by depth; a second beginTrans creates nerim_t1.
        // trans is raised only after the statement succeeds.
        d_->run(d_->trans == 0 ? begin : QStringLiteral("SAVEPOINT nerim_t%1").arg(d_->trans), sql::Kind::Update);
        ++d_->trans;
    });
}

void Database::commitTrans()
{
    guard(d_->core.get(), [&] {
        // Committing with no open transaction raises 3034.
        if (d_->trans == 0) raise(3034);
        // Counted only once it is done: a COMMIT refused while another
        // process reads the file leaves the transaction open, to be
        // committed again or rolled back.
        d_->run(d_->trans == 1 ? QStringLiteral("COMMIT") : QStringLiteral("RELEASE nerim_t%1").arg(d_->trans - 1), sql::Kind::Update);
        --d_->trans;
    });
}

bool Database::yieldToWaiting(int maxMs)
{
    return guard(d_->core.get(), [&] {
        // Returns false at once when no other process has said it waits.
        if (!d_->lock.othersWish()) return false;
        if (d_->trans > 0) return true;   // no turn to give inside a transaction
        using namespace std::chrono;
        const auto fim = steady_clock::now() + milliseconds(maxMs);
        while (steady_clock::now() < fim && d_->lock.othersWish()) std::this_thread::sleep_for(milliseconds(1));
        return true;
    });
}

void Database::rollback()
{
    guard(d_->core.get(), [&] {
        // Rolling back with no open transaction raises 3034.
        if (d_->trans == 0) raise(3034);
        // The level count drops before any statement runs.
        --d_->trans;
        if (d_->trans == 0) d_->run(QStringLiteral("ROLLBACK"), sql::Kind::Update);
        else {
            // A nested level rolls back to its savepoint and then releases it; with trans going
            // from 2 to 1, nerim_t1 is rolled back to and released.
            d_->run(QStringLiteral("ROLLBACK TO nerim_t%1").arg(d_->trans), sql::Kind::Update);
            d_->run(QStringLiteral("RELEASE nerim_t%1").arg(d_->trans), sql::Kind::Update);
        }
        // The table catalogue is also marked stale, so it is read again from the file as it stands
        // after the undo.
        d_->forgetTranslations();   // a schema change undone
        d_->tablesLoaded = false;
    });
}

// ---- TableDefs ------------------------------------------------------------------

int TableDefs::count() const
{
    // A stale catalogue is loaded before counting.
    return guard(db_->core.get(), [&] { db_->checkOpen(); db_->loadTables(); return int(db_->tables.size()); });
}

TableDef TableDefs::item(int position) const
{
    return guard(db_->core.get(), [&] {
        db_->checkOpen();
        db_->loadTables();
        // Positions are zero-based; one out of range raises 3265.
        if (position < 0 || position >= int(db_->tables.size())) raise(3265);
        return TableDef(db_->tables[size_t(position)]);
    });
}

TableDef TableDefs::item(const QString& name) const
{
    return guard(db_->core.get(), [&] {
        db_->checkOpen();
        auto t = db_->findTable(name);
        // An unknown name raises 3265.
        if (!t) raise(3265);
        return TableDef(t);
    });
}

bool TableDefs::contains(const QString& name) const
{
    return guard(db_->core.get(), [&] { db_->checkOpen(); return db_->findTable(name) != nullptr; });
}

void TableDefs::append(const TableDef& t)
{
    guard(db_->core.get(), [&] { db_->checkOpen(); db_->appendTable(t.data()); });
}

void TableDefs::remove(const QString& name)
{
    guard(db_->core.get(), [&] {
        db_->checkOpen();
        auto t = db_->findTable(name);
        if (!t) raise(3265);
        // The table is dropped inside atomically. The handle is then marked unsaved and the
        // catalogue stale, and the caller's TableDef keeps its data.
        db_->atomically([&] { db_->dropTable(t->name); });
        t->stored = false;
        db_->tablesLoaded = false;
    });
}

void TableDefs::refresh()
{
    // Forces the catalogue to be read again from the file.
    guard(db_->core.get(), [&] { db_->checkOpen(); db_->tablesLoaded = false; db_->loadTables(); });
}

// ---- TableDef -------------------------------------------------------------------

namespace {
// Returns null when the handle has no database or the database's alive token has expired.
EngineCore* coreOf(const TableDef::Data& t) { return t.db && !t.dbAlive.expired() ? t.db->core.get() : nullptr; }
template <class F>
auto tguard(const TableDef::Data& t, F&& f) -> decltype(f())
{
    EngineCore* c = coreOf(t);
    // Without a live database the call runs unguarded, and checkDb inside it decides the outcome.
    if (!c) return f();
    return guard(c, std::forward<F>(f));
}
} // namespace

QString TableDef::name() const { return d_->name; }
void TableDef::setName(const QString& n)
{
    tguard(*d_, [&] {
        // A stored table is renamed in the file first, and the handle takes the new name only once
        // that succeeds. An unsaved table just takes the name.
        if (d_->stored) {
            DatabaseImpl* db = d_->checkDb();
            db->renameTable(d_->name, n);
            d_->name = n;
            db->tablesLoaded = false;
        } else {
            d_->name = n;
        }
    });
}
QString TableDef::connect() const { return d_->connect; }
void TableDef::setConnect(const QString& c)
{
    tguard(*d_, [&] {
        if (d_->stored) {
            // Only a stored link may change its connect string; a stored local table raises 3219.
            // The new string is written to the link's row without contacting the server.
            if (d_->connect.isEmpty()) raise(3219);
            DatabaseImpl* db = d_->checkDb();
            db->run(QStringLiteral("UPDATE MSysNerimObjects SET Connect = ? WHERE Name = ? AND Kind = 'LINK'"), sql::Kind::Update, {Value(c), Value(d_->name)});
        }
        d_->connect = c;
    });
}
QString TableDef::sourceTableName() const { return d_->source; }
void TableDef::setSourceTableName(const QString& s)
{
    tguard(*d_, [&] {
        // The source table can be set only before the table is stored.
        if (d_->stored) raise(3219);
        d_->source = s;
    });
}
long TableDef::attributes() const { return d_->attributes; }
void TableDef::setAttributes(long a)
{
    tguard(*d_, [&] {
        if (d_->stored) {
            DatabaseImpl* db = d_->checkDb();
            // For a stored table only links may change attributes, and they are written with
            // dbAttachedODBC cleared; local tables raise 3219.
            if (d_->connect.isEmpty()) raise(3219);
            db->run(QStringLiteral("UPDATE MSysNerimObjects SET Attributes = ? WHERE Name = ? AND Kind = 'LINK'"), sql::Kind::Update,
                    {Value::longInt(std::int32_t(a & ~dbAttachedODBC)), Value(d_->name)});
        }
        d_->attributes = a;
    });
}
Fields TableDef::fields() const
{
    return tguard(*d_, [&] {
        // Stored tables have their details loaded first. The returned collection refers to the
        // table itself, so it reads the table's current field list.
        if (d_->stored) d_->checkDb()->loadTableDetails(*d_);
        auto f = std::make_shared<Fields::Data>();
        f->table = d_;
        return Fields(f);
    });
}
Indexes TableDef::indexes() const
{
    return tguard(*d_, [&] {
        // A link's indexes come from the server, and a stored local table's come from the file.
        if (d_->stored && !d_->connect.isEmpty()) d_->checkDb()->loadLinkIndexes(*d_);
        else if (d_->stored) d_->checkDb()->loadTableDetails(*d_);
        auto i = std::make_shared<Indexes::Data>();
        i->table = d_;
        return Indexes(i);
    });
}
void TableDef::refreshLink()
{
    tguard(*d_, [&] {
        DatabaseImpl* db = d_->checkDb();
        db->refreshLink(*d_);
    });
}
bool TableDef::isStored() const { return d_->stored; }

// ---- Fields -----------------------------------------------------------------------

namespace {
std::shared_ptr<Field::Data> rsField(const Fields::Data& f, int i)
{
    // Each call builds a new Field from the column description. It keeps the recordset, its alive
    // token and the column number, which value and setValue use.
    auto d = std::make_shared<Field::Data>();
    const auto& c = f.rs->cols[size_t(i)];
    d->name = c.name;
    d->type = c.type;
    d->size = c.size;
    d->attributes = c.attributes;
    d->required = c.required;
    d->defaultValue = c.defaultValue;
    d->rs = f.rs;
    d->rsAlive = f.rsAlive;
    d->column = i;
    return d;
}
void checkRs(const Fields::Data& f)
{
    // A recordset whose alive token has expired raises 3420.
    if (f.rsAlive.expired()) raise(3420);
}
} // namespace

int Fields::count() const
{
    // Counts the recordset's columns, or the table's fields when there is no recordset.
    if (d_->rs) { checkRs(*d_); return int(d_->rs->cols.size()); }
    return int(d_->table->fields.size());
}

Field Fields::item(int position) const
{
    auto run = [&] {
        // Positions are zero-based; one out of range raises 3265.
        if (position < 0 || position >= count()) raise(3265);
        if (d_->rs) return Field(rsField(*d_, position));
        return Field(d_->table->fields[size_t(position)]);
    };
    // Errors go to the recordset's core while it lives, or to the table's database through tguard;
    // otherwise the call runs unguarded.
    if (d_->rs && !d_->rsAlive.expired()) return guard(d_->rs->core.get(), run);
    if (d_->table) return tguard(*d_->table, run);
    return run();
}

Field Fields::item(const QString& name) const
{
    auto run = [&] {
        if (d_->rs) {
            checkRs(*d_);
            // The column is found by name, and an unknown name raises 3265.
            int c = d_->rs->column(name);
            if (c < 0) raise(3265);
            return Field(rsField(*d_, c));
        }
        // Table fields match by name case-insensitively; no match raises 3265.
        for (auto& f : d_->table->fields)
            if (f->name.compare(name, Qt::CaseInsensitive) == 0) return Field(f);
        raise(3265);
    };
    if (d_->rs && !d_->rsAlive.expired()) return guard(d_->rs->core.get(), run);
    if (d_->table) return tguard(*d_->table, run);
    return run();
}

bool Fields::contains(const QString& name) const
{
    // Uses the same case-insensitive matching as item.
    if (d_->rs) { checkRs(*d_); return d_->rs->column(name) >= 0; }
    for (auto& f : d_->table->fields)
        if (f->name.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

Field Fields::create(const QString& name, DataType type, long size) const
{
    auto f = std::make_shared<Field::Data>();
    f->name = name;
    f->type = type;
    // A Text size of 0 or less becomes 255, so create("Name", Text, 0) gives 255. Other types
    // ignore size and take defaultSize.
    f->size = type == DataType::Text ? (size > 0 ? size : 255) : defaultSize(type);
    // Text and Memo fields are variable-length; all other types are fixed.
    f->attributes = type == DataType::Text || type == DataType::Memo ? dbVariableField : dbFixedField;
    return Field(f);
}

void Fields::append(const Field& f)
{
    // Fields of a recordset cannot be added or removed; trying raises 3219.
    if (d_->rs) raise(3219);
    tguard(*d_->table, [&] {
        auto& t = *d_->table;
        Field::Data* fd = f.data().get();
        for (auto& o : t.fields)
            if (o->name.compare(fd->name, Qt::CaseInsensitive) == 0) raise(3191);
        // The table gets a copy, so the caller's Field object stays detached from it.
        auto copy = std::make_shared<Field::Data>(*fd);
        copy->table = d_->table;
        if (t.stored) {
            DatabaseImpl* db = t.checkDb();
            ColumnDef c;
            c.name = copy->name;
            c.type = copy->type;
            c.size = copy->type == DataType::Text ? copy->size : defaultSize(copy->type);
            // Only Text keeps its own size. An auto-increment column is never NOT NULL, even when
            // marked required.
            c.counter = (copy->attributes & dbAutoIncrField) != 0;
            c.notNull = copy->required && !c.counter;
            c.defaultSql = defaultToSql(copy->defaultValue, copy->type);
            // After the column is added in the file, details are reloaded. The field list then
            // holds the file's view, not the copy made above.
            db->atomically([&] { db->addColumn(db->localTable(t.name), c); });
            t.loaded = false;
            db->loadTableDetails(t);
        } else {
            t.fields.push_back(copy);
        }
    });
}

void Fields::remove(const QString& name)
{
    if (d_->rs) raise(3219);
    tguard(*d_->table, [&] {
        auto& t = *d_->table;
        if (t.stored) {
            DatabaseImpl* db = t.checkDb();
            // For a stored table the column is dropped in the file and the list reloaded. An
            // unsaved table erases the first case-insensitive match or raises 3265.
            db->atomically([&] { db->dropColumn(db->localTable(t.name), name); });
            t.loaded = false;
            db->loadTableDetails(t);
            return;
        }
        for (auto it = t.fields.begin(); it != t.fields.end(); ++it)
            if ((*it)->name.compare(name, Qt::CaseInsensitive) == 0) { t.fields.erase(it); return; }
        raise(3265);
    });
}

void Fields::refresh()
{
    // Recordset fields and unsaved tables have nothing to re-read.
    if (d_->rs || !d_->table->stored) return;
    tguard(*d_->table, [&] {
        d_->table->loaded = false;
        d_->table->checkDb()->loadTableDetails(*d_->table);
    });
}

// ---- Field ------------------------------------------------------------------------

QString Field::name() const { return d_->name; }
DataType Field::type() const { return d_->type; }
long Field::size() const { return d_->size; }
long Field::attributes() const { return d_->attributes; }
bool Field::required() const { return d_->required; }
QString Field::defaultValue() const { return d_->defaultValue; }

void Field::setDefaultValue(const QString& v)
{
    auto t = d_->table.lock();
    if (d_->rs) raise(3219);
    if (t && t->stored) {
        tguard(*t, [&] {
            DatabaseImpl* db = t->checkDb();
            // On a stored table only local columns take a new default; a link raises 3057.
            if (!t->connect.isEmpty()) raise(3057);
            db->setColumnDefault(db->localTable(t->name), d_->name, v);
            t->loaded = false;
            db->loadTableDetails(*t);
            // This Field object may not be the one in the reloaded list. Its shown default is set
            // here by passing the value through its SQL form and back.
            d_->defaultValue = defaultFromSql(defaultToSql(v, d_->type));
        });
        return;
    }
    d_->defaultValue = v;
}

void Field::setAttributes(long a)
{
    // Attributes can be set only on a field not attached to a table, and not from a recordset;
    // otherwise 3219 is raised.
    if (d_->rs || !d_->table.expired()) raise(3219);
    d_->attributes = a;
}

void Field::setRequired(bool b)
{
    if (d_->rs || !d_->table.expired()) raise(3219);
    d_->required = b;
}

void Field::setName(const QString& n)
{
    auto t = d_->table.lock();
    if (d_->rs) raise(3219);
    // A stored local column is renamed in the file, and a link raises 3057. Otherwise only the
    // handle takes the name.
    if (t && t->stored) {
        tguard(*t, [&] {
            DatabaseImpl* db = t->checkDb();
            if (!t->connect.isEmpty()) raise(3057);
            db->renameColumn(db->localTable(t->name), d_->name, n);
            d_->name = n;
        });
        return;
    }
    d_->name = n;
}

Value Field::value() const
{
    // Only recordset fields have values: others raise 3219, and a field whose recordset is gone
    // raises 3420.
    if (!d_->rs) raise(3219);
    if (d_->rsAlive.expired()) raise(3420);
    return guard(d_->rs->core.get(), [&] { return d_->rs->get(d_->column); });
}

void Field::setValue(const Value& v)
{
    if (!d_->rs) raise(3219);
    if (d_->rsAlive.expired()) raise(3420);
    guard(d_->rs->core.get(), [&] { d_->rs->set(d_->column, v); });
}

Value Field::originalValue() const
{
    if (!d_->rs) raise(3219);
    if (d_->rsAlive.expired()) raise(3420);
    return guard(d_->rs->core.get(), [&] {
        RecordsetImpl* rs = d_->rs;
        // Returns the row as read, not the edit buffer. With no current row, 3021 is raised.
        if (rs->pos < 0 || rs->pos >= long(rs->rows.size())) raise(3021);
        // Rows are loaded lazily, so the current one is read on demand.
        if (!rs->rows[size_t(rs->pos)].loaded) rs->loadRow(size_t(rs->pos));
        return rs->rows[size_t(rs->pos)].v[size_t(d_->column)];
    });
}

// ---- Indexes / Index ---------------------------------------------------------------

int Indexes::count() const { return int(d_->table->indexes.size()); }
Index Indexes::item(int position) const
{
    return tguard(*d_->table, [&] {
        // Positions are zero-based; one out of range raises 3265.
        if (position < 0 || position >= count()) raise(3265);
        return Index(d_->table->indexes[size_t(position)]);
    });
}
Index Indexes::item(const QString& name) const
{
    return tguard(*d_->table, [&] {
        for (auto& i : d_->table->indexes)
            if (i->name.compare(name, Qt::CaseInsensitive) == 0) return Index(i);
        // No case-insensitive match raises 3265.
        raise(3265);
    });
}
bool Indexes::contains(const QString& name) const
{
    for (auto& i : d_->table->indexes)
        if (i->name.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}
Index Indexes::create(const QString& name) const
{
    // The new index is unsaved and has only its name until it is appended.
    auto i = std::make_shared<Index::Data>();
    i->name = name;
    return Index(i);
}
void Indexes::append(const Index& idx)
{
    tguard(*d_->table, [&] {
        auto& t = *d_->table;
        const auto& i = idx.data();
        // An index needs at least one field (3264). A duplicate name raises 3375, naming both
        // table and index.
        if (i->fields.isEmpty()) raise(3264);
        for (auto& o : t.indexes)
            if (o->name.compare(i->name, Qt::CaseInsensitive) == 0) raise(3375, {t.name, i->name});
        if (t.stored) {
            DatabaseImpl* db = t.checkDb();
            if (!t.connect.isEmpty()) raise(3057);
            // A stored link raises 3057. Primary implies unique when the index is created in the
            // file.
            db->atomically([&] { db->createIndexInternal(t.name, i->name, i->fields, i->unique || i->primary, i->primary, i->ignoreNulls, i->required); });
            t.loaded = false;
            db->loadTableDetails(t);
        } else {
            // An unsaved table keeps the caller's own object and links it back to the table.
            i->table = d_->table;
            t.indexes.push_back(i);
        }
    });
}
void Indexes::remove(const QString& name)
{
    tguard(*d_->table, [&] {
        auto& t = *d_->table;
        if (t.stored) {
            DatabaseImpl* db = t.checkDb();
            // Links raise 3057. A stored local table drops the index in the file, and an unsaved
            // one erases the first match or raises 3265.
            if (!t.connect.isEmpty()) raise(3057);
            db->atomically([&] { db->dropIndex(t.name, name); });
            t.loaded = false;
            db->loadTableDetails(t);
            return;
        }
        for (auto it = t.indexes.begin(); it != t.indexes.end(); ++it)
            if ((*it)->name.compare(name, Qt::CaseInsensitive) == 0) { t.indexes.erase(it); return; }
        raise(3265);
    });
}
void Indexes::refresh()
{
    if (!d_->table->stored) return;
    tguard(*d_->table, [&] {
        if (!d_->table->connect.isEmpty()) {
            // Clearing the flag makes loadLinkIndexes ask the server again.
            d_->table->linkIndexesLoaded = false;
            d_->table->checkDb()->loadLinkIndexes(*d_->table);
            return;
        }
        d_->table->loaded = false;
        d_->table->checkDb()->loadTableDetails(*d_->table);
    });
}

QString Index::name() const { return d_->name; }
bool Index::primary() const { return d_->primary; }
// A primary index always reports unique.
bool Index::unique() const { return d_->unique || d_->primary; }
bool Index::ignoreNulls() const { return d_->ignoreNulls; }
bool Index::required() const { return d_->required; }
QStringList Index::fields() const { return d_->fields; }
// Settings of a stored index are fixed; changing them raises 3219.
void Index::setPrimary(bool b) { if (d_->stored) raise(3219); d_->primary = b; }
void Index::setUnique(bool b) { if (d_->stored) raise(3219); d_->unique = b; }
void Index::setIgnoreNulls(bool b) { if (d_->stored) raise(3219); d_->ignoreNulls = b; }
void Index::setRequired(bool b) { if (d_->stored) raise(3219); d_->required = b; }
void Index::setFields(const QStringList& f) { if (d_->stored) raise(3219); d_->fields = f; }
void Index::setName(const QString& n)
{
    auto t = d_->table.lock();
    // A stored index with a live table is renamed in the file, and a link raises 3057. Otherwise
    // only the handle takes the name.
    if (d_->stored && t) {
        tguard(*t, [&] {
            if (!t->connect.isEmpty()) raise(3057);
            t->checkDb()->renameIndex(t->name, d_->name, n);
            d_->name = n;
        });
        return;
    }
    d_->name = n;
}

// ---- QueryDefs / QueryDef -------------------------------------------------------------

int QueryDefs::count() const
{
    return guard(db_->core.get(), [&] { db_->checkOpen(); db_->loadQueries(); return int(db_->queries.size()); });
}
QueryDef QueryDefs::item(int position) const
{
    return guard(db_->core.get(), [&] {
        db_->checkOpen();
        db_->loadQueries();
        // Positions are zero-based; one out of range raises 3265.
        if (position < 0 || position >= int(db_->queries.size())) raise(3265);
        return QueryDef(db_->queries[size_t(position)]);
    });
}
QueryDef QueryDefs::item(const QString& name) const
{
    return guard(db_->core.get(), [&] {
        db_->checkOpen();
        auto q = db_->findQuery(name);
        // An unknown name raises 3265.
        if (!q) raise(3265);
        return QueryDef(q);
    });
}
bool QueryDefs::contains(const QString& name) const
{
    return guard(db_->core.get(), [&] { db_->checkOpen(); return db_->findQuery(name) != nullptr; });
}
void QueryDefs::append(const QueryDef& q)
{
    guard(db_->core.get(), [&] {
        db_->checkOpen();
        auto* d = q.data().get();
        // An already stored query raises 3367, an empty name 3125, and a name in use 3012. After
        // saving, the catalogue is marked stale rather than reloaded.
        if (d->stored) raise(3367);
        if (d->name.isEmpty()) raise(3125, {d->name});
        if (db_->nameInUse(d->name)) raise(3012, {d->name});
        db_->saveQuery(*d);
        d->stored = true;
        db_->queriesLoaded = false;
    });
}
void QueryDefs::remove(const QString& name)
{
    guard(db_->core.get(), [&] { db_->checkOpen(); db_->deleteQuery(name); });
}
void QueryDefs::refresh()
{
    guard(db_->core.get(), [&] { db_->checkOpen(); db_->queriesLoaded = false; db_->loadQueries(); });
}

namespace {
template <class F>
auto qguard(const QueryDef::Data& q, F&& f) -> decltype(f())
{
    // The call is routed to the database's errors while it lives; otherwise it runs unguarded.
    if (q.db && !q.dbAlive.expired()) return guard(q.db->core.get(), std::forward<F>(f));
    return f();
}
} // namespace

QString QueryDef::name() const { return d_->name; }
QString QueryDef::sql() const { return d_->sql; }
void QueryDef::setSql(const QString& s)
{
    if (d_->sql == s) return;   // a stored query is written only when it changes
    qguard(*d_, [&] { d_->sql = s; if (d_->stored) d_->checkDb()->saveQuery(*d_); });
}
QString QueryDef::connect() const { return d_->connect; }
// As with the other setters, an unchanged value is skipped, and a stored query is saved whole on
// every change.
void QueryDef::setConnect(const QString& c)
{
    if (d_->connect == c) return;
    qguard(*d_, [&] { d_->connect = c; if (d_->stored) d_->checkDb()->saveQuery(*d_); });
}
int QueryDef::odbcTimeout() const { return d_->timeout; }
void QueryDef::setOdbcTimeout(int s)
{
    if (d_->timeout == s) return;
    qguard(*d_, [&] { d_->timeout = s; if (d_->stored) d_->checkDb()->saveQuery(*d_); });
}
bool QueryDef::returnsRecords() const { return d_->returnsRecords; }
void QueryDef::setReturnsRecords(bool b)
{
    if (d_->returnsRecords == b) return;
    qguard(*d_, [&] { d_->returnsRecords = b; if (d_->stored) d_->checkDb()->saveQuery(*d_); });
}
std::unique_ptr<Recordset> QueryDef::openRecordset(int type, int options)
{
    return qguard(*d_, [&] {
        DatabaseImpl* db = d_->checkDb();
        std::unique_ptr<RecordsetImpl> rs;
        // A non-blank connect string sends the query to its server; otherwise the SQL runs locally
        // under the query's name.
        if (!d_->connect.trimmed().isEmpty()) rs = db->openPassThrough(*d_);
        else rs = db->openLocal(d_->sql, type, d_->name);
        // dbReadOnly makes the result non-updatable whatever the source allows.
        if (options & dbReadOnly) rs->updatable = false;
        return std::make_unique<Recordset>(std::move(rs));
    });
}
void QueryDef::execute(int options)
{
    qguard(*d_, [&] {
        DatabaseImpl* db = d_->checkDb();
        // Pass-through records its own count. A local run copies the database's count into the
        // query.
        if (!d_->connect.trimmed().isEmpty()) db->executePassThrough(*d_);
        else { db->execute(d_->sql, options); d_->affected = db->affected; }
    });
}
long QueryDef::recordsAffected() const { return d_->affected; }

// ---- Recordset ----------------------------------------------------------------------

Recordset::Recordset(std::unique_ptr<RecordsetImpl> impl) : d_(std::move(impl))
{
    // The fields collection is built once and points back at this recordset with its alive token,
    // so Field objects can tell when the recordset is gone.
    d_->fieldsData = std::make_shared<Fields::Data>();
    d_->fieldsData->rs = d_.get();
    d_->fieldsData->rsAlive = d_->alive;
}
Recordset::~Recordset() = default;

namespace {
template <class F>
auto rguard(RecordsetImpl* r, F&& f) -> decltype(f())
{
    return guard(r->core.get(), std::forward<F>(f));
}
} // namespace

QString Recordset::name() const { return d_->name; }
int Recordset::type() const { return d_->type; }
// EOF when the position is past the last row. BOF when it is before the first row or there are no
// rows.
bool Recordset::eof() const { return rguard(d_.get(), [&] { d_->checkOpen(); return d_->pos >= long(d_->rows.size()); }); }
bool Recordset::bof() const { return rguard(d_.get(), [&] { d_->checkOpen(); return d_->pos < 0 || d_->rows.empty(); }); }
long Recordset::recordCount() const
{
    return rguard(d_.get(), [&] {
        d_->checkOpen();
        long n = 0;
        // Only rows already in rows and not marked deleted are counted.
        for (auto& r : d_->rows) if (!r.deleted) ++n;
        return n;
    });
}
bool Recordset::updatable() const { return d_->updatable; }

namespace {
void skipDeleted(RecordsetImpl* r, int dir)
{
    while (r->pos >= 0 && r->pos < long(r->rows.size()) && r->rows[size_t(r->pos)].deleted) r->pos += dir;
}
void leaveEdit(RecordsetImpl* r) { r->editMode = dbEditNone; }
} // namespace

void Recordset::moveFirst()
{
    rguard(d_.get(), [&] {
        d_->checkOpen();
        // No rows, or only deleted ones, raises 3021.
        if (d_->rows.empty()) raise(3021);
        leaveEdit(d_.get());
        d_->pos = 0;
        skipDeleted(d_.get(), 1);
        if (d_->pos >= long(d_->rows.size())) raise(3021);
    });
}
void Recordset::moveLast()
{
    rguard(d_.get(), [&] {
        d_->checkOpen();
        if (d_->rows.empty()) raise(3021);
        leaveEdit(d_.get());
        d_->pos = long(d_->rows.size()) - 1;
        skipDeleted(d_.get(), -1);
        if (d_->pos < 0) raise(3021);
    });
}
void Recordset::moveNext()
{
    rguard(d_.get(), [&] {
        d_->checkOpen();
        // Allowed from BOF (pos -1). Past the last row it gives EOF, and one more call raises
        // 3021.
        if (d_->pos >= long(d_->rows.size())) raise(3021);
        leaveEdit(d_.get());
        ++d_->pos;
        skipDeleted(d_.get(), 1);
    });
}
void Recordset::movePrevious()
{
    rguard(d_.get(), [&] {
        d_->checkOpen();
        // The mirror of moveNext: from BOF it raises 3021, and from the first row it moves to BOF.
        if (d_->pos < 0) raise(3021);
        leaveEdit(d_.get());
        --d_->pos;
        skipDeleted(d_.get(), -1);
    });
}

Fields Recordset::fields() const { return Fields(d_->fieldsData); }

Value Recordset::value(const QString& field) const
{
    const Fields::Data& f = *d_->fieldsData;
    if (f.rsAlive.expired()) raise(3420);
    return guard(f.rs->core.get(), [&] {
        // The name is looked up on each call, and an unknown name raises 3265.
        const int c = f.rs->column(field);
        if (c < 0) raise(3265);
        return f.rs->get(c);
    });
}

QString Recordset::index() const { return d_->index; }
void Recordset::setIndex(const QString& name) { rguard(d_.get(), [&] { d_->setIndex(name); }); }
void Recordset::seek(const QString& comparison, const std::vector<Value>& keys) { rguard(d_.get(), [&] { d_->seek(comparison, keys); }); }
bool Recordset::noMatch() const { return d_->noMatch; }

void Recordset::addNew()
{
    rguard(d_.get(), [&] {
        d_->checkOpen();
        // A non-updatable recordset raises 3027.
        if (!d_->updatable) raise(3027);
        // The buffer starts as one Null per column before defaults are applied.
        d_->buf.assign(d_->cols.size(), Value::null());
        // defaults show before the row is saved, as Jet does
        for (size_t c = 0; c < d_->cols.size(); ++c) {
            const QString& dv = d_->cols[c].defaultValue;
            if (dv.isEmpty()) continue;
            QString t = dv;
            // Surrounding double quotes are removed, so a default written as "abc" in quotes shows
            // as abc.
            if (t.size() >= 2 && t.startsWith(QLatin1Char('"')) && t.endsWith(QLatin1Char('"'))) t = t.mid(1, t.size() - 2);
            double num;
            try {
                // Columns other than Text and Memo try a plain number first, such as a default of
                // 0. Any other default is coerced from text, and one that cannot be coerced leaves
                // Null.
                if (d_->cols[c].type != DataType::Text && d_->cols[c].type != DataType::Memo && parsePlainNumber(t, &num))
                    d_->buf[c] = coerce(Value::dbl(num), d_->cols[c].type, 0, d_->cols[c].name);
                else
                    d_->buf[c] = coerce(Value(t), d_->cols[c].type, 0, d_->cols[c].name);
            } catch (const EngineError&) {
            }
        }
        // No column is marked changed, so defaults count as untouched.
        d_->dirty.assign(d_->cols.size(), false);
        d_->editMode = dbEditAdd;
    });
}
void Recordset::edit()
{
    rguard(d_.get(), [&] {
        d_->checkOpen();
        if (!d_->updatable) raise(3027);
        // A pending edit or add is dropped.
        if (d_->editMode != dbEditNone) leaveEdit(d_.get());
        // The current row is looked up before it is read again from the file, and the buffer
        // copies the refreshed row.
        d_->current();
        d_->refreshCurrent();     // edit what is in the file now, not what was read
        d_->buf = d_->current();
        d_->dirty.assign(d_->cols.size(), false);
        d_->editMode = dbEditInProgress;
    });
}
void Recordset::update() { rguard(d_.get(), [&] { d_->update(); }); }
void Recordset::cancelUpdate()
{
    rguard(d_.get(), [&] {
        d_->checkOpen();
        // Cancelling outside an edit raises 3020. The buffer is left as it is.
        if (d_->editMode == dbEditNone) raise(3020);
        d_->editMode = dbEditNone;
    });
}
void Recordset::deleteRecord() { rguard(d_.get(), [&] { d_->remove(); }); }
int Recordset::editMode() const { return d_->editMode; }

QByteArray Recordset::bookmark() const
{
    return rguard(d_.get(), [&] {
        d_->current();
        // A bookmark is the row position written in decimal, so row 5 gives "5".
        return QByteArray::number(qlonglong(d_->pos));
    });
}
void Recordset::setBookmark(const QByteArray& b)
{
    rguard(d_.get(), [&] {
        d_->checkOpen();
        bool ok = false;
        long p = long(b.toLongLong(&ok));
        // Non-numeric or out-of-range text raises 3159. Any pending edit is dropped.
        if (!ok || p < 0 || p >= long(d_->rows.size())) raise(3159);
        d_->editMode = dbEditNone;
        d_->pos = p;
    });
}
QByteArray Recordset::lastModified() const
{
    return rguard(d_.get(), [&] {
        // A negative value means no row has been changed yet, and 3021 is raised.
        if (d_->lastModified < 0) raise(3021);
        return QByteArray::number(qlonglong(d_->lastModified));
    });
}
void Recordset::close()
{
    // Runs without a guard: the recordset is marked closed and its rows dropped.
    d_->open = false;
    d_->rows.clear();
}

} // namespace nerim::db
