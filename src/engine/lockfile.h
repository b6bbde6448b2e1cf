#pragma once
// The lock file beside an open database: "name.ldb" for "name.mdb" (the
// extension's letter case kept), ".ldb" appended for other extensions. It
// stands while any process has the file open and goes with the last one.
#include <QString>

namespace nerim::db {

class LockFile {
public:
    enum class Result { Ok, InUse, HeldExclusively, Failed };
    static QString pathFor(const QString& database);
    // exclusive: refuse when anyone else has the file open.
    Result acquire(const QString& database, bool exclusive);
    void release();
    ~LockFile() { release(); }
    bool held() const { return fd_ >= 0; }
    // A program waiting for the database's lock says so here (a shared
    // record lock on one byte of this file, gone with the process), so that
    // one writing again and again can let it in between its transactions.
    bool wish(bool on);
    bool othersWish() const;   // another process says it waits
private:
    int fd_ = -1;
    QString path_;
};

} // namespace nerim::db
