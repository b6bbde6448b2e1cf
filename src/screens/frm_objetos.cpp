#include "screens/frm_objetos.h"

#include "ui/temas.h"

namespace nerim {

frmObjetos::frmObjetos() {
    setObjectName(QStringLiteral("frmObjetos"));
    setWindowTitle(kTitulo);
    CommandBars = new ui::BarrasComando(this);
    temas::DefinirBarrasDoModulo(CommandBars, this);
    winId(); // creates the X window now, hidden
}

frmObjetos& frmObjetos_Carregar() {
    static frmObjetos* form = new frmObjetos; // lives until the process ends
    return *form;
}

} // namespace nerim
