// Jet statements run on a real file and give Jet's results.
#include "fixture.h"

#include <QRegularExpression>

#include <sqlite3.h>

using namespace nerim::db;

namespace {

// One statement and every row it must give.
struct Case {
    const char* sql;
    // An empty string means no row. A Null value reads as NULL.
    const char* expected;    // rows joined by "|", values by tabs
};
// Lets gtest show the statement text, instead of the struct's bytes, when a parameter case fails.
void PrintTo(const Case& c, std::ostream* os) { *os << c.sql; }

// A parameterized fixture: each case in kCases runs on a fresh file holding table T with the three
// rows below.
class JetSql : public test::DbTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        // The base SetUp creates the file and opens db. It must run before the first exec.
        DbTest::SetUp();
        exec(QStringLiteral("CREATE TABLE T (Id LONG, Nome TEXT(30), Dia DATETIME, Valor CURRENCY, Ativo YESNO, Obs MEMO)"));
        // Row 1 holds an accented name, a date with a time stored as a day number, money 12.5,
        // Ativo True and a Null Obs.
        exec(QStringLiteral("INSERT INTO T VALUES (1, 'Ação', CDBL(CVDATE('25/12/2020 10:11:12')), 12.5, TRUE, NULL)"));
        // Row 2 holds a midnight date, zero money and Ativo False. Its Obs is an empty text, not
        // Null, so ISNULL(Obs) tells rows 1 and 2 apart.
        exec(QStringLiteral("INSERT INTO T VALUES (2, 'beta', CDBL(CVDATE('13/12/2026')), 0, FALSE, '')"));
        // Row 3 gives only Id and Obs. Nome, Dia and Valor stay Null, but the left-out Ativo is
        // stored as No, which the cases below rely on.
        exec(QStringLiteral("INSERT INTO T (Id, Obs) VALUES (3, 'x')"));
    }
};

const Case kCases[] = {
    // constants and yes/no
    {"SELECT Id FROM T WHERE Ativo = TRUE", "1"},
    {"SELECT Id FROM T WHERE Ativo = FALSE ORDER BY Id", "2|3"},     // yes/no left out of the INSERT is No
    {"SELECT Ativo FROM T WHERE Id = 1", "-1"},
    {"SELECT TRUE, FALSE", "-1\t0"},
    // text compares without case; Nulls sort first
    {"SELECT Id FROM T WHERE Nome = 'AÇÃO'", "1"},
    {"SELECT Id FROM T WHERE Nome = 'BETA'", "2"},
    {"SELECT Id FROM T WHERE TRIM(Nome) = 'BETA' AND 'a' = 'A'", "2"},
    {"SELECT Id FROM T WHERE Nome IN ('BETA', 'x')", "2"},
    {"SELECT Id FROM T ORDER BY Nome", "3|1|2"},
    {"SELECT Id FROM T ORDER BY Nome DESC", "2|1|3"},
    // Jet wildcards
    {"SELECT Id FROM T WHERE Nome LIKE 'B*'", "2"},
    {"SELECT Id FROM T WHERE Nome LIKE '?eta'", "2"},
    {"SELECT Id FROM T WHERE Nome LIKE 'b%'", ""},
    {"SELECT Id FROM T WHERE Nome LIKE '[a-b]*' ORDER BY Id", "1|2"},
    {"SELECT Id FROM T WHERE Nome LIKE '[!a]*'", "2"},
    {"SELECT COUNT(*) FROM T WHERE '12a' LIKE '##a'", "3"},
    // nulls
    {"SELECT Id FROM T WHERE ISNULL(Nome)", "3"},
    {"SELECT Id FROM T WHERE NOT ISNULL(Nome) ORDER BY Id", "1|2"},
    {"SELECT ISNULL(Obs) FROM T ORDER BY Id", "-1|0|0"},
    {"SELECT Obs FROM T ORDER BY Id", "NULL||x"},
    // & joins, Null as empty
    {"SELECT Nome & '-' & Obs FROM T ORDER BY Id", "Ação-|beta-|-x"},
    {"SELECT Id & '' FROM T WHERE Id = 1", "1"},
    {"SELECT 1 + 2 & 'x'", "3x"},
    {"SELECT NULL & NULL", "NULL"},
    {"SELECT \"dupla\" & ' e '' simples'", "dupla e ' simples"},
    // IIF, IN (SELECT), qualified names, TOP, MOD
    {"SELECT IIF(Ativo, 'S', 'N') FROM T ORDER BY Id", "S|N|N"},
    {"SELECT Id FROM T WHERE T.Id IN (SELECT Max(X.Id) AS Id FROM T AS X WHERE NOT ISNULL(X.Nome))", "2"},
    {"SELECT TOP 2 Id FROM T ORDER BY Id DESC", "3|2"},
    {"SELECT A.Id, B.Id FROM (T AS A INNER JOIN T AS B ON A.Id = B.Id + 1) WHERE A.Valor BETWEEN -1 AND 100 ORDER BY A.Id", "2\t1"},
    {"SELECT A.Id FROM T AS A LEFT JOIN T AS B ON A.Nome = B.Obs WHERE B.Id IS NULL ORDER BY A.Id", "1|2|3"},
    {"SELECT Id FROM T WHERE Obs LIKE '[x]' OR Nome LIKE '*[*]*'", "3"},
    {"SELECT 7 MOD 3", "1"},
    // "/" always divides as floating point
    {"SELECT 5/2, 10/4, 2 * 3 / 4, 1 + 1 / 2, 7 \\ 2, 6 / 3", "2.5\t2.5\t1.5\t1.5\t3\t2"},
    // a date literal is a date; month first, day first when the first number cannot be a month
    {"SELECT #12/25/2026#, #13/12/2026#, #2026-12-13 10:00#", "25/12/2026 00:00:00\t13/12/2026 00:00:00\t13/12/2026 10:00:00"},
    // a comparison is -1 or 0 everywhere; a whole condition still finds its rows
    {"SELECT (1=1), (1=2), 1 < 2", "-1\t0\t-1"},
    {"SELECT Id FROM T WHERE (Id > 1) = TRUE ORDER BY Id", "2|3"},
    {"SELECT A.Id FROM T AS A INNER JOIN T AS B ON (A.Id = B.Id) WHERE (A.Id = 2) ORDER BY A.Id", "2"},
    {"SELECT Id FROM T WHERE ((Id > 1) = FALSE) OR (Id = 3 AND (Obs = 'y') = FALSE) ORDER BY Id", "1|3"},
    {"SELECT IIF(Id = 1, 'um', 'outro'), IIF((Id = 1) = -1, 1, 0) FROM T ORDER BY Id", "um\t1|outro\t0|outro\t0"},
    // "+" of two texts joins them; with a Null gives Null; numbers add
    {"SELECT 'a' + 'b', '1' + '2', 1 + 2, 'x' + NULL, 1.5 + '2'", "ab\t12\t3\tNULL\t3.5"},
    {"SELECT Nome + Obs, Id + 1, Id + Id * 2 FROM T ORDER BY Id", "NULL\t2\t3|beta\t3\t6|NULL\t4\t9"},
    {"SELECT 1 - 2 + 3, 10 - 2 - 3, 2 + 3 * 4, -1 + 2, (1 + 2) * 3, 1 + -2", "2\t5\t14\t1\t9\t-1"},
    // Currency rounds a half to even
    {"SELECT CCUR(0.03125), CCUR(0.03135), CCUR(-0.00005)", "0.0312\t0.0314\t0"},
    {"SELECT 7 \\ 2, -7 \\ 2, 2 ^ 3 + 1, 2 * 3 ^ 2, (Id + 9) \\ 2 FROM T WHERE Id = 1", "3\t-3\t9\t18\t5"},
    {"SELECT 2.5 \\ 1, 3.5 \\ 1", "2\t4"},
    {"SELECT [Id] FROM [T] WHERE [Nome] = 'beta'", "2"},
    // dates as day numbers, read and written day/month/year
    {"SELECT CDBL(CVDATE('25/12/2020 10:11:12'))", "44190.4244444444"},
    {"SELECT Id FROM T WHERE Dia = CDBL(CVDATE('25/12/2020 10:11:12'))", "1"},
    {"SELECT Id FROM T WHERE Dia > #12/01/2026#", "2"},
    {"SELECT Dia FROM T WHERE Id = 1", "25/12/2020 10:11:12"},
    {"SELECT COUNT(Id) AS Total FROM T WHERE FORMAT(Dia,'DD/MM/YYYY') = FORMAT('25/12/2020','DD/MM/YYYY')", "1"},
    {"SELECT DateValue(Dia), CDBL(DateValue(Dia)) FROM T WHERE Id = 1", "25/12/2020 00:00:00\t44190"},
    {"SELECT FORMAT(Dia,'YYYY/') & CHOOSE(FORMAT(Dia,'M'),1,1,2,2,3,3,4,4,5,5,6,6) FROM T WHERE Id = 1", "2020/6"},
    {"SELECT FORMAT(Dia,'YYYY/') & IIF(FORMAT(Dia,'Q') <= 2, 1, 2) FROM T WHERE Id = 1", "2020/2"},
    {"SELECT DATEDIFF('D', CVDATE('01/12/2026'), Dia) FROM T WHERE Id = 2", "12"},
    {"SELECT DATEDIFF('M', CVDATE('31/01/2026'), CVDATE('01/02/2026'))", "1"},
    {"SELECT DATEDIFF('Y', CVDATE('01/01/2026'), CVDATE('01/01/2027'))", "365"},
    {"SELECT FORMAT(DATEADD('M', 1, CVDATE('31/01/2026')), 'DD/MM/YYYY')", "28/02/2026"},
    {"SELECT FORMAT(DATEADD('D', -1, CVDATE('01/03/2024')), 'DD/MM/YYYY')", "29/02/2024"},
    {"SELECT FORMAT(DATEADD('Y', 2, CVDATE('30/12/2026')), 'DD/MM/YYYY')", "01/01/2027"},
    {"SELECT NOW() > CDBL(CVDATE('01/01/2026'))", "-1"},
    // the ends of the range of dates
    {"SELECT FORMAT(CVDATE('31/12/9999 23:59:59'), 'dd/mm/yyyy hh:nn:ss'), FORMAT(CVDATE('01/01/0100'), 'dd/mm/yyyy')", "31/12/9999 23:59:59\t01/01/0100"},
    {"SELECT FORMAT(DATESERIAL(9999, 12, 31), 'dd/mm/yyyy'), FORMAT(DATESERIAL(2026, 14, 1), 'dd/mm/yyyy'), FORMAT(DATESERIAL(2026, 3, 0), 'dd/mm/yyyy')", "31/12/9999\t01/02/2027\t28/02/2026"},
    {"SELECT YEAR(2958465.99999999), YEAR(-657434.5)", "9999\t100"},
    // VB functions
    {"SELECT VAL('12.5abc'), VAL(' 1 2'), VAL('x')", "12.5\t12\t0"},
    {"SELECT MID('abcdef', 2, 3), MID('abcdef', 4)", "bcd\tdef"},
    {"SELECT INSTR('abcABC', 'C'), INSTR(4, 'abcabc', 'a'), INSTR('abc', 'z')", "3\t4\t0"},
    {"SELECT UCASE(Nome) FROM T WHERE Id = 1", "AÇÃO"},
    {"SELECT '[' & TRIM('  a b  ') & ']'", "[a b]"},
    {"SELECT ASC('A'), STR(5), STR(-5)", "65\t 5\t-5"},
    {"SELECT ISDATE('31/12/2026'), ISDATE('31/02/2026'), ISDATE(NULL)", "-1\t0\t0"},
    {"SELECT ISNUMERIC('1,5'), ISNUMERIC('abc'), ISNUMERIC(Valor) FROM T WHERE Id = 1", "-1\t0\t-1"},
    {"SELECT ISNUMERIC('inf'), ISNUMERIC('nan'), ISNUMERIC(' Infinity')", "0\t0\t0"},
    {"SELECT INT(-1.5), INT(1.9), CDBL('1,5')", "-2\t1\t1.5"},
    {"SELECT CHOOSE(2, 'a', 'b', 'c'), CHOOSE(9, 'a')", "b\tNULL"},
    {"SELECT LEFT('abc', 2), RIGHT('abc', 2), LEN('abc')", "ab\tbc\t3"},
    // money and aggregates
    {"SELECT SUM(Valor) FROM T", "12.5"},
    {"SELECT FIRST(Nome), LAST(Id), MAX(Dia) FROM (SELECT * FROM T ORDER BY Id)", "Ação\t3\t13/12/2026 00:00:00"},
    {"SELECT Valor FROM T WHERE Id = 1", "12.5"},
};

// Each instance is named caseN after its index in kCases, since the SQL text cannot serve as a
// gtest test name.
std::string name(const ::testing::TestParamInfo<Case>& info) { return "case" + std::to_string(info.index); }

} // namespace

// An EngineError from the statement becomes a failure that names the statement and its message,
// rather than escaping the test.
TEST_P(JetSql, GivesJetResult)
{
    const Case& c = GetParam();
    QStringList got;
    try {
        got = rows(QString::fromUtf8(c.sql));
    } catch (const EngineError& e) {
        FAIL() << c.sql << " raised " << e.what();
    }
    // The rows are joined with "|" to match the form of expected, so a statement with no rows
    // compares as the empty string.
    EXPECT_EQ(got.join(QLatin1Char('|')).toStdString(), std::string(c.expected)) << c.sql;
}

// Runs GivesJetResult once for every entry of kCases, named by name.
INSTANTIATE_TEST_SUITE_P(Statements, JetSql, ::testing::ValuesIn(kCases), name);

// Plain TEST_F tests that reuse JetSql's SetUp, and so start from the same table T and its three
// rows. None of them reads a parameter.
class JetCommands : public JetSql {};

// Id >= 2 matches rows 2 and 3, so the first UPDATE affects 2 rows. A WHERE or an INSERT … SELECT
// that finds nothing reports 0.
TEST_F(JetCommands, ActionQueriesReportAffectedRows)
{
    exec(QStringLiteral("UPDATE T SET T.Valor = 1, T.Obs = 'y' WHERE Id >= 2"));
    EXPECT_EQ(db->recordsAffected(), 2);
    EXPECT_EQ(rows(QStringLiteral("SELECT Valor, Obs FROM T WHERE Id = 3")), QStringList{QStringLiteral("1\ty")});
    exec(QStringLiteral("UPDATE T SET Nome = 'z' WHERE Id = 99"));
    EXPECT_EQ(db->recordsAffected(), 0);
    exec(QStringLiteral("INSERT INTO T (Id) SELECT Id + 10 FROM T WHERE Id = 99"));
    EXPECT_EQ(db->recordsAffected(), 0);
    // "DELETE *" and "DELETE T.*" are Jet forms. Each one removes exactly the row its WHERE names.
    exec(QStringLiteral("DELETE * FROM T WHERE Id = 3"));
    EXPECT_EQ(db->recordsAffected(), 1);
    exec(QStringLiteral("DELETE T.* FROM T WHERE Id = 2"));
    EXPECT_EQ(db->recordsAffected(), 1);
    // the mark-applied statement of the history store
    exec(QStringLiteral(" Update T Set T.Ativo =  TRUE  WHERE T.Id in ( SELECT Max(Tbl.Id) AS Id FROM T as Tbl WHERE Tbl.Nome='ação' AND  ISNULL(Tbl.Obs)  )"));
    // The subquery matches 'ação' without case. Row 1 is the only row whose Obs is Null and whose
    // name matches, so its Id is the Max, and one row is marked.
    EXPECT_EQ(db->recordsAffected(), 1);
}

// @@IDENTITY answers per connection. This connection's two inserts gave counters 1 and 2. The
// second engine's insert takes 3, which only that engine sees.
TEST_F(JetCommands, IdentityIsTheCounterOfThisConnectionsLastInsert)
{
    exec(QStringLiteral("CREATE TABLE H (Contador COUNTER, Nome TEXT(10), Ok YESNO)"));
    exec(QStringLiteral("INSERT INTO H (Nome, Ok) VALUES ('a', TRUE)"));
    exec(QStringLiteral("INSERT INTO H (Nome, Ok) VALUES ('b', FALSE)"));
    // another program's insert in between does not change this connection's answer
    DBEngine outro;
    // A second DBEngine stands for another program with its own connection to the same file.
    auto segunda = outro.openDatabase(path);
    segunda->execute(QStringLiteral("INSERT INTO H (Nome) VALUES ('c')"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT @@IDENTITY AS Contador")), QStringLiteral("2"));
    EXPECT_EQ(scalar(QStringLiteral("select @@identity")), QStringLiteral("2"));
    auto rs = segunda->openRecordset(QStringLiteral("SELECT @@IDENTITY"), dbOpenSnapshot);
    EXPECT_EQ(rs->fields()[0].value().toPlainText(), QStringLiteral("3"));
    rs->close();
    segunda->close();
    // other "@@" words stay unknown
    EXPECT_EQ(test::errorOf([&] { rows(QStringLiteral("SELECT @@IDENTITYX")); }), 3075);
    EXPECT_EQ(test::errorOf([&] { rows(QStringLiteral("SELECT @@ROWCOUNT")); }), 3075);
}

// Any nonzero value written to a yes/no column is stored as -1, so 1 and 7 both read back as -1
// and match TRUE.
TEST_F(JetCommands, YesNoHoldsMinusOneOrZero)
{
    exec(QStringLiteral("UPDATE T SET Ativo = 1 WHERE Id = 2"));
    exec(QStringLiteral("INSERT INTO T (Id, Ativo) VALUES (4, 7)"));
    EXPECT_EQ(rows(QStringLiteral("SELECT Id, Ativo FROM T WHERE Ativo = TRUE ORDER BY Id")),
              (QStringList{QStringLiteral("1\t-1"), QStringLiteral("2\t-1"), QStringLiteral("4\t-1")}));
    // still so after the table is remade
    exec(QStringLiteral("ALTER TABLE T ALTER COLUMN Nome TEXT(40)"));
    exec(QStringLiteral("UPDATE T SET Ativo = 5 WHERE Id = 3"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Ativo FROM T WHERE Id = 3")), QStringLiteral("-1"));
}

// Only Precos row 2 has Novo > 25, so T row 2 gets 30 and 'novo'. Row 1 keeps 12.5 and Null, and
// row 3 has no Precos row at all.
TEST_F(JetCommands, UpdateThroughAJoin)
{
    exec(QStringLiteral("CREATE TABLE Precos (Id LONG, Novo CURRENCY)"));
    exec(QStringLiteral("INSERT INTO Precos VALUES (1, 20)"));
    exec(QStringLiteral("INSERT INTO Precos VALUES (2, 30)"));
    exec(QStringLiteral("UPDATE T INNER JOIN Precos AS P ON T.Id = P.Id SET T.Valor = P.Novo, T.Obs = 'novo' WHERE P.Novo > 25"));
    EXPECT_EQ(db->recordsAffected(), 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT Valor, Obs FROM T ORDER BY Id")).join(QLatin1Char('|')), QStringLiteral("12.5\tNULL|30\tnovo|NULL\tx"));
}

// SELECT … INTO makes the table from the source columns' types: Nome keeps TEXT(30), Dia stays a
// date and Ativo stays yes/no. The computed Grito column is filled from the expression.
TEST_F(JetCommands, MakeTableQuery)
{
    exec(QStringLiteral("SELECT Id, Nome, Dia, Ativo, Nome & '!' AS Grito INTO Copia FROM T WHERE Id <= 2"));
    EXPECT_EQ(db->recordsAffected(), 2);
    Fields f = db->tableDefs().item(QStringLiteral("Copia")).fields();
    EXPECT_EQ(f.item(QStringLiteral("Nome")).type(), DataType::Text);
    EXPECT_EQ(f.item(QStringLiteral("Nome")).size(), 30);
    EXPECT_EQ(f.item(QStringLiteral("Dia")).type(), DataType::Date);
    EXPECT_EQ(f.item(QStringLiteral("Ativo")).type(), DataType::Boolean);
    EXPECT_EQ(rows(QStringLiteral("SELECT Grito FROM Copia ORDER BY Id")), (QStringList{QString::fromUtf8("Ação!"), QStringLiteral("beta!")}));
    // Making a table that already exists fails with 3010, the same number as CREATE TABLE on an
    // existing name.
    EXPECT_EQ(test::errorOf([&] { exec(QStringLiteral("SELECT * INTO Copia FROM T")); }), 3010);
}

// "ab" plus a NUL plus 27 digits comes to exactly 30 characters, the size of Nome.
TEST_F(JetCommands, TextWithANulFillsItsFieldWhole)
{
    // TEXT(30): thirty characters with a NUL among them are stored whole (a
    // thirty-first is refused, see ErrorNumbersOfStatements)
    exec(QStringLiteral("INSERT INTO T (Nome) VALUES ('ab' & CHR(0) & '012345678901234567890123456')"));
    // LIKE 'ab*' still matches, so the NUL does not cut the stored text short.
    const QStringList r = rows(QStringLiteral("SELECT Nome FROM T WHERE Nome LIKE 'ab*'"));
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0], QStringLiteral("ab") + QChar(0) + QStringLiteral("012345678901234567890123456"));
}

// LEN gives 4: the mark plus "bom". UCASE leaves the mark as it is, and the NUL from CHR(0) stays
// in the joined text.
TEST_F(JetCommands, TextBeginningWithU_FEFFKeepsIt)
{
    // U+FEFF is a character of the text here, not a byte order mark to drop:
    // read back, as a function's argument, and as one piece of a joined text
    const QString marca(QChar(0xFEFF));
    exec(QStringLiteral("INSERT INTO T (Nome) VALUES ('") + marca + QStringLiteral("bom')"));
    EXPECT_EQ(rows(QStringLiteral("SELECT Nome, UCASE(Nome), LEN(Nome), 'x' & CHR(0) & '") + marca +
                   QStringLiteral("' FROM T WHERE Nome LIKE '*bom'")),
              QStringList{marca + QStringLiteral("bom\t") + marca + QStringLiteral("BOM\t4\tx") + QChar(0) + marca});
}

// Row 2 would become "beta" plus 31 characters, 35 in all. The whole statement is undone, so row
// 1's 'changed' is gone too and recordsAffected reads 0.
TEST_F(JetCommands, FailingStatementChangesNothing)
{
    // the second row would overflow TEXT(30): the first must not change either
    EXPECT_EQ(test::errorOf([&] { exec(QStringLiteral("UPDATE T SET Nome = IIF(Id = 2, Nome & '0123456789012345678901234567890', 'changed')")); }), 3163);
    EXPECT_EQ(rows(QStringLiteral("SELECT Nome FROM T WHERE Id = 1")), QStringList{QStringLiteral("Ação")});
    EXPECT_EQ(db->recordsAffected(), 0);
}

// Each statement must raise the given Jet or VB error number.
TEST_F(JetCommands, ErrorNumbersOfStatements)
{
    struct E { const char* sql; long number; };
    const E cases[] = {
        {"SELECT * FROM Nope", 3078},
        {"SELECT Nope FROM T", 3061},
        {"SELECT FOO(1) FROM T", 3085},
        {"INSERT INTO T (Nome) VALUES ('0123456789012345678901234567890')", 3163},
        // a NUL does not hide the characters after it from the field's size
        {"INSERT INTO T (Nome) VALUES (CHR(0) & '0123456789012345678901234567890')", 3163},
        {"INSERT INTO T (Nome) VALUES ('0123456789' & CHR(0) & '01234567890123456789')", 3163},
        {"CREATE TABLE T (x LONG)", 3010},
        {"DROP TABLE Nope", 3376},
        {"ALTER TABLE T ADD COLUMN Nome TEXT(5)", 3380},
        {"ALTER TABLE T DROP COLUMN Nope", 3381},
        {"DROP INDEX Nope ON T", 3372},
        {"DROP INDEX X ON Nope", 3371},
        {"CREATE TABLE X (a WIDGET)", 3259},
        {"UPDATE T SET", 3144},
        {"INSERT INTO T (Id VALUES", 3134},
        {"SELECT 'open", 3075},
        {"SELECT CVDATE('31/02/2026')", 3464},
        {"GRANT ALL", 3129},
        // dates hold the years 100 to 9999: overflow (6), or invalid argument (5) for DATESERIAL
        {"SELECT YEAR(1E300)", 6},
        {"SELECT HOUR(1E300 * 1E300)", 6},
        {"SELECT FORMAT(9E15, 'dd/mm/yyyy')", 6},
        {"SELECT CVDATE(3000000)", 6},
        {"SELECT CVDATE(-700000)", 6},
        {"SELECT DateValue(1E300)", 6},
        {"SELECT DATEADD('yyyy', 9000, #1/1/2026#)", 6},
        {"SELECT DATEADD('m', 1E300, #1/1/2026#)", 6},
        {"SELECT DATEADD('s', 1E300, #1/1/2026#)", 6},
        {"SELECT DATEADD('d', 3000000, #1/1/2026#)", 6},
        {"SELECT DATEDIFF('d', 1E300, #1/1/2026#)", 6},
        {"SELECT TIMESERIAL(1E15, 0, 0)", 6},
        {"SELECT DATESERIAL(1E9, 1, 1)", 5},
        {"SELECT DATESERIAL(10000, 1, 1)", 5},
        {"SELECT DATESERIAL(9999, 12, 32)", 5},
        {"SELECT DATESERIAL(2026, 1, 1E15)", 5},
        {"SELECT #1/1/10000#", 3075},
        // VB's errors: invalid procedure call (5), overflow (6)
        {"SELECT LEFT('abc', -1)", 5},
        {"SELECT RIGHT('abc', -1)", 5},
        {"SELECT VAL('1e99999')", 6},
        {"SELECT 2 ^ 1E10", 6},
        {"SELECT (-8) ^ 0.5", 5},
    };
    for (const E& c : cases) {
        long n = test::errorOf([&] {
            QString s = QString::fromUtf8(c.sql);
            // SELECT statements are opened as recordsets; every other statement is executed.
            if (s.startsWith(QLatin1String("SELECT"))) rows(s); else exec(s);
        });
        EXPECT_EQ(n, c.number) << c.sql;
        // The engine's error list must hold the same number first, not only the exception.
        if (n) { EXPECT_EQ(engine.errors().front().number, c.number) << c.sql; }
    }
    // Executing a SELECT as a command is refused with 3065.
    EXPECT_EQ(test::errorOf([&] { exec(QStringLiteral("SELECT * FROM T")); }), 3065);

    // SQLite reads a statement only up to a NUL: one anywhere in the text is
    // refused, and nothing of it runs (the DELETE below lost its WHERE).
    const qsizetype antes = rows(QStringLiteral("SELECT Id FROM T")).size();
    for (const QString& s : {QStringLiteral("DELETE FROM T") + QChar(0) + QStringLiteral(" WHERE Id = 1"),
                             QStringLiteral("UPDATE T SET Nome = 'a") + QChar(0) + QStringLiteral("b' WHERE Id = 1")})
        EXPECT_EQ(test::errorOf([&] { exec(s); }), 3075);
    // An unchanged count shows neither statement ran.
    EXPECT_EQ(rows(QStringLiteral("SELECT Id FROM T")).size(), antes);
}

// Each text holds a second statement, or text after a ";". The whole text is refused with 3142
// before anything of it runs.
TEST_F(JetCommands, TextAfterTheStatementIsRefusedAndNothingRuns)
{
    const char* refused[] = {
        "INSERT INTO T (Id) VALUES (7); INSERT INTO T (Id) VALUES (8)",
        "DELETE FROM T WHERE Id = 99; DROP TABLE T",
        "UPDATE T SET Nome = 'x'; WHERE Id = 1",
        "SELECT Id FROM T; SELECT 2",
        "CREATE TABLE Z (a LONG); DROP TABLE T",
        "DROP TABLE T;;x",
    };
    for (const char* sql : refused) {
        QString s = QString::fromUtf8(sql);
        long n = test::errorOf([&] { if (s.startsWith(QLatin1String("SELECT"))) rows(s); else exec(s); });
        EXPECT_EQ(n, 3142) << sql;
        if (n) { EXPECT_EQ(engine.errors().front().description, QStringLiteral("Characters found after end of SQL statement.")); }
    }
    // T is exactly as SetUp left it, and the CREATE TABLE Z before the ";" did not run either.
    EXPECT_EQ(rows(QStringLiteral("SELECT Id, Nome FROM T ORDER BY Id")).join(QLatin1Char('|')), QString::fromUtf8("1\tAção|2\tbeta|3\tNULL"));
    EXPECT_FALSE(db->tableDefs().contains(QStringLiteral("Z")));
    // a trailing ";" alone, and one inside a literal or a comment, stay allowed
    exec(QStringLiteral("UPDATE T SET Obs = 'a;b' WHERE Id = 3;"));
    EXPECT_EQ(db->recordsAffected(), 1);
    exec(QStringLiteral("UPDATE T SET Obs = 'c' WHERE Id = 3 /* ; */ ;;"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Obs FROM T WHERE Id = 3;")), QStringLiteral("c"));
}

// Text orders with accents beside their base letters and without regard to case. "_x" sorts before
// every letter.
TEST_F(JetCommands, TextOrderPutsAccentsWithTheirLetters)
{
    exec(QStringLiteral("CREATE TABLE N (Nome TEXT(20))"));
    for (const char* n : {"Zebra", "ábaco", "abacate", "Abacaxi", "_x", "ação", "acarajé"})
        exec(QStringLiteral("INSERT INTO N VALUES ('%1')").arg(QString::fromUtf8(n)));
    EXPECT_EQ(rows(QStringLiteral("SELECT Nome FROM N ORDER BY Nome")).join(QLatin1Char(',')),
              QString::fromUtf8("_x,abacate,Abacaxi,ábaco,ação,acarajé,Zebra"));
    // Equality ignores case but not accents: 'ABACO' misses "ábaco", and 'ÁBACO' finds it.
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM N WHERE Nome = 'ABACO'")), QStringList{QStringLiteral("0")});
    EXPECT_EQ(rows(QStringLiteral("SELECT COUNT(*) FROM N WHERE Nome = 'ÁBACO'")), QStringList{QStringLiteral("1")});
    exec(QStringLiteral("CREATE UNIQUE INDEX ix ON N (Nome)"));
    // A unique index follows the same rule. 'AÇÃO' duplicates "ação" and fails with 3022, while
    // 'acao', which has no accents, is a different value.
    EXPECT_EQ(test::errorOf([&] { exec(QStringLiteral("INSERT INTO N VALUES ('AÇÃO')")); }), 3022);
    exec(QStringLiteral("INSERT INTO N VALUES ('acao')"));
}

// 'BETA' duplicates "beta" without regard to case and fails with 3022. Null names do not count as
// duplicates, so row 3's Null and the new Null leave 4 rows.
TEST_F(JetCommands, UniqueIndexRefusesDuplicatesWithoutCase)
{
    exec(QStringLiteral("CREATE UNIQUE INDEX ixNome ON T (Nome)"));
    EXPECT_EQ(test::errorOf([&] { exec(QStringLiteral("INSERT INTO T (Id, Nome) VALUES (9, 'BETA')")); }), 3022);
    exec(QStringLiteral("INSERT INTO T (Id, Nome) VALUES (9, NULL)"));    // Nulls are not duplicates
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM T")), QStringLiteral("4"));
}

// A saved query can be used in FROM, and its name alone can stand as the whole statement, giving
// all of its columns.
TEST_F(JetCommands, SavedQueryUsedAsTable)
{
    db->createQueryDef(QStringLiteral("qAtivos"), QStringLiteral("SELECT Id, Nome FROM T WHERE Ativo = TRUE"));
    EXPECT_EQ(rows(QStringLiteral("SELECT Nome FROM qAtivos")), QStringList{QStringLiteral("Ação")});
    EXPECT_EQ(rows(QStringLiteral("qAtivos")), QStringList{QStringLiteral("1\tAção")});
}

// An equality of FORMAT(date,'DD/MM/YYYY') with a day must find the same rows as FORMAT computed
// row by row, while being sent to SQLite as a range on the column.
TEST_F(JetCommands, DayComparisonOnADateColumnRunsAsARange)
{
    // The index on Dia gives the range something to use.
    exec(QStringLiteral("CREATE TABLE H (Id LONG, Codigo TEXT(20), Dia DATETIME, Texto TEXT(20), Marca YESNO)"));
    exec(QStringLiteral("CREATE INDEX ixDia ON H (Dia)"));
    // The last two times lie 0.3 seconds before midnight and round up: id 7 falls on the 13th and
    // id 8 on the 14th. The 13th therefore matches ids 1, 2, 6 and 7.
    const char* days[] = {
        "CDBL(CVDATE('13/12/2026'))",                  // midnight
        "CDBL(CVDATE('13/12/2026 23:59:59'))",
        "CDBL(CVDATE('12/12/2026 23:59:59'))",
        "CDBL(CVDATE('14/12/2026'))",
        "NULL",
        "CDBL(CVDATE('13/12/2026 12:00:00'))",
        "CDBL(CVDATE('12/12/2026')) + 86399.7 / 86400",   // rounds to the 13th
        "CDBL(CVDATE('13/12/2026')) + 86399.7 / 86400",   // rounds to the 14th
        "CDBL(CVDATE('13/12/2025'))",
    };
    int id = 0;
    for (const char* d : days) {
        ++id;
        // Odd ids get Codigo X and even ones Y. Every row holds the text '13/12/2026' in Texto,
        // which is a text column.
        exec(QStringLiteral("INSERT INTO H (Id, Codigo, Dia, Texto) VALUES (%1, '%2', %3, '13/12/2026')").arg(id).arg(id % 2 ? "X" : "Y").arg(QString::fromLatin1(d)));
    }
    struct C { const char* sql; const char* expected; };
    const C cases[] = {
        {"Select Id From H Where codigo = 'X' And FORMAT(DIA,'DD/MM/YYYY') = FORMAT('13/12/2026','DD/MM/YYYY') Order by Id", "1|7"},
        {"Select Id From H Where FORMAT(DIA,'DD/MM/YYYY') = FORMAT('13/12/2026','DD/MM/YYYY') Order by Id", "1|2|6|7"},
        {"Select count(Id) as Total From H where format(dia,'dd/mm/yyyy') = FORMAT('13/12/2026','DD/MM/YYYY')", "4"},
        {"SELECT Id FROM H WHERE FORMAT('13/12/2026', 'DD/MM/YYYY') = FORMAT(H.Dia, 'DD/MM/YYYY') ORDER BY Id", "1|2|6|7"},
        {"SELECT x.Id FROM H AS x WHERE (FORMAT(x.Dia,'DD/MM/YYYY') = FORMAT('13/12/2026 18:00','DD/MM/YYYY')) ORDER BY x.Id", "1|2|6|7"},
        {"SELECT Id FROM H WHERE NOT FORMAT(Dia,'DD/MM/YYYY') = FORMAT('13/12/2026','DD/MM/YYYY') ORDER BY Id", "3|4|8|9"},
        {"SELECT Id FROM H WHERE FORMAT(Dia,'DD/MM/YYYY') = FORMAT('14/12/2026','DD/MM/YYYY') OR Id = 5 ORDER BY Id", "4|5|8"},
        {"SELECT Id FROM H WHERE FORMAT(Texto,'DD/MM/YYYY') = FORMAT('13/12/2026','DD/MM/YYYY') AND Id < 3 ORDER BY Id", "1|2"},
    };
    for (const C& c : cases) {
        QString sql = QString::fromUtf8(c.sql);
        // The trace is cleared and enabled only around the first run, so the checks below look
        // only at what that run sent.
        engine.clearTrace();
        engine.setTraceEnabled(true);
        QString got = rows(sql).join(QLatin1Char('|'));
        engine.setTraceEnabled(false);
        EXPECT_EQ(got, QString::fromUtf8(c.expected)) << c.sql;
        // the same condition as FORMAT computes it row by row
        QString slow = sql;
        // Wraps each FORMAT(column,'DD/MM/YYYY') call as (call || ''), so the condition no longer
        // has the plain form that becomes a range. Its rows are the reference.
        slow.replace(QRegularExpression(QStringLiteral("(FORMAT\\((DIA|dia|H\\.Dia|x\\.Dia|Dia|Texto),\\s*'DD/MM/YYYY'\\))"),
                                        QRegularExpression::CaseInsensitiveOption), QStringLiteral("(\\1 || '')"));
        // Guards against a pattern that matched nothing, which would compare the statement with
        // itself.
        ASSERT_NE(slow, sql);
        EXPECT_EQ(rows(slow).join(QLatin1Char('|')), got) << c.sql;
        bool ranged = false;
        // A ">=" sent to SQLite marks a range. Every condition on a date column must get one; the
        // one on the text column Texto must not.
        for (auto& t : engine.trace()) ranged = ranged || (t.target == QLatin1String("sqlite") && t.text.contains(QLatin1String(">=")));
        EXPECT_EQ(ranged, !sql.contains(QLatin1String("Texto"))) << c.sql;
    }
    // commands find the same rows
    exec(QStringLiteral("UPDATE H SET Marca = TRUE WHERE FORMAT(Dia,'DD/MM/YYYY') = FORMAT('13/12/2026','DD/MM/YYYY')"));
    EXPECT_EQ(db->recordsAffected(), 4);
    exec(QStringLiteral("DELETE FROM H WHERE FORMAT(Dia,'DD/MM/YYYY') = FORMAT('12/12/2026','DD/MM/YYYY')"));
    EXPECT_EQ(db->recordsAffected(), 1);
    EXPECT_EQ(rows(QStringLiteral("SELECT Id FROM H WHERE Marca = TRUE ORDER BY Id")).join(QLatin1Char('|')), QStringLiteral("1|2|6|7"));
}

// Values written by statements mean what Jet stores.
// A date text written into a date column is stored as the date it reads as
// (day first); a text that is no date is refused, since it could never be
// read back and would fail every later read of its rows.
TEST_F(JetCommands, DateTextsIntoADateColumnAreDatesOrRefused)
{
    // The date text becomes 13 December at 14:30, while the text column Nome keeps the text as
    // written.
    exec(QStringLiteral("INSERT INTO T (Id, Dia, Nome) VALUES (10, '13/12/2026 14:30', '13/12/2026')"));
    // '05/01/2027' is read day first, as 5 January 2027.
    exec(QStringLiteral("INSERT INTO T VALUES (11, 'x', '05/01/2027', 1, TRUE, NULL)"));
    // An ISO year-month-day text is also read as a date.
    exec(QStringLiteral("UPDATE T SET Nome = 'y', Dia = '2026-12-14' WHERE Id = 2"));
    // #12/13/2026# is month first. Ordered by Dia, the three rows from 13/12/2026 on are 10, 2 and
    // 11.
    EXPECT_EQ(rows(QStringLiteral("SELECT Id, FORMAT(Dia, 'dd/mm/yyyy hh:nn') FROM T WHERE Dia >= #12/13/2026# ORDER BY Dia")),
              (QStringList{QStringLiteral("10\t13/12/2026 14:30"), QStringLiteral("2\t14/12/2026 00:00"), QStringLiteral("11\t05/01/2027 00:00")}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT Nome FROM T WHERE Id = 10")), QStringLiteral("13/12/2026"));   // a text column keeps its text
    const char* refused[] = {
        "INSERT INTO T (Id, Dia) VALUES (20, 'abc')",
        "INSERT INTO T (Id, Dia) VALUES (20, '')",
        "INSERT INTO T (Id, Dia) VALUES (20, '31/02/2026')",
        "INSERT INTO T VALUES (20, 'x', 'amanhã', 1, TRUE, NULL)",
        "UPDATE T SET Dia = 'abc' WHERE Id = 1",
        "UPDATE T SET Obs = 'z', T.Dia = '32/01/2026'",
    };
    for (const char* sql : refused) {
        EXPECT_EQ(test::errorOf([&] { exec(QString::fromUtf8(sql)); }), 3464) << sql;
        // After each refusal T must still hold 5 rows (1, 2, 3, 10 and 11), a highest Id of 11 and
        // two non-Null Obs values (rows 2 and 3). The last refused UPDATE has no WHERE, so its Obs
        // change would show here.
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*), MAX(Id), COUNT(Obs) FROM T")), QStringLiteral("5\t11\t2")) << sql;
    }
    // every row still reads
    EXPECT_EQ(rows(QStringLiteral("SELECT * FROM T")).size(), 5);
}

// Each column type keeps its own range and rounding when written by statements.
TEST_F(JetCommands, StatementsStoreWhatJetStores)
{
    exec(QStringLiteral("CREATE TABLE N (Id COUNTER, B BYTE, I INTEGER, L LONG, S SINGLE, C CURRENCY, D DATETIME, F YESNO)"));
    // 10/4 is 2.5 as floating point, and both Currency and Single keep it exactly.
    exec(QStringLiteral("INSERT INTO N (C, S) VALUES (10/4, 10/4)"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT C, S FROM N")), QStringLiteral("2.5\t2.5"));
    // out of the type's range: overflow, nothing written; text into a number: type mismatch
    struct E { const char* sql; long number; };
    const E refused[] = {
        {"INSERT INTO N (I) VALUES (40000)", 6},
        {"INSERT INTO N (B) VALUES (300)", 6},
        {"INSERT INTO N (B) VALUES (-1)", 6},
        {"INSERT INTO N (L) VALUES (3000000000)", 6},
        {"UPDATE N SET L = 2147483648", 6},
        {"INSERT INTO N (D) VALUES (1E300)", 6},
        {"INSERT INTO N (L) VALUES ('abc')", 3464},
        {"UPDATE N SET C = 'x'", 3464},
        {"INSERT INTO N (S) VALUES (1E39)", 6},
    };
    // Each refusal must leave only the first row, with L, I, B and D still Null.
    for (const E& e : refused) {
        EXPECT_EQ(test::errorOf([&] { exec(QString::fromUtf8(e.sql)); }), e.number) << e.sql;
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*), MAX(L), MAX(I), MAX(B), MAX(D) FROM N")), QStringLiteral("1\tNULL\tNULL\tNULL\tNULL")) << e.sql;
    }
    // A text that reads as a number is accepted in a LONG column. 255 and -32768 are the ends of
    // the BYTE and INTEGER ranges.
    exec(QStringLiteral("INSERT INTO N (B, I, L) VALUES (255, -32768, '2147483647')"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT B, I, L FROM N WHERE L > 0")), QStringLiteral("255\t-32768\t2147483647"));
    // a fraction into a whole-number column is stored rounded, a half to even
    exec(QStringLiteral("DELETE FROM N WHERE L > 0"));
    // A half rounds to even: 2.5 gives 2, -2.5 gives -2 and 3.5 gives 4.
    exec(QStringLiteral("INSERT INTO N (B, I, L) VALUES (2.5, -2.5, 3.5)"));
    // 254.6 gives 255, 32767.4 gives 32767, and -2147483648.5 rounds to the even -2147483648,
    // still in range.
    exec(QStringLiteral("INSERT INTO N (B, I, L) VALUES (254.6, 32767.4, -2147483648.5)"));
    EXPECT_EQ(rows(QStringLiteral("SELECT B, I, L FROM N WHERE L IS NOT NULL ORDER BY B")).join(QLatin1Char('|')),
              QStringLiteral("2\t-2\t4|255\t32767\t-2147483648"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM N WHERE L = 4 AND I = -2")), QStringLiteral("1"));
    // 32767.5 rounds to 32768 and 255.5 rounds to 256. Both overflow, so rounding comes before the
    // range check.
    EXPECT_EQ(test::errorOf([&] { exec(QStringLiteral("INSERT INTO N (I) VALUES (32767.5)")); }), 6);
    EXPECT_EQ(test::errorOf([&] { exec(QStringLiteral("UPDATE N SET B = 255.5")); }), 6);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*), MAX(B) FROM N")), QStringLiteral("3\t255"));
    exec(QStringLiteral("DELETE FROM N WHERE L IS NOT NULL"));
    // Currency keeps 4 decimals
    exec(QStringLiteral("DELETE FROM N"));
    // 0.00004 rounds to 0 at four decimals, so none of the three rows is above 0 and their sum is
    // 0.
    exec(QStringLiteral("INSERT INTO N (C) VALUES (0.00004)"));
    exec(QStringLiteral("INSERT INTO N (C) VALUES (0.00004)"));
    exec(QStringLiteral("INSERT INTO N (C) VALUES (0.00004)"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM N WHERE C > 0")), QStringLiteral("0"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT SUM(C) FROM N")), QStringLiteral("0"));
    // 1.23456 keeps four decimals and rounds to 1.2346.
    exec(QStringLiteral("UPDATE N SET C = 1.23456"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT DISTINCT C FROM N")), QStringLiteral("1.2346"));
    // yes/no fields are never Null
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM N WHERE F = FALSE")), QStringLiteral("3"));
    exec(QStringLiteral("UPDATE N SET F = NULL"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM N WHERE F = FALSE")), QStringLiteral("3"));
    exec(QStringLiteral("ALTER TABLE N ADD COLUMN G YESNO"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM N WHERE G = FALSE")), QStringLiteral("3"));
    // a rebuilt table keeps its counter: the next number after the highest ever given
    EXPECT_EQ(scalar(QStringLiteral("SELECT MAX(Id) FROM N")), QStringLiteral("7"));
    exec(QStringLiteral("DELETE FROM N WHERE Id >= 7"));
    // The ALTER remakes the table, after row 7 was deleted. The next insert must still get 8, not
    // 7 again.
    exec(QStringLiteral("ALTER TABLE N ALTER COLUMN L TEXT(40)"));
    exec(QStringLiteral("INSERT INTO N (B) VALUES (1)"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT MAX(Id) FROM N")), QStringLiteral("8"));
    exec(QStringLiteral("DELETE FROM N"));
    // Even with the table emptied and remade again, the counter continues at 9.
    exec(QStringLiteral("ALTER TABLE N DROP COLUMN G"));
    exec(QStringLiteral("INSERT INTO N (B) VALUES (1)"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT MAX(Id) FROM N")), QStringLiteral("9"));
}

TEST_F(JetCommands, LongJoinsAndNames)
{
    // more operands than SQLite gives a function
    QStringList parts;
    QString want;
    // Joins 300 texts, with a Null at position 150 that counts as empty. The expected text is the
    // 299 digits without it.
    for (int i = 0; i < 300; ++i) {
        parts << (i == 150 ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(i % 10));
        if (i != 150) want += QString::number(i % 10);
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT ") + parts.join(QStringLiteral(" & "))), want);
    QStringList nulls(130, QStringLiteral("NULL"));
    // 130 Nulls joined give Null, not an empty text.
    EXPECT_EQ(scalar(QStringLiteral("SELECT ") + nulls.join(QStringLiteral(" & "))), QStringLiteral("NULL"));
    // names Jet refuses
    const QString bad[] = {QStringLiteral("A.B"), QStringLiteral(" Lead"), QStringLiteral("Tab\tela"), QStringLiteral("X!"),
                           QString(65, QLatin1Char('n')), QStringLiteral("a`b")};
    for (const QString& n : bad) {
        EXPECT_EQ(test::errorOf([&] { exec(QStringLiteral("CREATE TABLE [%1] (x LONG)").arg(n)); }), 3125) << n.toStdString();
        EXPECT_EQ(test::errorOf([&] { exec(QStringLiteral("CREATE TABLE Ok (x LONG, [%1] LONG)").arg(n)); }), 3125) << n.toStdString();
        EXPECT_EQ(test::errorOf([&] { exec(QStringLiteral("ALTER TABLE T ADD COLUMN [%1] LONG").arg(n)); }), 3125) << n.toStdString();
        EXPECT_EQ(test::errorOf([&] { exec(QStringLiteral("SELECT Id INTO [%1] FROM T").arg(n)); }), 3125) << n.toStdString();
    }
    // The CREATE TABLE Ok statements were refused as a whole, so no table Ok was left behind.
    EXPECT_FALSE(db->tableDefs().contains(QStringLiteral("Ok")));
    // 64 characters is the longest name allowed, and spaces and accents inside brackets are fine.
    exec(QStringLiteral("CREATE TABLE [%1] ([Preço Unitário] CURRENCY)").arg(QString(64, QLatin1Char('n'))));
}

TEST_F(JetCommands, OlderFilesGetTheRulesWhenOpened)
{
    // a table made without the engine's rules, as older files have them
    exec(QStringLiteral("CREATE TABLE Velha (L LONG, F YESNO)"));
    // The engine's connection is closed so SQLite can rewrite the file directly.
    db->close();
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &raw), SQLITE_OK);
        // Remakes Velha without the engine's rules, with F declared BIT, and sets user_version 0,
        // as an older file has it.
        ASSERT_EQ(sqlite3_exec(raw, "DROP TABLE Velha; CREATE TABLE Velha (L LONG, F BIT); PRAGMA user_version = 0;", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
    // Opening the file adds the rules: a text into LONG is refused with 3464, and F is stored as 0
    // when left out.
    db = engine.openDatabase(path);
    EXPECT_EQ(test::errorOf([&] { exec(QStringLiteral("INSERT INTO Velha (L) VALUES ('abc')")); }), 3464);
    exec(QStringLiteral("INSERT INTO Velha (L) VALUES (1)"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT F FROM Velha")), QStringLiteral("0"));
}

// Files of the earlier rule set (a trigger per column) get one trigger per
// table, rule and statement kind when opened for writing; the rules hold as
// before, and an UPDATE checks only the values it changes.
TEST_F(JetCommands, RulesAreOneTriggerPerTableAndKind)
{
    exec(QStringLiteral("CREATE TABLE R (Id COUNTER, B BYTE, L LONG, C CURRENCY, D DATETIME, F YESNO, G YESNO, N TEXT(10))"));
    exec(QStringLiteral("CREATE UNIQUE INDEX PK ON R (Id) WITH PRIMARY"));
    db->close();
    // Runs raw SQL on the file through SQLite alone, outside the engine, opening and closing its
    // own connection each time.
    auto raw = [&](const char* sql) {
        sqlite3* h = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &h), SQLITE_OK);
        char* err = nullptr;
        EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "");
        sqlite3_free(err);
        sqlite3_close(h);
    };
    // Names every trigger on R, sorted and joined with spaces.
    auto triggers = [&] {
        QStringList names;
        sqlite3* h = nullptr;
        sqlite3_open(QFile::encodeName(path).constData(), &h);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(h, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = 'R' ORDER BY name", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(h);
        return names.join(QLatin1Char(' '));
    };
    // the earlier layout: a rule per column, rule set 1
    raw("DROP TRIGGER \"nerim$check$R$i\"; DROP TRIGGER \"nerim$check$R$u\"; "
        "CREATE TRIGGER \"nerim$check$R$L$i\" AFTER INSERT ON R FOR EACH ROW WHEN NEW.L IS NOT NULL BEGIN "
        "SELECT RAISE(ABORT, 'nerim:3464') WHERE typeof(NEW.L) NOT IN ('integer', 'real'); END; PRAGMA user_version = 1;");
    db = engine.openDatabase(path);
    // Ten triggers: the five rules check, cur, int, key and yesno, each with one trigger for
    // insert and one for update.
    const QString want = QStringLiteral("nerim$check$R$i nerim$check$R$u nerim$cur$R$i nerim$cur$R$u nerim$int$R$i nerim$int$R$u "
                                        "nerim$key$R$i nerim$key$R$u nerim$yesno$R$i nerim$yesno$R$u");
    EXPECT_EQ(triggers(), want);

    struct E { const char* sql; long number; };
    const E refused[] = {
        {"INSERT INTO R (L) VALUES ('abc')", 3464}, {"INSERT INTO R (B) VALUES (256)", 6},
        {"INSERT INTO R (D) VALUES (1E300)", 6},    {"INSERT INTO R (B, L) VALUES (1, 'x')", 3464},
    };
    for (const E& e : refused) EXPECT_EQ(test::errorOf([&] { exec(QString::fromUtf8(e.sql)); }), e.number) << e.sql;
    // B rounds 2.5 to 2, L rounds 3.5 to 4, C keeps 1.2346, F turns 5 into -1, and the left-out G
    // is 0.
    exec(QStringLiteral("INSERT INTO R (B, L, C, D, F, N) VALUES (2.5, 3.5, 1.23456, '13/12/2026', 5, 'a')"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT B, L, C, F, G FROM R")), QStringLiteral("2\t4\t1.2346\t-1\t0"));
    // L rounds 4.5 to the even 4, and G's 3 is stored as -1.
    exec(QStringLiteral("UPDATE R SET G = 3, C = 2.00005, L = 4.5"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT B, L, C, F, G FROM R")), QStringLiteral("2\t4\t2.0001\t-1\t-1"));
    EXPECT_EQ(test::errorOf([&] { exec(QStringLiteral("UPDATE R SET L = 'y'")); }), 3464);
    EXPECT_EQ(test::errorOf([&] { exec(QStringLiteral("UPDATE R SET B = 255.5")); }), 6);

    // a value another program left in a column is checked when it changes,
    // not when a statement changes another column
    db->close();
    // With the update check dropped, a text is written into L behind the engine's back.
    raw("DROP TRIGGER \"nerim$check$R$u\"; UPDATE R SET L = 'legado'");
    db = engine.openDatabase(path);
    db->close();
    // Rule set 1 again, so the next open lays out all ten triggers anew.
    raw("PRAGMA user_version = 1");
    db = engine.openDatabase(path);
    EXPECT_EQ(triggers(), want);
    // An UPDATE of B and N passes, though L still holds 'legado', because only the changed columns
    // are checked.
    exec(QStringLiteral("UPDATE R SET B = 3, N = 'b'"));
    // Changing L itself is checked and refused.
    EXPECT_EQ(test::errorOf([&] { exec(QStringLiteral("UPDATE R SET L = 'outro'")); }), 3464);
}

TEST_F(JetCommands, WholeConditionsStayAsWrittenForIndexes)
{
    // Returns the last SQL sent to SQLite that reads from T, with the trace enabled only for that
    // one statement.
    auto sent = [&](const QString& sql) {
        engine.clearTrace();
        engine.setTraceEnabled(true);
        rows(sql);
        engine.setTraceEnabled(false);
        QString last;
        for (auto& t : engine.trace())
            if (t.target == QLatin1String("sqlite") && t.text.contains(QLatin1String("FROM T"))) last = t.text;
        return last;
    };
    // A whole condition in WHERE or ON is sent as written, without the "- (" form, so SQLite can
    // still use indexes on it.
    EXPECT_FALSE(sent(QStringLiteral("SELECT Id FROM T WHERE Id = 1 AND (Nome = 'x' OR Id >= 2) ORDER BY Id")).contains(QLatin1String("- (")));
    EXPECT_FALSE(sent(QStringLiteral("SELECT A.Id FROM T AS A LEFT JOIN T AS B ON (A.Id = B.Id) WHERE NOT A.Id <> 1")).contains(QLatin1String("- (")));
    // A comparison used as a value, or compared with TRUE, is sent in the "- (" form so it gives
    // -1 or 0.
    EXPECT_TRUE(sent(QStringLiteral("SELECT Id = 1 FROM T")).contains(QLatin1String("- (")));
    EXPECT_TRUE(sent(QStringLiteral("SELECT Id FROM T WHERE (Id = 1) = TRUE")).contains(QLatin1String("- (")));
}
