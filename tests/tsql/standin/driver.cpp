// A test-only ODBC driver standing in for SQL Server (none can run here):
// unixODBC loads it like any driver; it runs the T-SQL the module sends
// (traducao.cpp) on a SQLite file named by DATABASE= in the connect string.
// Only the calls the engine and the driver manager make are answered.
#include "traducao.h"

#include <QString>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <sqlite3.h>

#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

// The entry points use C linkage so that the driver manager can look them up by their plain ODBC
// names when it loads the shared library.
#define EXPORTAR extern "C"

namespace {

// Wide text is copied between SQLWCHAR buffers and QString's UTF-16 storage unit for unit (deW,
// paraW, ligar). That only works when both are two bytes wide, so the build stops otherwise.
static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "unixODBC with 2-byte SQLWCHAR");

// One diagnostic record as SQLGetDiagRec and SQLGetDiagField hand it out: the five-character
// SQLSTATE, a native error number and the message text.
struct Diagnostico {
    QString estado;
    SQLINTEGER nativo = 0;
    QString mensagem;
};

// Common base of every handle kind, so that alca can turn any ODBC handle into its diagnostic
// list. Records pile up until executar, conectar or a catalogue call clears them.
struct Alca {
    std::vector<Diagnostico> diag;
};

struct Ambiente : Alca {};

// Connection state shared by every statement allocated on it: the open SQLite database, whether
// SET NOCOUNT is on (which suppresses count results in executar), and the last identity produced
// by an insert.
struct Conexao : Alca {
    sqlite3* db = nullptr;
    bool nocount = false;
    // Stays empty until an insert into a table declared with AUTOINCREMENT moves the last rowid.
    // It is kept across batches on the same connection and passed to each one as the session
    // identity.
    std::optional<long long> identidade;   // @@IDENTITY
};

// One fetched value, tagged with its SQLite storage class. Only the member that matches tipo is
// meaningful: i for INTEGER, d for FLOAT, s for TEXT and BLOB (celula stores both as text), and
// none for NULL.
struct Celula {
    int tipo = SQLITE_NULL;
    long long i = 0;
    double d = 0;
    QString s;
};

// ODBC description of a result column as SQLDescribeCol returns it. The defaults (a wide varchar
// of 255) remain when porDeclarado recognises none of its type names.
struct Coluna {
    QString nome;
    SQLSMALLINT tipo = SQL_WVARCHAR;
    SQLULEN tamanho = 255;
    SQLSMALLINT escala = 0;
};

// One result of a batch: either a row set (comColunas) or a row count. afetadas stays -1 for row
// sets, and SQLRowCount reports it as it is.
struct Resultado {
    bool comColunas = false;
    std::vector<Coluna> colunas;
    std::vector<std::vector<Celula>> linhas;
    SQLLEN afetadas = -1;
};

// Deferred binding from SQLBindParameter: pointers into the application's buffers, read only when
// a batch executes. The buffers must therefore stay alive and filled until SQLExecDirect.
struct Parametro {
    SQLSMALLINT tipoC = 0;
    SQLPOINTER valor = nullptr;
    SQLLEN tamanho = 0;
    SQLLEN* indicador = nullptr;
};

// Empty placeholder; SQLGetStmtAttrW hands out its address as a descriptor handle.
struct Descritor {};

// Statement handle. It owns the results of the last batch, a cursor over them (atual for the
// result, linha for the row) and the state of a piecewise SQLGetData read. linha is -1 before the
// first fetch and equals the row count once past the end.
struct Instrucao : Alca {
    Conexao* con = nullptr;
    std::vector<Resultado> resultados;
    size_t atual = 0;
    long long linha = -1;
    int colunaLida = 0;         // SQLGetData in pieces: the column and how far
    qsizetype jaLido = 0;
    // Bound parameters keyed by their 1-based number; binding the same number again replaces the
    // entry. Only SQLFreeStmt with SQL_RESET_PARAMS clears them, so bindings survive from one
    // execution to the next.
    std::map<int, Parametro> parametros;
    Descritor descritores[4];
    // Drops every result and rewinds the cursor; parametros and diag are kept. jaLido needs no
    // reset here because lerDado resets it whenever colunaLida changes, and colunaLida is zeroed.
    void fechar() {
        resultados.clear();
        atual = 0;
        linha = -1;
        colunaLida = 0;
    }
    // The current result, or null when there are no results or SQLMoreResults has stepped past the
    // last one.
    Resultado* resultado() { return atual < resultados.size() ? &resultados[atual] : nullptr; }
};

// Recovers the handle's base from its ODBC type. The caller's tipo must match the kind the handle
// was allocated as, since static_cast cannot check it.
Alca* alca(SQLSMALLINT tipo, SQLHANDLE h)
{
    switch (tipo) {
    case SQL_HANDLE_ENV: return static_cast<Ambiente*>(h);
    case SQL_HANDLE_DBC: return static_cast<Conexao*>(h);
    case SQL_HANDLE_STMT: return static_cast<Instrucao*>(h);
    default: return nullptr;
    }
}

// Appends a diagnostic to the handle and returns SQL_ERROR, so callers can write return erro(...).
// Every message gets the bracketed driver prefix.
SQLRETURN erro(Alca* a, const char* estado, const QString& mensagem, SQLINTEGER nativo = 0)
{
    a->diag.push_back({QString::fromLatin1(estado), nativo, QStringLiteral("[Nerim][T-SQL stand-in]") + mensagem});
    return SQL_ERROR;
}

// Wide input to QString. n is a length in characters or SQL_NTS for zero-terminated text; a null
// pointer gives an empty string.
QString deW(const SQLWCHAR* s, SQLINTEGER n)
{
    if (!s) return {};
    const auto* p = reinterpret_cast<const char16_t*>(s);
    if (n == SQL_NTS) return QString::fromUtf16(p);
    return QString::fromUtf16(p, n);
}

// Narrow counterpart of deW, decoded as UTF-8, where n counts bytes.
QString deA(const SQLCHAR* s, SQLINTEGER n)
{
    if (!s) return {};
    const auto* p = reinterpret_cast<const char*>(s);
    return n == SQL_NTS ? QString::fromUtf8(p) : QString::fromUtf8(p, n);
}

// Text into a wide buffer of `bytes` bytes; true when it was cut.
bool paraW(const QString& s, SQLWCHAR* buf, SQLLEN bytes, SQLSMALLINT* len)
{
    // len receives the full length in characters, not the part that fits, so a caller can detect
    // truncation and size a second call.
    if (len) *len = SQLSMALLINT(s.size());
    // With no room even for the terminator, nothing is written. The result still counts as cut
    // whenever there was text.
    if (!buf || bytes < SQLLEN(sizeof(SQLWCHAR))) return !s.isEmpty();
    // One unit is held back for the terminating zero. For example, a 10-byte buffer holds 5 units,
    // so at most 4 characters are copied and the fifth is the zero.
    const qsizetype cabe = std::min<qsizetype>(s.size(), qsizetype(bytes / SQLLEN(sizeof(SQLWCHAR))) - 1);
    std::memcpy(buf, s.utf16(), size_t(cabe) * sizeof(SQLWCHAR));
    buf[cabe] = 0;
    return cabe < s.size();
}

bool paraA(const QString& s, SQLCHAR* buf, SQLLEN bytes, SQLSMALLINT* len)
{
    // Works like paraW but in UTF-8 bytes, and len is the byte length of the whole text. For
    // example, "loja" into a 3-byte buffer copies "lo", adds the zero and returns true.
    const QByteArray u = s.toUtf8();
    if (len) *len = SQLSMALLINT(u.size());
    if (!buf || bytes < 1) return !u.isEmpty();
    const qsizetype cabe = std::min<qsizetype>(u.size(), qsizetype(bytes) - 1);
    std::memcpy(buf, u.constData(), size_t(cabe));
    buf[cabe] = 0;
    return cabe < u.size();
}

// ---- Types ------------------------------------------------------------------

// A column's ODBC type from its declared type (as the server would describe
// its own column types).
Coluna porDeclarado(const QString& nome, const QString& declarado)
{
    // The declared type is upper-cased and its parenthesised arguments split off. "NVARCHAR(40)"
    // gives t = NVARCHAR and n = 40; "DECIMAL(10,2)" gives n = 10 and escala = 2.
    Coluna c;
    c.nome = nome;
    QString t = declarado.toUpper().trimmed();
    // n stays -2 when there are no parentheses. An argument that is not a number parses to 0,
    // which the checks below treat like a missing size.
    long n = -2, escala = 0;
    const qsizetype p = t.indexOf(u'(');
    if (p >= 0) {
        const QStringList args = t.mid(p + 1, t.indexOf(u')') - p - 1).split(u',');
        n = args.value(0).trimmed().toLong();
        escala = args.value(1).trimmed().toLong();
        t = t.left(p).trimmed();
    }
    // Order matters here. Any name containing INT becomes an integer: BIGINT, SMALLINT and TINYINT
    // are picked out and everything else becomes SQL_INTEGER. DATE or TIME anywhere gives a
    // timestamp. MONEY, DECIMAL/NUMERIC and the CHAR kinds set their own size and return early; an
    // empty declared type becomes SQL_UNKNOWN_TYPE for executar to settle from the values.
    if (t.contains(QLatin1String("INT"))) c.tipo = t.startsWith(QLatin1String("BIGINT")) ? SQL_BIGINT
                                                   : t == QLatin1String("SMALLINT") ? SQL_SMALLINT
                                                   : t == QLatin1String("TINYINT") ? SQL_TINYINT : SQL_INTEGER;
    else if (t == QLatin1String("BIT")) c.tipo = SQL_BIT;
    else if (t.contains(QLatin1String("DATE")) || t.contains(QLatin1String("TIME"))) c.tipo = SQL_TYPE_TIMESTAMP;
    else if (t == QLatin1String("FLOAT") || t == QLatin1String("REAL") || t == QLatin1String("DOUBLE")) c.tipo = SQL_DOUBLE;
    else if (t == QLatin1String("MONEY")) { c.tipo = SQL_DECIMAL; c.tamanho = 19; c.escala = 4; return c; }
    else if (t == QLatin1String("DECIMAL") || t == QLatin1String("NUMERIC")) { c.tipo = SQL_DECIMAL; c.tamanho = SQLULEN(n > 0 ? n : 18); c.escala = SQLSMALLINT(escala); return c; }
    else if (t == QLatin1String("TEXT") || t == QLatin1String("NTEXT") || n == -1) c.tipo = SQL_WLONGVARCHAR;
    else if (t.endsWith(QLatin1String("CHAR"))) { c.tipo = t.startsWith(u'N') ? SQL_WVARCHAR : SQL_VARCHAR; c.tamanho = SQLULEN(n > 0 ? n : 1); return c; }
    else if (t.isEmpty()) c.tipo = SQL_UNKNOWN_TYPE;
    // Sizes reported for each fixed type. SQL_UNKNOWN_TYPE and the default wide varchar keep the
    // values they already hold.
    switch (c.tipo) {
    case SQL_BIGINT: c.tamanho = 19; break;
    case SQL_INTEGER: c.tamanho = 10; break;
    case SQL_SMALLINT: c.tamanho = 5; break;
    case SQL_TINYINT: c.tamanho = 3; break;
    case SQL_BIT: c.tamanho = 1; break;
    case SQL_TYPE_TIMESTAMP: c.tamanho = 23; c.escala = 3; break;
    case SQL_DOUBLE: c.tamanho = 53; break;
    case SQL_WLONGVARCHAR: c.tamanho = 1073741823; break;
    default: break;
    }
    return c;
}

// An expression's column: from its values.
void porValores(Coluna& c, const std::vector<std::vector<Celula>>& linhas, size_t k)
{
    // The column type widens across the rows. NULLs are skipped, INTEGER widens to FLOAT, and any
    // TEXT makes the column text; a FLOAT followed by an INTEGER stays FLOAT. For values 1, 2.5
    // and NULL the column becomes SQL_DOUBLE; for 1 and 'x' it becomes SQL_WVARCHAR of width 1.
    int tipo = SQLITE_NULL;
    // Widest text seen, in UTF-16 units. A column holding only NULLs ends as a wide varchar of 1.
    qsizetype maior = 1;
    for (const auto& l : linhas) {
        const Celula& v = l[k];
        if (v.tipo == SQLITE_NULL) continue;
        if (tipo == SQLITE_NULL || (tipo == SQLITE_INTEGER && v.tipo == SQLITE_FLOAT)) tipo = v.tipo;
        else if (v.tipo == SQLITE_TEXT) tipo = SQLITE_TEXT;
        if (v.tipo == SQLITE_TEXT) maior = std::max(maior, v.s.size());
    }
    if (tipo == SQLITE_INTEGER) { c.tipo = SQL_INTEGER; c.tamanho = 10; }
    else if (tipo == SQLITE_FLOAT) { c.tipo = SQL_DOUBLE; c.tamanho = 53; }
    else if (maior > 4000) { c.tipo = SQL_WLONGVARCHAR; c.tamanho = 1073741823; }
    else { c.tipo = SQL_WVARCHAR; c.tamanho = SQLULEN(std::max<qsizetype>(maior, 1)); }
}

Celula celula(sqlite3_stmt* st, int k)
{
    // Copies the current row's value out before the next sqlite3_step invalidates it. Anything
    // that is not INTEGER, FLOAT or NULL, BLOBs included, is read through SQLite's UTF-16
    // conversion and kept as text.
    Celula c;
    c.tipo = sqlite3_column_type(st, k);
    if (c.tipo == SQLITE_INTEGER) c.i = sqlite3_column_int64(st, k);
    else if (c.tipo == SQLITE_FLOAT) c.d = sqlite3_column_double(st, k);
    else if (c.tipo != SQLITE_NULL) {
        c.tipo = SQLITE_TEXT;
        const auto* p = static_cast<const char16_t*>(sqlite3_column_text16(st, k));
        // sqlite3_column_bytes16 counts bytes, so halving it gives UTF-16 units. It is called
        // after column_text16, which performs the conversion it measures.
        c.s = QString::fromUtf16(p, sqlite3_column_bytes16(st, k) / 2);
    }
    return c;
}

SQLRETURN erroSqlite(Alca* a, sqlite3* db, int rc)
{
    const QString m = QString::fromUtf8(sqlite3_errmsg(db));
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) return erro(a, "HYT00", QStringLiteral("Lock request time out period exceeded. (") + m + u')', 1222);
    if (m.startsWith(QLatin1String("no such table"))) return erro(a, "42S02", QStringLiteral("Invalid object name (") + m + u')', 208);
    if (m.startsWith(QLatin1String("no such column"))) return erro(a, "42S22", QStringLiteral("Invalid column name (") + m + u')', 207);
    if (rc == SQLITE_CONSTRAINT) return erro(a, "23000", QStringLiteral("Violation of a constraint (") + m + u')', 2627);
    return erro(a, "42000", m, 50000);
}

// Binds the statement's ? to the application's parameters, in order.
SQLRETURN ligar(Instrucao* s, sqlite3_stmt* st, int& proximo)
{
    // proximo is the application's parameter number and keeps counting across the batch's
    // statements. If the first statement has two ? and the second has one, they take parameters
    // 1–2 and 3, while each statement's own index k restarts at 1.
    for (int k = 1; k <= sqlite3_bind_parameter_count(st); ++k, ++proximo) {
        auto it = s->parametros.find(proximo);
        // A ? with no bound parameter of that number fails the whole batch with 07002.
        if (it == s->parametros.end()) return erro(s, "07002", QStringLiteral("COUNT field incorrect"));
        const Parametro& p = it->second;
        // The indicator wins over the value: SQL_NULL_DATA binds NULL whatever the buffer holds.
        if (p.indicador && *p.indicador == SQL_NULL_DATA) { sqlite3_bind_null(st, k); continue; }
        switch (p.tipoC) {
        case SQL_C_WCHAR: {
            // For text, the indicator (when given) is the length in bytes or SQL_NTS; without one
            // the buffer length is used. An indicator of 8 on wide text reads 4 UTF-16 units.
            SQLLEN bytes = p.indicador ? *p.indicador : p.tamanho;
            QString t = bytes == SQL_NTS ? QString::fromUtf16(static_cast<const char16_t*>(p.valor))
                                         : QString::fromUtf16(static_cast<const char16_t*>(p.valor), bytes / 2);
            // SQLITE_TRANSIENT makes SQLite copy the text, because t is destroyed at the end of
            // this case.
            sqlite3_bind_text16(st, k, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        case SQL_C_CHAR: {
            SQLLEN bytes = p.indicador ? *p.indicador : p.tamanho;
            const QByteArray t = bytes == SQL_NTS ? QByteArray(static_cast<const char*>(p.valor))
                                                  : QByteArray(static_cast<const char*>(p.valor), bytes);
            sqlite3_bind_text(st, k, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            break;
        }
        case SQL_C_SBIGINT: sqlite3_bind_int64(st, k, *static_cast<SQLBIGINT*>(p.valor)); break;
        // Both names denote the 32-bit signed C type, and widening to int64 keeps the value.
        case SQL_C_SLONG: case SQL_C_LONG: sqlite3_bind_int64(st, k, *static_cast<SQLINTEGER*>(p.valor)); break;
        // Any non-zero byte binds 1.
        case SQL_C_BIT: sqlite3_bind_int(st, k, *static_cast<unsigned char*>(p.valor) ? 1 : 0); break;
        case SQL_C_DOUBLE: sqlite3_bind_double(st, k, *static_cast<double*>(p.valor)); break;
        // Timestamps are bound as zero-padded 'YYYY-MM-DD hh:mm:ss' text; the structure's fraction
        // field is not used.
        case SQL_C_TYPE_TIMESTAMP: case SQL_C_TIMESTAMP: {
            const auto* ts = static_cast<SQL_TIMESTAMP_STRUCT*>(p.valor);
            const QString t = QStringLiteral("%1-%2-%3 %4:%5:%6")
                                  .arg(ts->year, 4, 10, QLatin1Char('0')).arg(ts->month, 2, 10, QLatin1Char('0'))
                                  .arg(ts->day, 2, 10, QLatin1Char('0')).arg(ts->hour, 2, 10, QLatin1Char('0'))
                                  .arg(ts->minute, 2, 10, QLatin1Char('0')).arg(ts->second, 2, 10, QLatin1Char('0'));
            sqlite3_bind_text16(st, k, t.utf16(), int(t.size() * 2), SQLITE_TRANSIENT);
            break;
        }
        default: return erro(s, "HYC00", QStringLiteral("Parameter C type %1 not understood by the stand-in").arg(p.tipoC));
        }
    }
    return SQL_SUCCESS;
}

bool temIdentidade(sqlite3* db, const QString& tabela)
{
    // Whether the table's CREATE text in sqlite_master mentions AUTOINCREMENT, matched
    // case-insensitively; this is how an identity column is recognised. An unknown table gives
    // false.
    sqlite3_stmt* st = nullptr;
    bool r = false;
    if (sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE", -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text16(st, 1, tabela.utf16(), int(tabela.size() * 2), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW)
            r = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))).contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
    }
    // Also runs after a failed prepare; st is then null, and sqlite3_finalize does nothing with a
    // null statement.
    sqlite3_finalize(st);
    return r;
}

// Runs a batch: its statements one by one, as the server does. A statement
// it does not understand stops the batch before any of it runs (the server
// compiles the batch first).
SQLRETURN executar(Instrucao* s, const QString& lote)
{
    // Each execution starts from a clean statement. The previous batch's results and diagnostics
    // are discarded, but bound parameters stay.
    s->fechar();
    s->diag.clear();
    Conexao* c = s->con;
    // This first pass throws its translations away; an empty Contexto is enough to learn whether
    // every statement is understood.
    const QStringList partes = standin::instrucoes(lote);
    try {
        for (const QString& p : partes) standin::traduzir(p, standin::Contexto{});
    } catch (const standin::NaoEntendido& e) {
        return erro(s, "42000", e.mensagem, 102);
    }
    // The real pass carries one context from statement to statement: the session identity from
    // earlier batches, plus ctx.linhas and ctx.identidade as left by each statement, which
    // traduzir receives with the next one.
    standin::Contexto ctx;
    ctx.identidadeSessao = c->identidade;
    int proximo = 1;
    for (const QString& p : partes) {
        standin::Instrucao in;
        try {
            in = standin::traduzir(p, ctx);
        } catch (const standin::NaoEntendido& e) {
            // Translation with the filled context can still throw here. Statements already run in
            // this batch keep their effects, and their results stay on s.
            return erro(s, "42000", e.mensagem, 102);
        }
        // Statements with nothing to run, and SET NOCOUNT, reset the running row count to 0 and
        // add no result.
        if (in.tipo == standin::Instrucao::Tipo::Nada) { ctx.linhas = 0; continue; }
        // The NOCOUNT setting lives on the connection, so it also holds for later batches on it.
        if (in.tipo == standin::Instrucao::Tipo::NoCount) { c->nocount = in.nocount; ctx.linhas = 0; continue; }
        sqlite3_stmt* st = nullptr;
        // Prepared from UTF-16 text whose length is given in bytes.
        const int rc = sqlite3_prepare16_v2(c->db, in.sql.utf16(), int(in.sql.size() * 2), &st, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(st);
            return erroSqlite(s, c->db, rc);
        }
        // ligar has already recorded the diagnostic, so only the statement needs releasing.
        if (ligar(s, st, proximo) != SQL_SUCCESS) {
            sqlite3_finalize(st);
            return SQL_ERROR;
        }
        Resultado r;
        // Column descriptions come from declared types before stepping. Expression columns without
        // a declared type get SQL_UNKNOWN_TYPE and are settled from their values once every row is
        // read.
        const int n = sqlite3_column_count(st);
        r.comColunas = n > 0;
        for (int k = 0; k < n; ++k) {
            const char* d = sqlite3_column_decltype(st, k);
            r.colunas.push_back(porDeclarado(QString::fromUtf8(sqlite3_column_name(st, k)), d ? QString::fromUtf8(d) : QString()));
        }
        // Last rowid before the statement, compared afterwards to tell whether this very statement
        // inserted a row.
        const sqlite3_int64 antes = sqlite3_last_insert_rowid(c->db);
        int passo;
        // Every row is copied into memory now; the cursor later walks these copies, which lets the
        // SQLite statement be finalized at once.
        while ((passo = sqlite3_step(st)) == SQLITE_ROW) {
            std::vector<Celula> linha;
            for (int k = 0; k < n; ++k) linha.push_back(celula(st, k));
            r.linhas.push_back(std::move(linha));
        }
        sqlite3_finalize(st);
        // Rows read before a stepping error are dropped with r; results pushed by earlier
        // statements stay on s.
        if (passo != SQLITE_DONE) return erroSqlite(s, c->db, passo);
        for (int k = 0; k < n; ++k)
            if (r.colunas[size_t(k)].tipo == SQL_UNKNOWN_TYPE) porValores(r.colunas[size_t(k)], r.linhas, size_t(k));
        // A row set becomes a result, and its row count is what the next statement sees in
        // ctx.linhas.
        if (r.comColunas) {
            ctx.linhas = static_cast<long long>(r.linhas.size());
            s->resultados.push_back(std::move(r));
            continue;
        }
        // Only data changes (in.dml) report counts; any other statement yields no result.
        if (!in.dml) { ctx.linhas = 0; continue; }
        ctx.linhas = sqlite3_changes(c->db);
        // The identity is taken only when the statement named an insert target, changed rows,
        // moved the last rowid, and that table has AUTOINCREMENT. It then updates the batch
        // context and the connection.
        if (!in.tabelaInserida.isEmpty() && ctx.linhas > 0 && sqlite3_last_insert_rowid(c->db) != antes &&
            temIdentidade(c->db, in.tabelaInserida)) {
            ctx.identidade = sqlite3_last_insert_rowid(c->db);
            c->identidade = ctx.identidade;
            ctx.identidadeSessao = ctx.identidade;
        }
        // With NOCOUNT on, the change still sets ctx.linhas but adds no count result.
        if (!c->nocount) {
            r.afetadas = SQLLEN(ctx.linhas);
            s->resultados.push_back(std::move(r));
        }
    }
    // A lone insert, update or delete that changed nothing (ODBC's rule).
    if (s->resultados.size() == 1 && !s->resultados[0].comColunas && s->resultados[0].afetadas == 0) return SQL_NO_DATA;
    return SQL_SUCCESS;
}

// ---- Catalogue functions ------------------------------------------------------

Coluna texto(const char* nome) { return {QString::fromLatin1(nome), SQL_WVARCHAR, 128, 0}; }
// curto makes a SMALLINT column for catalogue results, beside texto's wide varchar of 128. t, i
// and nulo build TEXT, INTEGER and NULL cells for the rows.
Coluna curto(const char* nome) { return {QString::fromLatin1(nome), SQL_SMALLINT, 5, 0}; }
Celula t(const QString& s) { Celula c; c.tipo = SQLITE_TEXT; c.s = s; return c; }
Celula i(long long v) { Celula c; c.tipo = SQLITE_INTEGER; c.i = v; return c; }
Celula nulo() { return {}; }

// Runs a fixed query with one text argument bound to ?1 and returns every row as cells. A query
// that fails to prepare gives no rows, and a stepping error simply ends the list.
std::vector<std::vector<Celula>> consultar(sqlite3* db, const char* sql, const QString& arg)
{
    std::vector<std::vector<Celula>> out;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) return out;
    sqlite3_bind_text16(st, 1, arg.utf16(), int(arg.size() * 2), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<Celula> l;
        for (int k = 0; k < sqlite3_column_count(st); ++k) l.push_back(celula(st, k));
        out.push_back(std::move(l));
    }
    sqlite3_finalize(st);
    return out;
}

// The key's own index name, as SQLite calls the one it makes for it.
QString nomeDaChave(sqlite3* db, const QString& tabela)
{
    // Returns the first index whose origin is 'pk'. A key without such an index, such as an
    // INTEGER PRIMARY KEY that aliases the rowid, gets "PK_" plus the table name.
    for (const auto& l : consultar(db, "SELECT name FROM pragma_index_list(?1) WHERE origin = 'pk'", tabela)) return l[0].s;
    return QStringLiteral("PK_") + tabela;
}

SQLRETURN chavePrimaria(Instrucao* s, const QString& tabela)
{
    s->fechar();
    s->diag.clear();
    Resultado r;
    r.comColunas = true;
    r.colunas = {texto("TABLE_CAT"), texto("TABLE_SCHEM"), texto("TABLE_NAME"), texto("COLUMN_NAME"), curto("KEY_SEQ"), texto("PK_NAME")};
    const QString nome = nomeDaChave(s->con->db, tabela);
    for (const auto& l : consultar(s->con->db, "SELECT name, pk FROM pragma_table_info(?1) WHERE pk > 0 ORDER BY pk", tabela))
        r.linhas.push_back({nulo(), t(QStringLiteral("dbo")), t(tabela), l[0], l[1], t(nome)});
    s->resultados.push_back(std::move(r));
    return SQL_SUCCESS;
}

SQLRETURN estatisticas(Instrucao* s, const QString& tabela, bool soUnicos)
{
    // Builds the SQLStatistics result: one row per key column of each index, with indexes taken by
    // name. NON_UNIQUE inverts SQLite's unique flag, the qualifier is the table name, every index
    // is SQL_INDEX_OTHER, and ORDINAL_POSITION is seqno plus 1. CARDINALITY, PAGES and the filter
    // are NULL. soUnicos skips indexes that are not unique.
    s->fechar();
    s->diag.clear();
    Resultado r;
    r.comColunas = true;
    r.colunas = {texto("TABLE_CAT"), texto("TABLE_SCHEM"), texto("TABLE_NAME"), curto("NON_UNIQUE"), texto("INDEX_QUALIFIER"),
                 texto("INDEX_NAME"), curto("TYPE"), curto("ORDINAL_POSITION"), texto("COLUMN_NAME"), texto("ASC_OR_DESC"),
                 {QStringLiteral("CARDINALITY"), SQL_INTEGER, 10, 0}, {QStringLiteral("PAGES"), SQL_INTEGER, 10, 0}, texto("FILTER_CONDITION")};
    for (const auto& x : consultar(s->con->db, "SELECT name, \"unique\" FROM pragma_index_list(?1) ORDER BY name", tabela)) {
        if (soUnicos && x[1].i == 0) continue;
        // key = 1 keeps only the index's key columns, leaving out the auxiliary ones that
        // index_xinfo also lists. desc becomes 'D' or 'A'.
        for (const auto& c : consultar(s->con->db, "SELECT seqno, name, desc FROM pragma_index_xinfo(?1) WHERE key = 1", x[0].s))
            r.linhas.push_back({nulo(), t(QStringLiteral("dbo")), t(tabela), i(x[1].i ? 0 : 1), t(tabela), x[0], i(SQL_INDEX_OTHER),
                                i(c[0].i + 1), c[1], t(c[2].i ? QStringLiteral("D") : QStringLiteral("A")), nulo(), nulo(), nulo()});
    }
    s->resultados.push_back(std::move(r));
    return SQL_SUCCESS;
}

// ---- Reading values -------------------------------------------------------------

QString comoTexto(const Celula& c)
{
    // Text form of a cell for character reads. Integers come out in decimal and floats with 15
    // significant digits, so 0.1 gives "0.1" and 1e20 gives "1e+20". NULL and text cells return s.
    if (c.tipo == SQLITE_INTEGER) return QString::number(c.i);
    if (c.tipo == SQLITE_FLOAT) return QString::number(c.d, 'g', 15);
    return c.s;
}

bool comoNumero(const Celula& c, double* v)
{
    if (c.tipo == SQLITE_INTEGER) { *v = double(c.i); return true; }
    if (c.tipo == SQLITE_FLOAT) { *v = c.d; return true; }
    bool ok = false;
    *v = c.s.trimmed().toDouble(&ok);
    return ok;
}

SQLRETURN lerDado(Instrucao* s, SQLUSMALLINT col, SQLSMALLINT tipoC, SQLPOINTER alvo, SQLLEN tamanho, SQLLEN* ind)
{
    // Reads from the in-memory row, so it is valid only after SQLFetch has placed linha on a row
    // of a row-set result.
    Resultado* r = s->resultado();
    if (!r || !r->comColunas || s->linha < 0 || s->linha >= static_cast<long long>(r->linhas.size()))
        return erro(s, "24000", QStringLiteral("Invalid cursor state"));
    if (col < 1 || col > r->colunas.size()) return erro(s, "07009", QStringLiteral("Invalid descriptor index"));
    const Celula& c = r->linhas[size_t(s->linha)][col - 1];
    // A repeated call on the same column continues a piecewise read, while any other column starts
    // over. SQLFetch and SQLMoreResults zero colunaLida, so the first read on a new row never
    // continues.
    const bool continuando = s->colunaLida == col;
    if (!continuando) { s->colunaLida = col; s->jaLido = 0; }
    if (c.tipo == SQLITE_NULL) {
        // A NULL is reported once; a second call on the same column gets SQL_NO_DATA. Without an
        // indicator the NULL cannot be reported and the call fails with 22002.
        if (continuando) return SQL_NO_DATA;
        if (!ind) return erro(s, "22002", QStringLiteral("Indicator variable required but not supplied"));
        *ind = SQL_NULL_DATA;
        return SQL_SUCCESS;
    }
    // Character targets accept the text form of any cell, handed out in pieces: each call returns
    // what remains after jaLido.
    if (tipoC == SQL_C_WCHAR || tipoC == SQL_C_CHAR) {
        const QString todo = comoTexto(c);
        if (continuando && s->jaLido >= todo.size()) return SQL_NO_DATA;
        const QString resto = todo.mid(s->jaLido);
        bool cortado;
        qsizetype dado;
        if (tipoC == SQL_C_WCHAR) {
            // The indicator is the remaining length in bytes before any cut, so the caller learns
            // how much is still to come.
            if (ind) *ind = SQLLEN(resto.size() * 2);
            cortado = paraW(resto, static_cast<SQLWCHAR*>(alvo), tamanho, nullptr);
            // Characters that fit: half the buffer, less one for the terminator. With 10
            // characters remaining and a 12-byte buffer, 5 are copied, ind is 20 and jaLido
            // advances by 5. The call then returns SQL_SUCCESS_WITH_INFO with 01004.
            dado = std::min<qsizetype>(resto.size(), std::max<qsizetype>(0, qsizetype(tamanho / 2) - 1));
        } else {
            const QByteArray u = resto.toUtf8();
            if (ind) *ind = SQLLEN(u.size());
            cortado = paraA(resto, static_cast<SQLCHAR*>(alvo), tamanho, nullptr);
            // For UTF-8 the advance is counted back in characters: the bytes that fit are decoded,
            // and their character count is added to jaLido.
            dado = cortado ? QString::fromUtf8(u.left(qsizetype(tamanho) - 1)).size() : resto.size();
        }
        s->jaLido += dado;
        if (cortado) {
            s->diag.push_back({QStringLiteral("01004"), 0, QStringLiteral("[Nerim][T-SQL stand-in]String data, right truncated")});
            return SQL_SUCCESS_WITH_INFO;
        }
        // A complete read marks the whole text as consumed, so a further call on this column gets
        // SQL_NO_DATA.
        s->jaLido = todo.size();
        return SQL_SUCCESS;
    }
    // Fixed-size types are returned whole in one call; asking again for the same column gives
    // SQL_NO_DATA.
    if (continuando) return SQL_NO_DATA;
    s->jaLido = 1;
    if (tipoC == SQL_C_TYPE_TIMESTAMP || tipoC == SQL_C_TIMESTAMP) {
        int a, m, d, h, mi, sg;
        // Only text cells are parsed as date and time by lerDataHora. Integer or float cells fail
        // with 22018, as does text it cannot parse, and the fraction stays zero.
        if (c.tipo != SQLITE_TEXT || !standin::lerDataHora(c.s, &a, &m, &d, &h, &mi, &sg))
            return erro(s, "22018", QStringLiteral("Conversion failed when converting '%1' to datetime").arg(comoTexto(c)), 241);
        auto* ts = static_cast<SQL_TIMESTAMP_STRUCT*>(alvo);
        *ts = {};
        ts->year = SQLSMALLINT(a); ts->month = SQLUSMALLINT(m); ts->day = SQLUSMALLINT(d);
        ts->hour = SQLUSMALLINT(h); ts->minute = SQLUSMALLINT(mi); ts->second = SQLUSMALLINT(sg);
        if (ind) *ind = sizeof *ts;
        return SQL_SUCCESS;
    }
    double v = 0;
    // Numeric targets go through a double, so text must parse as a number.
    if (!comoNumero(c, &v)) return erro(s, "22018", QStringLiteral("Conversion failed when converting '%1' to a number").arg(c.s), 245);
    switch (tipoC) {
    // Integer cells keep their full 64-bit value. Other cells pass through the double, which
    // truncates, so 3.9 becomes 3.
    case SQL_C_SBIGINT: *static_cast<SQLBIGINT*>(alvo) = c.tipo == SQLITE_INTEGER ? c.i : SQLBIGINT(v); if (ind) *ind = 8; break;
    // The cast from double truncates toward zero: 2.7 gives 2 and -2.7 gives -2.
    case SQL_C_SLONG: case SQL_C_LONG: *static_cast<SQLINTEGER*>(alvo) = SQLINTEGER(v); if (ind) *ind = 4; break;
    case SQL_C_SSHORT: case SQL_C_SHORT: *static_cast<SQLSMALLINT*>(alvo) = SQLSMALLINT(v); if (ind) *ind = 2; break;
    // Any non-zero number reads as 1.
    case SQL_C_BIT: *static_cast<unsigned char*>(alvo) = v != 0; if (ind) *ind = 1; break;
    case SQL_C_DOUBLE: *static_cast<double*>(alvo) = v; if (ind) *ind = 8; break;
    case SQL_C_FLOAT: *static_cast<float*>(alvo) = float(v); if (ind) *ind = 4; break;
    default: return erro(s, "HYC00", QStringLiteral("C type %1 not understood by the stand-in").arg(tipoC));
    }
    return SQL_SUCCESS;
}

SQLRETURN conectar(Conexao* c, const QString& cadeia)
{
    // The last DATABASE= item of the connect string names the SQLite file. Items are matched
    // case-insensitively after trimming, and every other key, such as SERVER, UID and PWD, is
    // ignored.
    c->diag.clear();
    QString arquivo;
    for (const QString& item : cadeia.split(u';'))
        if (item.trimmed().startsWith(QLatin1String("DATABASE="), Qt::CaseInsensitive)) arquivo = item.mid(item.indexOf(u'=') + 1).trimmed();
    if (arquivo.isEmpty()) return erro(c, "08001", QStringLiteral("No DATABASE= in the connect string"));
    // SQLITE_OPEN_READWRITE without the create flag means the file must already exist. A wrong
    // path therefore fails with 08004 instead of creating an empty database.
    if (sqlite3_open_v2(arquivo.toUtf8().constData(), &c->db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const QString m = QString::fromUtf8(sqlite3_errmsg(c->db));
        // SQLite can return a handle even when opening fails, so it is closed after its message
        // has been read.
        sqlite3_close(c->db);
        c->db = nullptr;
        return erro(c, "08004", QStringLiteral("Cannot open database \"%1\" (%2)").arg(arquivo, m), 4060);
    }
    // The server waits for another session's locks.
    sqlite3_busy_timeout(c->db, 20000);
    // prepararConexao from the translation module is applied to each new connection before any
    // statement runs.
    standin::prepararConexao(c->db);
    return SQL_SUCCESS;
}

SQLRETURN info(Conexao* c, SQLUSMALLINT tipo, QString* texto, SQLUINTEGER* numero, bool* ehTexto)
{
    *ehTexto = true;
    switch (tipo) {
    case SQL_IDENTIFIER_QUOTE_CHAR: *texto = QStringLiteral("\""); return SQL_SUCCESS;
    case SQL_DRIVER_ODBC_VER: case SQL_ODBC_VER: *texto = QStringLiteral("03.52"); return SQL_SUCCESS;
    case SQL_DBMS_NAME: *texto = QStringLiteral("Nerim T-SQL stand-in"); return SQL_SUCCESS;
    case SQL_DBMS_VER: case SQL_DRIVER_VER: *texto = QStringLiteral("01.00.0000"); return SQL_SUCCESS;
    case SQL_DRIVER_NAME: *texto = QStringLiteral("libnerim_tsql_standin.so"); return SQL_SUCCESS;
    case SQL_DATA_SOURCE_READ_ONLY: *texto = QStringLiteral("N"); return SQL_SUCCESS;
    default: break;
    }
    *ehTexto = false;
    switch (tipo) {
    // Columns may be read with SQLGetData in any order.
    case SQL_GETDATA_EXTENSIONS: *numero = SQL_GD_ANY_COLUMN | SQL_GD_ANY_ORDER; return SQL_SUCCESS;
    case SQL_CURSOR_COMMIT_BEHAVIOR: case SQL_CURSOR_ROLLBACK_BEHAVIOR: *numero = SQL_CB_PRESERVE; return SQL_SUCCESS;
    // SQL_TC_NONE reports no transaction support, and SQLEndTran below accepts commits without
    // acting.
    case SQL_TXN_CAPABLE: *numero = SQL_TC_NONE; return SQL_SUCCESS;
    // 0 states no limit.
    case SQL_MAX_CONCURRENT_ACTIVITIES: case SQL_MAX_DRIVER_CONNECTIONS: *numero = 0; return SQL_SUCCESS;
    default: return erro(c, "HY096", QStringLiteral("Information type %1 not answered by the stand-in").arg(tipo));
    }
}

} // namespace

// ---- Entry points -------------------------------------------------------------

EXPORTAR SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT tipo, SQLHANDLE entrada, SQLHANDLE* saida)
{
    // Handles are plain heap objects cast to SQLHANDLE. A statement keeps a pointer to its
    // connection, so the connection must outlive it. Any other handle type fails without a
    // diagnostic.
    switch (tipo) {
    case SQL_HANDLE_ENV: *saida = new Ambiente; return SQL_SUCCESS;
    case SQL_HANDLE_DBC: *saida = new Conexao; return SQL_SUCCESS;
    case SQL_HANDLE_STMT: {
        auto* s = new Instrucao;
        s->con = static_cast<Conexao*>(entrada);
        *saida = s;
        return SQL_SUCCESS;
    }
    default: return SQL_ERROR;
    }
}

EXPORTAR SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT tipo, SQLHANDLE h)
{
    switch (tipo) {
    case SQL_HANDLE_ENV: delete static_cast<Ambiente*>(h); return SQL_SUCCESS;
    case SQL_HANDLE_DBC: {
        auto* c = static_cast<Conexao*>(h);
        // sqlite3_close_v2 defers the actual close while prepared statements remain unfinalized.
        if (c->db) sqlite3_close_v2(c->db);
        delete c;
        return SQL_SUCCESS;
    }
    case SQL_HANDLE_STMT: delete static_cast<Instrucao*>(h); return SQL_SUCCESS;
    default: return SQL_ERROR;
    }
}

EXPORTAR SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT h, SQLUSMALLINT opcao)
{
    auto* s = static_cast<Instrucao*>(h);
    // SQL_DROP frees the handle itself. SQL_CLOSE discards results and SQL_RESET_PARAMS forgets
    // bindings, while any other option is accepted with no effect.
    if (opcao == SQL_DROP) { delete s; return SQL_SUCCESS; }
    if (opcao == SQL_CLOSE) s->fechar();
    if (opcao == SQL_RESET_PARAMS) s->parametros.clear();
    return SQL_SUCCESS;
}

EXPORTAR SQLRETURN SQL_API SQLCloseCursor(SQLHSTMT h)
{
    static_cast<Instrucao*>(h)->fechar();
    return SQL_SUCCESS;
}

// Environment attributes are accepted and dropped. Reading SQL_ATTR_ODBC_VERSION always reports
// ODBC 3; reading any other attribute leaves the buffer untouched.
EXPORTAR SQLRETURN SQL_API SQLSetEnvAttr(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }
EXPORTAR SQLRETURN SQL_API SQLGetEnvAttr(SQLHENV, SQLINTEGER atributo, SQLPOINTER valor, SQLINTEGER, SQLINTEGER*)
{
    if (atributo == SQL_ATTR_ODBC_VERSION && valor) *static_cast<SQLINTEGER*>(valor) = SQL_OV_ODBC3;
    return SQL_SUCCESS;
}

// Connection attributes are accepted and ignored, in both forms.
EXPORTAR SQLRETURN SQL_API SQLSetConnectAttrW(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }
EXPORTAR SQLRETURN SQL_API SQLSetConnectAttr(SQLHDBC, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }
EXPORTAR SQLRETURN SQL_API SQLGetConnectAttrW(SQLHDBC h, SQLINTEGER atributo, SQLPOINTER valor, SQLINTEGER, SQLINTEGER*)
{
    // Autocommit is the only attribute that can be read, and it is always on.
    if (atributo == SQL_ATTR_AUTOCOMMIT && valor) { *static_cast<SQLUINTEGER*>(valor) = SQL_AUTOCOMMIT_ON; return SQL_SUCCESS; }
    return erro(static_cast<Conexao*>(h), "HY092", QStringLiteral("Attribute %1 not answered by the stand-in").arg(atributo));
}
EXPORTAR SQLRETURN SQL_API SQLGetConnectAttr(SQLHDBC h, SQLINTEGER atributo, SQLPOINTER valor, SQLINTEGER n, SQLINTEGER* len)
{
    // Attribute values here are numbers, so the narrow form forwards unchanged.
    return SQLGetConnectAttrW(h, atributo, valor, n, len);
}

EXPORTAR SQLRETURN SQL_API SQLDriverConnectW(SQLHDBC h, SQLHWND, SQLWCHAR* entrada, SQLSMALLINT n, SQLWCHAR* saida,
                                             SQLSMALLINT max, SQLSMALLINT* len, SQLUSMALLINT)
{
    // The completed connect string handed back is the input unchanged. max counts characters,
    // hence the doubling to bytes for paraW.
    const QString cadeia = deW(entrada, n);
    const SQLRETURN rc = conectar(static_cast<Conexao*>(h), cadeia);
    if (SQL_SUCCEEDED(rc) && saida) paraW(cadeia, saida, SQLLEN(max) * 2, len);
    return rc;
}

EXPORTAR SQLRETURN SQL_API SQLDriverConnect(SQLHDBC h, SQLHWND, SQLCHAR* entrada, SQLSMALLINT n, SQLCHAR* saida,
                                            SQLSMALLINT max, SQLSMALLINT* len, SQLUSMALLINT)
{
    const QString cadeia = deA(entrada, n);
    const SQLRETURN rc = conectar(static_cast<Conexao*>(h), cadeia);
    // In the narrow form max is already a byte count.
    if (SQL_SUCCEEDED(rc) && saida) paraA(cadeia, saida, max, len);
    return rc;
}

EXPORTAR SQLRETURN SQL_API SQLDisconnect(SQLHDBC h)
{
    // Only the database is closed; SQLFreeHandle frees the handle itself. Identity and NOCOUNT
    // stay on the connection for a later connect.
    auto* c = static_cast<Conexao*>(h);
    if (c->db) sqlite3_close_v2(c->db);
    c->db = nullptr;
    return SQL_SUCCESS;
}

EXPORTAR SQLRETURN SQL_API SQLGetInfoW(SQLHDBC h, SQLUSMALLINT tipo, SQLPOINTER valor, SQLSMALLINT max, SQLSMALLINT* len)
{
    QString texto;
    SQLUINTEGER numero = 0;
    bool ehTexto = false;
    const SQLRETURN rc = info(static_cast<Conexao*>(h), tipo, &texto, &numero, &ehTexto);
    if (!SQL_SUCCEEDED(rc)) return rc;
    if (ehTexto) {
        // For SQLGetInfoW, max and the returned length are in bytes. The buffer limit passes
        // straight to paraW, and paraW's character length is doubled.
        paraW(texto, static_cast<SQLWCHAR*>(valor), max, len);
        if (len) *len = SQLSMALLINT(*len * 2);
    } else if (valor) {
        // Numeric answers are copied as 32-bit values, so valor needs room for four bytes.
        std::memcpy(valor, &numero, sizeof numero);
    }
    return SQL_SUCCESS;
}

EXPORTAR SQLRETURN SQL_API SQLGetInfo(SQLHDBC h, SQLUSMALLINT tipo, SQLPOINTER valor, SQLSMALLINT max, SQLSMALLINT* len)
{
    QString texto;
    SQLUINTEGER numero = 0;
    bool ehTexto = false;
    const SQLRETURN rc = info(static_cast<Conexao*>(h), tipo, &texto, &numero, &ehTexto);
    if (!SQL_SUCCEEDED(rc)) return rc;
    if (ehTexto) paraA(texto, static_cast<SQLCHAR*>(valor), max, len);
    else if (valor) std::memcpy(valor, &numero, sizeof numero);
    return SQL_SUCCESS;
}

// Statement attributes that are set are accepted and ignored.
EXPORTAR SQLRETURN SQL_API SQLSetStmtAttrW(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }
EXPORTAR SQLRETURN SQL_API SQLSetStmtAttr(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER) { return SQL_SUCCESS; }
EXPORTAR SQLRETURN SQL_API SQLGetStmtAttrW(SQLHSTMT h, SQLINTEGER atributo, SQLPOINTER valor, SQLINTEGER, SQLINTEGER*)
{
    auto* s = static_cast<Instrucao*>(h);
    // The driver manager asks for the statement's four descriptors.
    const SQLINTEGER descritores[] = {SQL_ATTR_APP_ROW_DESC, SQL_ATTR_APP_PARAM_DESC, SQL_ATTR_IMP_ROW_DESC, SQL_ATTR_IMP_PARAM_DESC};
    // Each of the four attributes maps to its own placeholder in s->descritores, in the order
    // listed, so repeated requests return the same address.
    for (int k = 0; k < 4; ++k)
        if (atributo == descritores[k]) {
            *static_cast<SQLPOINTER*>(valor) = &s->descritores[k];
            return SQL_SUCCESS;
        }
    return erro(s, "HY092", QStringLiteral("Attribute %1 not answered by the stand-in").arg(atributo));
}
EXPORTAR SQLRETURN SQL_API SQLGetStmtAttr(SQLHSTMT h, SQLINTEGER atributo, SQLPOINTER valor, SQLINTEGER n, SQLINTEGER* len)
{
    return SQLGetStmtAttrW(h, atributo, valor, n, len);
}

EXPORTAR SQLRETURN SQL_API SQLBindParameter(SQLHSTMT h, SQLUSMALLINT n, SQLSMALLINT, SQLSMALLINT tipoC, SQLSMALLINT,
                                            SQLULEN, SQLSMALLINT, SQLPOINTER valor, SQLLEN tamanho, SQLLEN* ind)
{
    // Only the C type and the buffer pointers are kept; the SQL type, column size and digits are
    // ignored. ligar reads the values at execution time.
    static_cast<Instrucao*>(h)->parametros[n] = {tipoC, valor, tamanho, ind};
    return SQL_SUCCESS;
}

EXPORTAR SQLRETURN SQL_API SQLExecDirectW(SQLHSTMT h, SQLWCHAR* texto, SQLINTEGER n)
{
    // Every batch runs at once; there is no separate prepare step.
    return executar(static_cast<Instrucao*>(h), deW(texto, n));
}

EXPORTAR SQLRETURN SQL_API SQLExecDirect(SQLHSTMT h, SQLCHAR* texto, SQLINTEGER n)
{
    return executar(static_cast<Instrucao*>(h), deA(texto, n));
}

EXPORTAR SQLRETURN SQL_API SQLNumResultCols(SQLHSTMT h, SQLSMALLINT* n)
{
    Resultado* r = static_cast<Instrucao*>(h)->resultado();
    *n = r ? SQLSMALLINT(r->colunas.size()) : 0;
    return SQL_SUCCESS;
}

EXPORTAR SQLRETURN SQL_API SQLRowCount(SQLHSTMT h, SQLLEN* n)
{
    Resultado* r = static_cast<Instrucao*>(h)->resultado();
    *n = r ? r->afetadas : -1;
    return SQL_SUCCESS;
}

EXPORTAR SQLRETURN SQL_API SQLMoreResults(SQLHSTMT h)
{
    auto* s = static_cast<Instrucao*>(h);
    // Advancing is one-way, and past the last result it keeps returning SQL_NO_DATA. The first
    // result is current right after execution, so the first call moves to the second.
    if (s->atual >= s->resultados.size()) return SQL_NO_DATA;
    ++s->atual;
    // The cursor restarts before the new result's first row, and any piecewise read is abandoned.
    s->linha = -1;
    s->colunaLida = 0;
    return s->atual < s->resultados.size() ? SQL_SUCCESS : SQL_NO_DATA;
}

namespace {
SQLRETURN descrever(Instrucao* s, SQLUSMALLINT col, QString* nome, SQLSMALLINT* tipo, SQLULEN* tamanho, SQLSMALLINT* escala,
                    SQLSMALLINT* nulo)
{
    // Shared by both SQLDescribeCol forms. The name comes back as a QString for the caller to
    // convert, nullability is always unknown, and every out pointer except the name may be null.
    Resultado* r = s->resultado();
    if (!r || col < 1 || col > r->colunas.size()) return erro(s, "07009", QStringLiteral("Invalid descriptor index"));
    const Coluna& c = r->colunas[col - 1];
    *nome = c.nome;
    if (tipo) *tipo = c.tipo;
    if (tamanho) *tamanho = c.tamanho;
    if (escala) *escala = c.escala;
    if (nulo) *nulo = SQL_NULLABLE_UNKNOWN;
    return SQL_SUCCESS;
}
} // namespace

EXPORTAR SQLRETURN SQL_API SQLDescribeColW(SQLHSTMT h, SQLUSMALLINT col, SQLWCHAR* nome, SQLSMALLINT max, SQLSMALLINT* len,
                                           SQLSMALLINT* tipo, SQLULEN* tamanho, SQLSMALLINT* escala, SQLSMALLINT* nulo)
{
    QString n;
    const SQLRETURN rc = descrever(static_cast<Instrucao*>(h), col, &n, tipo, tamanho, escala, nulo);
    // In the wide form max counts characters.
    if (SQL_SUCCEEDED(rc)) paraW(n, nome, SQLLEN(max) * 2, len);
    return rc;
}

EXPORTAR SQLRETURN SQL_API SQLDescribeCol(SQLHSTMT h, SQLUSMALLINT col, SQLCHAR* nome, SQLSMALLINT max, SQLSMALLINT* len,
                                          SQLSMALLINT* tipo, SQLULEN* tamanho, SQLSMALLINT* escala, SQLSMALLINT* nulo)
{
    QString n;
    const SQLRETURN rc = descrever(static_cast<Instrucao*>(h), col, &n, tipo, tamanho, escala, nulo);
    if (SQL_SUCCEEDED(rc)) paraA(n, nome, max, len);
    return rc;
}

EXPORTAR SQLRETURN SQL_API SQLFetch(SQLHSTMT h)
{
    auto* s = static_cast<Instrucao*>(h);
    Resultado* r = s->resultado();
    // Fetching from a count result, or with no current result, is an invalid cursor state.
    if (!r || !r->comColunas) return erro(s, "24000", QStringLiteral("Invalid cursor state"));
    s->colunaLida = 0;
    // Past the end, linha parks at the row count, so further fetches keep returning SQL_NO_DATA
    // and lerDado rejects reads. With 2 rows, linha goes from -1 to 0 to 1, and the third fetch
    // sets it to 2.
    if (s->linha + 1 >= static_cast<long long>(r->linhas.size())) {
        s->linha = static_cast<long long>(r->linhas.size());
        return SQL_NO_DATA;
    }
    ++s->linha;
    return SQL_SUCCESS;
}

EXPORTAR SQLRETURN SQL_API SQLGetData(SQLHSTMT h, SQLUSMALLINT col, SQLSMALLINT tipoC, SQLPOINTER alvo, SQLLEN tamanho, SQLLEN* ind)
{
    return lerDado(static_cast<Instrucao*>(h), col, tipoC, alvo, tamanho, ind);
}

EXPORTAR SQLRETURN SQL_API SQLPrimaryKeysW(SQLHSTMT h, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR* tabela, SQLSMALLINT n)
{
    // Catalogue and schema arguments are ignored; the table name alone selects.
    return chavePrimaria(static_cast<Instrucao*>(h), deW(tabela, n));
}

EXPORTAR SQLRETURN SQL_API SQLStatisticsW(SQLHSTMT h, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR* tabela, SQLSMALLINT n,
                                          SQLUSMALLINT unicos, SQLUSMALLINT)
{
    // Any uniqueness value other than SQL_INDEX_UNIQUE lists every index, and the accuracy
    // argument is ignored.
    return estatisticas(static_cast<Instrucao*>(h), deW(tabela, n), unicos == SQL_INDEX_UNIQUE);
}

namespace {
// Diagnostic calls may receive a null handle, which becomes SQL_INVALID_HANDLE.
Alca* diagAlca(SQLSMALLINT tipo, SQLHANDLE h) { return h ? alca(tipo, h) : nullptr; }
} // namespace

EXPORTAR SQLRETURN SQL_API SQLGetDiagRecW(SQLSMALLINT tipo, SQLHANDLE h, SQLSMALLINT n, SQLWCHAR* estado, SQLINTEGER* nativo,
                                          SQLWCHAR* msg, SQLSMALLINT max, SQLSMALLINT* len)
{
    // Records are numbered from 1 in the order they were added, and a number beyond the last gives
    // SQL_NO_DATA. The state buffer is taken to hold six wide characters: five plus the
    // terminator. A cut message returns SQL_SUCCESS_WITH_INFO.
    Alca* a = diagAlca(tipo, h);
    if (!a) return SQL_INVALID_HANDLE;
    if (n < 1 || size_t(n) > a->diag.size()) return SQL_NO_DATA;
    const Diagnostico& d = a->diag[size_t(n - 1)];
    if (estado) paraW(d.estado, estado, 6 * 2, nullptr);
    if (nativo) *nativo = d.nativo;
    return paraW(d.mensagem, msg, SQLLEN(max) * 2, len) ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

EXPORTAR SQLRETURN SQL_API SQLGetDiagRec(SQLSMALLINT tipo, SQLHANDLE h, SQLSMALLINT n, SQLCHAR* estado, SQLINTEGER* nativo,
                                         SQLCHAR* msg, SQLSMALLINT max, SQLSMALLINT* len)
{
    Alca* a = diagAlca(tipo, h);
    if (!a) return SQL_INVALID_HANDLE;
    if (n < 1 || size_t(n) > a->diag.size()) return SQL_NO_DATA;
    const Diagnostico& d = a->diag[size_t(n - 1)];
    // In the narrow form the state buffer is six bytes and max is in bytes.
    if (estado) paraA(d.estado, estado, 6, nullptr);
    if (nativo) *nativo = d.nativo;
    return paraA(d.mensagem, msg, max, len) ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

namespace {
SQLRETURN campoDiag(SQLSMALLINT tipo, SQLHANDLE h, SQLSMALLINT n, SQLSMALLINT campo, SQLPOINTER valor, SQLSMALLINT max,
                    SQLSMALLINT* len, bool largo)
{
    Alca* a = diagAlca(tipo, h);
    if (!a) return SQL_INVALID_HANDLE;
    // Header fields answer without a record number: the record count, a return code that depends
    // only on whether records exist, and zero row counts.
    if (campo == SQL_DIAG_NUMBER) { *static_cast<SQLINTEGER*>(valor) = SQLINTEGER(a->diag.size()); return SQL_SUCCESS; }
    if (campo == SQL_DIAG_RETURNCODE) { *static_cast<SQLRETURN*>(valor) = a->diag.empty() ? SQL_SUCCESS : SQL_ERROR; return SQL_SUCCESS; }
    if (campo == SQL_DIAG_ROW_COUNT || campo == SQL_DIAG_CURSOR_ROW_COUNT) { *static_cast<SQLLEN*>(valor) = 0; return SQL_SUCCESS; }
    if (n < 1 || size_t(n) > a->diag.size()) return SQL_NO_DATA;
    const Diagnostico& d = a->diag[size_t(n - 1)];
    QString texto;
    switch (campo) {
    case SQL_DIAG_NATIVE: *static_cast<SQLINTEGER*>(valor) = d.nativo; return SQL_SUCCESS;
    case SQL_DIAG_SQLSTATE: texto = d.estado; break;
    case SQL_DIAG_MESSAGE_TEXT: texto = d.mensagem; break;
    case SQL_DIAG_CLASS_ORIGIN: case SQL_DIAG_SUBCLASS_ORIGIN: texto = QStringLiteral("ODBC 3.0"); break;
    // Connection and server names come back empty.
    case SQL_DIAG_CONNECTION_NAME: case SQL_DIAG_SERVER_NAME: break;
    case SQL_DIAG_ROW_NUMBER: case SQL_DIAG_COLUMN_NUMBER: *static_cast<SQLLEN*>(valor) = SQL_NO_ROW_NUMBER; return SQL_SUCCESS;
    // Unknown fields fail without adding a diagnostic.
    default: return SQL_ERROR;
    }
    // In the wide form max and *len are byte counts, as in SQLGetInfoW.
    if (largo) {
        paraW(texto, static_cast<SQLWCHAR*>(valor), max, len);
        if (len) *len = SQLSMALLINT(*len * 2);
    } else {
        paraA(texto, static_cast<SQLCHAR*>(valor), max, len);
    }
    return SQL_SUCCESS;
}
} // namespace

EXPORTAR SQLRETURN SQL_API SQLGetDiagFieldW(SQLSMALLINT tipo, SQLHANDLE h, SQLSMALLINT n, SQLSMALLINT campo, SQLPOINTER valor,
                                            SQLSMALLINT max, SQLSMALLINT* len)
{
    return campoDiag(tipo, h, n, campo, valor, max, len, true);
}

EXPORTAR SQLRETURN SQL_API SQLGetDiagField(SQLSMALLINT tipo, SQLHANDLE h, SQLSMALLINT n, SQLSMALLINT campo, SQLPOINTER valor,
                                           SQLSMALLINT max, SQLSMALLINT* len)
{
    return campoDiag(tipo, h, n, campo, valor, max, len, false);
}

// Commit and rollback are accepted without acting, in line with SQL_TC_NONE.
EXPORTAR SQLRETURN SQL_API SQLEndTran(SQLSMALLINT, SQLHANDLE, SQLSMALLINT) { return SQL_SUCCESS; }
// Cancel is accepted and does nothing.
EXPORTAR SQLRETURN SQL_API SQLCancel(SQLHSTMT) { return SQL_SUCCESS; }
