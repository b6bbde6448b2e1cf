// The database password is kept only as a salted PBKDF2-HMAC-SHA256 hash.
#include "engine_impl.h"

#include <openssl/crypto.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace nerim::db {

QByteArray passwordHash(const QString& password, const QByteArray& salt, int iterations)
{
    QByteArray pw = password.toUtf8();
    QByteArray out(32, '\0');
    if (PKCS5_PBKDF2_HMAC(pw.constData(), int(pw.size()), reinterpret_cast<const unsigned char*>(salt.constData()),
                          int(salt.size()), iterations, EVP_sha256(), int(out.size()),
                          reinterpret_cast<unsigned char*>(out.data())) != 1)
        raise(3001);
    return out;
}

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
    QByteArray got = passwordHash(password, salt, int(rows[0][1].toInt64()));
    if (want.size() != got.size() || CRYPTO_memcmp(want.constData(), got.constData(), size_t(got.size())) != 0) raise(3031);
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
