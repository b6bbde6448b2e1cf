#include "screens/janela_base.h"

#include <QScreen>

namespace nerim {

void CentralizarJanela(QWidget* janela) {
    if (QScreen* tela = janela->screen()) janela->move(tela->availableGeometry().center() - janela->rect().center());
}

} // namespace nerim
