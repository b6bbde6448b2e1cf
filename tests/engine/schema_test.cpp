// Table definitions, fields and indexes: Jet DDL and the object model.
#include "fixture.h"

using namespace nerim::db;
using test::errorOf;

namespace {
class Schema : public test::DbTest {
protected:
    // Builds the history table in three steps, with Nome added by ALTER so it comes eighth and
    // last. The tests below count on those eight fields in that order.
    void history()
    {
        // the history table as the module creates it
        exec(QStringLiteral("CREATE TABLE Tabela_Pradex_Hist(Contador COUNTER, Codigo TEXT(20), funcionario LONG, Dia DATE, Atualizado YESNO, XML_Trib Memo, MSG Memo)"));
        exec(QStringLiteral("CREATE UNIQUE INDEX Contador ON Tabela_Pradex_Hist (Contador) WITH PRIMARY"));
        exec(QStringLiteral("ALTER TABLE Tabela_Pradex_Hist ADD COLUMN Nome TEXT(50)"));
    }
};
} // namespace

TEST_F(Schema, HistoryTableAsTheModuleMakesIt)
{
    history();
    // Lookup ignores case, while name() returns the spelling used at creation.
    TableDef t = db->tableDefs().item(QStringLiteral("tabela_pradex_hist"));
    EXPECT_EQ(t.name(), QStringLiteral("Tabela_Pradex_Hist"));
    EXPECT_TRUE(t.connect().isEmpty());
    Fields f = t.fields();
    ASSERT_EQ(f.count(), 8);
    struct F { const char* name; DataType type; long size; };
    // COUNTER reports as a Long of size 4 that carries dbAutoIncrField. DATE has size 8, YESNO
    // size 1 and Memo size 0.
    const F want[] = {{"Contador", DataType::Long, 4}, {"Codigo", DataType::Text, 20}, {"funcionario", DataType::Long, 4},
                      {"Dia", DataType::Date, 8}, {"Atualizado", DataType::Boolean, 1}, {"XML_Trib", DataType::Memo, 0},
                      {"MSG", DataType::Memo, 0}, {"Nome", DataType::Text, 50}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(f[i].name(), QString::fromUtf8(want[i].name));
        EXPECT_EQ(f[i].type(), want[i].type) << want[i].name;
        EXPECT_EQ(f[i].size(), want[i].size) << want[i].name;
    }
    EXPECT_TRUE(f[0].attributes() & dbAutoIncrField);
    Index ix = t.indexes().item(QStringLiteral("Contador"));
    EXPECT_TRUE(ix.primary());
    EXPECT_TRUE(ix.unique());
    EXPECT_FALSE(ix.ignoreNulls());
    EXPECT_EQ(ix.fields(), QStringList{QStringLiteral("Contador")});
    // the engine numbers the counter and never reuses a number
    exec(QStringLiteral("INSERT INTO Tabela_Pradex_Hist (Codigo) VALUES ('a')"));
    exec(QStringLiteral("INSERT INTO Tabela_Pradex_Hist (Codigo) VALUES ('b')"));
    exec(QStringLiteral("DELETE FROM Tabela_Pradex_Hist WHERE Codigo = 'b'"));
    exec(QStringLiteral("INSERT INTO Tabela_Pradex_Hist (Codigo) VALUES ('c')"));
    // 'a' gets 1 and 'b' gets 2. After 'b' is deleted, 'c' gets 3, so 2 is not handed out again.
    EXPECT_EQ(rows(QStringLiteral("SELECT Contador FROM Tabela_Pradex_Hist ORDER BY Contador")), (QStringList{QStringLiteral("1"), QStringLiteral("3")}));
    // the fields of a primary index take no Null
    exec(QStringLiteral("CREATE TABLE K (A LONG, B TEXT(5))"));
    exec(QStringLiteral("CREATE INDEX pk ON K (A, B) WITH PRIMARY"));
    // A and B are both in the primary index, so leaving B Null fails with 3058, on insert as on
    // update. After the index is dropped, the same insert succeeds.
    EXPECT_EQ(errorOf([&] { exec(QStringLiteral("INSERT INTO K (A) VALUES (1)")); }), 3058);
    exec(QStringLiteral("INSERT INTO K (A, B) VALUES (1, 'x')"));
    EXPECT_EQ(errorOf([&] { exec(QStringLiteral("UPDATE K SET B = NULL")); }), 3058);
    exec(QStringLiteral("DROP INDEX pk ON K"));
    exec(QStringLiteral("INSERT INTO K (A) VALUES (2)"));
    exec(QStringLiteral("DROP TABLE K"));
    // system tables stay out of the collection
    EXPECT_EQ(db->tableDefs().count(), 1);
}

TEST_F(Schema, WorkAlreadyDoneGivesItsOwnNumbers)
{
    history();
    struct E { const char* sql; long number; };
    // Each statement repeats work already done or names something absent, and each draws its own
    // number. A second primary index gives 3283, and dropping Contador, which is in an index,
    // gives 3280.
    const E cases[] = {
        {"CREATE TABLE Tabela_Pradex_Hist (x LONG)", 3010},
        {"DROP TABLE Tabela_Nada", 3376},
        {"ALTER TABLE Tabela_Pradex_Hist ADD COLUMN Nome TEXT(50)", 3380},
        {"ALTER TABLE Tabela_Pradex_Hist DROP COLUMN Nada", 3381},
        {"CREATE UNIQUE INDEX Contador ON Tabela_Pradex_Hist (Contador) WITH PRIMARY", 3375},
        {"CREATE INDEX Outro ON Tabela_Pradex_Hist (Codigo) WITH PRIMARY", 3283},
        {"DROP INDEX Nada ON Tabela_Pradex_Hist", 3372},
        {"ALTER TABLE Tabela_Pradex_Hist DROP COLUMN Contador", 3280},
        {"ALTER TABLE Nada ADD COLUMN x LONG", 3371},
    };
    for (const E& c : cases)
        EXPECT_EQ(errorOf([&] { exec(QString::fromUtf8(c.sql)); }), c.number) << c.sql;
    // a failed definition leaves the schema as it was
    EXPECT_EQ(db->tableDefs().item(QStringLiteral("Tabela_Pradex_Hist")).fields().count(), 8);
}

TEST_F(Schema, IndexesPerTableMayShareNames)
{
    // A named constraint and an inline PRIMARY KEY both yield an index called PrimaryKey. A TEXT
    // column with no size gets 255.
    exec(QStringLiteral("CREATE TABLE A (Id LONG, CONSTRAINT PrimaryKey PRIMARY KEY (Id))"));
    exec(QStringLiteral("CREATE TABLE B (Id LONG NOT NULL PRIMARY KEY, Nome TEXT)"));
    EXPECT_TRUE(db->tableDefs().item(QStringLiteral("A")).indexes().item(QStringLiteral("PrimaryKey")).primary());
    EXPECT_TRUE(db->tableDefs().item(QStringLiteral("B")).indexes().item(QStringLiteral("PrimaryKey")).primary());
    EXPECT_EQ(db->tableDefs().item(QStringLiteral("B")).fields().item(QStringLiteral("Nome")).size(), 255);
    // Index names belong to their table: dropping A's PrimaryKey leaves B's in place.
    exec(QStringLiteral("DROP INDEX PrimaryKey ON A"));
    EXPECT_FALSE(db->tableDefs().item(QStringLiteral("A")).indexes().contains(QStringLiteral("PrimaryKey")));
    EXPECT_TRUE(db->tableDefs().item(QStringLiteral("B")).indexes().contains(QStringLiteral("PrimaryKey")));
    // a non-unique index, written with two blanks after CREATE
    exec(QStringLiteral("CREATE  INDEX ixNome ON B (Nome DESC)"));
    Index ix = db->tableDefs().item(QStringLiteral("B")).indexes().item(QStringLiteral("ixNome"));
    EXPECT_FALSE(ix.unique());
    // DESC shows as a leading minus on the field name.
    EXPECT_EQ(ix.fields(), QStringList{QStringLiteral("-Nome")});
}

TEST_F(Schema, AlterColumnSizeKeepsRowsAndIndexes)
{
    exec(QStringLiteral("CREATE TABLE C (Id COUNTER, Codigo TEXT(5), Qtd LONG DEFAULT 3)"));
    exec(QStringLiteral("CREATE UNIQUE INDEX ixCodigo ON C (Codigo)"));
    exec(QStringLiteral("INSERT INTO C (Codigo) VALUES ('abc')"));
    // TEXT(5) refuses ten characters with 3163 until the column is altered to TEXT(30).
    EXPECT_EQ(errorOf([&] { exec(QStringLiteral("INSERT INTO C (Codigo) VALUES ('abcdefghij')")); }), 3163);
    exec(QStringLiteral("ALTER TABLE C ALTER COLUMN Codigo TEXT(30)"));
    exec(QStringLiteral("INSERT INTO C (Codigo) VALUES ('abcdefghij')"));
    EXPECT_EQ(db->tableDefs().item(QStringLiteral("C")).fields().item(QStringLiteral("Codigo")).size(), 30);
    // 'ABC' collides with 'abc' on the unique index, giving 3022, so the index compares without
    // regard to case.
    EXPECT_EQ(errorOf([&] { exec(QStringLiteral("INSERT INTO C (Codigo) VALUES ('ABC')")); }), 3022);
    // Rows survive the alter with their counter values and the default Qtd of 3.
    EXPECT_EQ(rows(QStringLiteral("SELECT Id, Codigo, Qtd FROM C ORDER BY Id")), (QStringList{QStringLiteral("1\tabc\t3"), QStringLiteral("2\tabcdefghij\t3")}));
    // Shrinking to 3 would cut 'abcdefghij', so the alter fails with 3163.
    EXPECT_EQ(errorOf([&] { exec(QStringLiteral("ALTER TABLE C ALTER COLUMN Codigo TEXT(3)")); }), 3163);
    exec(QStringLiteral("ALTER TABLE C DROP COLUMN Qtd"));
    EXPECT_EQ(db->tableDefs().item(QStringLiteral("C")).fields().count(), 2);
}

TEST_F(Schema, ObjectModelDefinesAndRenames)
{
    // Fields and indexes are built on an unsaved TableDef, and append writes the whole definition.
    // Names ignore case, so appending NOVA fails with 3010.
    TableDef t = db->createTableDef(QStringLiteral("Nova"));
    Field id = t.fields().create(QStringLiteral("Id"), DataType::Long);
    id.setAttributes(dbAutoIncrField);
    t.fields().append(id);
    t.fields().append(t.fields().create(QStringLiteral("Nome"), DataType::Text, 10));
    Field qtd = t.fields().create(QStringLiteral("Qtd"), DataType::Integer);
    qtd.setDefaultValue(QStringLiteral("7"));
    t.fields().append(qtd);
    Index pk = t.indexes().create(QStringLiteral("PrimaryKey"));
    pk.setFields({QStringLiteral("Id")});
    pk.setPrimary(true);
    t.indexes().append(pk);
    db->tableDefs().append(t);
    EXPECT_EQ(errorOf([&] { db->tableDefs().append(db->createTableDef(QStringLiteral("NOVA"))); }), 3010);

    exec(QStringLiteral("INSERT INTO Nova (Nome) VALUES ('x')"));
    // The auto-increment numbers Id as 1, and Qtd takes its default of 7.
    EXPECT_EQ(rows(QStringLiteral("SELECT Id, Qtd FROM Nova")), QStringList{QStringLiteral("1\t7")});

    // default value change on a stored field, then the data layer's update of old Nulls
    TableDef stored = db->tableDefs().item(QStringLiteral("Nova"));
    // A default changed on a stored field applies to later inserts and reads back quoted.
    stored.fields().item(QStringLiteral("Nome")).setDefaultValue(QStringLiteral("abc"));
    exec(QStringLiteral("INSERT INTO Nova (Qtd) VALUES (1)"));
    EXPECT_EQ(rows(QStringLiteral("SELECT Nome FROM Nova WHERE Qtd = 1")), QStringList{QStringLiteral("abc")});
    EXPECT_EQ(db->tableDefs().item(QStringLiteral("Nova")).fields().item(QStringLiteral("Nome")).defaultValue(), QStringLiteral("\"abc\""));

    stored.fields().item(QStringLiteral("Nome")).setName(QStringLiteral("Descricao"));
    // Renaming Qtd to descricao clashes, case aside, with the just-renamed Descricao and gives
    // 3191.
    EXPECT_EQ(errorOf([&] { db->tableDefs().item(QStringLiteral("Nova")).fields().item(QStringLiteral("Qtd")).setName(QStringLiteral("descricao")); }), 3191);
    stored.indexes().item(QStringLiteral("PrimaryKey")).setName(QStringLiteral("pkNova"));
    // Renaming the table keeps its renamed fields and indexes. The old name then gives 3265.
    stored.setName(QStringLiteral("Renomeada"));
    TableDef r = db->tableDefs().item(QStringLiteral("Renomeada"));
    EXPECT_TRUE(r.fields().contains(QStringLiteral("Descricao")));
    EXPECT_TRUE(r.indexes().item(QStringLiteral("pkNova")).primary());
    EXPECT_FALSE(db->tableDefs().contains(QStringLiteral("Nova")));
    EXPECT_EQ(errorOf([&] { db->tableDefs().item(QStringLiteral("Nova")); }), 3265);
    db->tableDefs().remove(QStringLiteral("Renomeada"));
    EXPECT_EQ(db->tableDefs().count(), 0);
}

TEST_F(Schema, SavedQueriesPersist)
{
    // A named QueryDef is saved with the database, along with its time-out and returnsRecords.
    // Creating the same name in other case fails with 3012.
    QueryDef q = db->createQueryDef(QStringLiteral("NerimPradexConsultaPadrao"), QStringLiteral("SELECT 1 AS Um"));
    q.setOdbcTimeout(270);
    q.setReturnsRecords(false);
    EXPECT_EQ(errorOf([&] { db->createQueryDef(QStringLiteral("nerimpradexconsultapadrao"), QStringLiteral("SELECT 2")); }), 3012);
    db->close();
    db = engine.openDatabase(path);
    QueryDefs qs = db->queryDefs();
    ASSERT_EQ(qs.count(), 1);
    QueryDef back = qs.item(QStringLiteral("NerimPradexConsultaPadrao"));
    EXPECT_EQ(back.sql(), QStringLiteral("SELECT 1 AS Um"));
    EXPECT_EQ(back.odbcTimeout(), 270);
    EXPECT_FALSE(back.returnsRecords());
    // Even with returnsRecords stored as false, openRecordset still yields the row.
    EXPECT_EQ(back.openRecordset()->fields()[0].value().toInt64(), 1);
    qs.remove(QStringLiteral("NerimPradexConsultaPadrao"));
    EXPECT_EQ(db->queryDefs().count(), 0);
    EXPECT_EQ(errorOf([&] { db->queryDefs().remove(QStringLiteral("x")); }), 3265);
}
