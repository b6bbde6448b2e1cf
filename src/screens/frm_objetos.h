#pragma once
// The hidden form that holds the command bars. It is never shown, but it has
// its X window (and title) from the moment it is loaded, so another copy of
// the module finds it.
#include "ui/barras_comando.h"

#include <QWidget>

namespace nerim {

class frmObjetos : public QWidget {
public:
    static inline const QString kTitulo = QStringLiteral("Objetos do Pradex");
    frmObjetos();

    // The command bars the employee's theme is applied to; they frame every
    // decorated window.
    ui::BarrasComando* CommandBars;
};

// Loads the one form of the process (without showing it) and returns it.
frmObjetos& frmObjetos_Carregar();

} // namespace nerim
