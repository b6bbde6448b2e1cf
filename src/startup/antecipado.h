#pragma once
// Work nobody sees, run on a worker thread from the start of the process
// while Qt connects to the display and builds the window.
#include <QStringList>

#include <thread>

namespace nerim {

// Checks the host file's password ahead (the slow hash): reads the command
// line and the settings on its own, touches no process-wide record, writes
// nothing, shows nothing. Main still opens the database at its own step,
// and that opening finds the check done (or waits for it); a wrong password
// is found and told there, as before.
std::thread IniciarVerificacaoAntecipada(const QStringList& argumentosSemPrograma);

} // namespace nerim
