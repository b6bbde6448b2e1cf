// The nerimdb tool, run as a process.
#include "fixture.h"

#include <QProcess>

using namespace nerim::db;

namespace {
struct Outcome { int code; QString out, err; };

Outcome nerimdb(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(NERIMDB_PATH), args);
    EXPECT_TRUE(p.waitForFinished(30000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}
} // namespace

TEST(Nerimdb, SqlPrintsRowsCountsAndErrors)
{
    QTemporaryDir dir;
    QString f = dir.filePath(QStringLiteral("demo.mdb"));
    EXPECT_EQ(nerimdb({QStringLiteral("create"), f}).code, 0);
    Outcome r = nerimdb({QStringLiteral("sql"), f, QStringLiteral("CREATE TABLE T (Id COUNTER, Nome TEXT(10), Dia DATE, Ok YESNO, V DOUBLE)")});
    EXPECT_EQ(r.out, QStringLiteral("registros afetados: 0\n"));
    r = nerimdb({QStringLiteral("sql"), f, QStringLiteral("INSERT INTO T (Nome, Dia, Ok, V) VALUES ('a', CDBL(CVDATE('25/12/2020 10:11:12')), TRUE, 1.5)")});
    EXPECT_EQ(r.out, QStringLiteral("registros afetados: 1\n"));
    nerimdb({QStringLiteral("sql"), f, QStringLiteral("INSERT INTO T (Nome) VALUES ('')")});
    r = nerimdb({QStringLiteral("sql"), f, QStringLiteral("SELECT * FROM T ORDER BY Id")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, QStringLiteral("Id\tNome\tDia\tOk\tV\n1\ta\t25/12/2020 10:11:12\t-1\t1.5\n2\t\tNULL\t0\tNULL\n"));
    r = nerimdb({QStringLiteral("sql"), f, QStringLiteral("SELECT Id, Nome INTO Copia FROM T")});
    EXPECT_EQ(r.out, QStringLiteral("registros afetados: 2\n"));
    r = nerimdb({QStringLiteral("sql"), f, QStringLiteral("SELECT * FROM Nada")});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.startsWith(QLatin1String("erro 3078: "))) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("demo.ldb"))));

    EXPECT_EQ(nerimdb({QStringLiteral("sql"), f}).code, 2);
    EXPECT_TRUE(nerimdb({QStringLiteral("bogus"), f, QStringLiteral("x")}).err.startsWith(QLatin1String("uso:")));
}

TEST(Nerimdb, TablesLinksAndPassword)
{
    QTemporaryDir dir;
    QString f = dir.filePath(QStringLiteral("demo.mdb"));
    QString server = dir.filePath(QStringLiteral("srv.mdb"));
    nerimdb({QStringLiteral("create"), f});
    nerimdb({QStringLiteral("create"), server});
    nerimdb({QStringLiteral("sql"), server, QStringLiteral("CREATE TABLE TABELA_CONFIG (VERSAO TEXT(10))")});
    nerimdb({QStringLiteral("sql"), f, QStringLiteral("CREATE TABLE Local (x LONG)")});
    QString conn = QStringLiteral("ODBC;DRIVER=SQLite3;Database=") + server;
    // the link keeps its password; the listing never shows it
    Outcome r = nerimdb({QStringLiteral("link"), f, QStringLiteral("TABELA_CONFIG"), QStringLiteral("--connect"),
                         conn + QStringLiteral(";UID=sa;PWD={se;gr}}edo}")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    r = nerimdb({QStringLiteral("tables"), f});
    EXPECT_EQ(r.out, QStringLiteral("Local\t\nTABELA_CONFIG\t") + conn + QStringLiteral(";UID=sa\n"));
    EXPECT_EQ(nerimdb({QStringLiteral("unlink"), f, QStringLiteral("Local")}).code, 1);
    EXPECT_EQ(nerimdb({QStringLiteral("unlink"), f, QStringLiteral("TABELA_CONFIG")}).code, 0);
    EXPECT_EQ(nerimdb({QStringLiteral("tables"), f}).out, QStringLiteral("Local\t\n"));

    EXPECT_EQ(nerimdb({QStringLiteral("password"), f, QStringLiteral("--old"), QString(), QStringLiteral("--new"), QStringLiteral("s3")}).code, 0);
    r = nerimdb({QStringLiteral("sql"), f, QStringLiteral("SELECT COUNT(*) AS N FROM Local")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, QStringLiteral("erro 3031: Not a valid password.\n"));
    r = nerimdb({QStringLiteral("sql"), f, QStringLiteral("SELECT COUNT(*) AS N FROM Local"), QStringLiteral("--pwd"), QStringLiteral("s3")});
    EXPECT_EQ(r.out, QStringLiteral("N\n0\n"));
    // a password may hold ";" and "}": it is set, then used, whole
    EXPECT_EQ(nerimdb({QStringLiteral("password"), f, QStringLiteral("--old"), QStringLiteral("s3"), QStringLiteral("--new"),
                       QStringLiteral("ab;c}d")}).code, 0);
    for (const char* errada : {"ab", "ab;c"})
        EXPECT_EQ(nerimdb({QStringLiteral("sql"), f, QStringLiteral("SELECT 1 AS N FROM Local"), QStringLiteral("--pwd"),
                           QString::fromLatin1(errada)}).code, 1) << errada;
    r = nerimdb({QStringLiteral("sql"), f, QStringLiteral("SELECT COUNT(*) AS N FROM Local"), QStringLiteral("--pwd"), QStringLiteral("ab;c}d")});
    EXPECT_EQ(r.out, QStringLiteral("N\n0\n")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("demo.ldb"))));
}

TEST(Nerimdb, HelpVersionAndWrongCalls)
{
    struct Caso { QStringList args; int code; bool usageOnStdout, usageOnStderr; };
    const Caso casos[] = {
        {{QStringLiteral("--help")}, 0, true, false},
        {{QStringLiteral("-h")}, 0, true, false},
        {{}, 2, false, true},
        {{QStringLiteral("create")}, 2, false, true},
        {{QStringLiteral("bogus"), QStringLiteral("x.mdb")}, 2, false, true},
        {{QStringLiteral("tables"), QStringLiteral("x.mdb"), QStringLiteral("--nada")}, 2, false, true},
        {{QStringLiteral("tables"), QStringLiteral("x.mdb"), QStringLiteral("--pwd")}, 2, false, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        Outcome r = nerimdb(c.args);
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.out.startsWith(QLatin1String("uso: nerimdb ")), c.usageOnStdout) << r.out.toStdString();
        EXPECT_EQ(r.err.startsWith(QLatin1String("uso: nerimdb ")), c.usageOnStderr) << r.err.toStdString();
    }
    Outcome v = nerimdb({QStringLiteral("--version")});
    EXPECT_EQ(v.code, 0);
    EXPECT_EQ(v.out, QStringLiteral("nerimdb %1.%2.%3\n").arg(NERIM_VERSAO_MAIOR).arg(NERIM_VERSAO_MENOR).arg(NERIM_VERSAO_REVISAO));
    EXPECT_TRUE(v.err.isEmpty());
}

TEST(Nerimdb, ValuesCannotForgeRowsOrTerminalCodes)
{
    QTemporaryDir dir;
    QString f = dir.filePath(QStringLiteral("esc.mdb"));
    nerimdb({QStringLiteral("create"), f});
    nerimdb({QStringLiteral("sql"), f, QStringLiteral("CREATE TABLE T (Id LONG, Nome TEXT(40))")});
    const char* inserts[] = {
        "INSERT INTO T VALUES (1, 'a' & CHR(9) & 'b' & CHR(10) & '2' & CHR(9) & 'falso')",
        "INSERT INTO T VALUES (2, 'c' & CHR(13) & CHR(27) & '[2J' & CHR(92) & 'n')",
        "INSERT INTO T VALUES (3, 'NULL')",
        "INSERT INTO T VALUES (4, NULL)",
        "INSERT INTO T VALUES (5, 'ação ' & CHR(127) & CHR(155))",
    };
    for (const char* s : inserts) ASSERT_EQ(nerimdb({QStringLiteral("sql"), f, QString::fromUtf8(s)}).code, 0) << s;
    Outcome r = nerimdb({QStringLiteral("sql"), f, QStringLiteral("SELECT Id, Nome AS [x\ty] FROM T ORDER BY Id")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString::fromUtf8("Id\tx\\ty\n"
                                       "1\ta\\tb\\n2\\tfalso\n"
                                       "2\tc\\r\\x1b[2J\\\\n\n"
                                       "3\t\\NULL\n"
                                       "4\tNULL\n"
                                       "5\tação \\x7f\\x9b\n"));
    EXPECT_TRUE(nerimdb({QStringLiteral("bogus"), f}).err.contains(QLatin1String("\\t")));
}
