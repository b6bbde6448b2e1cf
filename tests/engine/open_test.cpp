// Opening: lock file, exclusive use, password, and lock conflicts between
// processes.
#include "fixture.h"
#include "internal.h"

#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>

#include <cstring>
#include <functional>
#include <thread>

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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
    // A new file with an empty table T, opened by the engine (waiting
    // `busyMs` for a lock) and by a plain SQLite connection, the "other
    // program", closed at the test's end.
    std::unique_ptr<Database> withAnother(const QString& name, int busyMs, sqlite3*& other)
    {
        const QString p = make(name);
        engine.openDatabase(p)->execute(QStringLiteral("CREATE TABLE T (Id LONG)"));
        engine.setBusyTimeout(busyMs);
        auto db = engine.openDatabase(p);
        EXPECT_EQ(sqlite3_open(p.toUtf8().constData(), &other), SQLITE_OK);
        others.push_back(other);
        return db;
    }
    void TearDown() override
    {
        for (sqlite3* o : others) sqlite3_close(o);
    }
    QTemporaryDir dir;
    DBEngine engine;
    std::vector<sqlite3*> others;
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

// Whatever stands at the path that is not a plain file is refused before it
// is opened. Each opening runs in a process of its own: a FIFO opened for
// reading would wait for a writer for ever, and the bound below shows it.
TEST_F(Open, OnlyPlainFilesAreOpened)
{
    const QString real = make(QStringLiteral("real.mdb"));
    const QString fifo = dir.filePath(QStringLiteral("fila.mdb"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("pasta.mdb")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), dir.filePath(QStringLiteral("nulo.mdb"))));
    ASSERT_TRUE(QFile::link(fifo, dir.filePath(QStringLiteral("leva-a-fila.mdb"))));
    ASSERT_TRUE(QFile::link(real, dir.filePath(QStringLiteral("leva-a-real.mdb"))));
    const QString socketPath = dir.filePath(QStringLiteral("soquete.mdb"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    const QByteArray sp = QFile::encodeName(socketPath);
    ASSERT_LT(size_t(sp.size()), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sp.constData(), size_t(sp.size()));
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);

    struct C { const char* name; const char* outcome; };
    const C cases[] = {
        {"fila.mdb", "erro 3343"},
        {"leva-a-fila.mdb", "erro 3343"},
        {"nulo.mdb", "erro 3343"},
        {"soquete.mdb", "erro 3343"},
        {"pasta.mdb", "erro 3024"},
        {"leva-a-real.mdb", "ready"},
    };
    for (const C& c : cases) {
        const QString p = dir.filePath(QString::fromUtf8(c.name));
        for (const char* how : {"open", "exclusive", "ahead"}) {
            QProcess opener;
            opener.start(QStringLiteral(HELPER_PATH), {QString::fromLatin1(how), p, QStringLiteral("0")});
            ASSERT_TRUE(opener.waitForStarted(10000));
            opener.closeWriteChannel();
            if (!opener.waitForFinished(60000)) {
                opener.kill();
                opener.waitForFinished(10000);
                ADD_FAILURE() << c.name << " (" << how << ") still opening after a minute";
                continue;
            }
            EXPECT_EQ(opener.readAllStandardOutput().trimmed(), QByteArray(c.outcome)) << c.name << " (" << how << ")";
            EXPECT_FALSE(QFile::exists(lockFilePath(p))) << c.name << " (" << how << ")";
        }
    }
    ::close(sock);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*-journal")}, QDir::Files | QDir::System), QStringList());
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

TEST(PasswordHash, IsPbkdf2HmacSha256)
{
    // Published vectors (RFC 7914 section 11 and the common SHA-256 set).
    struct V { QByteArray password, salt; int iterations; const char* hex; };
    const V vectors[] = {
        {"password", "salt", 1, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {"password", "salt", 2, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
        {"password", "salt", 4096, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096, "89b69d0516f829893c696226650a8687"},
        {"passwd", "salt", 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"Password", "NaCl", 80000,
         "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"},
    };
    for (const V& v : vectors) {
        const QByteArray want = QByteArray::fromHex(v.hex);
        EXPECT_EQ(pbkdf2HmacSha256(v.password, v.salt, v.iterations, int(want.size())).toHex(), want.toHex()) << v.iterations;
    }
    EXPECT_EQ(errorOf([] { pbkdf2HmacSha256("x", "salt", 0, 32); }), 3001);
}

// Records as the engine wrote them before (OpenSSL's PBKDF2): the files open
// with their passwords and refuse others.
TEST_F(Open, FilesWithEarlierPasswordRecordsStillOpen)
{
    struct R { const char* password; const char* salt; const char* hash; };
    const R records[] = {
        {"quintaxe", "cb32c58f7efc53d3945ad4bd2177956b", "8a1b5ff5a9906a6802bc09e37cfab9053c43c10f39d363107d1177af1c149a6d"},
        {"açaí €", "1656e50ac8029a6ec06026d30d98b470", "e1766dab761f6369b3a5e2cbd481f0f2013df0c314b7de302402d06bf9468cba"},
    };
    for (const R& r : records) {
        const QString p = make(QStringLiteral("antiga.mdb"), QStringLiteral("outra"));
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(p).constData(), &raw), SQLITE_OK);
        const QByteArray sql = QByteArray("UPDATE MSysNerimSecurity SET Iterations = 60000, Salt = '") + r.salt + "', Hash = '" + r.hash + "'";
        EXPECT_EQ(sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
        const QString right = QStringLiteral(";pwd=") + QString::fromUtf8(r.password);
        EXPECT_EQ(errorOf([&] { engine.openDatabase(p, false, false, right)->close(); }), 0) << r.password;
        EXPECT_EQ(errorOf([&] { engine.openDatabase(p, false, false, QStringLiteral(";pwd=outra")); }), 3031) << r.password;
        QFile::remove(p);
    }
}

// The slow hash runs once per process for a file and password: a reopen
// (the refresh after a schema change) and the local copy of SQL Server mode
// reuse it.
TEST_F(Open, ARightPasswordIsHashedOncePerProcess)
{
    const QString p = make(QStringLiteral("uma.mdb"), QStringLiteral("lagoazul"));
    const QString right = QStringLiteral(";pwd=lagoazul");
    std::uint64_t before = slowHashCount();
    engine.openDatabase(p, false, false, right)->close();
    engine.openDatabase(p, false, false, right)->close();
    const QString copy = dir.filePath(QStringLiteral("copia.mdb"));
    ASSERT_TRUE(QFile::copy(p, copy));
    engine.openDatabase(copy, false, false, right)->close();
    EXPECT_EQ(slowHashCount() - before, 1u);

    // a wrong password is hashed every time, and never lets the file open
    before = slowHashCount();
    for (int i = 0; i < 2; ++i) EXPECT_EQ(errorOf([&] { engine.openDatabase(p, false, false, QStringLiteral(";pwd=LAGOAZUL")); }), 3031);
    EXPECT_EQ(slowHashCount() - before, 2u);

    // a new password is a new record
    auto excl = engine.openDatabase(p, true, false, right);
    excl->newPassword(QStringLiteral("lagoazul"), QStringLiteral("nova"));
    excl.reset();
    EXPECT_EQ(errorOf([&] { engine.openDatabase(p, false, false, right); }), 3031);

    // two threads opening it at once: one hashes, the other waits for it
    const QString other = make(QStringLiteral("outra.mdb"), QStringLiteral("pedregal"));
    before = slowHashCount();
    std::thread worker([&] {
        DBEngine second;
        second.openDatabase(other, false, false, QStringLiteral(";PWD=pedregal"))->close();
    });
    engine.openDatabase(other, false, false, QStringLiteral(";pwd=pedregal"))->close();
    worker.join();
    EXPECT_EQ(slowHashCount() - before, 1u);
}

// A database opened ahead on the engine's own thread is the one the next
// opening of the same file, flags and password gets (its slow hash made
// once); any other opening or the discard closes it, and a failure there
// is met again by the opening that follows.
TEST_F(Open, ADatabaseOpenedAheadIsTakenByTheSameOpening)
{
    const QString p = make(QStringLiteral("adiante.mdb"), QStringLiteral("pedregal"));
    const QString right = QStringLiteral(";pwd=pedregal");
    std::uint64_t before = slowHashCount();
    engine.openDatabaseAhead(p, false, false, right);
    auto db = engine.openDatabase(p, false, false, right);
    EXPECT_EQ(slowHashCount() - before, 1u);
    EXPECT_TRUE(QFile::exists(lockFilePath(p)));
    db->execute(QStringLiteral("CREATE TABLE T (Id LONG)"));
    db.reset();
    EXPECT_FALSE(QFile::exists(lockFilePath(p)));

    struct Caso {
        const char* nome;
        QString aheadPwd;
        bool aheadExclusive;
        QString pwd;
        long error;    // of the opening that follows
    } casos[] = {
        {"another password", QStringLiteral(";pwd=outra"), false, right, 0},
        {"a wrong password", QStringLiteral(";pwd=outra"), false, QStringLiteral(";pwd=outra"), 3031},
        {"another flag", right, true, right, 0},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        engine.openDatabaseAhead(p, c.aheadExclusive, false, c.aheadPwd);
        std::unique_ptr<Database> other;
        EXPECT_EQ(errorOf([&] { other = engine.openDatabase(p, false, false, c.pwd); }), c.error);
        if (c.error) {
            EXPECT_EQ(engine.errors().front().number, c.error);
        }
        // the one opened ahead was closed: an exclusive opening is possible
        other.reset();
        EXPECT_EQ(errorOf([&] { engine.openDatabase(p, true, false, right)->close(); }), 0);
    }

    // not taken: discarded, the file let go
    engine.openDatabaseAhead(p, false, false, right);
    engine.discardAhead();
    EXPECT_FALSE(QFile::exists(lockFilePath(p)));
    EXPECT_EQ(errorOf([&] { engine.openDatabase(p, true, false, right)->close(); }), 0);
}

// The tables named for the opening ahead are described on its thread: the
// program then finds their fields and indexes as its own reading gives them,
// a name the file lacks changes nothing, and a change of the table made by
// another program after that description is still seen.
TEST_F(Open, TheTablesNamedForTheOpeningAheadComeDescribed)
{
    const QString p = make(QStringLiteral("descrita.mdb"), QStringLiteral("pedregal"));
    const QString pwd = QStringLiteral(";pwd=pedregal");
    {
        auto db = engine.openDatabase(p, false, false, pwd);
        db->execute(QStringLiteral("CREATE TABLE T (Id LONG, Nome TEXT(10))"));
        db->execute(QStringLiteral("CREATE UNIQUE INDEX PorId ON T (Id)"));
    }
    const auto nomes = [](Database& db) {
        QStringList n;
        Fields f = db.tableDefs().item(QStringLiteral("T")).fields();
        for (int i = 0; i < f.count(); ++i) n << f.item(i).name();
        return n;
    };
    engine.openDatabaseAhead(p, false, false, pwd, {QStringLiteral("t"), QStringLiteral("Nada")});
    auto db = engine.openDatabase(p, false, false, pwd);
    EXPECT_EQ(nomes(*db), QStringList({QStringLiteral("Id"), QStringLiteral("Nome")}));
    EXPECT_TRUE(db->tableDefs().item(QStringLiteral("T")).indexes().contains(QStringLiteral("PorId")));
    EXPECT_NE(errorOf([&] { db->tableDefs().item(QStringLiteral("Nada")); }), 0);
    db.reset();

    engine.openDatabaseAhead(p, false, false, pwd, {QStringLiteral("T")});
    {
        DBEngine outro;
        outro.openDatabase(p, false, false, pwd)->execute(QStringLiteral("ALTER TABLE T ADD COLUMN Preco CURRENCY"));
    }
    db = engine.openDatabase(p, false, false, pwd);
    EXPECT_EQ(nomes(*db), QStringList({QStringLiteral("Id"), QStringLiteral("Nome"), QStringLiteral("Preco")}));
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
    sqlite3* leitor = nullptr;
    auto db = withAnother(QStringLiteral("leitor.mdb"), 100, leitor);
    ASSERT_TRUE(leitor);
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
}

// A transaction that reads and then writes while another program writes too:
// begun plainly, the other writer gets in after the read and this write is
// refused; begun with the write lock, the other writer waits for the commit.
TEST_F(Open, TransactionWithTheWriteLockKeepsOtherWritersOut)
{
    sqlite3* outro = nullptr;
    auto db = withAnother(QStringLiteral("escritores.mdb"), 100, outro);
    ASSERT_TRUE(outro);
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
}

// The data version moves when another connection commits, not for this
// connection's own writes nor for another's uncommitted ones; a file held by
// an exclusive writer gives -1 at once instead of waiting.
TEST_F(Open, DataVersionMovesOnlyWithOtherConnectionsCommits)
{
    sqlite3* outro = nullptr;
    auto db = withAnother(QStringLiteral("versao.mdb"), 60000, outro);
    ASSERT_TRUE(outro);
    const qint64 v0 = db->dataVersion();
    ASSERT_GE(v0, 0);
    db->execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    db->beginTrans();
    db->execute(QStringLiteral("INSERT INTO T VALUES (2)"));
    db->commitTrans();
    EXPECT_EQ(db->dataVersion(), v0) << "own writes";
    ASSERT_EQ(sqlite3_exec(outro, "BEGIN; INSERT INTO T VALUES (3);", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(db->dataVersion(), v0) << "another's write not committed";
    ASSERT_EQ(sqlite3_exec(outro, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    const qint64 v1 = db->dataVersion();
    EXPECT_NE(v1, v0) << "another's commit";
    EXPECT_EQ(db->dataVersion(), v1);
    ASSERT_EQ(sqlite3_exec(outro, "BEGIN EXCLUSIVE; INSERT INTO T VALUES (4);", nullptr, nullptr, nullptr), SQLITE_OK);
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(db->dataVersion(), -1);
    EXPECT_LT(t.elapsed(), 30000) << "not after the busy time-out";
    sqlite3_exec(outro, "ROLLBACK", nullptr, nullptr, nullptr);
    EXPECT_EQ(db->dataVersion(), v1) << "the other's rollback";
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

// A disk that fills is Jet's own number, not a disk error: callers may stop
// rather than try again. What went in before stays readable.
TEST(DiskFull, WritesRefusedWith3026)
{
    QTemporaryDir dir;
    const QByteArray mnt = QFile::encodeName(dir.path());
    if (::mount("tmpfs", mnt.constData(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "a small tmpfs cannot be mounted here (" << std::strerror(errno) << "): the full disk is not tried";
    struct Umount { QByteArray at; ~Umount() { ::umount2(at.constData(), MNT_DETACH); } } umount {mnt};
    DBEngine engine;
    const QString p = dir.filePath(QStringLiteral("cheio.mdb"));
    engine.createDatabase(p)->close();
    auto db = engine.openDatabase(p);
    db->execute(QStringLiteral("CREATE TABLE T (Id LONG, V MEMO)"), dbFailOnError);
    const QString big(4000, QLatin1Char('x'));
    long err = 0;
    int stored = 0;
    while (stored < 1000) {
        err = errorOf([&] { db->execute(QStringLiteral("INSERT INTO T VALUES (%1, '%2')").arg(stored).arg(big), dbFailOnError); });
        if (err) break;
        ++stored;
    }
    EXPECT_EQ(err, 3026);
    EXPECT_EQ(engine.errors().front().description, errorDescription(3026));
    EXPECT_GT(stored, 0);
    auto rs = db->openRecordset(QStringLiteral("SELECT COUNT(*) AS N FROM T"), dbOpenSnapshot);
    EXPECT_EQ(rs->value(QStringLiteral("N")).toInt64(), stored);
}

TEST_F(Open, AProgramWritingBatchAfterBatchLetsAWaitingOneIn)
{
    const QString p = make(QStringLiteral("vez.mdb"));
    auto db = engine.openDatabase(p);
    db->execute(QStringLiteral("CREATE TABLE T (Id LONG, V LONG)"));
    db->execute(QStringLiteral("INSERT INTO T VALUES (1, 0)"));
    EXPECT_FALSE(db->yieldToWaiting(1000)) << "nobody waits";

    db->beginTrans(true);
    QProcess outro;
    outro.start(QStringLiteral(HELPER_PATH), {QStringLiteral("write"), p, QStringLiteral("20000")});
    ASSERT_TRUE(outro.waitForStarted(10000));
    // it says it waits (inside a transaction this only tells)
    QElapsedTimer t;
    t.start();
    while (!db->yieldToWaiting(0) && t.elapsed() < 20000) outro.waitForFinished(5);
    ASSERT_LT(t.elapsed(), 20000) << "the other program never said it waits";
    db->commitTrans();
    // The next batch at once, as the review does: the other program writes
    // in between, while this one still holds its next transaction.
    db->yieldToWaiting(20000);
    db->beginTrans(true);
    ASSERT_TRUE(outro.waitForFinished(30000));
    EXPECT_EQ(outro.readAll().trimmed().toStdString(), "ok");
    db->commitTrans();
    EXPECT_FALSE(db->yieldToWaiting(1000)) << "its word went with it";
}
