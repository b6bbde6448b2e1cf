#pragma once
// Internal state behind the public classes.
#include "engine.h"
#include "internal.h"
#include "lockfile.h"
#include "sqltext.h"

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace nerim::db {

class OdbcConnection;
struct OpeningAhead;

struct EngineCore {
    std::vector<ErrorEntry> errors;
    // a database being opened on another thread (DBEngine::openDatabaseAhead)
    std::mutex aheadMutex;
    std::shared_ptr<OpeningAhead> ahead;
    int busyMs = 2000;
    std::function<void()> lockWaitCallback;
    bool traceOn = false;
    std::vector<TraceEntry> traceLog;
    std::function<void(const TraceEntry&)> traceCallback;

    void trace(const QString& target, const QString& text)
    {
        if (!traceOn && !traceCallback) return;
        TraceEntry e{target, text};
        if (traceOn) traceLog.push_back(e);
        if (traceCallback) traceCallback(e);
    }
};

// Records the error list of a failing call in the engine, then lets it go on.
template <class F>
auto guard(EngineCore* core, F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const EngineError& e) {
        core->errors = e.errors();
        throw;
    }
}

// A column as Jet sees it.
struct ColumnDef {
    QString name;
    DataType type = DataType::Text;
    long size = 255;
    bool counter = false;
    bool notNull = false;
    QString defaultSql;      // as SQLite keeps it
};

ColumnDef columnFromDecl(const QString& name, const QString& decl, bool pk);
QString columnSql(const ColumnDef& c);
long defaultSize(DataType t);
// Jet's rule for names of tables and fields: 1 to 64 characters, no leading
// blank, no control character, none of . ! ` [ ] (3125 otherwise).
void checkName(const QString& name);
QString defaultToSql(const QString& text, DataType t);
QString defaultFromSql(const QString& sqlText);
// Reads a Jet type word (with its size) from tokens at i; advances i.
bool parseTypeWords(const std::vector<sql::Token>& t, size_t* i, ColumnDef* c);

struct DatabaseImpl;
struct RecordsetImpl;

// An index of a local table: its Jet name and flags, and SQLite's name.
struct IndexInfo {
    QString name, sqliteName, origin;
    bool primary = false, unique = false, ignoreNulls = false;
    QStringList fields;     // "-Name" = descending
};
std::vector<IndexInfo> indexesOf(DatabaseImpl* d, const QString& table);

} // namespace nerim::db

namespace nerim::db {

struct Field::Data {
    QString name;
    DataType type = DataType::Text;
    long size = 0;
    long attributes = 0;
    bool required = false;
    QString defaultValue;
    std::weak_ptr<TableDef::Data> table;    // field of a table definition
    RecordsetImpl* rs = nullptr;            // field of a recordset
    std::weak_ptr<int> rsAlive;
    int column = -1;
};

struct Index::Data {
    QString name;
    bool primary = false, unique = false, ignoreNulls = false, required = false;
    QStringList fields;
    std::weak_ptr<TableDef::Data> table;
    bool stored = false;
    QString sqliteName;
};

struct TableDef::Data {
    DatabaseImpl* db = nullptr;
    std::weak_ptr<int> dbAlive;
    QString name, connect, source;
    long attributes = 0;
    bool stored = false;
    bool loaded = false;
    std::vector<std::shared_ptr<Field::Data>> fields;
    std::vector<std::shared_ptr<Index::Data>> indexes;
    QStringList keyFields;                  // links: the server table's key
    bool linkIndexesLoaded = false;         // links: indexes read from the server
    DatabaseImpl* checkDb() const;
};

struct Fields::Data {
    std::shared_ptr<TableDef::Data> table;
    RecordsetImpl* rs = nullptr;
    std::weak_ptr<int> rsAlive;
};

struct Indexes::Data {
    std::shared_ptr<TableDef::Data> table;
};

struct QueryDef::Data {
    DatabaseImpl* db = nullptr;
    std::weak_ptr<int> dbAlive;
    QString name, sql, connect;
    int timeout = 60;
    bool returnsRecords = true;
    bool stored = false;
    long affected = 0;
    DatabaseImpl* checkDb() const;
};

struct RecordsetImpl {
    std::shared_ptr<EngineCore> core;
    DatabaseImpl* db = nullptr;
    std::weak_ptr<int> dbAlive;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    QString name;
    int type = dbOpenDynaset;
    bool updatable = false;
    bool open = true;

    // where edits go
    enum class Target { None, Local, Odbc } target = Target::None;
    QString table;                           // local base table, or the link's source table
    QString odbcConnect;
    QStringList keyFields;                   // ODBC: key for updates; empty = every original value

    struct Col {
        QString name, base;                  // base: column of the target table ("" = computed)
        DataType type = DataType::Text;
        long size = 0;
        long attributes = 0;
        bool required = false;
        QString defaultValue;
    };
    std::vector<Col> cols;
    struct Row {
        std::vector<Value> v;
        qint64 rowid = 0;
        bool deleted = false;
        bool loaded = true;                  // table-type rows are read when first reached
    };
    mutable std::vector<Row> rows;
    long pos = 0;                            // rows.size() = EOF, -1 = BOF
    int editMode = dbEditNone;
    std::vector<Value> buf;
    std::vector<bool> dirty;
    long lastModified = -1;

    QString index;                           // table-type
    std::vector<int> indexCols;
    bool noMatch = false;
    std::shared_ptr<Fields::Data> fieldsData;

    void checkOpen() const;
    const std::vector<Value>& current() const;
    int column(const QString& name) const;   // -1 when absent
    Value get(int c) const;
    void set(int c, const Value& v);
    void update();
    void remove();
    void refreshCurrent();
    void loadRow(size_t i) const;            // reads the row again from the local table
    void setIndex(const QString& name);
    void seek(const QString& op, const std::vector<Value>& keys);
};

QString odbcText(const std::vector<sql::Token>& toks, const std::map<QString, QString>& names);

// Converts a value to a column's type, as an assignment would (3421, 3163).
Value coerce(const Value& v, DataType t, long size, const QString& fieldName);

class StmtCache;

struct DatabaseImpl {
    std::shared_ptr<EngineCore> core;
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    QString path;
    sqlite3* db = nullptr;
    // Another process's lock: how long a statement waits for it, and when
    // the wait under way began (sqlite's busy handler).
    int busyMs = 2000;
    std::chrono::steady_clock::time_point busySince;
    bool busyTold = false;
    bool waitSaid = false;   // said in the lock file while a statement waits (LockFile::wish)
    bool readOnly = false, exclusive = false;
    LockFile lock;
    long affected = 0;
    int trans = 0;
    std::map<QString, std::unique_ptr<OdbcConnection>> odbc;
    std::vector<std::shared_ptr<TableDef::Data>> tables;
    bool tablesLoaded = false;
    std::vector<std::shared_ptr<QueryDef::Data>> queries;
    bool queriesLoaded = false;
    std::unique_ptr<StmtCache> cache;
    std::unordered_map<QString, sql::Translated> translations;
    // Statements of one shape share a translation and a prepared statement:
    // their literals are bound (see sql::liftLiterals). Null: a shape whose
    // translation reads its literals, run the plain way.
    std::unordered_map<QString, std::shared_ptr<const sql::Translated>> shapes;
    // Columns of each local table, good while the schema cookie stays.
    std::unordered_map<QString, std::vector<ColumnDef>> columnCache;
    // What a local query's columns are (names, types), by the text SQLite
    // runs: the same while the schema cookie stays.
    struct RecordsetShape {
        std::vector<RecordsetImpl::Col> cols;
        std::vector<bool> typed;   // declared type known (else read from the values)
    };
    std::unordered_map<QString, std::shared_ptr<const RecordsetShape>> recordsetShapes;
    qint64 columnCacheVersion = -1;
    std::shared_ptr<const RecordsetShape> recordsetShape(sqlite3_stmt* st, const QString& text, int first, const QString& base,
                                                         const std::vector<ColumnDef>& baseCols);
    bool liftLiterals = true;   // NERIM_ENGINE_LITERALS=plain turns it off (comparisons, benchmarks)
    void checkSchemaCookie();   // forgets shapes and columns when another program changed the schema
    qint64 readSchemaVersion();  // -1 when it cannot be read at once
    sqlite3_stmt* schemaVersionStmt = nullptr;   // read before most statements: kept compiled

    DatabaseImpl();
    ~DatabaseImpl();
    void open(const QString& path, bool exclusive, bool readOnly, const QString& connect, bool create, const QString& newPwd);
    void close();
    void checkOpen() const;

    // SQLite plumbing
    // values: a lifted statement's, written into the trace's text
    sqlite3_stmt* prepare(const QString& sql, sql::Kind kind, bool cached, const std::vector<Value>& values = {});
    void finish(sqlite3_stmt* st, bool cached);
    void run(const QString& sql, sql::Kind kind = sql::Kind::Other, const std::vector<Value>& params = {});
    [[noreturn]] void fail(int rc, sql::Kind kind, const QString& sql, const QString& table = {});
    // What SQLite said of a failure, taken before anything else runs on the connection.
    struct Failure {
        int rc = 0, ext = 0, sys = 0;
        QString msg;
    };
    Failure failure(int rc) const;
    [[noreturn]] void raiseFailure(const Failure& f, sql::Kind kind, const QString& sql, const QString& table = {});
    static void bind(sqlite3_stmt* st, int i, const Value& v);
    static Value read(sqlite3_stmt* st, int i, DataType t, bool typed);
    std::vector<std::vector<Value>> query(const QString& sql, const std::vector<Value>& params = {});
    const sql::Translated& translate(const QString& jet);
    sql::Translated translateTokens(std::vector<sql::Token> toks, const QString& jet);
    // A statement ready to run: its translation and the values of its lifted
    // literals (none: the plain translation of the text).
    struct Statement {
        std::shared_ptr<const sql::Translated> tr;
        std::vector<Value> values;
        bool lifted() const { return !values.empty(); }
    };
    Statement statement(const QString& jet, bool lift = true);
    void bindAll(sqlite3_stmt* st, const Statement& s);
    QString plainSql(const QString& jet, const Statement& s);   // the text an error quotes
    void forgetTranslations();

    // names
    QString localTable(const QString& name);                 // actual name or ""
    std::shared_ptr<TableDef::Data> findTable(const QString& name);
    std::shared_ptr<QueryDef::Data> findQuery(const QString& name);
    bool nameInUse(const QString& name);
    std::vector<ColumnDef> columns(const QString& table);
    void ensureSystemTables();
    void upgradeRules();

    // statements
    void execute(const QString& sql, int options);
    void executeDdl(const sql::Translated& t, const QString& text);
    void executeDdlSteps(const sql::Translated& t, const std::vector<sql::Token>& toks);
    void makeTable(const QString& jet, const QString& name);
    void createTable(const std::vector<sql::Token>& t);
    void createIndex(const std::vector<sql::Token>& t);
    void alterTable(const std::vector<sql::Token>& t);
    void dropTable(const QString& name);
    void dropIndex(const QString& table, const QString& index);
    void createIndexInternal(const QString& table, const QString& name, QStringList fields, bool unique,
                             bool primary, bool ignoreNulls, bool required);
    void addColumn(const QString& table, const ColumnDef& c);
    void dropColumn(const QString& table, const QString& column);
    void alterColumn(const QString& table, const ColumnDef& c);
    void renameColumn(const QString& table, const QString& from, const QString& to);
    void setColumnDefault(const QString& table, const QString& column, const QString& value);
    void renameTable(const QString& from, const QString& to);
    void renameIndex(const QString& table, const QString& from, const QString& to);
    void yesNoTriggers(const QString& table);      // yes/no and primary-key rules
    std::vector<std::pair<bool, QStringList>> indexesOfTable(const QString& table);   // (primary, fields)
    void rebuild(const QString& table, const std::vector<ColumnDef>& cols, const std::map<QString, QString>& from);
    void atomically(const std::function<void()>& f);

    // collections
    void loadTables();
    void loadTableDetails(TableDef::Data& t);
    void appendTable(const std::shared_ptr<TableDef::Data>& t);
    void linkTable(const std::shared_ptr<TableDef::Data>& t);
    void refreshLink(TableDef::Data& t);
    // A link's indexes as the server lists them (read once per loading).
    void loadLinkIndexes(TableDef::Data& t);
    void loadQueries();
    void saveQuery(QueryDef::Data& q);
    void deleteQuery(const QString& name);

    // recordsets
    std::unique_ptr<RecordsetImpl> openRecordset(const QString& source, int type, int options);
    // `ready`: the statement of sqlText, when the caller has made it already.
    std::unique_ptr<RecordsetImpl> openLocal(const QString& sqlText, int type, const QString& name, bool lift = true,
                                             Statement* ready = nullptr);
    std::unique_ptr<RecordsetImpl> openTable(const QString& table);
    std::unique_ptr<RecordsetImpl> openLink(const std::shared_ptr<TableDef::Data>& link, const QString& rest, int type, const QString& name);
    std::unique_ptr<RecordsetImpl> openPassThrough(QueryDef::Data& q);
    void executePassThrough(QueryDef::Data& q);

    OdbcConnection& odbcFor(const QString& connect);
    std::shared_ptr<TableDef::Data> linksOf(const QStringList& tables, std::map<QString, QString>* names);

    // password
    void checkPassword(const QString& password);         // 3031 when it does not open the file
    void newPassword(const QString& oldPwd, const QString& newPwd);
    void storePassword(const QString& newPwd);
};

// A prepared statement that is given back (reset, or finalised) however its
// use ends: a failure in the middle of reading rows must not leave a read
// transaction open on the file, or every other process's write fails.
class SqliteStmt {
public:
    SqliteStmt(DatabaseImpl* d, sqlite3_stmt* st, bool cached) : d_(d), st_(st), cached_(cached) {}
    ~SqliteStmt() { finish(); }
    SqliteStmt(const SqliteStmt&) = delete;
    SqliteStmt& operator=(const SqliteStmt&) = delete;
    operator sqlite3_stmt*() const { return st_; }
    void finish()
    {
        if (st_) d_->finish(st_, cached_);
        st_ = nullptr;
    }
private:
    DatabaseImpl* d_;
    sqlite3_stmt* st_;
    bool cached_;
};

} // namespace nerim::db
