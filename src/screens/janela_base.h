#pragma once
// Layout helpers of the module's windows: geometry in twips through the
// screen's DPI, the common code and name boxes, what every window shares
// (style, icon, the role a screen reader is told, Enter on its buttons).
#include "ui/grade.h"

#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include <functional>

namespace nerim {

// Places `w` at x, y with width and height in twips.
inline void PosicionarTwips(QWidget* w, double x, double y, double largura, double altura) {
    w->setGeometry(ui::TwipsParaPixels(x, w), ui::TwipsParaPixels(y, w, true), ui::TwipsParaPixels(largura, w),
                   ui::TwipsParaPixels(altura, w, true));
}

// What a screen reader is told of the module: the windows on screen (an open
// pop-up menu too), message boxes as alerts holding their texts and buttons.
// Called before the accessibility bridge starts; PrepararJanela calls it too.
void InstalarAcessibilidade();

// A fixed-size window of the given outer size in twips (less its frame),
// white or in the system's window colour, with the module's style and icon;
// a screen reader is told it is a frame (a dialog when it is one).
void PrepararJanela(QWidget* janela, double largura, double altura, bool branca);

// The module's icon, at the sizes a window manager asks for.
QIcon IconeDoModulo();

// Sets a box's text whole: its length limit only bounds what the user
// types, as a text given by the program is never cut (a QLineEdit would).
// A read-only box shows the text's start, which tells a code or a name
// (a QLineEdit would show the end); the end is a Fim away.
inline void DefinirTexto(QLineEdit* caixa, const QString& texto) {
    if (texto.size() > caixa->maxLength()) caixa->setMaxLength(texto.size());
    caixa->setText(texto);
    if (caixa->isReadOnly()) caixa->setCursorPosition(0);
}

// Centres the window on its screen.
void CentralizarJanela(QWidget* janela);

// Enter on a focused push button of the window presses it, as Space does;
// Enter anywhere else keeps its own meaning.
void EnterPressionaBotoes(QWidget* janela);

// A box the program fills and the user reads, selects and copies: read-only,
// told so to a screen reader, showing its text's start (DefinirTexto).
QLineEdit* CriarCaixaSomenteLeitura(QWidget* janela);

// The product's code and name boxes at the top of a window, read-only (the
// user reads them, and may select and copy them), with their labels, names
// and accessible names.
struct CaixasDoProduto {
    QLabel* lblCodigo;
    QLineEdit* txtCodigo;
    QLabel* lblNome;      // "lblDescricao" or "lblNome", as the window calls it
    QLineEdit* txtNome;
};
CaixasDoProduto CriarCaixasDoProduto(QWidget* janela, const QString& nomeRotuloNome);

// Opens the grid's pop-up menu at the mouse (a point of the grid), or, from
// the keyboard (noMouse null), at the current row's cell with its first
// entry chosen.
void AbrirMenuDaGrade(ui::Grade& grade, QMenu& menu, const QPoint* noMouse);

// The menu key and Shift+F10 run `abrir` (in the grid's window or the grid).
void TeclasDoMenu(ui::Grade& grade, Qt::ShortcutContext contexto, const std::function<void()>& abrir);

// The history windows' grid under those boxes, their Sair button and the
// grid's pop-up menu with its one item.
struct GradeComSair {
    ui::Grade* Grid_Prod;
    QPushButton* Botao_Sair;
    QMenu* MnuMenu;
    QAction* item;
};
GradeComSair CriarGradeComSair(QWidget* janela, const QString& itemDoMenu);

} // namespace nerim
