// ODBC: links and pass-through queries against Debian's SQLite3 ODBC driver.
#include "fixture.h"

#include <sqlite3.h>

using namespace nerim::db;
using test::errorOf;

namespace {

// Each test gets a fresh SQLite file beside the DbTest database, filled by SetUp, and a connect
// string that reaches it through ODBC; the helpers open that file directly with the sqlite3 API,
// outside the engine, to prepare data and check results.
class Odbc : public test::DbTest {
protected:
    void SetUp() override
    {
        // Base setup runs first, since `dir`, `engine` and `db` come from DbTest.
        DbTest::SetUp();
        server = dir.filePath(QStringLiteral("server.db"));
        // SemChave has no primary key, which the no-key editing test relies on; row 3 of
        // Tabela_Pro holds nulls.
        serverSql("CREATE TABLE Tabela_Pro (CODIGO INTEGER PRIMARY KEY, DESCRICAO VARCHAR(40), PRECO DOUBLE, ATIVO BIT);"
                  "INSERT INTO Tabela_Pro VALUES (1, 'Arroz', 10.5, 1);"
                  "INSERT INTO Tabela_Pro VALUES (2, 'Feijão', 8, 0);"
                  "INSERT INTO Tabela_Pro VALUES (3, NULL, NULL, 1);"
                  "CREATE TABLE SemChave (A INTEGER, B VARCHAR(10));"
                  "INSERT INTO SemChave VALUES (1, 'um');"
                  "INSERT INTO SemChave VALUES (2, 'dois');");
        connect = QStringLiteral("ODBC;DRIVER=SQLite3;Database=") + server;
        // Tracing is on so that sentToServer can read what went to the driver.
        engine.setTraceEnabled(true);
    }
    // Opens the file anew for each call, runs the whole script, reports any SQLite error as a test
    // failure and closes it, so the engine sees the change as coming from outside.
    void serverSql(const char* sql)
    {
        sqlite3* s = nullptr;
        // ASSERT_EQ returns only from this helper; the calling test goes on.
        ASSERT_EQ(sqlite3_open(QFile::encodeName(server).constData(), &s), SQLITE_OK);
        char* err = nullptr;
        int rc = sqlite3_exec(s, sql, nullptr, nullptr, &err);
        EXPECT_EQ(rc, SQLITE_OK) << (err ? err : "");
        sqlite3_free(err);
        sqlite3_close(s);
    }
    // Returns the first column of the first row as text, 'NULL' for a null and '<no row>' when the
    // query yields no row.
    QString serverScalar(const char* sql)
    {
        sqlite3* s = nullptr;
        sqlite3_open(QFile::encodeName(server).constData(), &s);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(s, sql, -1, &st, nullptr);
        QString out = QStringLiteral("<no row>");
        if (sqlite3_step(st) == SQLITE_ROW)
            out = sqlite3_column_type(st, 0) == SQLITE_NULL ? QStringLiteral("NULL")
                                                             : QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        sqlite3_close(s);
        return out;
    }
    // Text of each trace entry whose target equals the connect string exactly, in trace order, so
    // last() is the latest statement sent to this server.
    QStringList sentToServer()
    {
        QStringList out;
        for (auto& t : engine.trace())
            if (t.target == connect) out << t.text;
        return out;
    }
    void link(const QString& name)
    {
        // The link name and the server table name are the same; dbAttachSavePWD keeps the connect
        // string stored with the link.
        db->tableDefs().append(db->createTableDef(name, dbAttachSavePWD, name, connect));
    }
    QString server, connect;
};

} // namespace

TEST_F(Odbc, PassThroughSendsTextUnchanged)
{
    // The query is created with other SQL and only later given its pass-through text, so the later
    // setSql is what reaches the server.
    QueryDef q = db->createQueryDef(QStringLiteral("NerimPradexConsultaPadrao"), QStringLiteral("SELECT VERSAO FROM TABELA_CONFIG"));
    q.setConnect(connect);
    q.setReturnsRecords(true);
    // Leading and trailing spaces and the newline are kept: the last traced statement must equal
    // this text character for character.
    QString text = QStringLiteral(" SELECT CODIGO, DESCRICAO\nFROM Tabela_Pro WHERE DESCRICAO LIKE 'F%' ");
    q.setSql(text);
    q.setOdbcTimeout(270);
    auto rs = q.openRecordset(dbOpenSnapshot);
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value(QStringLiteral("CODIGO")).toInt64(), 2);
    EXPECT_EQ(rs->value(QStringLiteral("DESCRICAO")).toText(), QStringLiteral("Feijão"));
    EXPECT_EQ(rs->recordCount(), 1);
    EXPECT_EQ(sentToServer().last(), text);

    QueryDef cmd = db->createQueryDef(QStringLiteral("NerimPradexConsultaExecutar"), QString());
    cmd.setConnect(connect);
    cmd.setReturnsRecords(false);
    cmd.setSql(QStringLiteral("UPDATE Tabela_Pro SET PRECO = 2 WHERE CODIGO > 1"));
    cmd.execute();
    // Rows 2 and 3 have CODIGO > 1; afterwards the prices are 10.5, 2 and 2, summing to 14.5 on
    // the server, row 3's former null included.
    EXPECT_EQ(cmd.recordsAffected(), 2);
    EXPECT_EQ(serverScalar("SELECT SUM(PRECO) FROM Tabela_Pro"), QStringLiteral("14.5"));

    // the saved query stays in the file with its connect string
    db->close();
    db = engine.openDatabase(path);
    EXPECT_EQ(db->queryDefs().item(QStringLiteral("NerimPradexConsultaPadrao")).connect(), connect);
    // Opening the saved query by name runs its pass-through text on the server again, still giving
    // one row.
    EXPECT_EQ(db->openRecordset(QStringLiteral("NerimPradexConsultaPadrao"))->recordCount(), 1);
}

TEST_F(Odbc, LongTextsComeWhole)
{
    // longer than one read of the driver, with letters beyond ASCII
    QString big;
    // 3000 repeats of a four-letter word make 12000 characters, two of them beyond ASCII in each
    // repeat.
    for (int i = 0; i < 3000; ++i) big += QStringLiteral("ação");
    serverSql("CREATE TABLE Notas (A INTEGER PRIMARY KEY, M TEXT); INSERT INTO Notas VALUES (1, 'x');");
    link(QStringLiteral("Notas"));
    // An SQLite TEXT column with no declared size becomes Memo on the link.
    EXPECT_EQ(db->tableDefs().item(QStringLiteral("Notas")).fields().item(QStringLiteral("M")).type(), DataType::Memo);
    auto rs = db->openRecordset(QStringLiteral("Notas"));
    rs->edit();
    rs->setValue(QStringLiteral("M"), Value(big));
    rs->update();
    QueryDef q = db->createQueryDef(QString(), QStringLiteral("SELECT M FROM Notas WHERE A = 1"));
    q.setConnect(connect);
    // Read back through a pass-through query, so the value comes straight from the driver and must
    // match the whole string.
    EXPECT_EQ(q.openRecordset()->value(QStringLiteral("M")).toText(), big);
}

TEST_F(Odbc, FailingCallCarriesTheServerErrors)
{
    QueryDef q = db->createQueryDef(QString(), QStringLiteral("SELEKT nada"));
    q.setConnect(connect);
    try {
        q.openRecordset();
        FAIL() << "no error";
    } catch (const EngineError& e) {
        // The thrown error carries only the generic text; the driver's own messages sit in the
        // engine's error list.
        EXPECT_EQ(e.numero(), 3146);
        EXPECT_EQ(e.descricao(), QStringLiteral("ODBC--call failed."));
    }
    const auto& list = engine.errors();
    // At least two entries, the server's message first and 3146 last.
    ASSERT_GE(list.size(), 2u);
    EXPECT_EQ(list.back().number, 3146);
    EXPECT_NE(list.front().number, 3146);
    EXPECT_TRUE(list.front().description.contains(QLatin1String("syntax error"))) << list.front().description.toStdString();

    QueryDef bad = db->createQueryDef(QString(), QStringLiteral("SELECT 1"));
    // A driver name the ODBC driver manager does not know fails with another number, which also
    // ends the error list.
    bad.setConnect(QStringLiteral("ODBC;DRIVER=NaoExiste;SERVER=x"));
    EXPECT_EQ(errorOf([&] { bad.openRecordset(); }), 3151);
    EXPECT_EQ(engine.errors().back().number, 3151);
}

TEST_F(Odbc, LinkedTableReadEditAndRefresh)
{
    link(QStringLiteral("Tabela_Pro"));
    // Looked up in upper case: table names match without regard to case.
    TableDef t = db->tableDefs().item(QStringLiteral("TABELA_PRO"));
    EXPECT_EQ(t.connect(), connect);
    EXPECT_EQ(t.sourceTableName(), QStringLiteral("Tabela_Pro"));
    EXPECT_TRUE(t.attributes() & dbAttachSavePWD);
    ASSERT_EQ(t.fields().count(), 4);
    // Columns keep the server's order and names, and VARCHAR(40) becomes Text.
    EXPECT_EQ(t.fields()[1].name(), QStringLiteral("DESCRICAO"));
    EXPECT_EQ(t.fields()[1].type(), DataType::Text);
    EXPECT_EQ(errorOf([&] { link(QStringLiteral("Tabela_Pro")); }), 3012);

    auto rs = db->openRecordset(QStringLiteral("SELECT * FROM Tabela_Pro WHERE CODIGO = 2"), dbOpenDynaset, dbSeeChanges);
    // The link name in the query is replaced by the double-quoted server table name; the rest of
    // the text is sent unchanged.
    EXPECT_EQ(sentToServer().last(), QStringLiteral("SELECT * FROM \"Tabela_Pro\" WHERE CODIGO = 2"));
    ASSERT_EQ(rs->recordCount(), 1);
    rs->edit();
    rs->setValue(QStringLiteral("DESCRICAO"), Value(QStringLiteral("Feijão preto")));
    rs->setValue(QStringLiteral("ATIVO"), Value::boolean(true));
    rs->update();
    // Value::boolean(true) arrives as 1 in the BIT column, as the concatenation shows.
    EXPECT_EQ(serverScalar("SELECT DESCRICAO || ATIVO FROM Tabela_Pro WHERE CODIGO = 2"), QStringLiteral("Feijão preto1"));

    auto all = db->openRecordset(QStringLiteral("Tabela_Pro"));
    // A linked table opens as a dynaset, not as a table-type recordset.
    EXPECT_EQ(all->type(), dbOpenDynaset);
    all->addNew();
    all->setValue(QStringLiteral("CODIGO"), Value::longInt(4));
    all->setValue(QStringLiteral("DESCRICAO"), Value(QStringLiteral("Sal")));
    all->update();
    EXPECT_EQ(serverScalar("SELECT DESCRICAO FROM Tabela_Pro WHERE CODIGO = 4"), QStringLiteral("Sal"));

    // a Jet command on the link goes to the server
    db->execute(QStringLiteral("UPDATE Tabela_Pro SET ATIVO = FALSE WHERE CODIGO = 1"), dbFailOnError);
    EXPECT_EQ(db->recordsAffected(), 1);
    // (the text reaches the server in its own terms)
    EXPECT_TRUE(sentToServer().last().startsWith(QLatin1String("UPDATE \"Tabela_Pro\" SET ATIVO = 0")));

    serverSql("DROP TABLE Tabela_Pro;");
    // With the server table gone, refreshLink fails, yet the link can still be removed.
    EXPECT_EQ(errorOf([&] { db->tableDefs().item(QStringLiteral("Tabela_Pro")).refreshLink(); }), 3011);
    db->tableDefs().remove(QStringLiteral("Tabela_Pro"));
    EXPECT_FALSE(db->tableDefs().contains(QStringLiteral("Tabela_Pro")));
}

TEST_F(Odbc, LinksOfOneSourceJoinOnTheServer)
{
    link(QStringLiteral("Tabela_Pro"));
    link(QStringLiteral("SemChave"));
    auto rs = db->openRecordset(QStringLiteral("SELECT P.DESCRICAO, S.B FROM Tabela_Pro AS P INNER JOIN SemChave AS S ON P.CODIGO = S.A ORDER BY P.CODIGO"));
    // Both links share one connect string, so the whole join goes to the server as one statement
    // with each table name quoted.
    EXPECT_EQ(sentToServer().last(), QStringLiteral("SELECT P.DESCRICAO, S.B FROM \"Tabela_Pro\" AS P INNER JOIN \"SemChave\" AS S ON P.CODIGO = S.A ORDER BY P.CODIGO"));
    ASSERT_EQ(rs->recordCount(), 2);
    EXPECT_EQ(rs->value(QStringLiteral("B")).toText(), QStringLiteral("um"));
    EXPECT_FALSE(rs->updatable());
    // The rows with ATIVO true are codes 1 and 3, and only A = 1 exists in SemChave, so one row is
    // deleted.
    db->execute(QStringLiteral("DELETE FROM SemChave WHERE A IN (SELECT CODIGO FROM Tabela_Pro WHERE ATIVO = TRUE)"));
    EXPECT_EQ(db->recordsAffected(), 1);
    exec(QStringLiteral("CREATE TABLE Local (A LONG)"));
    // A join of a local table with a linked one is refused.
    EXPECT_EQ(errorOf([&] { rows(QStringLiteral("SELECT * FROM Local INNER JOIN SemChave ON Local.A = SemChave.A")); }), 3251);
}

TEST_F(Odbc, TableWithoutKeyIsEditedByItsOriginalValues)
{
    link(QStringLiteral("SemChave"));
    auto rs = db->openRecordset(QStringLiteral("SemChave"));
    rs->moveLast();
    rs->edit();
    rs->setValue(QStringLiteral("B"), Value(QStringLiteral("DOIS")));
    rs->update();
    // With no key, the row is found by all of its original values, each passed as a parameter.
    EXPECT_EQ(sentToServer().last(), QStringLiteral("UPDATE \"SemChave\" SET \"B\" = ? WHERE \"A\" = ? AND \"B\" = ?"));
    EXPECT_EQ(serverScalar("SELECT group_concat(B, ',') FROM (SELECT B FROM SemChave ORDER BY A)"), QStringLiteral("um,DOIS"));
    // a row changed under our feet is not overwritten
    serverSql("UPDATE SemChave SET B = 'outro' WHERE A = 1;");
    rs->moveFirst();
    rs->edit();
    rs->setValue(QStringLiteral("B"), Value(QStringLiteral("meu")));
    // The update fails and leaves the server's value in place.
    EXPECT_EQ(errorOf([&] { rs->update(); }), 3197);
    EXPECT_EQ(serverScalar("SELECT B FROM SemChave WHERE A = 1"), QStringLiteral("outro"));
    // cancelUpdate ends the failed edit so that a new edit can start.
    rs->cancelUpdate();
    // the server's declared size holds on the link too
    rs->edit();
    // 'onze letras' has 11 characters against VARCHAR(10), so setValue fails already, before any
    // update.
    EXPECT_EQ(errorOf([&] { rs->setValue(QStringLiteral("B"), Value(QStringLiteral("onze letras"))); }), 3163);
}

TEST_F(Odbc, TraceNamesTheSourceWithoutItsPassword)
{
    // The key in any case and with spaces around '=', braced values holding ';' or '}}', and a
    // pair after the password that must survive.
    const char* forms[] = {";PWD=segredo", ";Password=segredo", "; pwd = segredo", ";PassWord ={se;gredo}", ";PWD={se}};gredo};UID=x"};
    for (const char* form : forms) {
        QString suffix = QString::fromUtf8(form);
        QueryDef q = db->createQueryDef(QStringLiteral("ComSenha"), QStringLiteral("SELECT CODIGO FROM Tabela_Pro"));
        q.setConnect(connect + suffix);
        engine.clearTrace();
        q.openRecordset(dbOpenSnapshot)->close();
        bool seen = false;
        for (auto& t : engine.trace()) {
            // No trace target holds any part of the password.
            EXPECT_FALSE(t.target.contains(QStringLiteral("gredo"))) << t.target.toStdString();
            // The expected target is the connect string with the password pair removed, keeping
            // ';UID=x' when it follows.
            seen = seen || t.target == connect + (suffix.endsWith(QLatin1String(";UID=x")) ? QStringLiteral(";UID=x") : QString());
        }
        EXPECT_TRUE(seen) << form;
        // Removed so the next form can create a query of the same name.
        db->queryDefs().remove(QStringLiteral("ComSenha"));
    }
}

// A link lists the server table's indexes as the server has them, and sees
// one added on the server once the database is opened again.
TEST_F(Odbc, LinkListsTheServerIndexes)
{
    serverSql("CREATE TABLE Hist (Contador INTEGER NOT NULL, Codigo VARCHAR(20), Dia TIMESTAMP);"
              "CREATE UNIQUE INDEX Contador ON Hist (Contador);"
              "CREATE INDEX CodigoDia ON Hist (Codigo, Dia);");
    link(QStringLiteral("Hist"));
    Indexes idx = db->tableDefs().item(QStringLiteral("Hist")).indexes();
    ASSERT_EQ(idx.count(), 2);
    // Index names match without regard to case; there are only the two server indexes, none made
    // per column.
    EXPECT_TRUE(idx.contains(QStringLiteral("contador")));
    EXPECT_FALSE(idx.contains(QStringLiteral("Dia")));
    EXPECT_TRUE(idx.item(QStringLiteral("Contador")).unique());
    EXPECT_EQ(idx.item(QStringLiteral("Contador")).fields(), QStringList{QStringLiteral("Contador")});
    EXPECT_FALSE(idx.item(QStringLiteral("CodigoDia")).unique());
    EXPECT_EQ(idx.item(QStringLiteral("CodigoDia")).fields(), (QStringList{QStringLiteral("Codigo"), QStringLiteral("Dia")}));
    // Indexes of a link are the server's business.
    Index novo = idx.create(QStringLiteral("Dia"));
    novo.setFields({QStringLiteral("Dia")});
    // Adding or removing an index on a link is refused; the server keeps them.
    EXPECT_EQ(errorOf([&] { idx.append(novo); }), 3057);
    EXPECT_EQ(errorOf([&] { idx.remove(QStringLiteral("CodigoDia")); }), 3057);

    serverSql("CREATE INDEX Dia ON Hist (Dia);");
    db->close();
    // After reopening, the index added on the server shows up on the link.
    db = engine.openDatabase(path, false, false, QString());
    EXPECT_TRUE(db->tableDefs().item(QStringLiteral("Hist")).indexes().contains(QStringLiteral("Dia")));
}
