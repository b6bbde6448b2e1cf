// nerim-revisao: the catalogue review, run by a person or a scheduled job;
// no display needed. See nerim-revisao(1).
#include "revisao/opcoes.h"
#include "revisao/revisao.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

std::atomic<bool> interromper{false};

// The first Ctrl+C (or TERM) lets the requests under way finish and writes
// the report; a second one ends at once.
extern "C" void aoSinal(int) {
    if (interromper.exchange(true)) ::_exit(130);
    static const char aviso[] = "\nnerim-revisao: interrompendo; as consultas em andamento terminam e são gravadas "
                                "(Ctrl+C de novo encerra já).\n";
    const ssize_t escrito = ::write(STDERR_FILENO, aviso, sizeof aviso - 1);
    (void)escrito;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("nerim-revisao"));

    QStringList argumentos = app.arguments();
    argumentos.removeFirst();
    QString erro;
    const nerim::revisao::Opcoes opcoes = nerim::revisao::LerOpcoes(argumentos, erro);
    if (opcoes.ajuda) {
        std::fputs(nerim::revisao::TextoDeUso().toUtf8().constData(), stdout);
        return 0;
    }
    if (opcoes.versao) {
        std::printf("nerim-revisao %d.%d.%d\n", NERIM_VERSAO_MAIOR, NERIM_VERSAO_MENOR, NERIM_VERSAO_REVISAO);
        return 0;
    }
    if (!erro.isEmpty()) {
        std::fputs(("nerim-revisao: " + erro + u'\n' + nerim::revisao::TextoDeUso()).toUtf8().constData(), stderr);
        return 2;
    }

    struct sigaction acao = {};
    acao.sa_handler = aoSinal;
    sigemptyset(&acao.sa_mask);
    sigaction(SIGINT, &acao, nullptr);
    sigaction(SIGTERM, &acao, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    nerim::revisao::Painel painel(stderr, ::isatty(STDERR_FILENO) != 0);
    return nerim::revisao::Revisar(opcoes, interromper, painel);
}
