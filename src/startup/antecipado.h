#pragma once
// Work nobody sees, run on a worker thread from the start of the process
// while Qt connects to the display and builds the window.
#include <QStringList>

#include <thread>

namespace nerim {

// Checks the host file's password ahead (the slow hash) on a new thread:
// the file and the connection suffix come from the command line and the
// settings, read here on the calling thread without keeping them (Main's own
// lookup asks the application object, which is not made yet); nothing of the
// session is touched, nothing written or shown. Main still opens the
// database at its own step, and that opening finds the check done (or waits
// for it); a wrong password is found and told there, as before. Call it
// before the QApplication is made, on the thread that will make it: the
// worker creates no QObject.
std::thread IniciarVerificacaoAntecipada(const QStringList& argumentosSemPrograma);

} // namespace nerim
