#include "lockfile.h"

#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nerim::db {

QString LockFile::pathFor(const QString& database)
{
    QFileInfo fi(database);
    QString suffix = fi.suffix();
    if (suffix.compare(QLatin1String("mdb"), Qt::CaseInsensitive) == 0) {
        QString ext = suffix;
        ext[0] = ext[0] == QLatin1Char('M') ? QLatin1Char('L') : QLatin1Char('l');
        return database.left(database.size() - suffix.size()) + ext;
    }
    return database + QStringLiteral(".ldb");
}

// Two locks on the lock file: a shared or exclusive flock that says who is in,
// taken without waiting. The file is removed by whoever leaves last, while
// holding it exclusively; an opener that finds it was unlinked under its
// feet starts again.
LockFile::Result LockFile::acquire(const QString& database, bool exclusive)
{
    release();
    QByteArray p = QFile::encodeName(pathFor(database));
    for (int attempt = 0; attempt < 50; ++attempt) {
        int fd = ::open(p.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0)
            return Result::Failed;
        if (::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            int err = errno;
            ::close(fd);
            if (err != EWOULDBLOCK)
                return Result::Failed;
            if (exclusive)
                return Result::InUse;
            return Result::HeldExclusively;
        }
        struct stat a {}, b {};
        if (::fstat(fd, &a) == 0 && ::stat(p.constData(), &b) == 0 && a.st_ino == b.st_ino && a.st_dev == b.st_dev) {
            fd_ = fd;
            path_ = QString::fromLocal8Bit(p);
            if (exclusive || a.st_size == 0) {
                QByteArray who = QSysInfo::machineHostName().toUtf8() + "\tAdmin\n";
                if (::ftruncate(fd, 0) == 0 && ::write(fd, who.constData(), size_t(who.size())) < 0) {
                    // the names inside are only informative
                }
            }
            return Result::Ok;
        }
        ::close(fd);   // removed by a closing process meanwhile: try again
    }
    return Result::Failed;
}

namespace {
// Past the names written in the file: a record lock there leaves them alone.
constexpr off_t kWishByte = off_t(1) << 30;

struct flock wishRange(short type)
{
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = kWishByte;
    l.l_len = 1;
    return l;
}
} // namespace

bool LockFile::wish(bool on)
{
    if (fd_ < 0) return false;
    struct flock l = wishRange(on ? F_RDLCK : F_UNLCK);
    return ::fcntl(fd_, F_SETLK, &l) == 0;
}

bool LockFile::othersWish() const
{
    if (fd_ < 0) return false;
    // a record lock of this process never conflicts with its own test
    struct flock l = wishRange(F_WRLCK);
    return ::fcntl(fd_, F_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

void LockFile::release()
{
    if (fd_ < 0)
        return;
    QByteArray p = QFile::encodeName(path_);
    ::flock(fd_, LOCK_UN);
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
        struct stat a {}, b {};
        if (::fstat(fd_, &a) == 0 && ::stat(p.constData(), &b) == 0 && a.st_ino == b.st_ino)
            ::unlink(p.constData());
    }
    ::close(fd_);
    fd_ = -1;
}

} // namespace nerim::db
