/*
 * Keeps one process-wide clipboard implementation, which is Qt-backed by default and can be
 * swapped, for example by tests. When the application shuts down and still owns non-empty
 * clipboard text, it hands that text to a helper program in the application's directory so the
 * text survives the process. The handover spawns the helper in its own session, writes the text as
 * UTF-8 to the helper's standard input, then waits for one byte on the helper's standard output as
 * proof that the helper took the clipboard. The flag jaEntregue is shared state: entregarTexto
 * sets it, definirTexto and limpar clear it, and the shutdown handler skips the handover while it
 * is set. Failures reach the caller as a Portuguese reason text, or reach the callback registered
 * with definirAvisoDeEntregaFalha.
 */
#include "platform/area_transferencia.h"

#include "platform/encerramento.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>

#include <cerrno>
#include <cstring>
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

// Loops because write may take only part of the buffer, and retries on EINTR. Any other error
// returns false; with SIGPIPE ignored, this includes a helper that has already exited.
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

std::function<void(const QString&)>& avisoDeEntregaFalha() {
    static std::function<void(const QString&)> a;
    return a;
}

// Generous: the holder is a fresh X client on a machine that may be busy.
constexpr int kEsperaGuardiaoMs = 10000;

// The last text was handed to the holder already: Qt may not have seen yet
// that it lost the clipboard, and must not hand over its older text.
bool jaEntregue = false;

QString caminhoGuardiao() { return QDir(QCoreApplication::applicationDirPath()).filePath("NerimPradex-area"); }

} // namespace

void definirAvisoDeEntregaFalha(std::function<void(const QString&)> aviso) { avisoDeEntregaFalha() = std::move(aviso); }

IAreaTransferencia& areaTransferencia() {
    // The Qt implementation is created lazily on first use, so its shutdown hook is registered
    // then.
    if (!atual()) atual() = std::make_unique<AreaTransferenciaQt>();
    return *atual();
}

// The previous implementation is returned so the caller can restore it. Installing a null one
// makes the next areaTransferencia() call build a fresh Qt implementation.
std::unique_ptr<IAreaTransferencia> definirAreaTransferencia(std::unique_ptr<IAreaTransferencia> nova) {
    auto antiga = std::move(atual());
    atual() = std::move(nova);
    return antiga;
}

AreaTransferenciaQt::AreaTransferenciaQt() {
    // Only runs as a GUI application, and only while this process still owns the clipboard, so
    // text that another program copied later is left alone.
    aoEncerrar([] {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (!app || jaEntregue) return;
        QClipboard* cb = QGuiApplication::clipboard();
        if (!cb->ownsClipboard()) return;
        const QString t = cb->text(QClipboard::Clipboard);
        if (t.isEmpty()) return;
        const QString programa = caminhoGuardiao();
        QString causa;
        if (!entregarAoGuardiao(programa, t, &causa) && avisoDeEntregaFalha())
            avisoDeEntregaFalha()(QStringLiteral("O texto da área de transferência \"") + t +
                                  QStringLiteral("\" não foi entregue a ") + programa + QStringLiteral(": ") + causa +
                                  QStringLiteral(". O sistema principal não o receberá (instalação incompleta?)"));
    });
}

QString AreaTransferenciaQt::texto() { return QGuiApplication::clipboard()->text(QClipboard::Clipboard); }

void AreaTransferenciaQt::definirTexto(const QString& t) {
    jaEntregue = false;
    QGuiApplication::clipboard()->setText(t, QClipboard::Clipboard);
}

void AreaTransferenciaQt::limpar() {
    jaEntregue = false;
    QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
}

bool AreaTransferenciaQt::entregarTexto(const QString& t, QString* causa) {
    jaEntregue = entregarAoGuardiao(caminhoGuardiao(), t, causa);
    return jaEntregue;
}

bool entregarAoGuardiao(const QString& programa, const QString& texto, QString* causa) {
    const auto falha = [&](const QString& porque) {
        if (causa) *causa = porque;
        return false;
    };
    int entrada[2], pronto[2];
    // Close-on-exec keeps these ends out of the child. Only the dup2 copies on the child's
    // descriptors 0 and 1 survive the exec, because dup2 clears the flag on the copy.
    if (::pipe2(entrada, O_CLOEXEC) != 0) return falha(QStringLiteral("sem recursos para iniciá-lo"));
    if (::pipe2(pronto, O_CLOEXEC) != 0) {
        ::close(entrada[0]);
        ::close(entrada[1]);
        return falha(QStringLiteral("sem recursos para iniciá-lo"));
    }
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, entrada[0], 0);
    posix_spawn_file_actions_adddup2(&acoes, pronto[1], 1);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A new session detaches the helper from the parent's process group and terminal, so signals
    // sent to that group do not reach it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

    const QByteArray caminho = programa.toLocal8Bit();
    char* argv[] = {const_cast<char*>(caminho.constData()), nullptr};
    pid_t pid = 0;
    const int erro = posix_spawn(&pid, caminho.constData(), &acoes, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&acoes);
    posix_spawnattr_destroy(&attr);
    ::close(entrada[0]);
    ::close(pronto[1]);
    QString porque;
    if (erro == ENOENT) porque = QStringLiteral("o programa não foi encontrado");
    else if (erro != 0) porque = QStringLiteral("o programa não pôde ser iniciado (") + QString::fromLocal8Bit(strerror(erro)) + u')';
    else {
        ::signal(SIGPIPE, SIG_IGN);
        const bool enviado = escreverTudo(entrada[1], texto.toUtf8());
        ::close(entrada[1]);
        entrada[1] = -1;
        // The holder writes one byte once it owns the clipboard.
        pollfd p{pronto[0], POLLIN, 0};
        int r;
        // Waits up to kEsperaGuardiaoMs for the confirmation byte. A signal restarts the wait with
        // the full timeout.
        do r = ::poll(&p, 1, kEsperaGuardiaoMs);
        while (r < 0 && errno == EINTR);
        char b = 0;
        if (!enviado) porque = QStringLiteral("o programa não recebeu o texto");
        else if (r == 0) porque = QStringLiteral("o programa não respondeu em %1 segundos").arg(kEsperaGuardiaoMs / 1000);
        else if (r < 0 || ::read(pronto[0], &b, 1) != 1) porque = QStringLiteral("o programa terminou sem responder");
    }
    if (entrada[1] >= 0) ::close(entrada[1]);
    ::close(pronto[0]);
    // On success `causa` is left untouched.
    if (!porque.isEmpty()) return falha(porque);
    return true;
}

} // namespace nerim::plataforma
