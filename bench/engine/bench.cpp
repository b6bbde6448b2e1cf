// Engine benchmarks: the configuration's switch pattern (a SELECT by key then
// an INSERT, 219 times) through the engine and through the plain sqlite3 C
// API, and the history's day queries over 1k and 1M rows (the FORMAT day
// comparison the engine runs as a range on an indexed Dia).
#include "engine.h"

#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace nerim::db;

namespace {

// Sorts a copy and takes the element at size/2, so an odd count gives the true middle and an even
// count the upper of the two middles, e.g. {4,1,3,2} sorts to 1,2,3,4 and index 2 gives 3.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Engine dialect (LONG, YESNO, WITH PRIMARY); the plain sqlite3 run builds the same table and
// unique key with SQLite's own types.
const char* kCreate = "CREATE TABLE TABELA_HABILITA (CODIGO LONG, FUNCIONARIO LONG, HABILITADO YESNO)";
const char* kIndex = "CREATE UNIQUE INDEX PrimaryKey ON TABELA_HABILITA (CODIGO, FUNCIONARIO) WITH PRIMARY";

// Each run gets its own new file, and the table and index are made before the timer starts, so
// only the lookups and inserts are timed.
double switchesEngine(const QString& dir, int run)
{
    DBEngine engine;
    QString path = dir + QStringLiteral("/sw_engine_%1.mdb").arg(run);
    auto db = engine.createDatabase(path);
    db->execute(QString::fromLatin1(kCreate));
    db->execute(QString::fromLatin1(kIndex));
    QElapsedTimer t;
    t.start();
    // Codes 9002 to 9220 are 219 keys; the table starts empty, so every SELECT comes back at eof
    // and every pass also inserts: 219 SELECTs plus 219 INSERTs.
    for (int code = 9002; code < 9002 + 219; ++code) {
        auto rs = db->openRecordset(QStringLiteral("SELECT * FROM TABELA_HABILITA WHERE CODIGO = %1 AND FUNCIONARIO = 0").arg(code), dbOpenSnapshot);
        if (rs->eof())
            db->execute(QStringLiteral("INSERT INTO TABELA_HABILITA (CODIGO, FUNCIONARIO, HABILITADO) VALUES (%1,0, FALSE )").arg(code));
    }
    return double(t.nsecsElapsed()) / 1e6;
}

// The sync flag is part of the file name, so the synced and unsynced runs of one round never share
// a file.
double switchesPlain(const QString& dir, int run, bool sync = true)
{
    QString path = dir + QStringLiteral("/sw_plain_%1_%2.db").arg(run).arg(sync);
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // With synchronous off, SQLite skips the disk syncs, which is what the "no fsync" line
    // measures.
    if (!sync) sqlite3_exec(db, "PRAGMA synchronous=OFF", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE TABLE TABELA_HABILITA (CODIGO INTEGER, FUNCIONARIO INTEGER, HABILITADO INTEGER)", nullptr, nullptr, nullptr);
    sqlite3_exec(db, "CREATE UNIQUE INDEX pk ON TABELA_HABILITA (CODIGO, FUNCIONARIO)", nullptr, nullptr, nullptr);
    QElapsedTimer t;
    t.start();
    // There is no explicit transaction, so each INSERT commits on its own, and each statement is
    // prepared and finalized inside the loop.
    for (int code = 9002; code < 9002 + 219; ++code) {
        QByteArray q = QStringLiteral("SELECT * FROM TABELA_HABILITA WHERE CODIGO = %1 AND FUNCIONARIO = 0").arg(code).toUtf8();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, q.constData(), -1, &st, nullptr);
        // Only the first step is needed: any row means the key already exists.
        bool found = sqlite3_step(st) == SQLITE_ROW;
        sqlite3_finalize(st);
        if (!found) {
            QByteArray ins = QStringLiteral("INSERT INTO TABELA_HABILITA (CODIGO, FUNCIONARIO, HABILITADO) VALUES (%1,0,0)").arg(code).toUtf8();
            sqlite3_exec(db, ins.constData(), nullptr, nullptr, nullptr);
        }
    }
    double ms = double(t.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    return ms;
}

// The engine creates the file and the table so the columns get the engine's own mapping; the rows
// then go in through sqlite3 directly as a single INSERT inside one transaction.
void fillHistory(const QString& path, int rows)
{
    DBEngine engine;
    engine.createDatabase(path)->execute(QStringLiteral(
        "CREATE TABLE Tabela_Pradex_Hist (Contador COUNTER, Codigo TEXT(20), funcionario LONG, Dia DATE, Atualizado YESNO, XML_Trib Memo, MSG Memo)"));
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(path).constData(), &db);
    // one row per 10 minutes going back from 13/12/2026 (day 46369)
    QByteArray fill = QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO Tabela_Pradex_Hist (Codigo, funcionario, Dia, Atualizado, XML_Trib) "
        "SELECT '7891000' || (i % 500), i % 7, 46369.9 - i / 144.0, 0, '<Pradex/>' FROM n").arg(rows - 1).toUtf8();
    // The CTE counts i from 0 while i < rows-1, which yields exactly `rows` rows; i/144 steps one
    // day every 144 rows, so rows 0 to 129 fall on day 46369 (46369.9 down to about 46369.004);
    // i=130 gives 46368.997, the day before.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_exec(db, fill.constData(), nullptr, nullptr, nullptr);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// The timer starts after the open, so it covers only running the count query and reading its
// single field, which is stored through `count`.
double dayQuery(const QString& path, const QString& sql, long* count)
{
    DBEngine engine;
    auto db = engine.openDatabase(path);
    QElapsedTimer t;
    t.start();
    auto rs = db->openRecordset(sql, dbOpenSnapshot);
    *count = long(rs->fields()[0].value().toInt64());
    return double(t.nsecsElapsed()) / 1e6;
}

// every row of the query read, as the history window reads them
double dayRows(const QString& path, const QString& sql, long* count)
{
    DBEngine engine;
    auto db = engine.openDatabase(path);
    QElapsedTimer t;
    t.start();
    auto rs = db->openRecordset(sql, dbOpenSnapshot);
    // Every row is stepped through so the cost of reading them all is timed, not just the query's
    // start.
    long n = 0;
    for (; !rs->eof(); rs->moveNext()) ++n;
    *count = n;
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main()
{
    QTemporaryDir tmp;
    QString dir = tmp.path();
    const bool onlySwitches = qEnvironmentVariableIsSet("BENCH_ONLY_SWITCHES");
    // Seven runs put the median at index 3 of the sorted times.
    const int runs = onlySwitches ? 1 : 7;
    std::vector<double> e, p, q;
    for (int r = 0; r < runs; ++r) {
        e.push_back(switchesEngine(dir, r));
        p.push_back(switchesPlain(dir, r));
        q.push_back(switchesPlain(dir, r, false));
    }
    std::printf("switch pattern, 219 x (SELECT by key + INSERT), median of %d runs:\n", runs);
    std::printf("  engine            %8.1f ms\n", median(e));
    std::printf("  plain sqlite3 API %8.1f ms\n", median(p));
    std::printf("  plain, no fsync   %8.1f ms  (what is left when the disk syncs are taken away)\n", median(q));

    // With BENCH_ONLY_SWITCHES set, only the switch pattern runs, once.
    if (onlySwitches) return 0;

    {
        // a table-type recordset on a big table, positioned with Seek
        QString path = dir + QStringLiteral("/pro.mdb");
        {
            // The engine's scope ends before sqlite3 opens the file, so the table exists before
            // the bulk insert.
            DBEngine engine;
            auto db = engine.createDatabase(path);
            db->execute(QStringLiteral("CREATE TABLE Tabela_Pro (CODIGO LONG, DESCRICAO TEXT(60), PRECO CURRENCY, OBS MEMO)"));
            db->execute(QStringLiteral("CREATE UNIQUE INDEX PrimaryKey ON Tabela_Pro (CODIGO) WITH PRIMARY"));
        }
        sqlite3* s = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &s);
        // SQLite's printf repeats the %c character to the given precision, so OBS holds 200 'x'
        // characters; keys run from 1 to 50000.
        sqlite3_exec(s, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50000) "
                        "INSERT INTO Tabela_Pro SELECT i, 'PRODUTO ' || i, i / 100.0, printf('%.200c', 'x') FROM n", nullptr, nullptr, nullptr);
        sqlite3_close(s);
        // The database is opened once; each of the five timings covers opening the table
        // recordset, choosing the index, seeking key 40000+r (always present) and reading one
        // field.
        DBEngine engine;
        auto db = engine.openDatabase(path);
        std::vector<double> v;
        for (int r = 0; r < 5; ++r) {
            QElapsedTimer t;
            t.start();
            auto rs = db->openRecordset(QStringLiteral("Tabela_Pro"));
            rs->setIndex(QStringLiteral("PrimaryKey"));
            rs->seek(QStringLiteral("="), {Value(40000 + r)});
            if (rs->noMatch()) std::printf("seek failed\n");
            (void)rs->value(QStringLiteral("DESCRICAO"));
            v.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        std::printf("table-type open + index + Seek on 50k rows, median of 5: %.1f ms\n", median(v));
    }
    // The FORMAT form needs every row's Dia formatted; the range form compares Dia with two
    // numeric day bounds.
    const QString day = QStringLiteral("Select count(funcionario) as Total From Tabela_Pradex_Hist where  FORMAT(DIA,'DD/MM/YYYY')  =  FORMAT('13/12/2026','DD/MM/YYYY') ");
    const QString history = QStringLiteral("Select * From Tabela_Pradex_Hist Where codigo = '78910007' And  FORMAT(DIA,'DD/MM/YYYY')  =  FORMAT('13/12/2026','DD/MM/YYYY')  Order by XML_Trib, MSG");
    const QString range = QStringLiteral("Select count(funcionario) as Total From Tabela_Pradex_Hist where DIA >= CDBL(CVDATE('13/12/2026')) AND DIA < CDBL(CVDATE('14/12/2026'))");
    // With the fill above, the 1000 and the 1000000 row files alike hold 130 rows on day 46369,
    // and of those only i=7 has code '78910007', so the history query returns one row.
    for (int rows : {1000, 1000000}) {
        QString path = dir + QStringLiteral("/hist_%1.mdb").arg(rows);
        fillHistory(path, rows);
        std::vector<double> a, b;
        long n1 = 0, n2 = 0;
        for (int r = 0; r < 5; ++r) {
            a.push_back(dayQuery(path, day, &n1));
            b.push_back(dayQuery(path, range, &n2));
        }
        std::printf("day query over %d rows (%ld today), median of 5:\n", rows, n1);
        std::printf("  FORMAT(DIA,'DD/MM/YYYY') = FORMAT(...)   %9.1f ms\n", median(a));
        std::printf("  DIA >= day AND DIA < day+1 (no index)    %9.1f ms  (%ld rows)\n", median(b), n2);
        DBEngine engine;
        // The index is added to the same file after the unindexed timings, so the next block
        // reruns the same queries against it; n2 is overwritten by the indexed range count.
        engine.openDatabase(path)->execute(QStringLiteral("CREATE INDEX ixDia ON Tabela_Pradex_Hist (Dia)"));
        std::vector<double> c, d, h;
        long n3 = 0, n4 = 0;
        for (int r = 0; r < 5; ++r) {
            c.push_back(dayQuery(path, range, &n2));
            d.push_back(dayQuery(path, day, &n3));
            h.push_back(dayRows(path, history, &n4));
        }
        std::printf("  DIA >= day AND DIA < day+1 (index Dia)   %9.1f ms\n", median(c));
        std::printf("  FORMAT(...) = FORMAT(...) (index Dia)    %9.1f ms  (%ld rows)\n", median(d), n3);
        std::printf("  history rows of one code, that day       %9.1f ms  (%ld rows)\n", median(h), n4);
    }
    return 0;
}
