#include "screens/frm_objetos.h"

namespace nerim {

frmObjetos::frmObjetos() {
    setObjectName(QStringLiteral("frmObjetos"));
    setWindowTitle(kTitulo);
    winId(); // creates the X window now, hidden
}

frmObjetos& frmObjetos_Carregar() {
    static frmObjetos* form = new frmObjetos; // lives until the process ends
    return *form;
}

} // namespace nerim
