// The nerimdb tool, run as a process.
#include "fixture.h"

#include <QProcess>

#include <sys/stat.h>

using namespace nerim::db;

namespace {
struct Outcome { int code; QString out, err; };

// Runs nerimdb with `entrada` on its standard input (then closed), the
// variables `ambiente` added to the environment, in the folder `pasta`.
Outcome nerimdb(const QStringList& args, const QByteArray& entrada = {},
                const QList<QPair<QString, QString>>& ambiente = {}, const QString& pasta = {})
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* v : {"NERIMDB_PWD", "NERIMDB_OLD_PWD", "NERIMDB_NEW_PWD"}) env.remove(QString::fromLatin1(v));
    // Password variables inherited from the shell that runs the tests are removed first, so a run
    // sees only what `ambiente` adds; a stray NERIMDB_PWD would otherwise open or refuse databases
    // against what a test expects.
    for (const auto& [nome, valor] : ambiente) env.insert(nome, valor);
    p.setProcessEnvironment(env);
    if (!pasta.isEmpty()) p.setWorkingDirectory(pasta);
    // NERIMDB_PATH is a string macro supplied from outside this file that names the executable
    // under test.
    p.start(QStringLiteral(NERIMDB_PATH), args);
    // A process that fails to start or to finish within 30 seconds is recorded as a non-fatal
    // expectation failure, so the helper still returns whatever exit code and output there is.
    EXPECT_TRUE(p.waitForStarted(30000));
    p.write(entrada);
    // The input is written whole and the channel is then closed, so a tool reading a password from
    // standard input sees end of file instead of waiting; an empty `entrada` gives end of file at
    // once, which the empty-input cases rely on.
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(30000));
    // Both streams are read only after the process ends, from what QProcess buffered while
    // waiting.
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}
} // namespace

// Every call is a separate process, so each step also shows that the previous one reached the
// file.
TEST(Nerimdb, SqlPrintsRowsCountsAndErrors)
{
    QTemporaryDir dir;
    QString f = dir.filePath(QStringLiteral("demo.mdb"));
    EXPECT_EQ(nerimdb({QStringLiteral("create"), f}).code, 0);
    Outcome r = nerimdb({QStringLiteral("sql"), f, QStringLiteral("CREATE TABLE T (Id COUNTER, Nome TEXT(10), Dia DATE, Ok YESNO, V DOUBLE)")});
    EXPECT_EQ(r.out, QStringLiteral("registros afetados: 0\n"));
    // CDBL turns the parsed date into a number before it is stored; the listing below prints it
    // back as day/month/year with the time.
    r = nerimdb({QStringLiteral("sql"), f, QStringLiteral("INSERT INTO T (Nome, Dia, Ok, V) VALUES ('a', CDBL(CVDATE('25/12/2020 10:11:12')), TRUE, 1.5)")});
    EXPECT_EQ(r.out, QStringLiteral("registros afetados: 1\n"));
    // Only Nome is given, so Dia and V stay null and Ok holds 0, as row 2 of the listing shows;
    // this run's own output is not checked.
    nerimdb({QStringLiteral("sql"), f, QStringLiteral("INSERT INTO T (Nome) VALUES ('')")});
    r = nerimdb({QStringLiteral("sql"), f, QStringLiteral("SELECT * FROM T ORDER BY Id")});
    EXPECT_EQ(r.code, 0);
    // One header line of column names, then tab-separated rows; row 2 tells an empty text, printed
    // as nothing between two tabs, apart from a null, printed NULL, and a true YESNO prints as -1.
    EXPECT_EQ(r.out, QStringLiteral("Id\tNome\tDia\tOk\tV\n1\ta\t25/12/2020 10:11:12\t-1\t1.5\n2\t\tNULL\t0\tNULL\n"));
    // SELECT ... INTO reports the rows it copied, here both rows of T, rather than listing them.
    r = nerimdb({QStringLiteral("sql"), f, QStringLiteral("SELECT Id, Nome INTO Copia FROM T")});
    EXPECT_EQ(r.out, QStringLiteral("registros afetados: 2\n"));
    r = nerimdb({QStringLiteral("sql"), f, QStringLiteral("SELECT * FROM Nada")});
    // A failed statement exits with 1 and writes one message to standard error, starting with the
    // engine's error number.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.startsWith(QLatin1String("nerimdb: erro 3078: "))) << r.err.toStdString();
    // No lock file is left beside the database once the processes have exited, the failed run
    // included.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("demo.ldb"))));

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
    // The server is a second file, reached through the SQLite3 ODBC driver by this connect string.
    QString conn = QStringLiteral("ODBC;DRIVER=SQLite3;Database=") + server;
    // the link keeps its password; the listing never shows it
    Outcome r = nerimdb({QStringLiteral("link"), f, QStringLiteral("TABELA_CONFIG"), QStringLiteral("--connect"),
                         conn + QStringLiteral(";UID=sa;PWD={se;gr}}edo}")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    r = nerimdb({QStringLiteral("tables"), f});
    // Each table prints as name, tab, connect string; the local table has an empty connect, and
    // the link keeps ';UID=sa' but loses its whole PWD pair, even though the braced value holds a
    // ';' and '}}' (the ODBC escape for '}').
    EXPECT_EQ(r.out, QStringLiteral("Local\t\nTABELA_CONFIG\t") + conn + QStringLiteral(";UID=sa\n"));
    // unlink refuses a local table with exit code 1 and leaves it in place, as the next listing
    // shows.
    EXPECT_EQ(nerimdb({QStringLiteral("unlink"), f, QStringLiteral("Local")}).code, 1);
    EXPECT_EQ(nerimdb({QStringLiteral("unlink"), f, QStringLiteral("TABELA_CONFIG")}).code, 0);
    EXPECT_EQ(nerimdb({QStringLiteral("tables"), f}).out, QStringLiteral("Local\t\n"));

    // The empty --old value stands for the database having no password yet.
    EXPECT_EQ(nerimdb({QStringLiteral("password"), f, QStringLiteral("--old"), QString(), QStringLiteral("--new"), QStringLiteral("s3")}).code, 0);
    r = nerimdb({QStringLiteral("sql"), f, QStringLiteral("SELECT COUNT(*) AS N FROM Local")});
    EXPECT_EQ(r.code, 1);
    // With a password set, opening without one fails with this exact single line.
    EXPECT_EQ(r.err, QStringLiteral("nerimdb: erro 3031: Not a valid password.\n"));
    r = nerimdb({QStringLiteral("sql"), f, QStringLiteral("SELECT COUNT(*) AS N FROM Local"), QStringLiteral("--pwd"), QStringLiteral("s3")});
    EXPECT_EQ(r.out, QStringLiteral("N\n0\n"));
    // a password may hold ";" and "}": it is set, then used, whole
    EXPECT_EQ(nerimdb({QStringLiteral("password"), f, QStringLiteral("--old"), QStringLiteral("s3"), QStringLiteral("--new"),
                       QStringLiteral("ab;c}d")}).code, 0);
    // Both a prefix of the new password and the part cut at its ';' are refused, so the value was
    // stored whole and not split like a connect string attribute.
    for (const char* errada : {"ab", "ab;c"})
        EXPECT_EQ(nerimdb({QStringLiteral("sql"), f, QStringLiteral("SELECT 1 AS N FROM Local"), QStringLiteral("--pwd"),
                           QString::fromLatin1(errada)}).code, 1) << errada;
    r = nerimdb({QStringLiteral("sql"), f, QStringLiteral("SELECT COUNT(*) AS N FROM Local"), QStringLiteral("--pwd"), QStringLiteral("ab;c}d")});
    EXPECT_EQ(r.out, QStringLiteral("N\n0\n")) << r.err.toStdString();
    // Even the runs that failed to open the database leave no lock file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("demo.ldb"))));
}

TEST(Nerimdb, HelpVersionAndWrongCalls)
{
    // A wrong call says what is wrong on its first line, then how the call goes.
    struct Caso { QStringList args; int code; QString out, err; };
    // Each case gives the arguments, the exit code and prefixes of the expected standard output
    // and error; an empty prefix requires that stream to be empty. Help exits with 0 and wrong
    // calls with 2, and a tab in an unknown command is printed escaped as a backslash and t.
    const Caso casos[] = {
        {{QStringLiteral("--help")}, 0, QStringLiteral("uso: nerimdb COMANDO"), {}},
        {{QStringLiteral("-h")}, 0, QStringLiteral("uso: nerimdb COMANDO"), {}},
        // per command, wherever --help stands
        {{QStringLiteral("--help"), QStringLiteral("link")}, 0, QStringLiteral("uso: nerimdb link ARQUIVO TABELA --connect"), {}},
        {{}, 2, {}, QStringLiteral("nerimdb: falta o comando\nuso: nerimdb ")},
        {{QStringLiteral("create")}, 2, {}, QStringLiteral("nerimdb: falta ARQUIVO\nuso: nerimdb create ARQUIVO")},
        {{QStringLiteral("sql"), QStringLiteral("x.mdb")}, 2, {}, QStringLiteral("nerimdb: falta \"SQL\"\nuso: nerimdb sql ")},
        {{QStringLiteral("tables"), QStringLiteral("x.mdb"), QStringLiteral("y")}, 2, {}, QStringLiteral("nerimdb: argumento a mais: y\n")},
        {{QStringLiteral("bogus"), QStringLiteral("x.mdb")}, 2, {}, QStringLiteral("nerimdb: comando desconhecido: bogus\nuso: nerimdb ")},
        {{QStringLiteral("bo\tgus")}, 2, {}, QStringLiteral("nerimdb: comando desconhecido: bo\\tgus\n")},
        {{QStringLiteral("tables"), QStringLiteral("x.mdb"), QStringLiteral("--nada")}, 2, {}, QStringLiteral("nerimdb: opção desconhecida: --nada\n")},
        {{QStringLiteral("tables"), QStringLiteral("x.mdb"), QStringLiteral("--pwd")}, 2, {}, QStringLiteral("nerimdb: falta o valor de --pwd\n")},
        {{QStringLiteral("sql"), QStringLiteral("x.mdb"), QStringLiteral("S"), QStringLiteral("--connect=ODBC;")}, 2, {},
         QStringLiteral("nerimdb: a opção --connect não se aplica ao comando sql\nuso: nerimdb sql ")},
        {{QStringLiteral("link"), QStringLiteral("x.mdb"), QStringLiteral("T")}, 2, {}, QStringLiteral("nerimdb: link precisa de --connect\n")},
        {{QStringLiteral("password"), QStringLiteral("x.mdb"), QStringLiteral("--new"), QStringLiteral("b")}, 2, {},
         QStringLiteral("nerimdb: falta a senha atual (--old, --old-file ou NERIMDB_OLD_PWD)\n")},
        {{QStringLiteral("sql"), QStringLiteral("x.mdb"), QStringLiteral("S"), QStringLiteral("--pwd=a"), QStringLiteral("--pwd-file=b")}, 2, {},
         QStringLiteral("nerimdb: use --pwd ou --pwd-file, não as duas\n")},
    };
    for (const Caso& c : casos) {
        // Labels any failure inside the loop with the arguments of the case.
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        Outcome r = nerimdb(c.args);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        // Prefix checks leave the rest of the usage text free to change.
        EXPECT_TRUE(c.out.isEmpty() ? r.out.isEmpty() : r.out.startsWith(c.out)) << r.out.toStdString();
        EXPECT_TRUE(c.err.isEmpty() ? r.err.isEmpty() : r.err.startsWith(c.err)) << r.err.toStdString();
    }
    // A command's help names its own options only.
    Outcome h = nerimdb({QStringLiteral("password"), QStringLiteral("-h")});
    EXPECT_TRUE(h.out.contains(QLatin1String("--old-file ARQUIVO")));
    // The password command's help names its file option but not --pwd, which belongs to the other
    // commands.
    EXPECT_FALSE(h.out.contains(QLatin1String("--pwd")));
    Outcome v = nerimdb({QStringLiteral("--version")});
    EXPECT_EQ(v.code, 0);
    // The expected version line is built from the NERIM_VERSAO_* macros, so it follows them
    // without editing the test.
    EXPECT_EQ(v.out, QStringLiteral("nerimdb %1.%2.%3\n").arg(NERIM_VERSAO_MAIOR).arg(NERIM_VERSAO_MENOR).arg(NERIM_VERSAO_REVISAO));
    EXPECT_TRUE(v.err.isEmpty());
}

// Options anywhere, in both forms, and "--" before a name that looks like one.
TEST(Nerimdb, OptionsAnywhere)
{
    QTemporaryDir dir;
    // The tool runs inside the temporary folder, so the relative name '-b.mdb' is created there;
    // '--' makes it a file name rather than an option, and --pwd=s3 given before it still applies
    // to create.
    ASSERT_EQ(nerimdb({QStringLiteral("create"), QStringLiteral("--pwd=s3"), QStringLiteral("--"), QStringLiteral("-b.mdb")}, {}, {},
                      dir.path()).code, 0);
    ASSERT_TRUE(QFile::exists(dir.filePath(QStringLiteral("-b.mdb"))));
    const QString f = dir.filePath(QStringLiteral("-b.mdb"));
    // --pwd placed before the command and --trace placed between the command and the file are both
    // accepted; the trace goes to standard error, where the statement text appears.
    Outcome r = nerimdb({QStringLiteral("--pwd"), QStringLiteral("s3"), QStringLiteral("sql"), QStringLiteral("--trace"), f,
                         QStringLiteral("CREATE TABLE T (x LONG)")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QLatin1String("CREATE TABLE"))) << r.err.toStdString();
    // The '=' form placed after the file works too.
    EXPECT_EQ(nerimdb({QStringLiteral("tables"), f, QStringLiteral("--pwd=s3")}).out, QStringLiteral("T\t\n"));
}

// The password from a file, standard input or the environment: each opens the
// database; a source that gives no line is refused, never taken as "no password".
TEST(Nerimdb, PasswordsOffTheCommandLine)
{
    QTemporaryDir dir;
    const QString f = dir.filePath(QStringLiteral("s.mdb"));
    const QString arquivo = dir.filePath(QStringLiteral("senha"));
    const QString vazio = dir.filePath(QStringLiteral("vazio"));
    QFile a(arquivo);
    ASSERT_TRUE(a.open(QIODevice::WriteOnly));
    // Only the first line of the file is the password, its space included; the --pwd='se cr3t'
    // call below opens the database created from it.
    a.write("se cr3t\nsegunda linha\n");
    a.close();
    // An empty file, opened for writing and closed at once, for the case that yields no line at
    // all.
    QFile(vazio).open(QIODevice::WriteOnly);
    ASSERT_EQ(nerimdb({QStringLiteral("create"), f, QStringLiteral("--pwd-file"), arquivo}).code, 0);
    ASSERT_EQ(nerimdb({QStringLiteral("sql"), f, QStringLiteral("CREATE TABLE T (x LONG)"), QStringLiteral("--pwd=se cr3t")}).code, 0);

    const QString select = QStringLiteral("SELECT COUNT(*) AS N FROM T");
    const QStringList sql = {QStringLiteral("sql"), f, select};
    struct Caso { const char* nome; QStringList opcoes; QByteArray entrada; QList<QPair<QString, QString>> ambiente; int code; QString err; };
    // Each case runs the same count query with another password source: a CRLF ending or a missing
    // final line end still gives 'se cr3t', an option wins over NERIMDB_PWD, and a source with no
    // line exits with 2 before opening, unlike a wrong password, which opens and fails with 1.
    const Caso casos[] = {
        {"file", {QStringLiteral("--pwd-file"), arquivo}, {}, {}, 0, {}},
        {"stdin, CRLF", {QStringLiteral("--pwd-file=-")}, "se cr3t\r\n", {}, 0, {}},
        {"stdin, no line end", {QStringLiteral("--pwd-file"), QStringLiteral("-")}, "se cr3t", {}, 0, {}},
        {"environment", {}, {}, {{QStringLiteral("NERIMDB_PWD"), QStringLiteral("se cr3t")}}, 0, {}},
        {"option before environment", {QStringLiteral("--pwd=se cr3t")}, {}, {{QStringLiteral("NERIMDB_PWD"), QStringLiteral("x")}}, 0, {}},
        {"wrong password", {QStringLiteral("--pwd-file=-")}, "outra\n", {}, 1, QStringLiteral("nerimdb: erro 3031: ")},
        {"empty input", {QStringLiteral("--pwd-file=-")}, {}, {}, 2, QStringLiteral("nerimdb: a entrada padrão terminou antes da senha")},
        {"empty file", {QStringLiteral("--pwd-file"), vazio}, {}, {}, 2, QStringLiteral("nerimdb: ") + vazio + QStringLiteral(" terminou antes")},
        {"missing file", {QStringLiteral("--pwd-file=/nao/existe")}, {}, {}, 2,
         QStringLiteral("nerimdb: não foi possível ler a senha de /nao/existe: ")},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The options follow the SQL argument, after the file.
        Outcome r = nerimdb(sql + c.opcoes, c.entrada, c.ambiente);
        EXPECT_EQ(r.code, c.code) << r.err.toStdString();
        if (c.code == 0) {
            EXPECT_EQ(r.out, QStringLiteral("N\n0\n"));
        }
        EXPECT_TRUE(c.err.isEmpty() ? r.err.isEmpty() : r.err.startsWith(c.err)) << r.err.toStdString();
    }

    // Both of password's secrets on standard input: the current one first.
    Outcome r = nerimdb({QStringLiteral("password"), f, QStringLiteral("--old-file=-"), QStringLiteral("--new-file=-")}, "se cr3t\nnova\n");
    // Both reads share one input stream: --old-file=- takes the first line and --new-file=- the
    // second.
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(nerimdb(sql, {}, {{QStringLiteral("NERIMDB_PWD"), QStringLiteral("nova")}}).code, 0);
    // A second line missing changes nothing.
    r = nerimdb({QStringLiteral("password"), f, QStringLiteral("--old-file=-"), QStringLiteral("--new-file=-")}, "nova\n");
    // With only one line the new password is missing, so the run exits with 2, and the check after
    // it shows 'nova' still opens the file.
    EXPECT_EQ(r.code, 2);
    EXPECT_EQ(nerimdb(sql, {}, {{QStringLiteral("NERIMDB_PWD"), QStringLiteral("nova")}}).code, 0);
    // From the environment, to no password at all.
    r = nerimdb({QStringLiteral("password"), f}, {},
                {{QStringLiteral("NERIMDB_OLD_PWD"), QStringLiteral("nova")}, {QStringLiteral("NERIMDB_NEW_PWD"), QString()}});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // With no password variables set the call gives no password, and the database now opens that
    // way.
    EXPECT_EQ(nerimdb(sql).code, 0);
}

TEST(Nerimdb, ValuesCannotForgeRowsOrTerminalCodes)
{
    QTemporaryDir dir;
    QString f = dir.filePath(QStringLiteral("esc.mdb"));
    nerimdb({QStringLiteral("create"), f});
    nerimdb({QStringLiteral("sql"), f, QStringLiteral("CREATE TABLE T (Id LONG, Nome TEXT(40))")});
    // Row 1 would look like two rows of three columns if tab and newline were printed raw; row 2
    // carries a carriage return, an ESC sequence and a backslash; rows 3 and 4 set the text NULL
    // against a real null; row 5 mixes non-ASCII letters with DEL and a C1 code.
    const char* inserts[] = {
        "INSERT INTO T VALUES (1, 'a' & CHR(9) & 'b' & CHR(10) & '2' & CHR(9) & 'falso')",
        "INSERT INTO T VALUES (2, 'c' & CHR(13) & CHR(27) & '[2J' & CHR(92) & 'n')",
        "INSERT INTO T VALUES (3, 'NULL')",
        "INSERT INTO T VALUES (4, NULL)",
        "INSERT INTO T VALUES (5, 'ação ' & CHR(127) & CHR(155))",
    };
    for (const char* s : inserts) ASSERT_EQ(nerimdb({QStringLiteral("sql"), f, QString::fromUtf8(s)}).code, 0) << s;
    // The alias holds a tab, so the header line goes through the same escaping as the values.
    Outcome r = nerimdb({QStringLiteral("sql"), f, QStringLiteral("SELECT Id, Nome AS [x\ty] FROM T ORDER BY Id")});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    // Control characters become backslash-t, -n, -r or -xNN, a backslash is doubled, and a text
    // equal to NULL gets a leading backslash, so only a real null prints a bare NULL; letters
    // beyond ASCII stay as UTF-8.
    EXPECT_EQ(r.out, QString::fromUtf8("Id\tx\\ty\n"
                                       "1\ta\\tb\\n2\\tfalso\n"
                                       "2\tc\\r\\x1b[2J\\\\n\n"
                                       "3\t\\NULL\n"
                                       "4\tNULL\n"
                                       "5\tação \\x7f\\x9b\n"));
}

// A path that is no plain file is refused at once, by every command that
// opens one, with the message of a file that is no database.
TEST(Nerimdb, RefusesWhatIsNotAPlainFile)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fila.mdb"));
    // Opening a named pipe for reading waits for a writer, so a tool that opened it instead of
    // refusing would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString nulo = dir.filePath(QStringLiteral("nulo.mdb"));
    // A symbolic link to /dev/null, a device rather than a plain file.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), nulo));
    const QString pasta = dir.filePath(QStringLiteral("pasta.mdb"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("pasta.mdb")));
    struct C { QString path; long number; };
    // The pipe and the device expect one error number and the folder another.
    const C cases[] = {{fifo, 3343}, {nulo, 3343}, {pasta, 3024}};
    const QStringList commands[] = {
        {QStringLiteral("tables")},
        {QStringLiteral("sql"), QStringLiteral("SELECT 1 AS N")},
        {QStringLiteral("password"), QStringLiteral("--old"), QString(), QStringLiteral("--new"), QStringLiteral("x")},
    };
    for (const C& c : cases)
        for (const QStringList& cmd : commands) {
            QStringList args = cmd;
            // The path goes right after the command word, before the command's other arguments.
            args.insert(1, c.path);
            const Outcome r = nerimdb(args);
            EXPECT_EQ(r.code, 1) << args.join(u' ').toStdString();
            // The expected text comes from errorDescription with the path as its argument, so it
            // follows the engine's own wording.
            EXPECT_EQ(r.err, QStringLiteral("nerimdb: erro %1: %2\n").arg(c.number).arg(errorDescription(c.number, {c.path})))
                << args.join(u' ').toStdString();
            // A refused path gets no lock file; lockFilePath gives the name the engine would use
            // for it.
            EXPECT_FALSE(QFile::exists(lockFilePath(c.path))) << args.join(u' ').toStdString();
        }
}
