#pragma once
// Work nobody sees, started at the beginning of the process while Qt
// connects to the display and builds the window.
#include <QStringList>

namespace nerim {

// Opens the host database ahead, on a thread of the engine's (its password
// check is the slow part): the file and the connection suffix come from the
// command line and the settings, read here without keeping them (Main's own
// lookup asks the application object, not made yet); nothing of the session
// is touched, nothing is shown or logged. Main still opens the database at
// its own step, and that opening takes this one (waiting for it); a failure
// is met there again and told as always. The module's ending closes one not
// taken. Call it on the thread that will make the QApplication, before it.
void IniciarAberturaAntecipada(const QStringList& argumentosSemPrograma);

} // namespace nerim
