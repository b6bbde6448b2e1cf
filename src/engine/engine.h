#pragma once
// NerimPradex database engine: a DAO-shaped object model over SQLite (the
// host's file, with the Jet SQL dialect) and unixODBC (linked tables and
// pass-through queries). No widgets; texts cross the API as QString and
// values as nerim::db::Value.
//
// Every failure throws nerim::db::EngineError (a nerim::ErroNumerado) with a
// Jet error number, and leaves the full list in DBEngine::errors().

#include "common/erro_numerado.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace nerim::db {

// ---- DAO constants --------------------------------------------------------

enum class DataType : int {
    Boolean = 1, Byte = 2, Integer = 3, Long = 4, Currency = 5, Single = 6,
    Double = 7, Date = 8, Binary = 9, Text = 10, LongBinary = 11, Memo = 12,
    BigInt = 16,
};

// Recordset types
constexpr int dbOpenTable = 1;
constexpr int dbOpenDynaset = 2;
constexpr int dbOpenSnapshot = 4;
constexpr int dbOpenForwardOnly = 8;
// Options of OpenRecordset / Execute
constexpr int dbReadOnly = 4;
constexpr int dbSQLPassThrough = 64;
constexpr int dbFailOnError = 128;
constexpr int dbSeeChanges = 512;
// TableDef attributes
constexpr long dbAttachExclusive = 65536;
constexpr long dbAttachSavePWD = 131072;
constexpr long dbSystemObject = -2147483646;
constexpr long dbAttachedODBC = 536870912;
constexpr long dbAttachedTable = 1073741824;
// Field attributes
constexpr long dbFixedField = 1;
constexpr long dbVariableField = 2;
constexpr long dbAutoIncrField = 16;
// Engine options (accepted, no meaning here)
constexpr int dbMaxBufferSize = 8;
constexpr int dbMaxLocksPerFile = 62;
// Edit modes
constexpr int dbEditNone = 0;
constexpr int dbEditInProgress = 1;
constexpr int dbEditAdd = 2;

// ---- Values ----------------------------------------------------------------

// Fixed point with four decimals, as the Currency type of VB.
class Currency {
public:
    constexpr Currency() = default;
    static constexpr Currency fromScaled(std::int64_t tenThousandths) { Currency c; c.v_ = tenThousandths; return c; }
    static Currency fromDouble(double d);   // rounds half away from zero at 4 decimals
    std::int64_t scaled() const { return v_; }
    double toDouble() const { return double(v_) / 10000.0; }
    QString toString() const;               // plain decimal with a point, no trailing zeros
    friend bool operator==(Currency a, Currency b) { return a.v_ == b.v_; }
private:
    std::int64_t v_ = 0;
};

// A typed value: Null, Boolean, integers, Currency, Single, Double, Date
// (a Jet day number: days since 30/12/1899, the fraction the time of day)
// or Text. Null is distinct from the empty text.
class Value {
public:
    enum class Kind { Null, Boolean, Byte, Integer, Long, Currency, Single, Double, Date, Text };

    Value() = default;                       // Null
    Value(const QString& s) : k_(Kind::Text), s_(s) {}
    Value(const char* s) : k_(Kind::Text), s_(QString::fromUtf8(s)) {}
    Value(int i) : k_(Kind::Long), i_(i) {}                    // Long
    Value(double d) : k_(Kind::Double), d_(d) {}               // Double
    Value(bool b) : k_(Kind::Boolean), i_(b ? -1 : 0) {}       // Boolean (-1/0)
    Value(std::nullptr_t) = delete;                            // use Value() for Null

    static Value null() { return {}; }
    static Value boolean(bool b) { Value v; v.k_ = Kind::Boolean; v.i_ = b ? -1 : 0; return v; }
    static Value byte(std::uint8_t b) { Value v; v.k_ = Kind::Byte; v.i_ = b; return v; }
    static Value integer(std::int16_t i) { Value v; v.k_ = Kind::Integer; v.i_ = i; return v; }
    static Value longInt(std::int32_t i) { Value v; v.k_ = Kind::Long; v.i_ = i; return v; }
    static Value currency(Currency c) { Value v; v.k_ = Kind::Currency; v.i_ = c.scaled(); return v; }
    static Value single(float f) { Value v; v.k_ = Kind::Single; v.d_ = f; return v; }
    static Value dbl(double d) { Value v; v.k_ = Kind::Double; v.d_ = d; return v; }
    static Value date(double dayNumber) { Value v; v.k_ = Kind::Date; v.d_ = dayNumber; return v; }
    static Value dateTime(const QDateTime& dt);
    static Value text(const QString& s) { return Value(s); }

    Kind kind() const { return k_; }
    bool isNull() const { return k_ == Kind::Null; }
    bool isNumeric() const;                  // any kind but Null and Text

    // Conversions in the spirit of VB's CBool/CLng/CDbl/CCur/CDate/CStr.
    // They throw EngineError 3421 when the value cannot be converted,
    // Null included (test isNull() first where Null is expected).
    bool toBool() const;
    std::int64_t toInt64() const;            // rounds half to even, as CLng
    double toDouble() const;
    Currency toCurrency() const;
    double toDayNumber() const;              // dates; texts are read dd/mm/yyyy [hh:mm:ss]
    QDateTime toDateTime() const;
    // The same date and time as parts, with no time zone looked up (much
    // cheaper than toDateTime over thousands of rows).
    void toCivil(int* y, int* m, int* d, int* hh, int* mi, int* ss) const;
    QString toText() const;                  // CStr: regional (decimal comma, dd/mm/yyyy)
    QString toPlainText() const;             // nerimdb form: point decimals, -1/0, NULL

    friend bool operator==(const Value& a, const Value& b);
private:
    Kind k_ = Kind::Null;
    std::int64_t i_ = 0;
    double d_ = 0;
    QString s_;
};

// Day numbers <-> calendar (Jet's negative-day rule included).
double toDayNumber(const QDateTime& dt);
QDateTime fromDayNumber(double day);
// Reads "dd/mm/yyyy", "dd/mm/yyyy hh:mm[:ss]", "yyyy-mm-dd ...", "hh:mm[:ss]".
bool parseDateText(const QString& text, double* dayNumber);
// VB's Format(value, pattern) under the host's regional settings, the rules
// of the dialect's FORMAT(): formatValue(18, "0.00") gives "18,00"; a text
// that is not a number keeps its text.
QString formatValue(const Value& value, const QString& pattern);
// A number as the host writes it ("18,5", "1.234,56"): what formatValue
// takes for a number when it is given a text.
bool parseRegionalNumber(const QString& text, double* number);

// The lock file that stands beside an open database: "x.mdb" -> "x.ldb",
// the extension's letter case kept ("X.MDB" -> "X.LDB"); other names get
// ".ldb" appended. Compare it without case where the host's names differ.
QString lockFilePath(const QString& database);


// ---- Errors ----------------------------------------------------------------

struct ErrorEntry {
    long number = 0;
    QString description;
    QString source;          // "DAO.Database", "ODBC" ...
};

class EngineError : public nerim::ErroNumerado {
public:
    EngineError(long numero, const QString& descricao, std::vector<ErrorEntry> list = {});
    const std::vector<ErrorEntry>& errors() const { return list_; }
private:
    std::vector<ErrorEntry> list_;
};

// The Jet description of a number, with its "|" placeholders filled in order.
QString errorDescription(long number, const QStringList& args = {});
// Every number the engine raises, with its template (for docs and tests).
std::vector<std::pair<long, QString>> errorTable();

// ---- Object model ----------------------------------------------------------

class Database;
class Recordset;
class TableDef;
class QueryDef;
struct EngineCore;
struct DatabaseImpl;
struct RecordsetImpl;

struct TraceEntry {
    QString target;          // "sqlite" or the ODBC connect string
    QString text;
};

class DBEngine {
public:
    DBEngine();
    ~DBEngine();
    DBEngine(const DBEngine&) = delete;
    DBEngine& operator=(const DBEngine&) = delete;

    void setOption(int option, const Value& value);   // accepted; no meaning here

    // connect: ";pwd=secret" (other items are ignored).
    std::unique_ptr<Database> openDatabase(const QString& path, bool exclusive = false,
                                           bool readOnly = false, const QString& connect = {});
    // Makes a new empty file with the engine's system tables.
    std::unique_ptr<Database> createDatabase(const QString& path, const QString& password = {});

    // Opens a database on a thread of its own ahead of the program's own
    // opening, so that its password check (the slow hash) and the parse of
    // its schema run while the program does other work. The next
    // openDatabase() of the same path, flags and connect string, on any
    // thread, takes that database (waiting for it while it is still
    // opening); another openDatabase(), discardAhead() and the engine's end
    // close it. A failure is not kept: the opening that follows meets it
    // again and raises it as always. The trace settings and the busy
    // time-out are read by that thread: set them first. The tables named in
    // `describe` have their fields and indexes read there too (a name the
    // file lacks is passed over). Never throws.
    void openDatabaseAhead(const QString& path, bool exclusive, bool readOnly, const QString& connect,
                           const QStringList& describe = {});
    // Closes a database opened ahead and not taken (waiting for its opening).
    void discardAhead();

    const std::vector<ErrorEntry>& errors() const;

    // How long a lock conflict waits before the busy errors (default 2000 ms).
    void setBusyTimeout(int milliseconds);
    int busyTimeout() const;
    // Called, on the thread that waits, once a statement has waited a second
    // for another process's lock (and is still waiting): a program without a
    // window can say why it stalls.
    void setLockWaitCallback(std::function<void()> callback);

    // Statement trace: every text sent to SQLite and to each ODBC source.
    void setTraceEnabled(bool on);
    std::vector<TraceEntry> trace() const;
    void clearTrace();
    void setTraceCallback(std::function<void(const TraceEntry&)> callback);

private:
    std::shared_ptr<EngineCore> core_;
};

class Field {
public:
    QString name() const;
    DataType type() const;
    long size() const;
    long attributes() const;
    bool required() const;
    QString defaultValue() const;
    void setDefaultValue(const QString& v);     // on a stored table: changes the table
    void setName(const QString& n);             // on a stored table: renames the column
    // Recordset fields only:
    Value value() const;
    void setValue(const Value& v);
    Value originalValue() const;
    // New fields only (before they are appended):
    void setAttributes(long a);                 // dbAutoIncrField makes a COUNTER
    void setRequired(bool b);

    struct Data;
    explicit Field(std::shared_ptr<Data> d) : d_(std::move(d)) {}
    const std::shared_ptr<Data>& data() const { return d_; }
private:
    std::shared_ptr<Data> d_;
};

class Index {
public:
    QString name() const;
    bool primary() const;
    bool unique() const;
    bool ignoreNulls() const;
    bool required() const;
    QStringList fields() const;                 // "-Name" for descending
    void setPrimary(bool b);                    // before append only
    void setUnique(bool b);
    void setIgnoreNulls(bool b);
    void setRequired(bool b);
    void setFields(const QStringList& f);
    void setName(const QString& n);             // on a stored table: renames the index

    struct Data;
    explicit Index(std::shared_ptr<Data> d) : d_(std::move(d)) {}
    const std::shared_ptr<Data>& data() const { return d_; }
private:
    std::shared_ptr<Data> d_;
};

class Fields {
public:
    int count() const;
    Field item(int position) const;             // 3265 when out of range
    Field item(const QString& name) const;      // 3265 when absent
    Field operator[](const QString& name) const { return item(name); }
    Field operator[](int position) const { return item(position); }
    bool contains(const QString& name) const;
    // TableDef fields only: a new field, then append (ALTER TABLE on a stored table)
    Field create(const QString& name, DataType type, long size = 0) const;
    void append(const Field& f);
    void remove(const QString& name);
    void refresh();

    struct Data;
    explicit Fields(std::shared_ptr<Data> d) : d_(std::move(d)) {}
private:
    std::shared_ptr<Data> d_;
};

class Indexes {
public:
    int count() const;
    Index item(int position) const;
    Index item(const QString& name) const;
    bool contains(const QString& name) const;
    Index create(const QString& name) const;
    void append(const Index& i);
    void remove(const QString& name);
    void refresh();

    struct Data;
    explicit Indexes(std::shared_ptr<Data> d) : d_(std::move(d)) {}
private:
    std::shared_ptr<Data> d_;
};

class TableDef {
public:
    QString name() const;
    void setName(const QString& n);             // rename (stored) or name (new)
    QString connect() const;                    // empty for a local table
    void setConnect(const QString& c);
    QString sourceTableName() const;
    void setSourceTableName(const QString& s);
    long attributes() const;
    void setAttributes(long a);
    Fields fields() const;
    Indexes indexes() const;
    void refreshLink();                         // 3011 when the server table is gone
    bool isStored() const;

    struct Data;
    explicit TableDef(std::shared_ptr<Data> d) : d_(std::move(d)) {}
    const std::shared_ptr<Data>& data() const { return d_; }
private:
    std::shared_ptr<Data> d_;
};

class TableDefs {
public:
    int count() const;
    TableDef item(int position) const;
    TableDef item(const QString& name) const;   // 3265 when absent
    TableDef operator[](const QString& name) const { return item(name); }
    bool contains(const QString& name) const;
    void append(const TableDef& t);             // 3010 / 3012 when the name exists
    void remove(const QString& name);           // 3265 when absent
    void refresh();

    explicit TableDefs(DatabaseImpl* db) : db_(db) {}
private:
    DatabaseImpl* db_;
};

class QueryDef {
public:
    QString name() const;
    QString sql() const;
    void setSql(const QString& s);
    QString connect() const;                    // "ODBC;..." for pass-through
    void setConnect(const QString& c);
    int odbcTimeout() const;                    // seconds; 60 by default
    void setOdbcTimeout(int seconds);
    bool returnsRecords() const;
    void setReturnsRecords(bool b);
    std::unique_ptr<Recordset> openRecordset(int type = dbOpenSnapshot, int options = 0);
    void execute(int options = dbFailOnError);
    long recordsAffected() const;

    struct Data;
    explicit QueryDef(std::shared_ptr<Data> d) : d_(std::move(d)) {}
    const std::shared_ptr<Data>& data() const { return d_; }
private:
    std::shared_ptr<Data> d_;
};

class QueryDefs {
public:
    int count() const;
    QueryDef item(int position) const;
    QueryDef item(const QString& name) const;
    QueryDef operator[](const QString& name) const { return item(name); }
    bool contains(const QString& name) const;
    void append(const QueryDef& q);
    void remove(const QString& name);
    void refresh();

    explicit QueryDefs(DatabaseImpl* db) : db_(db) {}
private:
    DatabaseImpl* db_;
};

class Database {
public:
    ~Database();
    QString name() const;                       // the path
    bool isOpen() const;
    void close();

    // Old and new password without ";pwd=". Needs an exclusive opening.
    void newPassword(const QString& oldPassword, const QString& newPassword);

    // Runs one statement; a failing statement changes nothing.
    void execute(const QString& sql, int options = dbFailOnError);
    long recordsAffected() const;

    // source: SQL text, table name or saved query name; type 0 = the default
    // (table-type for a local table name, dynaset otherwise).
    std::unique_ptr<Recordset> openRecordset(const QString& source, int type = 0, int options = 0);

    TableDefs tableDefs();
    QueryDefs queryDefs();
    TableDef createTableDef(const QString& name = {}, long attributes = 0,
                            const QString& sourceTable = {}, const QString& connect = {});
    // With a name the query is saved at once (as DAO does); without, it is temporary.
    QueryDef createQueryDef(const QString& name = {}, const QString& sql = {});

    // `writeLock`: the outermost transaction takes the file's write lock at
    // once (BEGIN IMMEDIATE), waiting the busy time-out for another writer.
    // A transaction that reads first and writes later may otherwise be
    // refused its write at once, without waiting, when another connection
    // began writing in between (waiting could deadlock).
    void beginTrans(bool writeLock = false);
    void commitTrans();
    void rollback();
    // Between the write transactions of a program that writes one after
    // another: when another program waits for the file's lock, waits (at
    // most maxMs) until it has had its turn. SQLite's waiting writer only
    // retries now and then, and would otherwise never find the file free.
    // True when one was waiting. Local files only; inside a transaction it
    // only tells.
    bool yieldToWaiting(int maxMs);

    // A number that moves whenever another connection (another program, or
    // another opening in this one) commits to the file; this connection's own
    // writes leave it. -1 when it cannot be read now (the file locked).
    qint64 dataVersion();

    // How long this open file waits for another process's lock from now on
    // (the engine's busy time-out is the one given when it was opened).
    void setBusyTimeout(int milliseconds);

    explicit Database(std::unique_ptr<DatabaseImpl> impl);
    DatabaseImpl* impl() const { return d_.get(); }
private:
    std::unique_ptr<DatabaseImpl> d_;
};

class Recordset {
public:
    ~Recordset();
    QString name() const;
    int type() const;
    bool eof() const;
    bool bof() const;
    long recordCount() const;
    bool updatable() const;
    void moveFirst();
    void moveLast();
    void moveNext();
    void movePrevious();

    Fields fields() const;
    // fields().item(field).value(), the same errors, without making the
    // Field (rows of many columns are read by name field after field).
    Value value(const QString& field) const;
    void setValue(const QString& field, const Value& v) { fields().item(field).setValue(v); }

    // Table-type recordsets only.
    QString index() const;
    void setIndex(const QString& name);
    void seek(const QString& comparison, const std::vector<Value>& keys);
    bool noMatch() const;

    void addNew();
    void edit();
    void update();
    void cancelUpdate();
    void deleteRecord();
    int editMode() const;
    QByteArray bookmark() const;
    void setBookmark(const QByteArray& b);
    QByteArray lastModified() const;
    void close();

    explicit Recordset(std::unique_ptr<RecordsetImpl> impl);
    RecordsetImpl* impl() const { return d_.get(); }
private:
    std::unique_ptr<RecordsetImpl> d_;
};

} // namespace nerim::db
