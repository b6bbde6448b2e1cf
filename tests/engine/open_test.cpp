// Opening: lock file, exclusive use, password, and lock conflicts between
// processes.
#include "fixture.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QProcess>

#include <functional>

using namespace nerim::db;
using test::errorOf;

namespace {

// Starts the helper and waits for it to have the file; it lets go when its
// input is closed.
std::unique_ptr<QProcess> helper(const QString& cmd, const QString& file)
{
    auto p = std::make_unique<QProcess>();
    p->start(QStringLiteral(HELPER_PATH), {cmd, file, QStringLiteral("0")});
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
        auto other = helper(QStringLiteral("open"), p);
        EXPECT_EQ(errorOf([&] { engine.openDatabase(p, true); }), 3356);
        EXPECT_EQ(engine.errors().front().number, 3356);
        auto shared = engine.openDatabase(p);        // sharing is fine
        shared.reset();
        EXPECT_TRUE(QFile::exists(lock));
        other->closeWriteChannel();
        other->waitForFinished(20000);
        EXPECT_EQ(other->exitCode(), 0);
    }
    EXPECT_FALSE(QFile::exists(lock));
    {
        auto other = helper(QStringLiteral("exclusive"), p);
        EXPECT_EQ(errorOf([&] { engine.openDatabase(p); }), 3045);
        other->closeWriteChannel();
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

TEST_F(Open, EmptyOrForeignFilesAreNeverWritten)
{
    struct C { const char* name; QByteArray bytes; };
    const C cases[] = {
        {"vazio.mdb", QByteArray()},
        {"curto.mdb", QByteArray("SQLite")},
        {"outro.mdb", QByteArray("Standard Jet DB\0", 16) + QByteArray(2032, '\0')},
    };
    for (const C& c : cases) {
        QString p = dir.filePath(QString::fromUtf8(c.name));
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        for (bool readOnly : {false, true}) {
            EXPECT_EQ(errorOf([&] { engine.openDatabase(p, false, readOnly); }), 3343) << c.name;
            EXPECT_EQ(errorOf([&] { engine.openDatabase(p, true, readOnly); }), 3343) << c.name;
        }
        QFile back(p);
        ASSERT_TRUE(back.open(QIODevice::ReadOnly));
        EXPECT_EQ(back.readAll(), c.bytes) << c.name;
        EXPECT_FALSE(QFile::exists(lockFilePath(p))) << c.name;
        EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*-journal")}, QDir::Files), QStringList()) << c.name;
    }
}

TEST_F(Open, FailedReadLeavesNoLockForOtherProcesses)
{
    // a file written by another tool: text in a LONG column
    QString p = make(QStringLiteral("ruim.mdb"));
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(p).constData(), &raw), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(raw, "CREATE TABLE T (Id LONG, V LONG); INSERT INTO T VALUES (1, 5); INSERT INTO T VALUES (2, 'abc');",
                               nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
    auto writeFromOtherProcess = [&] {
        QProcess w;
        w.start(QStringLiteral(HELPER_PATH), {QStringLiteral("write"), p, QStringLiteral("1500")});
        EXPECT_TRUE(w.waitForFinished(30000));
        return QString::fromUtf8(w.readAll().trimmed());
    };
    auto db = engine.openDatabase(p);
    const std::function<void()> reads[] = {
        [&] { db->openRecordset(QStringLiteral("SELECT V FROM T"), dbOpenSnapshot); },
        [&] { db->openRecordset(QStringLiteral("SELECT Id, V FROM T ORDER BY Id"), dbOpenDynaset); },
        [&] {
            auto rs = db->openRecordset(QStringLiteral("T"));
            rs->moveNext();
            rs->value(QStringLiteral("V"));
        },
        [&] { db->openRecordset(QStringLiteral("SELECT V FROM T WHERE Id = 2"), dbOpenDynaset); },
    };
    for (size_t i = 0; i < std::size(reads); ++i) {
        EXPECT_EQ(errorOf(reads[i]), 3421) << "read " << i;
        EXPECT_EQ(writeFromOtherProcess(), QStringLiteral("ok")) << "after read " << i;
    }
    // and the database can still be used and closed
    EXPECT_EQ(db->openRecordset(QStringLiteral("SELECT COUNT(*) FROM T"), dbOpenSnapshot)->fields()[0].value().toInt64(), 2);
    db->close();
    EXPECT_FALSE(QFile::exists(lockFilePath(p)));
}

TEST_F(Open, KilledPasswordChangeLeavesOldOrNewPassword)
{
    QString p = make(QStringLiteral("troca.mdb"), QStringLiteral("velha"));
    const QString pwds[] = {QStringLiteral("velha"), QStringLiteral("nova")};
    auto change = [&](int from) {
        auto proc = std::make_unique<QProcess>();
        proc->start(QStringLiteral(NERIMDB_PATH), {QStringLiteral("password"), p, QStringLiteral("--old"), pwds[from],
                                                  QStringLiteral("--new"), pwds[1 - from]});
        EXPECT_TRUE(proc->waitForStarted(10000));
        return proc;
    };
    // how long a whole change takes here
    QElapsedTimer t;
    t.start();
    auto whole = change(0);
    ASSERT_TRUE(whole->waitForFinished(60000));
    ASSERT_EQ(whole->exitCode(), 0) << whole->readAllStandardError().toStdString();
    const qint64 full = std::max<qint64>(t.elapsed(), 20);
    int current = 1;
    const int tries = 16;
    for (int k = 0; k < tries; ++k) {
        auto proc = change(current);
        // kill moments spread over the whole run
        QElapsedTimer since;
        since.start();
        while (since.elapsed() < full * k / tries && proc->state() == QProcess::Running) proc->waitForFinished(1);
        proc->kill();
        proc->waitForFinished(10000);
        EXPECT_EQ(errorOf([&] { engine.openDatabase(p)->close(); }), 3031) << "kill " << k;
        bool oldOk = errorOf([&] { engine.openDatabase(p, false, false, QStringLiteral(";pwd=") + pwds[current])->close(); }) == 0;
        bool newOk = errorOf([&] { engine.openDatabase(p, false, false, QStringLiteral(";pwd=") + pwds[1 - current])->close(); }) == 0;
        EXPECT_NE(oldOk, newOk) << "kill " << k;
        if (newOk) current = 1 - current;
    }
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
    auto other = helper(QStringLiteral("hold"), p);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(errorOf([&] { db->execute(QStringLiteral("UPDATE T SET V = 0")); }), 3218);
    EXPECT_GE(t.elapsed(), 250);
    EXPECT_EQ(errorOf([&] { db->execute(QStringLiteral("ALTER TABLE T ADD COLUMN W LONG")); }), 3211);
    EXPECT_TRUE(engine.errors().front().description.contains(QStringLiteral("'T'"))) << engine.errors().front().description.toStdString();
    auto rs = db->openRecordset(QStringLiteral("T"));
    rs->edit();
    rs->setValue(QStringLiteral("V"), Value::longInt(99));
    EXPECT_EQ(errorOf([&] { rs->update(); }), 3218);
    rs->cancelUpdate();
    other->closeWriteChannel();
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

// A commit refused while another connection reads the file leaves the
// transaction open: committed again once the reader is gone, nothing lost;
// or rolled back.
TEST_F(Open, CommitRefusedByAReaderKeepsTheTransaction)
{
    QString p = make(QStringLiteral("leitor.mdb"));
    {
        auto db = engine.openDatabase(p);
        db->execute(QStringLiteral("CREATE TABLE T (Id LONG)"));
    }
    engine.setBusyTimeout(100);
    auto db = engine.openDatabase(p);
    sqlite3* leitor = nullptr;
    ASSERT_EQ(sqlite3_open(p.toUtf8().constData(), &leitor), SQLITE_OK);
    const auto ler = [&] {
        ASSERT_EQ(sqlite3_exec(leitor, "BEGIN; SELECT count(*) FROM T;", nullptr, nullptr, nullptr), SQLITE_OK);
    };
    for (const bool confirmar : {true, false}) {
        db->beginTrans();
        db->execute(QStringLiteral("INSERT INTO T VALUES (1)"));
        ler();
        EXPECT_NE(errorOf([&] { db->commitTrans(); }), 0) << "the reader holds the file";
        ASSERT_EQ(sqlite3_exec(leitor, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
        if (confirmar) db->commitTrans();
        else db->rollback();
        auto rs = db->openRecordset(QStringLiteral("SELECT COUNT(*) AS N FROM T"), dbOpenSnapshot);
        EXPECT_EQ(rs->value(QStringLiteral("N")).toInt64(), 1) << (confirmar ? "committed" : "rolled back");
        EXPECT_EQ(errorOf([&] { db->commitTrans(); }), 3034) << "no transaction is left";
    }
    sqlite3_close(leitor);
}

// A transaction that reads and then writes while another program writes too:
// begun plainly, the other writer gets in after the read and this write is
// refused; begun with the write lock, the other writer waits for the commit.
TEST_F(Open, TransactionWithTheWriteLockKeepsOtherWritersOut)
{
    QString p = make(QStringLiteral("escritores.mdb"));
    {
        auto db = engine.openDatabase(p);
        db->execute(QStringLiteral("CREATE TABLE T (Id LONG)"));
    }
    engine.setBusyTimeout(100);
    auto db = engine.openDatabase(p);
    sqlite3* outro = nullptr;
    ASSERT_EQ(sqlite3_open(p.toUtf8().constData(), &outro), SQLITE_OK);
    for (const bool trava : {false, true}) {
        SCOPED_TRACE(trava ? "write lock" : "plain");
        db->beginTrans(trava);
        db->openRecordset(QStringLiteral("SELECT COUNT(*) AS N FROM T"), dbOpenSnapshot)->close();
        const int outroEscreveu = sqlite3_exec(outro, "BEGIN; INSERT INTO T VALUES (2);", nullptr, nullptr, nullptr);
        const int erro = errorOf([&] { db->execute(QStringLiteral("INSERT INTO T VALUES (1)")); });
        if (trava) {
            EXPECT_NE(outroEscreveu, SQLITE_OK) << "the other writer waits";
            EXPECT_EQ(erro, 0);
            db->commitTrans();
        } else {
            EXPECT_EQ(outroEscreveu, SQLITE_OK);
            EXPECT_NE(erro, 0) << "the write after the other writer's is refused";
            db->rollback();
        }
        sqlite3_exec(outro, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    auto rs = db->openRecordset(QStringLiteral("SELECT COUNT(*) AS N FROM T"), dbOpenSnapshot);
    EXPECT_EQ(rs->value(QStringLiteral("N")).toInt64(), 1);
    sqlite3_close(outro);
}

// Another connection holding the file in an exclusive write refuses every
// read: at the opening and in a query, Jet's 3008 names the table.
TEST_F(Open, ReadRefusedByAnExclusiveWriteIs3008)
{
    QString p = make(QStringLiteral("leitura.mdb"));
    {
        auto db = engine.openDatabase(p);
        db->execute(QStringLiteral("CREATE TABLE T (Id LONG)"));
        db->execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    }
    engine.setBusyTimeout(100);
    auto db = engine.openDatabase(p);
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(p).constData(), &raw, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    EXPECT_EQ(errorOf([&] { engine.openDatabase(p); }), 3008);
    EXPECT_EQ(errorOf([&] { db->openRecordset(QStringLiteral("SELECT Id FROM T"), dbOpenSnapshot); }), 3008);
    EXPECT_TRUE(engine.errors().front().description.startsWith(QStringLiteral("The table 'T'")))
        << engine.errors().front().description.toStdString();

    sqlite3_exec(raw, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(raw);
    auto rs = db->openRecordset(QStringLiteral("SELECT Id FROM T"), dbOpenSnapshot);
    EXPECT_EQ(rs->value(QStringLiteral("Id")).toInt64(), 1);
    engine.openDatabase(p)->close();
}
