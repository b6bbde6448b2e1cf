// Opening: lock file, exclusive use, password, and lock conflicts between
// processes.
#include "fixture.h"

#include <QElapsedTimer>
#include <QProcess>

using namespace nerim::db;
using test::errorOf;

namespace {

// Starts the helper and waits for it to have the file.
std::unique_ptr<QProcess> helper(const QString& cmd, const QString& file, int ms)
{
    auto p = std::make_unique<QProcess>();
    p->start(QStringLiteral(HELPER_PATH), {cmd, file, QString::number(ms)});
    EXPECT_TRUE(p->waitForStarted(10000));
    EXPECT_TRUE(p->waitForReadyRead(20000));
    EXPECT_EQ(p->readLine().trimmed(), QByteArray("ready"));
    return p;
}

class Open : public ::testing::Test {
protected:
    QString make(const QString& name, const QString& pwd = {})
    {
        QString p = dir.filePath(name);
        engine.createDatabase(p, pwd)->close();
        return p;
    }
    QTemporaryDir dir;
    DBEngine engine;
};

} // namespace

TEST_F(Open, LockFileStandsWhileAnyoneHasTheFile)
{
    struct C { const char* file; const char* lock; };
    const C cases[] = {{"a.mdb", "a.ldb"}, {"B.MDB", "B.LDB"}, {"c.Mdb", "c.Ldb"}, {"d.db", "d.db.ldb"}};
    for (const C& c : cases) {
        QString p = make(QString::fromUtf8(c.file));
        QString lock = dir.filePath(QString::fromUtf8(c.lock));
        EXPECT_EQ(lockFilePath(p), lock);
        EXPECT_FALSE(QFile::exists(lock)) << c.file;
        auto one = engine.openDatabase(p);
        EXPECT_TRUE(QFile::exists(lock)) << c.file;
        auto two = engine.openDatabase(p);
        one->close();
        EXPECT_TRUE(QFile::exists(lock)) << c.file;
        two.reset();
        EXPECT_FALSE(QFile::exists(lock)) << c.file;
    }
}

TEST_F(Open, ExclusiveUseBetweenProcesses)
{
    QString p = make(QStringLiteral("host.mdb"));
    QString lock = dir.filePath(QStringLiteral("host.ldb"));
    {
        auto other = helper(QStringLiteral("open"), p, 1500);
        EXPECT_EQ(errorOf([&] { engine.openDatabase(p, true); }), 3356);
        EXPECT_EQ(engine.errors().front().number, 3356);
        auto shared = engine.openDatabase(p);        // sharing is fine
        shared.reset();
        EXPECT_TRUE(QFile::exists(lock));
        other->waitForFinished(20000);
        EXPECT_EQ(other->exitCode(), 0);
    }
    EXPECT_FALSE(QFile::exists(lock));
    {
        auto other = helper(QStringLiteral("exclusive"), p, 1500);
        EXPECT_EQ(errorOf([&] { engine.openDatabase(p); }), 3045);
        other->waitForFinished(20000);
    }
    EXPECT_FALSE(QFile::exists(lock));
    auto mine = engine.openDatabase(p, true);
    QProcess late;
    late.start(QStringLiteral(HELPER_PATH), {QStringLiteral("open"), p, QStringLiteral("0")});
    ASSERT_TRUE(late.waitForFinished(20000));
    EXPECT_EQ(late.readAll().trimmed(), QByteArray("erro 3045"));
}

TEST_F(Open, MissingOrForeignFiles)
{
    engine.setOption(dbMaxLocksPerFile, Value(120000));   // accepted, no meaning here
    engine.setOption(dbMaxBufferSize, Value(60000));
    QString missing = dir.filePath(QStringLiteral("nada.mdb"));
    EXPECT_EQ(errorOf([&] { engine.openDatabase(missing); }), 3024);
    QString text = dir.filePath(QStringLiteral("texto.mdb"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    EXPECT_EQ(errorOf([&] { engine.openDatabase(text); }), 3343);
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("nada.ldb"))));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("texto.ldb"))));
}

TEST_F(Open, PasswordGuardsOpening)
{
    QString p = make(QStringLiteral("senha.mdb"), QStringLiteral("lagoazul"));
    EXPECT_EQ(errorOf([&] { engine.openDatabase(p, false, false, QStringLiteral(";pwd=errada")); }), 3031);
    EXPECT_EQ(errorOf([&] { engine.openDatabase(p); }), 3031);
    EXPECT_EQ(engine.errors().front().description, QStringLiteral("Not a valid password."));
    engine.openDatabase(p, false, false, QStringLiteral(";PWD=lagoazul"))->close();

    // only an exclusive opening may change it
    auto shared = engine.openDatabase(p, false, false, QStringLiteral(";pwd=lagoazul"));
    EXPECT_EQ(errorOf([&] { shared->newPassword(QStringLiteral("lagoazul"), QStringLiteral("nova")); }), 3621);
    shared.reset();
    auto excl = engine.openDatabase(p, true, false, QStringLiteral(";pwd=lagoazul"));
    EXPECT_EQ(errorOf([&] { excl->newPassword(QStringLiteral("outra"), QStringLiteral("nova")); }), 3031);
    excl->newPassword(QStringLiteral("lagoazul"), QStringLiteral("pedregal9"));
    excl.reset();
    EXPECT_EQ(errorOf([&] { engine.openDatabase(p, false, false, QStringLiteral(";pwd=lagoazul")); }), 3031);
    engine.openDatabase(p, false, false, QStringLiteral(";pwd=pedregal9"))->close();

    // the file never holds the password itself
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains("pedregal9"));
    EXPECT_FALSE(bytes.contains("lagoazul"));

    // a file without a password opens with any suffix
    QString plain = make(QStringLiteral("livre.mdb"));
    engine.openDatabase(plain, false, false, QStringLiteral(";pwd=qualquer"))->close();
    auto e = engine.openDatabase(plain, true);
    e->newPassword(QString(), QStringLiteral("x"));
    e.reset();
    EXPECT_EQ(errorOf([&] { engine.openDatabase(plain); }), 3031);
}

TEST_F(Open, LockConflictWaitsThenFailsWithBusyNumbers)
{
    QString p = make(QStringLiteral("busy.mdb"));
    {
        auto db = engine.openDatabase(p);
        db->execute(QStringLiteral("CREATE TABLE T (Id LONG, V LONG)"));
        db->execute(QStringLiteral("INSERT INTO T VALUES (1, 10)"));
        db->execute(QStringLiteral("INSERT INTO T VALUES (2, 20)"));
    }
    engine.setBusyTimeout(300);
    auto db = engine.openDatabase(p);
    auto other = helper(QStringLiteral("hold"), p, 2500);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(errorOf([&] { db->execute(QStringLiteral("UPDATE T SET V = 0")); }), 3218);
    EXPECT_GE(t.elapsed(), 250);
    EXPECT_EQ(errorOf([&] { db->execute(QStringLiteral("ALTER TABLE T ADD COLUMN W LONG")); }), 3211);
    auto rs = db->openRecordset(QStringLiteral("T"));
    rs->edit();
    rs->setValue(QStringLiteral("V"), Value::longInt(99));
    EXPECT_EQ(errorOf([&] { rs->update(); }), 3218);
    rs->cancelUpdate();
    other->waitForFinished(20000);
    ASSERT_EQ(other->exitCode(), 0);
    // the other process's write is whole, ours left nothing behind
    auto check = db->openRecordset(QStringLiteral("SELECT V FROM T ORDER BY Id"), dbOpenSnapshot);
    EXPECT_EQ(check->value(QStringLiteral("V")).toInt64(), 11);
    check->moveNext();
    EXPECT_EQ(check->value(QStringLiteral("V")).toInt64(), 21);
    db->execute(QStringLiteral("UPDATE T SET V = 0"));
    EXPECT_EQ(db->recordsAffected(), 2);
}
