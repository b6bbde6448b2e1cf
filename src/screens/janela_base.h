#pragma once
// Layout helpers of the module's windows: geometry in twips through the
// screen's DPI, the common code and name boxes.
#include "ui/grade.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

namespace nerim {

// Places `w` at x, y with width and height in twips.
inline void PosicionarTwips(QWidget* w, double x, double y, double largura, double altura) {
    w->setGeometry(ui::TwipsParaPixels(x, w), ui::TwipsParaPixels(y, w, true), ui::TwipsParaPixels(largura, w),
                   ui::TwipsParaPixels(altura, w, true));
}

// A fixed-size window of the given outer size in twips (less its frame),
// white or in the system's window colour.
inline void PrepararJanela(QWidget* janela, double largura, double altura, bool branca) {
    const Qt::WindowType tipo = janela->windowType() == Qt::Widget ? Qt::Window : janela->windowType();
    janela->setWindowFlags(tipo | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    if (branca) {
        QPalette fundo = janela->palette();
        fundo.setColor(QPalette::Window, Qt::white);
        janela->setPalette(fundo);
    } else {
        janela->setBackgroundRole(QPalette::Base);
    }
    janela->setAutoFillBackground(true);
    janela->setFixedSize(ui::TwipsParaPixels(largura - 120, janela), ui::TwipsParaPixels(altura - 420, janela, true));
}

// Sets a box's text whole: its length limit only bounds what the user
// types, as a text given by the program is never cut (a QLineEdit would).
inline void DefinirTexto(QLineEdit* caixa, const QString& texto) {
    if (texto.size() > caixa->maxLength()) caixa->setMaxLength(texto.size());
    caixa->setText(texto);
}

// Centres the window on its screen.
void CentralizarJanela(QWidget* janela);

// The product's code and name boxes at the top of a window, disabled (the
// user reads them), with their labels, names and accessible names.
struct CaixasDoProduto {
    QLabel* lblCodigo;
    QLineEdit* txtCodigo;
    QLabel* lblNome;      // "lblDescricao" or "lblNome", as the window calls it
    QLineEdit* txtNome;
};
CaixasDoProduto CriarCaixasDoProduto(QWidget* janela, const QString& nomeRotuloNome);

} // namespace nerim
