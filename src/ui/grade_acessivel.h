#pragma once
// What a screen reader is told about a grid: a table of its column headers
// and cells only (Qt's own table also lists the hidden row headers and the
// corner button), a cell focused only while the grid really has the focus.
#include <QAccessibleInterface>

namespace nerim::ui {

class Grade;

// The grid's interface, for an accessibility factory; nullptr for any other object.
QAccessibleInterface* InterfaceDaGrade(QObject* objeto);

// Child index of the cell (row, view column) in the grid's interface.
int IndiceAcessivelDaCelula(const Grade& g, int linha, int coluna);

// True while the grid has the focus and no pop-up (its menu) holds the keyboard.
bool GradeComFoco(const Grade& g);

} // namespace nerim::ui
