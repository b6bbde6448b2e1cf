/*
 * Talks to ODBC data sources through unixODBC, which is loaded with dlopen on first use and
 * reached through a table of function pointers that the macros below put in place of the ODBC
 * names. OdbcConnection allocates an environment and a connection handle in its constructor and
 * frees them in its destructor. run allocates one statement per call, binds parameters from their
 * Value kinds, executes the UTF-16 text and hands the handle to fetchAll, which describes columns
 * with mapType and reads each cell with fetchValue. columns, primaryKey and indexes read the
 * server's catalogue the same way, and each failing call goes through odbcFail, which turns the
 * handle's diagnostic records into an EngineError.
 */
#include "odbc.h"

#include "common/senhas.h"

#include <QRegularExpression>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <dlfcn.h>

#include <string>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

// unixODBC is loaded when a server is first used: a program on a local file
// never maps it (nor the libraries it brings).
#define NERIM_FUNCOES_ODBC(X)                                                                                          \
    X(SQLAllocHandle) X(SQLBindParameter) X(SQLDescribeColW) X(SQLDisconnect) X(SQLDriverConnectW) X(SQLExecDirectW) \
    X(SQLFetch) X(SQLFreeHandle) X(SQLGetData) X(SQLGetDiagRecW) X(SQLGetInfo) X(SQLMoreResults) X(SQLNumResultCols)    \
    X(SQLPrimaryKeysW) X(SQLRowCount) X(SQLSetEnvAttr) X(SQLSetStmtAttr) X(SQLStatisticsW)

namespace {

// One pointer for each function named in NERIM_FUNCOES_ODBC, each typed from that function's own
// declaration in sql.h, so a call through it is type-checked like a direct call; all stay null
// when the library cannot be opened.
struct BibliotecaOdbc {
#define NERIM_MEMBRO(f) decltype(&::f) f = nullptr;
    NERIM_FUNCOES_ODBC(NERIM_MEMBRO)
#undef NERIM_MEMBRO
    QString erro;   // why it could not be loaded
};

// The function-local static is built on the first call only, and C++ runs that initialization once
// even when several threads arrive together. No dlclose follows, so the pointers stay valid for
// the rest of the process.
const BibliotecaOdbc& bibliotecaOdbc()
{
    static const BibliotecaOdbc b = [] {
        BibliotecaOdbc o;
        // RTLD_NOW resolves every symbol at load time, so a broken library fails here rather than
        // at a later call; RTLD_LOCAL keeps its symbols out of the global namespace.
        void* h = dlopen("libodbc.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!h) {
            o.erro = QString::fromLocal8Bit(dlerror());
            return o;
        }
// A missing symbol leaves its pointer null, and only the first missing name is kept in erro; a
// non-empty erro means the table must not be used, which the OdbcConnection constructor checks
// before any call.
#define NERIM_CARREGAR(f)                                                                      \
    o.f = reinterpret_cast<decltype(o.f)>(dlsym(h, #f));                                       \
    if (!o.f && o.erro.isEmpty()) o.erro = QStringLiteral("libodbc.so.2: no ") + QLatin1String(#f);
        NERIM_FUNCOES_ODBC(NERIM_CARREGAR)
#undef NERIM_CARREGAR
        return o;
    }();
    return b;
}

} // namespace

// Every call below goes through the loaded library.
#define SQLAllocHandle bibliotecaOdbc().SQLAllocHandle
// A function added to NERIM_FUNCOES_ODBC also needs its own define in this list, or calls to it
// would not go through the loaded table.
#define SQLBindParameter bibliotecaOdbc().SQLBindParameter
#define SQLDescribeColW bibliotecaOdbc().SQLDescribeColW
#define SQLDisconnect bibliotecaOdbc().SQLDisconnect
#define SQLDriverConnectW bibliotecaOdbc().SQLDriverConnectW
#define SQLExecDirectW bibliotecaOdbc().SQLExecDirectW
#define SQLFetch bibliotecaOdbc().SQLFetch
#define SQLFreeHandle bibliotecaOdbc().SQLFreeHandle
#define SQLGetData bibliotecaOdbc().SQLGetData
#define SQLGetDiagRecW bibliotecaOdbc().SQLGetDiagRecW
#define SQLGetInfo bibliotecaOdbc().SQLGetInfo
#define SQLMoreResults bibliotecaOdbc().SQLMoreResults
#define SQLNumResultCols bibliotecaOdbc().SQLNumResultCols
#define SQLPrimaryKeysW bibliotecaOdbc().SQLPrimaryKeysW
#define SQLRowCount bibliotecaOdbc().SQLRowCount
#define SQLSetEnvAttr bibliotecaOdbc().SQLSetEnvAttr
#define SQLSetStmtAttr bibliotecaOdbc().SQLSetStmtAttr
#define SQLStatisticsW bibliotecaOdbc().SQLStatisticsW

namespace {

// Every statement sent to a server, appended to the file named by
// NERIM_TSQL_REGISTRO (the tests check them as T-SQL); a record separator
// between statements. Nothing when it is not set.
void registrarEnviado(const QString& sql)
{
    // The variable is read once, on the first statement sent; setting it later in the process has
    // no effect.
    static const char* const arquivo = std::getenv("NERIM_TSQL_REGISTRO");
    if (!arquivo || !*arquivo) return;
    // The mutex keeps records written by two threads from interleaving in the file.
    static std::mutex m;
    const std::lock_guard<std::mutex> l(m);
    // The file is opened in append mode for each statement and closed right after, so each record
    // is written out once the call returns; a file that cannot be opened drops the record without
    // an error.
    if (std::FILE* f = std::fopen(arquivo, "ab")) {
        const QByteArray t = sql.toUtf8() + "\n\x1e\n";
        std::fwrite(t.constData(), 1, size_t(t.size()), f);
        std::fclose(f);
    }
}

} // namespace

namespace nerim::db {

namespace {

// Texts cross ODBC as UTF-16 (the wide calls), so the driver's client
// character set plays no part.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC with 2-byte SQLWCHAR");
// wide copies the text into a std::u16string so that wptr can hand ODBC a writable SQLWCHAR
// pointer; the string must outlive the call that uses the pointer.
std::u16string wide(const QString& s) { return s.toStdU16String(); }
SQLWCHAR* wptr(std::u16string& s) { return reinterpret_cast<SQLWCHAR*>(s.data()); }
// With n = -1 the text runs to the terminating zero; with a count exactly that many UTF-16 units
// are taken, which fetchValue needs for pieces that carry no terminator of their own.
QString fromWide(const SQLWCHAR* w, qsizetype n = -1)
{
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(w), n);
}

// Collects the handle's diagnostic records, numbered from 1 until SQLGetDiagRecW stops succeeding
// after the last. Each becomes an entry holding the native error number, the message and the
// source "ODBC." followed by the five-character SQLSTATE.
std::vector<ErrorEntry> diagnostics(SQLSMALLINT type, SQLHANDLE h)
{
    std::vector<ErrorEntry> out;
    for (SQLSMALLINT i = 1;; ++i) {
        SQLWCHAR state[8] = {0};
        SQLINTEGER native = 0;
        SQLWCHAR msg[2048] = {0};
        SQLSMALLINT len = 0;
        // The buffer length is given in characters, not bytes; a message longer than the buffer
        // comes back cut short with SQL_SUCCESS_WITH_INFO, which still counts as success.
        SQLRETURN rc = SQLGetDiagRecW(type, h, i, state, &native, msg, SQLSMALLINT(sizeof msg / sizeof msg[0]), &len);
        if (!SQL_SUCCEEDED(rc)) break;
        out.push_back({long(native), fromWide(msg), QStringLiteral("ODBC.%1").arg(fromWide(state))});
    }
    return out;
}

// Never returns: it throws an EngineError whose list holds the handle's diagnostics first and the
// engine's own DAO.Database entry last. number defaults to 3146 and args fill its description; a
// null handle gives only the engine's entry, as when no environment could be allocated.
[[noreturn]] void odbcFail(SQLSMALLINT type, SQLHANDLE h, long number = 3146, const QStringList& args = {})
{
    std::vector<ErrorEntry> list = h ? diagnostics(type, h) : std::vector<ErrorEntry>{};
    QString d = errorDescription(number, args);
    list.push_back({number, d, QStringLiteral("DAO.Database")});
    throw EngineError(number, d, list);
}

// Maps an ODBC SQL type to the engine's DataType. BIGINT becomes Double. DECIMAL and NUMERIC
// become Currency only when the scale is 1 to 4 and the precision at most 19, so DECIMAL(19,4) is
// Currency and DECIMAL(10,0) or DECIMAL(10,6) is Double. Character types of size 1 to 255 are
// Text, while longer ones or a reported size of 0 are Memo; any type not listed falls to Text.
DataType mapType(SQLSMALLINT t, SQLULEN size, SQLSMALLINT scale)
{
    switch (t) {
    case SQL_BIT: return DataType::Boolean;
    case SQL_TINYINT: return DataType::Byte;
    case SQL_SMALLINT: return DataType::Integer;
    case SQL_INTEGER: return DataType::Long;
    case SQL_BIGINT: return DataType::Double;
    case SQL_REAL: return DataType::Single;
    case SQL_FLOAT: case SQL_DOUBLE: return DataType::Double;
    case SQL_DECIMAL: case SQL_NUMERIC:
        return (scale <= 4 && scale > 0 && size <= 19) ? DataType::Currency : DataType::Double;
    case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_TYPE_TIMESTAMP: case SQL_DATE: case SQL_TIME: case SQL_TIMESTAMP:
        return DataType::Date;
    case SQL_CHAR: case SQL_VARCHAR: case SQL_WCHAR: case SQL_WVARCHAR:
        return size > 0 && size <= 255 ? DataType::Text : DataType::Memo;
    case SQL_LONGVARCHAR: case SQL_WLONGVARCHAR: return DataType::Memo;
    case SQL_BINARY: case SQL_VARBINARY: return DataType::Binary;
    case SQL_LONGVARBINARY: return DataType::LongBinary;
    default: return DataType::Text;
    }
}

// Reads one cell of the current row with SQLGetData, letting the driver convert to a C type picked
// from the column's DataType: the integer types as a 64-bit integer then narrowed, Single and
// Double as a double, dates as a timestamp struct, and every other type, Currency included, as
// UTF-16 text. A null cell gives Value::null and a failing read throws through odbcFail.
Value fetchValue(SQLHSTMT st, SQLUSMALLINT col, DataType t)
{
    SQLLEN ind = 0;
    switch (t) {
    case DataType::Boolean: case DataType::Byte: case DataType::Integer: case DataType::Long: {
        SQLBIGINT v = 0;
        if (!SQL_SUCCEEDED(SQLGetData(st, col, SQL_C_SBIGINT, &v, sizeof v, &ind))) odbcFail(SQL_HANDLE_STMT, st);
        if (ind == SQL_NULL_DATA) return Value::null();
        if (t == DataType::Boolean) return Value::boolean(v != 0);
        if (t == DataType::Byte) return Value::byte(std::uint8_t(v));
        if (t == DataType::Integer) return Value::integer(std::int16_t(v));
        return Value::longInt(std::int32_t(v));
    }
    case DataType::Single: case DataType::Double: {
        double v = 0;
        if (!SQL_SUCCEEDED(SQLGetData(st, col, SQL_C_DOUBLE, &v, sizeof v, &ind))) odbcFail(SQL_HANDLE_STMT, st);
        if (ind == SQL_NULL_DATA) return Value::null();
        return t == DataType::Single ? Value::single(float(v)) : Value::dbl(v);
    }
    case DataType::Date: {
        SQL_TIMESTAMP_STRUCT ts{};
        if (!SQL_SUCCEEDED(SQLGetData(st, col, SQL_C_TYPE_TIMESTAMP, &ts, sizeof ts, &ind))) odbcFail(SQL_HANDLE_STMT, st);
        if (ind == SQL_NULL_DATA) return Value::null();
        // A zero month or day is read as 1 so that civilToDay gets a valid date; the fraction
        // field of the struct is not used.
        return Value::date(civilToDay(ts.year, ts.month ? ts.month : 1, ts.day ? ts.day : 1, ts.hour, ts.minute, ts.second));
    }
    default: break;
    }
    QString all;
    SQLWCHAR buf[2048];
    for (;;) {
        // The length passed is in bytes; ind returns the bytes still left from the start of this
        // call, or SQL_NO_TOTAL when the driver cannot tell.
        SQLRETURN rc = SQLGetData(st, col, SQL_C_WCHAR, buf, sizeof buf, &ind);
        // SQL_NO_DATA means nothing more is left in this column; whatever text was gathered
        // stands.
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) odbcFail(SQL_HANDLE_STMT, st);
        if (ind == SQL_NULL_DATA) return Value::null();
        // the buffer ends with a terminator; a longer value comes in pieces
        size_t bytes = (ind == SQL_NO_TOTAL || ind >= SQLLEN(sizeof buf)) ? sizeof buf - sizeof buf[0] : size_t(ind);
        all += fromWide(buf, qsizetype(bytes / sizeof buf[0]));
        if (rc == SQL_SUCCESS) break;
    }
    if (t == DataType::Currency) {
        bool ok = false;
        double d = all.toDouble(&ok);
        return ok ? Value::currency(Currency::fromDouble(d)) : Value::null();
    }
    return Value(all);
}

} // namespace

// Each failure here throws 3151; the connect string is passed through semSenhas before it goes
// into a message. On a failed connect the handles are freed right here, since a constructor that
// throws leaves no object for the destructor to clean up.
OdbcConnection::OdbcConnection(const QString& connect, EngineCore* core) : connect_(connect), core_(core)
{
    // without the library there is no connection, and no diagnostics to read
    if (const QString& erro = bibliotecaOdbc().erro; !erro.isEmpty())
        raise(3151, {semSenhas(connect) + QStringLiteral(" (") + erro + QLatin1Char(')')});
    SQLHENV env = nullptr;
    SQLHDBC dbc = nullptr;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) odbcFail(SQL_HANDLE_ENV, nullptr, 3151, {semSenhas(connect)});
    env_ = env;
    // The ODBC version must be set on the environment before a connection handle can be allocated
    // from it; ODBC 3 makes the driver report ODBC 3 SQLSTATEs and date type codes.
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) odbcFail(SQL_HANDLE_ENV, env, 3151, {semSenhas(connect)});
    dbc_ = dbc;
    std::u16string cs = wide(connect);
    // SQL_DRIVER_NOPROMPT shows no dialog, so missing details make the connect fail; the length is
    // given in characters, so the string needs no terminator.
    SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, wptr(cs), SQLSMALLINT(cs.size()), nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc)) {
        QString dsn;
        // The error names the data source rather than the whole connect string: the value after
        // DSN= or DRIVER=, the later item winning when both are present. "DSN=Sales;UID=u;PWD=p"
        // gives "Sales", and a string with neither gives an empty name.
        for (const QString& item : connect.split(QLatin1Char(';')))
            if (item.startsWith(QLatin1String("DSN="), Qt::CaseInsensitive) || item.startsWith(QLatin1String("DRIVER="), Qt::CaseInsensitive))
                dsn = item.mid(item.indexOf(QLatin1Char('=')) + 1);
        // The diagnostics belong to the connection handle, so they are read before it is freed.
        std::vector<ErrorEntry> list = diagnostics(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
        dbc_ = env_ = nullptr;
        QString d = errorDescription(3151, {dsn});
        list.push_back({3151, d, QStringLiteral("DAO.Database")});
        throw EngineError(3151, d, list);
    }
    char q[8] = {0};
    SQLSMALLINT len = 0;
    // A space from SQL_IDENTIFIER_QUOTE_CHAR means the driver supports no identifier quoting;
    // then, as when the call fails, the default double quote in quote_ stays.
    if (SQL_SUCCEEDED(SQLGetInfo(dbc, SQL_IDENTIFIER_QUOTE_CHAR, q, sizeof q, &len)) && q[0] && q[0] != ' ')
        quote_ = QString::fromLatin1(q);
}

// Disconnect has to come before the connection handle is freed, and the connection before the
// environment it was allocated from.
OdbcConnection::~OdbcConnection()
{
    if (dbc_) {
        SQLDisconnect(static_cast<SQLHDBC>(dbc_));
        SQLFreeHandle(SQL_HANDLE_DBC, static_cast<SQLHDBC>(dbc_));
    }
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, static_cast<SQLHENV>(env_));
}

// Wraps a name in the server's quote characters and doubles each closing one inside it: with "["
// the closing mark is "]", so a]b becomes [a]]b]; with a double quote, a"b becomes "a""b".
QString OdbcConnection::quote(const QString& name) const
{
    QString close = quote_ == QLatin1String("[") ? QStringLiteral("]") : quote_;
    QString n = name;
    n.replace(close, close + close);
    return quote_ + n + close;
}

namespace {
// Owns one statement handle for the length of a scope and frees it on every exit path, including
// the exceptions odbcFail throws while results are being read.
struct Stmt {
    SQLHSTMT h = nullptr;
    explicit Stmt(void* dbc)
    {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(dbc), &h))) odbcFail(SQL_HANDLE_DBC, dbc);
    }
    ~Stmt() { if (h) SQLFreeHandle(SQL_HANDLE_STMT, h); }
};

// Reads an executed statement into an OdbcResult: the affected-row count, and when fetch is set,
// the column descriptions and every row. rowCount stays -1 when the driver cannot report it; with
// fetch false no result set is read, so a statement run only for its effect returns just the
// count.
OdbcResult fetchAll(SQLHSTMT h, bool fetch)
{
    OdbcResult r;
    SQLLEN count = -1;
    if (SQL_SUCCEEDED(SQLRowCount(h, &count))) r.rowCount = long(count);
    SQLSMALLINT ncol = 0;
    SQLNumResultCols(h, &ncol);
    // a batch (SET ...; UPDATE ...; SELECT @@ROWCOUNT) answers with its first
    // result that has columns
    while (fetch && ncol <= 0) {
        // Each SQLMoreResults moves to the next result of the batch; SQL_NO_DATA means there is
        // none, which leaves ncol at 0 and returns a result without columns.
        SQLRETURN more = SQLMoreResults(h);
        if (more == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(more)) odbcFail(SQL_HANDLE_STMT, h);
        SQLNumResultCols(h, &ncol);
    }
    if (!fetch || ncol <= 0) return r;
    for (SQLUSMALLINT c = 1; c <= SQLUSMALLINT(ncol); ++c) {
        SQLWCHAR name[512] = {0};
        SQLSMALLINT nlen = 0, type = 0, scale = 0, nullable = 0;
        SQLULEN size = 0;
        // Names longer than 511 characters come back cut short; size is the column's precision,
        // which mapType uses for its Text or Memo and Currency choices.
        SQLDescribeColW(h, c, name, SQLSMALLINT(sizeof name / sizeof name[0]), &nlen, &type, &size, &scale, &nullable);
        OdbcColumn col;
        col.name = fromWide(name);
        col.sqlType = type;
        col.scale = scale;
        col.type = mapType(type, size, scale);
        // Only Text keeps the driver's size, so VARCHAR(50) gives 50; every other type takes the
        // engine's default size.
        col.size = col.type == DataType::Text ? long(size) : defaultSize(col.type);
        r.cols.push_back(col);
    }
    for (;;) {
        SQLRETURN rc = SQLFetch(h);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) odbcFail(SQL_HANDLE_STMT, h);
        std::vector<Value> row;
        // Cells are read left to right, in column order, which some drivers require of SQLGetData
        // on unbound columns.
        for (size_t c = 0; c < r.cols.size(); ++c) row.push_back(fetchValue(h, SQLUSMALLINT(c + 1), r.cols[c].type));
        r.rows.push_back(std::move(row));
    }
    return r;
}
} // namespace

// The source as the trace names it: the connect string without its password.
static QString traceTarget(const QString& connect)
{
    // The stored connect string has no "ODBC;" prefix, so it is put back for the trace.
    return QStringLiteral("ODBC;") + semSenhas(connect);
}

// Runs one statement on a fresh statement handle: it traces it, sets the timeout, binds each
// parameter in order to its ? marker, records the text when NERIM_TSQL_REGISTRO asks, executes,
// and reads the results through fetchAll. A timeout of 0 or less leaves the driver's default.
// SQL_NO_DATA from the execution, as a searched UPDATE or DELETE that touches no row returns in
// ODBC 3, gives an empty result with rowCount 0.
OdbcResult OdbcConnection::run(const QString& sql, const std::vector<Value>& params, int timeout, bool fetch)
{
    // The trace target is built only when tracing is on or a callback is set.
    if (core_->traceOn || core_->traceCallback) core_->trace(traceTarget(connect_), sql);
    Stmt st(dbc_);
    // The timeout in seconds is carried in the pointer value itself, the way ODBC passes integer
    // attributes.
    if (timeout > 0) SQLSetStmtAttr(st.h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(timeout)), 0);
    // parameter buffers live until the statement has run
    struct Buf { std::u16string text; SQLBIGINT i = 0; unsigned char bit = 0; double d = 0; SQL_TIMESTAMP_STRUCT ts{}; SQLLEN ind = 0; };
    // Sized once before any binding: growing the vector later would move the buffers whose
    // addresses ODBC already holds until execution.
    std::vector<Buf> bufs(params.size());
    for (size_t k = 0; k < params.size(); ++k) {
        const Value& v = params[k];
        Buf& b = bufs[k];
        SQLUSMALLINT n = SQLUSMALLINT(k + 1);
        SQLRETURN rc;
        if (v.isNull()) {
            b.ind = SQL_NULL_DATA;
            // A null is bound as a one-character VARCHAR with no data buffer; the indicator alone
            // carries SQL_NULL_DATA.
            rc = SQLBindParameter(st.h, n, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, 1, 0, nullptr, 0, &b.ind);
        } else if (v.kind() == Value::Kind::Text) {
            b.text = wide(v.toText());
            // The indicator is in bytes and the column size in characters: "Olá" is 3 UTF-16
            // units, so ind is 6 and the size 3; an empty string declares a size of 1 rather than
            // 0.
            b.ind = SQLLEN(b.text.size() * sizeof(char16_t));
            rc = SQLBindParameter(st.h, n, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, SQLULEN(std::max<size_t>(b.text.size(), 1)), 0,
                                  b.text.data(), b.ind, &b.ind);
        } else if (v.kind() == Value::Kind::Date) {
            int y, m, d, hh, mi, ss;
            // The engine's day number is split into calendar fields; column size 19 is the length
            // of "yyyy-mm-dd hh:mm:ss", so no fraction of a second is sent.
            dayToCivil(v.toDouble(), &y, &m, &d, &hh, &mi, &ss);
            b.ts.year = SQLSMALLINT(y); b.ts.month = SQLUSMALLINT(m); b.ts.day = SQLUSMALLINT(d);
            b.ts.hour = SQLUSMALLINT(hh); b.ts.minute = SQLUSMALLINT(mi); b.ts.second = SQLUSMALLINT(ss);
            b.ind = sizeof b.ts;
            rc = SQLBindParameter(st.h, n, SQL_PARAM_INPUT, SQL_C_TYPE_TIMESTAMP, SQL_TYPE_TIMESTAMP, 19, 0, &b.ts, 0, &b.ind);
        } else if (v.kind() == Value::Kind::Boolean) {
            b.bit = v.toBool() ? 1 : 0;
            // Fixed-size C types need no length indicator, so a null pointer is passed in its
            // place.
            rc = SQLBindParameter(st.h, n, SQL_PARAM_INPUT, SQL_C_BIT, SQL_BIT, 1, 0, &b.bit, 0, nullptr);
        } else if (v.kind() == Value::Kind::Byte || v.kind() == Value::Kind::Integer || v.kind() == Value::Kind::Long) {
            b.i = v.toInt64();
            // Byte, Integer and Long all go as a 64-bit BIGINT, a single binding wide enough for
            // each of them.
            rc = SQLBindParameter(st.h, n, SQL_PARAM_INPUT, SQL_C_SBIGINT, SQL_BIGINT, 0, 0, &b.i, 0, nullptr);
        } else {
            b.d = v.toDouble();
            rc = SQLBindParameter(st.h, n, SQL_PARAM_INPUT, SQL_C_DOUBLE, SQL_DOUBLE, 0, 0, &b.d, 0, nullptr);
        }
        if (!SQL_SUCCEEDED(rc)) odbcFail(SQL_HANDLE_STMT, st.h);
    }
    // The statement is recorded only after every parameter is bound, so one that failed while
    // binding is not written to the record file.
    registrarEnviado(sql);
    std::u16string text = wide(sql);
    SQLRETURN rc = SQLExecDirectW(st.h, wptr(text), SQLINTEGER(text.size()));
    if (rc == SQL_NO_DATA) {
        OdbcResult r;
        r.rowCount = 0;
        return r;
    }
    if (!SQL_SUCCEEDED(rc)) odbcFail(SQL_HANDLE_STMT, st.h);
    return fetchAll(st.h, fetch);
}

// Describes a table's columns by running a query that returns no rows, and rethrows any failure as
// 3011 naming the table. The caught list's last entry, the engine's own, is replaced by a
// DAO.TableDef entry, so the server's diagnostics still lead the list.
std::vector<OdbcColumn> OdbcConnection::columns(const QString& table)
{
    // SELECT with an always-false condition: the driver describes the columns
    // or the server says the table is not there.
    try {
        OdbcResult r = run(QStringLiteral("SELECT * FROM ") + quote(table) + QStringLiteral(" WHERE 1=0"), {}, 0, true);
        return r.cols;
    } catch (const EngineError& e) {
        std::vector<ErrorEntry> list = e.errors();
        if (!list.empty()) list.pop_back();
        QString d = errorDescription(3011, {table});
        list.push_back({3011, d, QStringLiteral("DAO.TableDef")});
        throw EngineError(3011, d, list);
    }
}

namespace {
// A text column of a catalogue result; empty when null.
QString catalogText(SQLHSTMT st, SQLUSMALLINT col)
{
    // A value longer than 511 characters comes back cut short, and a failed read gives an empty
    // string just as a null does.
    SQLWCHAR buf[512] = {0};
    SQLLEN ind = 0;
    if (!SQL_SUCCEEDED(SQLGetData(st, col, SQL_C_WCHAR, buf, sizeof buf, &ind)) || ind == SQL_NULL_DATA) return {};
    return fromWide(buf);
}
// Reads a SMALLINT catalogue column; a null or a failed read gives 0, and isNull, when passed,
// tells that case apart from a real 0.
SQLSMALLINT catalogShort(SQLHSTMT st, SQLUSMALLINT col, bool* isNull = nullptr)
{
    SQLSMALLINT v = 0;
    SQLLEN ind = 0;
    const bool ok = SQL_SUCCEEDED(SQLGetData(st, col, SQL_C_SSHORT, &v, sizeof v, &ind)) && ind != SQL_NULL_DATA;
    if (isNull) *isNull = !ok;
    return ok ? v : 0;
}
} // namespace

// Lists the table's primary-key columns from SQLPrimaryKeysW, whose result has the column name in
// column 4, KEY_SEQ in 5 and PK_NAME in 6. A failed catalogue call gives an empty list rather than
// an error, as does a table with no key. keyName, when given and empty, takes the key's name from
// the first row that has one.
QStringList OdbcConnection::primaryKey(const QString& table, QString* keyName)
{
    QStringList keys;
    Stmt st(dbc_);
    std::u16string t = wide(table);
    if (!SQL_SUCCEEDED(SQLPrimaryKeysW(st.h, nullptr, 0, nullptr, 0, wptr(t), SQLSMALLINT(t.size()))))
        return keys;
    std::vector<std::pair<int, QString>> cols;
    while (SQL_SUCCEEDED(SQLFetch(st.h))) {
        SQLWCHAR name[512] = {0};
        SQLLEN ind = 0;
        SQLSMALLINT seq = 0;
        SQLLEN ind2 = 0;
        SQLGetData(st.h, 4, SQL_C_WCHAR, name, sizeof name, &ind);
        SQLGetData(st.h, 5, SQL_C_SSHORT, &seq, sizeof seq, &ind2);
        if (keyName && keyName->isEmpty()) *keyName = catalogText(st.h, 6);
        if (ind != SQL_NULL_DATA) cols.push_back({seq, fromWide(name)});
    }
    // The pairs are sorted on KEY_SEQ so the columns come out in key order: (2, "B") and (1, "A")
    // give A, B.
    std::sort(cols.begin(), cols.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (auto& c : cols) keys << c.second;
    return keys;
}

// Builds the table's index list from SQLStatisticsW: rows are grouped by INDEX_NAME into entries
// in the order first met, and each entry's columns are sorted by ORDINAL_POSITION. SQL_QUICK lets
// the driver return cardinality and page counts without computing them afresh. The primary key is
// read first so that each unique index can be checked against it.
std::vector<OdbcIndex> OdbcConnection::indexes(const QString& table)
{
    QString keyName;
    const QStringList keys = primaryKey(table, &keyName);
    std::vector<OdbcIndex> out;
    // columns runs parallel to out: columns[i] holds the (position, column) pairs of out[i].
    std::vector<std::vector<std::pair<int, QString>>> columns;
    Stmt st(dbc_);
    std::u16string t = wide(table);
    // Unlike primaryKey, a failing statistics call throws rather than returning an empty list.
    if (!SQL_SUCCEEDED(SQLStatisticsW(st.h, nullptr, 0, nullptr, 0, wptr(t), SQLSMALLINT(t.size()), SQL_INDEX_ALL, SQL_QUICK)))
        odbcFail(SQL_HANDLE_STMT, st.h);
    for (;;) {
        SQLRETURN rc = SQLFetch(st.h);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) odbcFail(SQL_HANDLE_STMT, st.h);
        // Rows of the table's own statistics name no index.
        if (catalogShort(st.h, 7) == SQL_TABLE_STAT) continue;
        const QString name = catalogText(st.h, 6);
        if (name.isEmpty()) continue;
        const bool nonUnique = catalogShort(st.h, 4) != 0;
        const int position = catalogShort(st.h, 8);
        QString column = catalogText(st.h, 9);
        // ASC_OR_DESC "D" marks a descending column, stored with a leading "-" as OdbcIndex
        // expects.
        if (catalogText(st.h, 10) == QLatin1String("D")) column.prepend(QLatin1Char('-'));
        // Searching out by name groups every row of an index under one entry, even when the driver
        // interleaves rows of different indexes.
        size_t i = 0;
        while (i < out.size() && out[i].name != name) ++i;
        if (i == out.size()) {
            out.push_back({name, !nonUnique, false, {}});
            columns.emplace_back();
        }
        columns[i].push_back({position, column});
    }
    // Rows (IX_AB, 2, B) and (IX_AB, 1, A) give fields A, B. When the driver gives no key name, an
    // index counts as primary when its fields equal the key columns in order, so a unique index on
    // A, B matches a key A, B but not B, A.
    for (size_t i = 0; i < out.size(); ++i) {
        std::sort(columns[i].begin(), columns[i].end(), [](auto& a, auto& b) { return a.first < b.first; });
        for (auto& c : columns[i]) out[i].fields << c.second;
        // The key's own index: by the key's name where the driver gives it.
        out[i].primary = out[i].unique && !keys.isEmpty() &&
                         (keyName.isEmpty() ? out[i].fields == keys : out[i].name.compare(keyName, Qt::CaseInsensitive) == 0);
    }
    return out;
}

} // namespace nerim::db
