#pragma once
// The controls of a window as one collection, in creation order, and the
// background colour of a control (its BackColor).
#include <QColor>
#include <QList>
#include <QWidget>

namespace nerim::ui {

// Every control of the window: its children and, inside containers (group
// boxes, frames, plain widgets, tab pages), theirs. Composite controls (a
// grid, a combo, the module's user controls) count as one control; pop-up
// windows such as menus are not controls.
QList<QWidget*> ControlesDoFormulario(QWidget* form);

// BackColor of a control: the colour of its background role in the active
// group (what the control was given, also while it is disabled).
QColor CorDeFundo(const QWidget* controle);
// Gives the control that background, enabled or not.
void DefinirCorDeFundo(QWidget* controle, const QColor& cor);

} // namespace nerim::ui
