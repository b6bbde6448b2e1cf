/*
 * Ends the process at once, through the replacement ending when one is set, else by running the
 * registered actions and then calling _exit.
 */
#include "platform/encerramento.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace nerim::plataforma {

namespace {
Encerrador& encerrador() {
    static Encerrador e;
    return e;
}
std::vector<std::function<void()>>& acoes() {
    static std::vector<std::function<void()>> a;
    return a;
}
} // namespace

Encerrador definirEncerrador(Encerrador novo) {
    auto antigo = std::move(encerrador());
    encerrador() = std::move(novo);
    return antigo;
}

void aoEncerrar(std::function<void()> acao) { acoes().push_back(std::move(acao)); }

void Encerrar(int codigo) {
    if (encerrador()) {
        encerrador()(codigo);
        std::abort(); // a test ending that returns is a fault of the test
    }
    // Actions run in the order they were registered; _exit skips destructors and atexit handlers,
    // so stdio buffers are flushed first.
    for (auto& a : acoes()) a();
    std::fflush(nullptr);
    ::_exit(codigo);
}

} // namespace nerim::plataforma
