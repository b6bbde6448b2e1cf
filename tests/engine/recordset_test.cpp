/*
 * Exercises the engine's recordsets against a local database. It covers snapshot, dynaset and
 * table types, navigation and end-of-file errors, field metadata, editing through addNew, edit,
 * update and cancelUpdate, seeks on an index, nested transactions, the statement trace, and column
 * lists that follow changes to the schema. Each test starts from the fixture's three
 * TABELA_HABILITA rows (9002, 9003 and 9141), all with FUNCIONARIO 0, only 9141 enabled, and OBS
 * empty rather than Null. Failures are checked by the number errorOf reports for the failing call.
 */
#include "fixture.h"

using namespace nerim::db;
using test::errorOf;

namespace {
class Rs : public test::DbTest {
protected:
    // The composite primary key on CODIGO and FUNCIONARIO supports the duplicate-key case and the
    // multi-field seeks below. OBS defaults to 'novo', but the inserts write an empty string, so
    // existing rows are not Null.
    void SetUp() override
    {
        DbTest::SetUp();
        exec(QStringLiteral("CREATE TABLE TABELA_HABILITA (CODIGO LONG, FUNCIONARIO LONG, HABILITADO YESNO, OBS TEXT(10) DEFAULT 'novo')"));
        exec(QStringLiteral("CREATE UNIQUE INDEX PrimaryKey ON TABELA_HABILITA (CODIGO, FUNCIONARIO) WITH PRIMARY"));
        for (int c : {9141, 9002, 9003})
            exec(QStringLiteral("INSERT INTO TABELA_HABILITA (CODIGO, FUNCIONARIO, HABILITADO, OBS) VALUES (%1, 0, %2, '')").arg(c).arg(c == 9141 ? "TRUE" : "FALSE"));
    }
};
} // namespace

TEST_F(Rs, EndOfFileAtOnceAndCounts)
{
    auto none = db->openRecordset(QStringLiteral("SELECT * FROM TABELA_HABILITA WHERE CODIGO = 1"), dbOpenSnapshot);
    EXPECT_TRUE(none->eof());
    EXPECT_EQ(none->recordCount(), 0);
    // On an empty recordset, reading a field or moving fails with 3021 instead of yielding Null.
    EXPECT_EQ(errorOf([&] { none->value(QStringLiteral("CODIGO")); }), 3021);
    EXPECT_EQ(errorOf([&] { none->moveFirst(); }), 3021);

    auto rs = db->openRecordset(QStringLiteral("SELECT * FROM TABELA_HABILITA ORDER BY CODIGO"), dbOpenSnapshot);
    EXPECT_FALSE(rs->eof());
    // recordCount is read after moveLast. With ORDER BY CODIGO, 9141 is the last row and 9002 the
    // first.
    rs->moveLast();
    EXPECT_EQ(rs->recordCount(), 3);
    EXPECT_EQ(rs->value(QStringLiteral("codigo")).toInt64(), 9141);
    rs->moveFirst();
    EXPECT_EQ(rs->fields()[0].value().toInt64(), 9002);
    rs->moveNext();
    rs->moveNext();
    // Starting at 9002, the moves reach 9003, then 9141, and the third move steps past the last
    // row to eof. One more move fails with 3021.
    rs->moveNext();
    EXPECT_TRUE(rs->eof());
    EXPECT_EQ(errorOf([&] { rs->moveNext(); }), 3021);
    EXPECT_EQ(errorOf([&] { rs->fields().item(QStringLiteral("nada")); }), 3265);
    EXPECT_EQ(errorOf([&] { rs->value(QStringLiteral("nada")); }), 3265);
    // a snapshot cannot be changed
    rs->moveFirst();
    EXPECT_EQ(errorOf([&] { rs->edit(); }), 3027);
    // A Field copied out of the recordset also fails with 3420 after close, so it cannot outlive
    // its recordset.
    Field kept = rs->fields()[0];
    rs->close();
    EXPECT_EQ(errorOf([&] { rs->eof(); }), 3420);
    EXPECT_EQ(errorOf([&] { kept.value(); }), 3420);
    EXPECT_EQ(errorOf([&] { rs->value(QStringLiteral("codigo")); }), 3420);
}

TEST_F(Rs, FieldsCarryTypeSizeDefaultAndNullApartFromEmpty)
{
    auto rs = db->openRecordset(QStringLiteral("SELECT * FROM TABELA_HABILITA WHERE CODIGO = 9141"), dbOpenDynaset);
    Field h = rs->fields().item(QStringLiteral("HABILITADO"));
    EXPECT_EQ(h.type(), DataType::Boolean);
    EXPECT_EQ(h.value().kind(), Value::Kind::Boolean);
    EXPECT_TRUE(h.value().toBool());
    Field obs = rs->fields().item(QStringLiteral("OBS"));
    EXPECT_EQ(obs.type(), DataType::Text);
    EXPECT_EQ(obs.size(), 10);
    // The default comes back in its quoted text form, "novo", not as the bare value.
    EXPECT_EQ(obs.defaultValue(), QStringLiteral("\"novo\""));
    EXPECT_FALSE(obs.value().isNull());
    // An empty string is not Null. Setting Value() below stores a real Null, which shows after
    // reopening.
    EXPECT_EQ(obs.value().toText(), QString());
    rs->edit();
    obs.setValue(Value());
    rs->update();
    auto again = db->openRecordset(QStringLiteral("SELECT OBS FROM TABELA_HABILITA WHERE CODIGO = 9141"), dbOpenSnapshot);
    EXPECT_TRUE(again->value(QStringLiteral("OBS")).isNull());
    auto expr = db->openRecordset(QStringLiteral("SELECT COUNT(*) AS N, 'x' AS T FROM TABELA_HABILITA"), dbOpenSnapshot);
    // COUNT(*) is typed Long and a string literal is typed Text.
    EXPECT_EQ(expr->fields()[0].type(), DataType::Long);
    EXPECT_EQ(expr->fields()[1].type(), DataType::Text);
    // what the expression gives, as Jet types it
    exec(QStringLiteral("CREATE TABLE Tabela_Nota1 (dia DATETIME)"));
    // The date is stored as a number through CDBL, yet MAX over the DATETIME column still comes
    // back as a Date.
    exec(QStringLiteral("INSERT INTO Tabela_Nota1 VALUES (CDBL(CVDATE('13/12/2026')))"));
    auto max = db->openRecordset(QStringLiteral("SELECT MAX(dia) AS DataMax, CVDATE('01/02/2026'), ISNULL(dia) FROM Tabela_Nota1 "), dbOpenSnapshot);
    EXPECT_EQ(max->fields()[0].type(), DataType::Date);
    EXPECT_EQ(max->fields()[0].value().toPlainText(), QStringLiteral("13/12/2026 00:00:00"));
    EXPECT_EQ(max->fields()[1].value().kind(), Value::Kind::Date);
    EXPECT_EQ(max->fields()[2].value().kind(), Value::Kind::Boolean);
}

TEST_F(Rs, DynasetAddNewEditUpdate)
{
    auto rs = db->openRecordset(QStringLiteral("SELECT * FROM TABELA_HABILITA WHERE FUNCIONARIO = 0"), dbOpenDynaset, dbSeeChanges);
    ASSERT_TRUE(rs->updatable());
    // Before addNew or edit, both setValue and update fail with 3020.
    EXPECT_EQ(errorOf([&] { rs->setValue(QStringLiteral("OBS"), Value(QStringLiteral("x"))); }), 3020);
    EXPECT_EQ(errorOf([&] { rs->update(); }), 3020);
    rs->addNew();
    // The table default shows in the new record before anything is set.
    EXPECT_EQ(rs->value(QStringLiteral("OBS")).toText(), QStringLiteral("novo"));     // the default shows at once
    // The text "9004" converts to the Long 9004. "abc" cannot convert and gives 3421, and eleven
    // characters overflow TEXT(10) with 3163.
    rs->setValue(QStringLiteral("CODIGO"), Value(QStringLiteral("9004")));              // converted to the field's type
    rs->setValue(QStringLiteral("FUNCIONARIO"), Value::longInt(0));
    rs->setValue(QStringLiteral("HABILITADO"), Value::longInt(1));
    EXPECT_EQ(errorOf([&] { rs->setValue(QStringLiteral("OBS"), Value(QStringLiteral("01234567890"))); }), 3163);
    EXPECT_EQ(errorOf([&] { rs->setValue(QStringLiteral("CODIGO"), Value(QStringLiteral("abc"))); }), 3421);
    rs->update();
    // setBookmark with lastModified makes the added record current, so its CODIGO can be read.
    rs->setBookmark(rs->lastModified());
    EXPECT_EQ(rs->value(QStringLiteral("CODIGO")).toInt64(), 9004);
    // HABILITADO, set from longInt 1, is stored as true and reads back as -1. OBS keeps the
    // default 'novo'.
    EXPECT_EQ(rows(QStringLiteral("SELECT HABILITADO, OBS FROM TABELA_HABILITA WHERE CODIGO = 9004")), QStringList{QStringLiteral("-1\tnovo")});

    rs->moveFirst();
    rs->edit();
    rs->setValue(QStringLiteral("HABILITADO"), Value::boolean(false));
    rs->update();
    EXPECT_EQ(scalar(QStringLiteral("SELECT HABILITADO FROM TABELA_HABILITA WHERE CODIGO = 9141")), QStringLiteral("0"));

    // a duplicate key is refused with 3022 and nothing is written
    rs->addNew();
    rs->setValue(QStringLiteral("CODIGO"), Value::longInt(9002));
    rs->setValue(QStringLiteral("FUNCIONARIO"), Value::longInt(0));
    EXPECT_EQ(errorOf([&] { rs->update(); }), 3022);
    rs->cancelUpdate();
    // The count of 4 is the three fixture rows plus 9004. The rejected duplicate 9002 added
    // nothing.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TABELA_HABILITA")), QStringLiteral("4"));

    // Edit starts from what the file holds now
    rs->moveFirst();
    // The change is made outside the recordset. edit then starts from the row as stored, so it
    // sees 'outro'.
    exec(QStringLiteral("UPDATE TABELA_HABILITA SET OBS = 'outro' WHERE CODIGO = 9141"));
    rs->edit();
    EXPECT_EQ(rs->value(QStringLiteral("OBS")).toText(), QStringLiteral("outro"));
    rs->cancelUpdate();

    rs->moveFirst();
    rs->deleteRecord();
    // After deleteRecord, reading the deleted current record gives 3167.
    EXPECT_EQ(errorOf([&] { rs->value(QStringLiteral("CODIGO")); }), 3167);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TABELA_HABILITA")), QStringLiteral("3"));
}

TEST_F(Rs, TableTypeSeekWithIndex)
{
    auto rs = db->openRecordset(QStringLiteral("TABELA_HABILITA"));
    EXPECT_EQ(rs->type(), dbOpenTable);
    // Seek needs an index set first. Without one it fails with 3019.
    EXPECT_EQ(errorOf([&] { rs->seek(QStringLiteral("="), {Value::longInt(9003)}); }), 3019);
    rs->setIndex(QStringLiteral("PrimaryKey"));
    rs->seek(QStringLiteral("="), {Value::longInt(9003), Value::longInt(0)});
    ASSERT_FALSE(rs->noMatch());
    EXPECT_FALSE(rs->value(QStringLiteral("HABILITADO")).toBool());
    rs->moveNext();                                           // index order
    EXPECT_EQ(rs->value(QStringLiteral("CODIGO")).toInt64(), 9141);
    // A seek with only the first key field matches on CODIGO alone. The text "9002" is compared as
    // the number 9002.
    rs->seek(QStringLiteral("="), {Value(QStringLiteral("9002"))});   // fewer keys than fields
    EXPECT_FALSE(rs->noMatch());
    EXPECT_EQ(rs->value(QStringLiteral("CODIGO")).toInt64(), 9002);
    rs->seek(QStringLiteral("="), {Value::longInt(1), Value::longInt(0)});
    EXPECT_TRUE(rs->noMatch());
    // ">=" 9100 lands on the first key at or above it, which is 9141.
    rs->seek(QStringLiteral(">="), {Value::longInt(9100)});
    EXPECT_EQ(rs->value(QStringLiteral("CODIGO")).toInt64(), 9141);
    // the editable table-type recordset of the configuration
    rs->edit();
    rs->setValue(QStringLiteral("OBS"), Value(QStringLiteral("lucro")));
    rs->update();
    EXPECT_EQ(scalar(QStringLiteral("SELECT OBS FROM TABELA_HABILITA WHERE CODIGO = 9141")), QStringLiteral("lucro"));
    EXPECT_EQ(errorOf([&] { rs->setIndex(QStringLiteral("Nada")); }), 3265);
    // A table-type recordset takes a table name. Asking for one over a SELECT fails with 3219.
    EXPECT_EQ(errorOf([&] { db->openRecordset(QStringLiteral("SELECT * FROM TABELA_HABILITA"), dbOpenTable); }), 3219);
}

TEST_F(Rs, TransactionsCommitAndRollBack)
{
    // Transactions nest. The inner rollback undoes only the insert, leaving the outer delete in
    // place, so the count is 0. The outer rollback then restores all three rows, and a commit with
    // no open transaction gives 3034.
    db->beginTrans();
    exec(QStringLiteral("DELETE FROM TABELA_HABILITA"));
    db->beginTrans();
    exec(QStringLiteral("INSERT INTO TABELA_HABILITA (CODIGO, FUNCIONARIO) VALUES (1, 1)"));
    db->rollback();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TABELA_HABILITA")), QStringLiteral("0"));
    db->rollback();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TABELA_HABILITA")), QStringLiteral("3"));
    db->beginTrans();
    exec(QStringLiteral("DELETE FROM TABELA_HABILITA WHERE CODIGO = 9002"));
    db->commitTrans();
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TABELA_HABILITA")), QStringLiteral("2"));
    EXPECT_EQ(errorOf([&] { db->commitTrans(); }), 3034);
}

TEST_F(Rs, TraceShowsWhatReachedSqlite)
{
    // The trace records SQL as it reached SQLite, where TRUE has been rewritten to -1.
    engine.setTraceEnabled(true);
    exec(QStringLiteral("UPDATE TABELA_HABILITA SET HABILITADO = TRUE WHERE CODIGO = 9002"));
    bool seen = false;
    for (auto& e : engine.trace())
        seen = seen || (e.target == QLatin1String("sqlite") && e.text == QLatin1String("UPDATE TABELA_HABILITA SET HABILITADO = -1 WHERE CODIGO = 9002"));
    EXPECT_TRUE(seen);
}

TEST_F(Rs, TheColumnsOfAStatementFollowItsTableWhoeverChangesIt)
{
    exec(QStringLiteral("CREATE TABLE X (Id LONG, Nome TEXT(10))"));
    exec(QStringLiteral("INSERT INTO X VALUES (1, 'um')"));
    // with a literal (lifted) and without one; read-only and editable
    for (const QString& sql : {QStringLiteral("SELECT * FROM X WHERE Id = 1"), QStringLiteral("SELECT * FROM X")}) {
        for (int tipo : {dbOpenSnapshot, dbOpenDynaset}) {
            SCOPED_TRACE(sql.toStdString() + (tipo == dbOpenSnapshot ? " snapshot" : " dynaset"));
            // Renders every field as name:typeNumber=value, so any change in the column list, a
            // type or a value changes the string.
            const auto shape = [&] {
                QStringList out;
                auto rs = db->openRecordset(sql, tipo);
                Fields f = rs->fields();
                for (int i = 0; i < f.count(); ++i)
                    out << f[i].name() + u':' + QString::number(int(f[i].type())) + u'=' + f[i].value().toPlainText();
                return out.join(u' ').toStdString();
            };
            const std::string antes = shape();
            // Opening a second time with nothing changed must give the same string.
            EXPECT_EQ(shape(), antes);
            exec(QStringLiteral("ALTER TABLE X ADD COLUMN Novo DOUBLE"));
            EXPECT_EQ(shape(), antes + " Novo:" + std::to_string(int(DataType::Double)) + "=NULL");
            {
                // A second engine changes the file directly. The first database must then report
                // Novo as Text holding 'abc', not the Double it added earlier.
                DBEngine outro;
                auto o = outro.openDatabase(path);
                o->execute(QStringLiteral("ALTER TABLE X DROP COLUMN Novo"), dbFailOnError);
                o->execute(QStringLiteral("ALTER TABLE X ADD COLUMN Novo TEXT(5)"), dbFailOnError);
                o->execute(QStringLiteral("UPDATE X SET Novo = 'abc'"), dbFailOnError);
                o->close();
            }
            EXPECT_EQ(shape(), antes + " Novo:" + std::to_string(int(DataType::Text)) + "=abc");
            // Dropping Novo leaves X as it started for the next pass of the loops.
            exec(QStringLiteral("ALTER TABLE X DROP COLUMN Novo"));
            EXPECT_EQ(shape(), antes);
        }
    }
}
