// Replacing a database file by another without a moment where the target is
// missing or half written.
#include "data/camada_basedados.h"

#include "engine/lockfile.h"
#include "startup/vb.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace nerim {

namespace {

class Descritor {
public:
    explicit Descritor(int fd = -1) : fd_(fd) {}
    ~Descritor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    int get() const { return fd_; }
    int fechar() {
        const int r = ::close(fd_);
        fd_ = -1;
        return r;
    }

private:
    int fd_;
};

[[noreturn]] void falhaDeArquivo(int erro) {
    switch (erro) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG: throw ErroVB(61);
    case ENOENT:
    case ENOTDIR: throw ErroVB(53);
    case EACCES:
    case EPERM:
    case EROFS: throw ErroVB(70);
    case EIO: throw ErroVB(57);
    default: throw ErroVB(75);
    }
}

bool escreverTudo(int fd, const char* dados, ssize_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, dados, size_t(n));
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        dados += w;
        n -= w;
    }
    return true;
}

} // namespace

void SubstituirArquivo(const QString& origem, const QString& destino) {
    // Whoever has the target open keeps it: on Linux a file replaced under
    // an open handle would take that user's later writes nowhere. The
    // exclusive hold on the lock file also keeps new openers out meanwhile.
    db::LockFile trava;
    switch (trava.acquire(destino, true)) {
    case db::LockFile::Result::Ok: break;
    case db::LockFile::Result::InUse:
    case db::LockFile::Result::HeldExclusively:
        throw db::EngineError(3045, db::errorDescription(3045, {destino}));
    case db::LockFile::Result::Failed: falhaDeArquivo(errno ? errno : EACCES);
    }

    const QByteArray de = QFile::encodeName(origem);
    const QByteArray para = QFile::encodeName(destino);
    Descritor entrada(::open(de.constData(), O_RDONLY | O_CLOEXEC));
    if (entrada.get() < 0) falhaDeArquivo(errno);
    struct stat st {};
    if (::fstat(entrada.get(), &st) != 0) falhaDeArquivo(errno);
    if (S_ISDIR(st.st_mode)) falhaDeArquivo(EISDIR);
    // The target's own permissions stay (other users of a shared folder).
    mode_t modo = st.st_mode & 07777;
    struct stat atual {};
    if (::stat(para.constData(), &atual) == 0) modo = atual.st_mode & 07777;

    const QFileInfo alvo(destino);
    QByteArray modelo = QFile::encodeName(alvo.absolutePath() + QStringLiteral("/.") + alvo.fileName() +
                                          QStringLiteral(".XXXXXX"));
    Descritor saida(::mkostemp(modelo.data(), O_CLOEXEC));
    if (saida.get() < 0) falhaDeArquivo(errno);
    int erro = 0;
    char bloco[1 << 16];
    for (;;) {
        const ssize_t n = ::read(entrada.get(), bloco, sizeof bloco);
        if (n < 0) {
            if (errno == EINTR) continue;
            erro = errno;
            break;
        }
        if (n == 0) break;
        if (!escreverTudo(saida.get(), bloco, n)) {
            erro = errno;
            break;
        }
    }
    if (!erro && ::fchmod(saida.get(), modo) != 0) erro = errno;
    if (!erro && ::fsync(saida.get()) != 0) erro = errno;
    if (saida.fechar() != 0 && !erro) erro = errno;
    if (!erro && ::rename(modelo.constData(), para.constData()) != 0) erro = errno;
    if (erro) {
        ::unlink(modelo.constData());
        falhaDeArquivo(erro);
    }
    // The new name must survive a crash too.
    Descritor pasta(::open(QFile::encodeName(alvo.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (pasta.get() >= 0) ::fsync(pasta.get());
}

} // namespace nerim
