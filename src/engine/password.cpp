// The database password is kept only as a salted PBKDF2-HMAC-SHA256 hash.
#include "engine_impl.h"

#include <nettle/pbkdf2.h>
#include <nettle/sha2.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

namespace nerim::db {

namespace {

std::atomic<std::uint64_t> slowHashes{0};

// A password record of a file and the password it was checked with (as a
// salted SHA-256, not the password itself).
struct Checked {
    QByteArray salt, hash, digest;
    int iterations = 0;
    bool operator==(const Checked&) const = default;
};

QByteArray fastDigest(const QString& password, const QByteArray& salt)
{
    const QByteArray pw = password.toUtf8();
    sha256_ctx c;
    sha256_init(&c);
    sha256_update(&c, size_t(salt.size()), reinterpret_cast<const uint8_t*>(salt.constData()));
    sha256_update(&c, size_t(pw.size()), reinterpret_cast<const uint8_t*>(pw.constData()));
    QByteArray out(SHA256_DIGEST_SIZE, '\0');
    sha256_digest(&c, SHA256_DIGEST_SIZE, reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

// Process-wide: records already checked, and those a thread is checking now
// (another thread asking for the same one waits for that answer instead of
// computing it again).
struct CheckedRecords {
    std::mutex m;
    std::condition_variable done;
    std::vector<Checked> good, busy;
};

CheckedRecords& checked()
{
    static CheckedRecords c;
    return c;
}

bool matches(const QString& password, const QByteArray& salt, int iterations, const QByteArray& want)
{
    const Checked key{salt, want, fastDigest(password, salt), iterations};
    CheckedRecords& c = checked();
    {
        std::unique_lock lock(c.m);
        c.done.wait(lock, [&] { return std::find(c.busy.begin(), c.busy.end(), key) == c.busy.end(); });
        if (std::find(c.good.begin(), c.good.end(), key) != c.good.end()) return true;
        c.busy.push_back(key);
    }
    bool ok = false;
    struct Done {
        CheckedRecords& c;
        const Checked& key;
        const bool& ok;
        ~Done()
        {
            std::lock_guard lock(c.m);
            c.busy.erase(std::find(c.busy.begin(), c.busy.end(), key));
            if (ok) c.good.push_back(key);
            c.done.notify_all();
        }
    } done{c, key, ok};
    const QByteArray got = passwordHash(password, salt, iterations);
    ok = want.size() == got.size() && CRYPTO_memcmp(want.constData(), got.constData(), size_t(got.size())) == 0;
    return ok;
}

} // namespace

QByteArray pbkdf2HmacSha256(const QByteArray& password, const QByteArray& salt, int iterations, int length)
{
    if (iterations < 1 || length < 1) raise(3001);
    ++slowHashes;
    QByteArray out(length, '\0');
    // Nettle keeps the HMAC's inner and outer states across iterations.
    pbkdf2_hmac_sha256(size_t(password.size()), reinterpret_cast<const uint8_t*>(password.constData()), unsigned(iterations),
                       size_t(salt.size()), reinterpret_cast<const uint8_t*>(salt.constData()), size_t(length),
                       reinterpret_cast<uint8_t*>(out.data()));
    return out;
}

QByteArray passwordHash(const QString& password, const QByteArray& salt, int iterations)
{
    return pbkdf2HmacSha256(password.toUtf8(), salt, iterations, 32);
}

std::uint64_t slowHashCount() { return slowHashes; }

QByteArray randomSalt()
{
    QByteArray s(16, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(s.data()), int(s.size())) != 1)
        raise(3001);
    return s;
}

namespace {
const int kIterations = 60000;
}

void DatabaseImpl::checkPassword(const QString& password)
{
    if (localTable(QStringLiteral("MSysNerimSecurity")).isEmpty()) return;
    auto rows = query(QStringLiteral("SELECT Salt, Iterations, Hash FROM MSysNerimSecurity WHERE Id = 1"));
    if (rows.empty()) return;
    QByteArray salt = QByteArray::fromHex(rows[0][0].toText().toLatin1());
    QByteArray want = QByteArray::fromHex(rows[0][2].toText().toLatin1());
    if (!matches(password, salt, int(rows[0][1].toInt64()), want)) raise(3031);
}

void DatabaseImpl::newPassword(const QString& oldPwd, const QString& newPwd)
{
    checkOpen();
    if (readOnly) raise(3027);
    if (!exclusive) raise(3621);
    auto rows = query(QStringLiteral("SELECT count(*) FROM MSysNerimSecurity WHERE Id = 1"));
    if (rows[0][0].toInt64() != 0) checkPassword(oldPwd);
    else if (!oldPwd.isEmpty()) raise(3031);
    storePassword(newPwd);
}

// The slow hash is made first and the record changed by one statement, so a
// process killed at any moment leaves the old password or the new one.
void DatabaseImpl::storePassword(const QString& newPwd)
{
    if (newPwd.isEmpty()) {
        run(QStringLiteral("DELETE FROM MSysNerimSecurity"), sql::Kind::Delete);
        return;
    }
    QByteArray salt = randomSalt();
    QByteArray hash = passwordHash(newPwd, salt, kIterations);
    run(QStringLiteral("INSERT OR REPLACE INTO MSysNerimSecurity (Id, Salt, Iterations, Hash) VALUES (1, ?, ?, ?)"), sql::Kind::Insert,
        {Value(QString::fromLatin1(salt.toHex())), Value::longInt(kIterations), Value(QString::fromLatin1(hash.toHex()))});
}

} // namespace nerim::db
