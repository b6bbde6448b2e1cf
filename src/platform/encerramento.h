#pragma once
// Ending the module: the process ends at once, wherever it is called from
// (inside a message box's loop or a timer too); no later handler runs.
#include <functional>

namespace nerim::plataforma {

[[noreturn]] void Encerrar(int codigo = 0);

// Tests replace the ending; the replacement must not return (it may throw).
using Encerrador = std::function<void(int)>;
Encerrador definirEncerrador(Encerrador novo);

// Work to do right before the process ends (keeping the clipboard alive).
void aoEncerrar(std::function<void()> acao);

} // namespace nerim::plataforma
