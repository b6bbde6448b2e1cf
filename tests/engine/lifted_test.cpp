// Statements whose literals the engine binds as parameters must do exactly
// what their plain text does: the same rows, stored types, errors and
// messages. Each case runs on two files, one with the literals lifted and
// one the plain way (NERIM_ENGINE_LITERALS=plain), and both files are then
// read back through SQLite itself.
#include "fixture.h"

#include <sqlite3.h>

#include <QByteArray>
#include <cstdlib>

namespace nerim::db::test {
namespace {

struct Outcome {
    long number = 0;
    QString message;
    long affected = -1;
    QStringList rows;   // a SELECT's rows, names and kinds first
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Outcome& r)
{
    return o << r.number << " «" << r.message.toStdString() << "» affected " << r.affected << " rows ["
             << r.rows.join(QStringLiteral(" | ")).toStdString() << "]";
}

// every row of every user table as SQLite holds it: quote() and typeof()
QStringList stored(const QString& path)
{
    QStringList out;
    sqlite3* db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    for (const char* table : {"T", "U"}) {
        sqlite3_stmt* cols = nullptr;
        const QByteArray q = QByteArray("SELECT name FROM pragma_table_info('") + table + "')";
        sqlite3_prepare_v2(db, q.constData(), -1, &cols, nullptr);
        QStringList parts;
        while (sqlite3_step(cols) == SQLITE_ROW) {
            const QString c = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(cols, 0)));
            parts << QStringLiteral("quote(\"%1\") || ':' || typeof(\"%1\")").arg(c);
        }
        sqlite3_finalize(cols);
        if (parts.isEmpty()) continue;
        const QByteArray all = QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(parts.join(QStringLiteral(" || ' ' || ")), QLatin1String(table)).toUtf8();
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, all.constData(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW)
            out << QLatin1String(table) + QLatin1Char(' ') + QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
    }
    sqlite3_close_v2(db);
    return out;
}

class Lifted : public ::testing::Test {
protected:
    struct Side {
        QString path;
        DBEngine engine;
        std::unique_ptr<Database> db;
    };

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        open(lifted, QStringLiteral("lifted.mdb"), false);
        open(plain, QStringLiteral("plain.mdb"), true);
        for (const char* ddl : {"CREATE TABLE T (Id COUNTER, Txt TEXT(10), Memo MEMO, Byt BYTE, Int INTEGER, Lng LONG, "
                                "Sng SINGLE, Dbl DOUBLE, Cur CURRENCY, Dt DATETIME, Yn YESNO)",
                                "CREATE TABLE U (Lng LONG, Nome TEXT(20))",
                                "INSERT INTO U (Lng, Nome) VALUES (1, 'um')",
                                "INSERT INTO U (Lng, Nome) VALUES (2, 'dois')"})
            run(QString::fromLatin1(ddl));
    }

    void open(Side& s, const QString& name, bool plainWay)
    {
        s.path = dir.filePath(name);
        if (plainWay) qputenv("NERIM_ENGINE_LITERALS", "plain");
        s.db = s.engine.createDatabase(s.path);
        qunsetenv("NERIM_ENGINE_LITERALS");
    }

    static Outcome on(Side& s, const QString& sql)
    {
        Outcome r;
        try {
            if (sql.trimmed().startsWith(QLatin1String("SELECT"), Qt::CaseInsensitive)) {
                auto rs = s.db->openRecordset(sql, dbOpenSnapshot);
                Fields f = rs->fields();
                QStringList head;
                for (int i = 0; i < f.count(); ++i) head << f[i].name() + QLatin1Char(':') + QString::number(int(f[i].type()));
                r.rows << head.join(QLatin1Char(','));
                while (!rs->eof()) {
                    QStringList row;
                    for (int i = 0; i < f.count(); ++i) {
                        const Value v = f[i].value();
                        row << v.toPlainText() + QLatin1Char(':') + QString::number(int(v.kind()));
                    }
                    r.rows << row.join(QLatin1Char(','));
                    rs->moveNext();
                }
            } else {
                s.db->execute(sql, dbFailOnError);
                r.affected = s.db->recordsAffected();
            }
        } catch (const EngineError& e) {
            r.number = e.numero();
            r.message = e.descricao();
        }
        return r;
    }

    // runs sql both ways; both must come out alike, and so must the files
    Outcome run(const QString& sql)
    {
        const Outcome a = on(lifted, sql), b = on(plain, sql);
        EXPECT_EQ(a, b) << sql.toStdString();
        EXPECT_EQ(stored(lifted.path), stored(plain.path)) << "after " << sql.toStdString();
        return a;
    }

    QTemporaryDir dir;
    Side lifted, plain;
};

TEST_F(Lifted, EveryStatementDoesWhatItsPlainTextDoes)
{
    struct Case {
        const char* sql;
        long error;   // the Jet number both ways (0: none)
    };
    const Case cases[] = {
        // storage: texts, whole numbers, numbers into text and texts into numbers
        {"INSERT INTO T (Txt, Byt, Int, Lng, Sng, Dbl, Cur, Yn) VALUES ('abc', 5, -7, 70000, 1, 2, 3, TRUE)", 0},
        {"INSERT INTO T (Txt, Lng, Cur, Dbl) VALUES ('O''Brien', 123, 2.25, 1.5)", 0},
        {"INSERT INTO T (Txt, Lng) VALUES (12, '42')", 0},
        {"INSERT INTO T (Txt, Lng) VALUES ('2147483647', 2147483647)", 0},
        {"INSERT INTO T (Txt, Dbl) VALUES ('big', 2147483648)", 0},
        {"INSERT INTO T (Txt, Memo) VALUES ('ação', 'Açúcar 🙂 ''x'' \"y\" ?1 --')", 0},
        {"INSERT INTO T (Txt, Yn) VALUES ('yn', 5)", 0},
        {"INSERT INTO T (Txt, Lng) VALUES ('soma' & 'x', '5' + 1)", 0},
        // the same shapes with values each rule refuses
        {"INSERT INTO T (Txt, Lng) VALUES ('abcdefghijk', 1)", 3163},
        {"INSERT INTO T (Txt, Lng) VALUES ('n', 'x')", 3464},
        {"INSERT INTO T (Txt, Byt, Int, Lng, Sng, Dbl, Cur, Yn) VALUES ('o', 300, 1, 1, 1, 1, 1, TRUE)", 6},
        // dates: a text into a date column is converted or refused; at run time through CVDATE
        {"INSERT INTO T (Txt, Dt) VALUES ('d1', '13/12/2026 14:30')", 0},
        {"INSERT INTO T (Txt, Dt) VALUES ('d2', '31/02/2026')", 3464},
        {"INSERT INTO T (Txt, Dt) VALUES ('d3', CDBL(CVDATE('14/12/2026 08:00:00')))", 0},
        {"INSERT INTO T (Txt, Dt) VALUES ('d4', #12/15/2026#)", 0},
        {"UPDATE T SET Dt = '01/01/2027' WHERE Txt = 'd1'", 0},
        {"UPDATE T SET Dt = 'abc' WHERE Txt = 'd1'", 3464},
        // comparisons without case, LIKE, IN, arithmetic on bound numbers
        {"UPDATE T SET Txt = 'zz', Yn = FALSE WHERE Txt = 'ABC'", 0},
        {"UPDATE T SET Lng = Lng \\ 2 WHERE Lng / 2 = 61.5", 0},
        {"SELECT Txt, Lng FROM T WHERE Txt LIKE 'o*' OR Txt IN ('zz', 'AÇÃO') ORDER BY 1", 0},
        {"SELECT TOP 2 Txt FROM T WHERE Lng > 1 ORDER BY Lng DESC, 1", 0},
        {"SELECT Txt, 'lit', 7, Lng + 1 FROM T WHERE Lng = 61", 0},
        {"SELECT (Lng = 61), IIF(Txt = 'zz', 'sim', 'nao'), (SELECT COUNT(*) FROM U WHERE Nome = 'um') FROM T WHERE Lng = 61", 0},
        {"SELECT Lng, COUNT(*) AS N FROM T WHERE Txt <> 'x' GROUP BY Lng HAVING COUNT(*) >= 1 ORDER BY 2, 1", 0},
        {"SELECT COUNT(*) AS N FROM T WHERE FORMAT(Dt, 'DD/MM/YYYY') = FORMAT('14/12/2026', 'DD/MM/YYYY')", 0},
        {"SELECT IIF(Txt = 'zz', 'sim', 'nao') AS R FROM T WHERE Id = 1", 0},
        // a join rewritten for SQLite keeps each value in its place
        {"UPDATE T INNER JOIN U ON T.Lng = U.Lng SET T.Txt = 'j', T.Memo = U.Nome WHERE U.Nome = 'dois' AND T.Txt <> 'k'", 0},
        {"DELETE FROM T WHERE Txt = 'big' AND Lng IS NULL", 0},
        // a "?" of the text is SQLite's own parameter, never given a lifted value
        {"SELECT ? AS P, Txt FROM T WHERE Txt <> 'x' ORDER BY 2", 0},
        {"SELECT Txt FROM T WHERE Txt <> 'x' AND ? IS NULL ORDER BY 1", 0},
        {"UPDATE T SET Memo = ? WHERE Txt = 'zz'", 0},
        // errors quote the caller's own text
        {"SELECT Txt FROM T WHERE Txt = 'a' AND", 3075},
        {"SELECT Txt FROM Nenhuma WHERE Txt = 'a'", 3078},
        {"SELECT Nada FROM T WHERE Txt = 'a'", 3061},
        {"UPDATE T SET Txt = 'a' WHERE Txt = 'b'; DELETE FROM T", 3142},
        {"INSERT INTO T (Txt, Nada) VALUES ('a', 1)", 3134},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        const Outcome r = run(QString::fromUtf8(c.sql));
        EXPECT_EQ(r.number, c.error) << r;
    }
    // a text holding a NUL is refused before anything is lifted
    EXPECT_EQ(run(QStringLiteral("INSERT INTO T (Txt) VALUES ('a") + QChar(0) + QStringLiteral("b')")).number, 3075);
}

TEST_F(Lifted, ASchemaChangeIsSeenByTheNextStatementOfAShape)
{
    run(QStringLiteral("ALTER TABLE T ADD COLUMN Extra TEXT(20)"));
    run(QStringLiteral("INSERT INTO T (Txt, Extra) VALUES ('a', '13/12/2026')"));
    EXPECT_EQ(run(QStringLiteral("INSERT INTO T (Txt, Extra) VALUES ('b', '31/02/2026')")).number, 0);
    // the same shape once the column holds dates: converted, or refused
    run(QStringLiteral("ALTER TABLE T DROP COLUMN Extra"));
    run(QStringLiteral("ALTER TABLE T ADD COLUMN Extra DATETIME"));
    EXPECT_EQ(run(QStringLiteral("INSERT INTO T (Txt, Extra) VALUES ('c', '13/12/2026')")).number, 0);
    EXPECT_EQ(run(QStringLiteral("INSERT INTO T (Txt, Extra) VALUES ('d', '31/02/2026')")).number, 3464);

    // another program's change: the cookie of the schema tells
    for (Side* s : {&lifted, &plain}) {
        DBEngine other;
        auto db = other.openDatabase(s->path);
        db->execute(QStringLiteral("ALTER TABLE U ADD COLUMN Quando DATETIME"), dbFailOnError);
    }
    run(QStringLiteral("UPDATE U SET Nome = 'x' WHERE Lng = 1"));
    EXPECT_EQ(run(QStringLiteral("UPDATE U SET Quando = '02/01/2027' WHERE Lng = 1")).number, 0);
    EXPECT_EQ(run(QStringLiteral("UPDATE U SET Quando = 'nunca' WHERE Lng = 2")).number, 3464);
}

TEST_F(Lifted, OneShapeManyValuesAndTheTraceShowsThem)
{
    lifted.engine.setTraceEnabled(true);
    for (int i = 0; i < 50; ++i)
        run(QStringLiteral("INSERT INTO T (Txt, Lng, Memo) VALUES ('c%1', %1, '%2')").arg(i).arg(QString(i * 10, QLatin1Char('x'))));
    EXPECT_EQ(run(QStringLiteral("SELECT COUNT(*) AS N, SUM(Lng) AS S FROM T WHERE Txt LIKE 'c*'")).rows.value(1),
              QStringLiteral("50:4,1225:4"));
    int sqlite = 0;
    bool valuesShown = false;
    for (const auto& e : lifted.engine.trace()) {
        if (e.target != QLatin1String("sqlite")) continue;
        ++sqlite;
        valuesShown = valuesShown || e.text.contains(QLatin1String("'c49', 49, 'xxxx"));
    }
    EXPECT_GE(sqlite, 50);
    EXPECT_TRUE(valuesShown);
}

} // namespace
} // namespace nerim::db::test
