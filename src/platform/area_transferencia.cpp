#include "platform/area_transferencia.h"

#include "platform/encerramento.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace nerim::plataforma {

namespace {

std::unique_ptr<IAreaTransferencia>& atual() {
    static std::unique_ptr<IAreaTransferencia> impl;
    return impl;
}

bool escreverTudo(int fd, const QByteArray& dados) {
    qsizetype feito = 0;
    while (feito < dados.size()) {
        ssize_t n = ::write(fd, dados.constData() + feito, static_cast<size_t>(dados.size() - feito));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        feito += n;
    }
    return true;
}

} // namespace

IAreaTransferencia& areaTransferencia() {
    if (!atual()) atual() = std::make_unique<AreaTransferenciaQt>();
    return *atual();
}

std::unique_ptr<IAreaTransferencia> definirAreaTransferencia(std::unique_ptr<IAreaTransferencia> nova) {
    auto antiga = std::move(atual());
    atual() = std::move(nova);
    return antiga;
}

AreaTransferenciaQt::AreaTransferenciaQt() {
    aoEncerrar([] {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (!app) return;
        QClipboard* cb = QGuiApplication::clipboard();
        if (!cb->ownsClipboard()) return;
        const QString t = cb->text(QClipboard::Clipboard);
        if (t.isEmpty()) return;
        entregarAoGuardiao(QDir(QCoreApplication::applicationDirPath()).filePath("NerimPradex-area"), t);
    });
}

QString AreaTransferenciaQt::texto() { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); }

void AreaTransferenciaQt::definirTexto(const QString& t) {
    QGuiApplication::clipboard()->setText(t, QClipboard::Clipboard);
}

void AreaTransferenciaQt::limpar() { QGuiApplication::clipboard()->clear(QClipboard::Clipboard); }

bool entregarAoGuardiao(const QString& programa, const QString& texto) {
    int entrada[2], pronto[2];
    if (::pipe2(entrada, O_CLOEXEC) != 0) return false;
    if (::pipe2(pronto, O_CLOEXEC) != 0) {
        ::close(entrada[0]);
        ::close(entrada[1]);
        return false;
    }
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, entrada[0], 0);
    posix_spawn_file_actions_adddup2(&acoes, pronto[1], 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

    const QByteArray caminho = programa.toLocal8Bit();
    char* argv[] = {const_cast<char*>(caminho.constData()), nullptr};
    pid_t pid = 0;
    const int erro = posix_spawn(&pid, caminho.constData(), &acoes, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&acoes);
    posix_spawnattr_destroy(&attr);
    ::close(entrada[0]);
    ::close(pronto[1]);
    bool ok = false;
    if (erro == 0) {
        ::signal(SIGPIPE, SIG_IGN);
        ok = escreverTudo(entrada[1], texto.toUtf8());
        ::close(entrada[1]);
        entrada[1] = -1;
        // The holder writes one byte once it owns the clipboard.
        pollfd p{pronto[0], POLLIN, 0};
        char b = 0;
        ok = ok && ::poll(&p, 1, 3000) == 1 && ::read(pronto[0], &b, 1) == 1;
    }
    if (entrada[1] >= 0) ::close(entrada[1]);
    ::close(pronto[0]);
    return ok;
}

} // namespace nerim::plataforma
