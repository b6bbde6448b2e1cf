#include "screens/janela_base.h"

#include <QScreen>

namespace nerim {

void CentralizarJanela(QWidget* janela) {
    if (QScreen* tela = janela->screen()) janela->move(tela->availableGeometry().center() - janela->rect().center());
}

CaixasDoProduto CriarCaixasDoProduto(QWidget* janela, const QString& nomeRotuloNome) {
    CaixasDoProduto c{new QLabel(QStringLiteral("Código"), janela), new QLineEdit(janela),
                      new QLabel(QStringLiteral("Descrição"), janela), new QLineEdit(janela)};
    c.lblCodigo->setObjectName(QStringLiteral("lblCodigo"));
    c.txtCodigo->setObjectName(QStringLiteral("txtCodigo"));
    c.lblNome->setObjectName(nomeRotuloNome);
    c.txtNome->setObjectName(QStringLiteral("txtNome"));
    // 20 and 50 characters bound typing only; the boxes are disabled and
    // are filled with DefinirTexto, which keeps a longer text whole
    c.txtCodigo->setMaxLength(20);
    c.txtNome->setMaxLength(50);
    for (QLineEdit* caixa : {c.txtCodigo, c.txtNome}) caixa->setEnabled(false);
    c.txtCodigo->setAccessibleName(QStringLiteral("Código"));
    c.txtNome->setAccessibleName(QStringLiteral("Descrição"));
    c.lblCodigo->setBuddy(c.txtCodigo);
    c.lblNome->setBuddy(c.txtNome);
    PosicionarTwips(c.lblCodigo, 120, 120, 1800, 240);
    PosicionarTwips(c.txtCodigo, 120, 380, 2000, 330);
    PosicionarTwips(c.lblNome, 2280, 120, 1800, 240);
    PosicionarTwips(c.txtNome, 2280, 380, 5535, 330);
    return c;
}

} // namespace nerim
