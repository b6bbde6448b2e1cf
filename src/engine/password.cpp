// The database password is kept only as a salted PBKDF2-HMAC-SHA256 hash.
#include "internal.h"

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

} // namespace nerim::db
