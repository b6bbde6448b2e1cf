// ODBC against a PostgreSQL server started on loopback for these tests,
// through Debian's psqlODBC. Skipped when the server or driver is missing.
#include "fixture.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>

#include <unistd.h>

using namespace nerim::db;
using test::errorOf;

namespace {

// Suite fixture that brings up one throwaway PostgreSQL cluster shared by every test in the suite.
// The static members hold where the cluster lives, its port, whether it started and, if not, why.
// Each test's SetUp rebuilds tabela_pro, so one test's edits cannot reach another.
class PgOdbc : public test::DbTest {
protected:
    // Looks for an initdb binary anywhere under the PostgreSQL library tree and for a "[PostgreSQL
    // Unicode]" section in odbcinst.ini. If either is absent, it stores the reason in why and
    // returns with started still false, so every test skips instead of failing. The directory of
    // the first initdb found becomes bin, so pg_ctl is taken from that same install.
    static void SetUpTestSuite()
    {
        QDirIterator it(QStringLiteral("/usr/lib/postgresql"), {QStringLiteral("initdb")}, QDir::Files, QDirIterator::Subdirectories);
        QFile ini(QStringLiteral("/etc/odbcinst.ini"));
        if (!it.hasNext() || !ini.open(QIODevice::ReadOnly) || !ini.readAll().contains("[PostgreSQL Unicode]")) {
            why = "PostgreSQL or psqlODBC not installed";
            return;
        }
        bin = QFileInfo(it.next()).absolutePath();
        home = new QTemporaryDir(QStringLiteral("/tmp/nerim-pg-XXXXXX"));
        // The Qt permission flags 0x7777 set read, write and execute for owner, user, group and
        // others. The cluster directory is then writable when run() switches to the postgres
        // account.
        QFile::setPermissions(home->path(), QFileDevice::Permissions(0x7777));
        // Deriving the port from the process id keeps test processes that run side by side apart.
        // For example, pid 12345 gives 20000 + 12345 = 32345, and any pid lands in 20000..39999.
        port = 20000 + int(getpid() % 20000);
        data = home->filePath(QStringLiteral("data"));
        // initdb sets up trust authentication with no sync, then pg_ctl -w waits until the server
        // accepts connections. The Unix socket goes into the temporary directory and TCP listens
        // on loopback only. If either step fails, started stays false and the tests skip.
        if (!run(QStringLiteral("initdb"), {QStringLiteral("-D"), data, QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-U"),
                                            QStringLiteral("postgres"), QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--no-sync")}) ||
            !run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data, QStringLiteral("-w"), QStringLiteral("-l"), home->filePath(QStringLiteral("log")),
                                            QStringLiteral("-o"), QStringLiteral("-p %1 -k %2 -h 127.0.0.1 -c fsync=off").arg(port).arg(home->path()),
                                            QStringLiteral("start")})) {
            why = "could not start PostgreSQL";
            return;
        }
        started = true;
    }
    // Stop is only tried when start succeeded. Immediate mode skips a clean shutdown, since the
    // cluster is deleted together with the temporary directory right after.
    static void TearDownTestSuite()
    {
        if (started) run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data, QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
        delete home;
        home = nullptr;
    }
    // args is taken by value so the root branch can rewrite it. Output and errors are merged into
    // one channel. The result is true only when the tool finishes within 60 seconds, exits
    // normally and returns code zero.
    static bool run(const QString& tool, QStringList args)
    {
        QProcess p;
        QString program = bin + QLatin1Char('/') + tool;
        if (getuid() == 0) {   // the server refuses to run as root
            args.prepend(program);
            // Under root, the initdb call becomes "runuser -u postgres -- <bin>/initdb -D ...", so
            // the tool runs as postgres.
            args = QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")} + args;
            program = QStringLiteral("runuser");
        }
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    // Skips before the base SetUp when the suite-level start failed. Trace is switched on so tests
    // can read the last statement sent to the server.
    void SetUp() override
    {
        if (!started) GTEST_SKIP() << why;
        DbTest::SetUp();
        // BoolsAsChar=0 keeps psqlODBC from reporting boolean columns as character data. The test
        // relies on this when it reads ativo back as -1.
        connect = QStringLiteral("ODBC;DRIVER={PostgreSQL Unicode};SERVER=127.0.0.1;PORT=%1;DATABASE=postgres;UID=postgres;BoolsAsChar=0").arg(port);
        engine.setTraceEnabled(true);
        // Dropping and recreating the table for each test undoes the previous test's updates and
        // its DROP. Row 2 carries a NULL timestamp and a non-ASCII description.
        command(QStringLiteral("DROP TABLE IF EXISTS tabela_pro"));
        command(QStringLiteral("CREATE TABLE tabela_pro (codigo integer PRIMARY KEY, descricao varchar(40), preco numeric(19,4), ativo boolean, dia timestamp)"));
        command(QStringLiteral("INSERT INTO tabela_pro VALUES (1, 'Arroz', 10.5, true, '2026-12-13 10:11:12'), (2, 'Feijão', 8, false, NULL)"));
    }
    // Runs the text as a pass-through statement: an unnamed QueryDef with this connect string that
    // returns no records. It then returns the row count the server reports as affected.
    long command(const QString& sql)
    {
        QueryDef q = db->createQueryDef(QString(), sql);
        q.setConnect(connect);
        q.setReturnsRecords(false);
        q.execute();
        return q.recordsAffected();
    }

    static inline QTemporaryDir* home = nullptr;
    static inline QString bin, data;
    static inline int port = 0;
    static inline bool started = false;
    static inline const char* why = "";
    QString connect;
};

} // namespace

TEST_F(PgOdbc, PassThroughAndErrors)
{
    // Both rows get +1, so row 1's preco goes from 10.5 to 11.5, as checked below.
    EXPECT_EQ(command(QStringLiteral("UPDATE tabela_pro SET preco = preco + 1")), 2);
    QueryDef q = db->createQueryDef(QStringLiteral("NerimPradexConsultaPadrao"), QStringLiteral("SELECT codigo, preco, ativo, dia FROM tabela_pro ORDER BY codigo"));
    q.setConnect(connect);
    q.setOdbcTimeout(3);
    auto rs = q.openRecordset();
    ASSERT_EQ(rs->recordCount(), 2);
    // A numeric(19,4) column comes back typed as Currency.
    EXPECT_EQ(rs->fields()[1].type(), DataType::Currency);
    EXPECT_EQ(rs->value(QStringLiteral("preco")).toPlainText(), QStringLiteral("11.5"));
    // A true boolean reads back as -1.
    EXPECT_EQ(rs->value(QStringLiteral("ativo")).toPlainText(), QStringLiteral("-1"));
    EXPECT_EQ(rs->value(QStringLiteral("dia")).toPlainText(), QStringLiteral("13/12/2026 10:11:12"));
    EXPECT_EQ(engine.trace().back().text, QStringLiteral("SELECT codigo, preco, ativo, dia FROM tabela_pro ORDER BY codigo"));

    // A server syntax error surfaces as 3146. The driver's own message is first in the error list
    // and 3146 is last, so the list holds at least two entries.
    EXPECT_EQ(errorOf([&] { command(QStringLiteral("SELEKT 1")); }), 3146);
    const auto& list = engine.errors();
    ASSERT_GE(list.size(), 2u);
    EXPECT_TRUE(list.front().description.contains(QLatin1String("syntax error"))) << list.front().description.toStdString();
    EXPECT_EQ(list.back().number, 3146);
    EXPECT_EQ(errorOf([&] { command(QStringLiteral("INSERT INTO tabela_pro (codigo) VALUES (1)")); }), 3146);
    EXPECT_TRUE(engine.errors().front().description.contains(QLatin1String("duplicate key")));

    // a batch answers with its first result that has columns (the row count
    // query of the command wrapper)
    QueryDef batch = db->createQueryDef(QString(), QStringLiteral("UPDATE tabela_pro SET preco = 1 WHERE codigo = 1;\nSELECT 42 AS registroafetados"));
    batch.setConnect(connect);
    // The UPDATE returns no columns, so the recordset answers with the SELECT's single value, 42.
    EXPECT_EQ(batch.openRecordset()->fields()[0].value().toInt64(), 42);

    // the ODBC time-out stops a query that runs too long
    QueryDef slow = db->createQueryDef(QString(), QStringLiteral("SELECT pg_sleep(10)"));
    slow.setConnect(connect);
    // A one-second time-out against a ten-second sleep. The bound of 8 seconds shows the query was
    // cut off rather than run to the end.
    slow.setOdbcTimeout(1);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(errorOf([&] { slow.openRecordset(); }), 3146);
    EXPECT_LT(t.elapsed(), 8000);
}

TEST_F(PgOdbc, LinkedTableEdits)
{
    // Links the server table under a mixed-case local name. The queries below spell the column as
    // both CODIGO and codigo, so names resolve without regard to case through the link.
    db->tableDefs().append(db->createTableDef(QStringLiteral("Tabela_Pro"), dbAttachSavePWD, QStringLiteral("tabela_pro"), connect));
    auto rs = db->openRecordset(QStringLiteral("SELECT * FROM Tabela_Pro WHERE CODIGO = 2"), dbOpenDynaset, dbSeeChanges);
    ASSERT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(rs->value(QStringLiteral("descricao")).toText(), QStringLiteral("Feijão"));
    rs->edit();
    rs->setValue(QStringLiteral("descricao"), Value(QStringLiteral("Feijão preto")));
    rs->setValue(QStringLiteral("ativo"), Value::boolean(true));
    rs->update();
    auto check = db->openRecordset(QStringLiteral("SELECT descricao, ativo FROM Tabela_Pro WHERE codigo = 2"), dbOpenSnapshot);
    EXPECT_EQ(check->value(QStringLiteral("descricao")).toText(), QStringLiteral("Feijão preto"));
    EXPECT_TRUE(check->value(QStringLiteral("ativo")).toBool());
    command(QStringLiteral("DROP TABLE tabela_pro"));
    // Once the server table is gone, refreshing the link fails with 3011.
    EXPECT_EQ(errorOf([&] { db->tableDefs().item(QStringLiteral("Tabela_Pro")).refreshLink(); }), 3011);
}

// The server's indexes of a linked table, its primary key's marked.
TEST_F(PgOdbc, LinkListsTheServerIndexes)
{
    // IF EXISTS makes a hist table left over from an earlier failed run harmless.
    command(QStringLiteral("DROP TABLE IF EXISTS hist"));
    command(QStringLiteral("CREATE TABLE hist (contador integer PRIMARY KEY, codigo varchar(20), dia timestamp)"));
    command(QStringLiteral("CREATE INDEX hist_dia ON hist (dia)"));
    command(QStringLiteral("CREATE UNIQUE INDEX hist_codigo_dia ON hist (codigo, dia)"));
    db->tableDefs().append(db->createTableDef(QStringLiteral("Hist"), dbAttachSavePWD, QStringLiteral("hist"), connect));
    Indexes idx = db->tableDefs().item(QStringLiteral("Hist")).indexes();
    // Three indexes: the primary key under PostgreSQL's default name hist_pkey, plus the two
    // created explicitly.
    ASSERT_EQ(idx.count(), 3);
    const Index chave = idx.item(QStringLiteral("hist_pkey"));
    EXPECT_TRUE(chave.primary());
    EXPECT_EQ(chave.fields(), QStringList{QStringLiteral("contador")});
    EXPECT_FALSE(idx.item(QStringLiteral("hist_dia")).unique());
    EXPECT_FALSE(idx.item(QStringLiteral("hist_codigo_dia")).primary());
    EXPECT_TRUE(idx.item(QStringLiteral("hist_codigo_dia")).unique());
    EXPECT_EQ(idx.item(QStringLiteral("hist_codigo_dia")).fields(), (QStringList{QStringLiteral("codigo"), QStringLiteral("dia")}));
    command(QStringLiteral("DROP TABLE hist"));
}
