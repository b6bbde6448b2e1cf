/*
 * Collects a window's controls and reads or sets a control's background colour.
 * ControlesDoFormulario hands the form to juntar, which walks the child tree depth-first. It
 * appends each child widget, but only enters tab pages and the widgets recipiente accepts as
 * containers, so composite widgets count as a single control. CorDeFundo and DefinirCorDeFundo
 * both pick the palette role through papelDoFundo, so a colour that is written is read back from
 * the same role.
 */
#include "ui/controles.h"

#include "ui/controle_observavel.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTabWidget>

namespace nerim::ui {

namespace {

// The exact meta-object test accepts only a plain QWidget or QFrame, not subclasses such as
// QLabel. The module's own controls are never entered, even though they derive from QWidget.
bool recipiente(QWidget* w) {
    if (dynamic_cast<ControleObservavel*>(w)) return false;
    if (qobject_cast<QGroupBox*>(w) || qobject_cast<QStackedWidget*>(w)) return true;
    const QMetaObject* m = w->metaObject();
    return m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject;
}

void juntar(QWidget* pai, QList<QWidget*>& lista) {
    for (QObject* o : pai->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow()) continue;
        // The tab widget counts as one control. Its pages are not added; only their contents are
        // walked, so the tab bar and the inner stack are skipped.
        if (auto* abas = qobject_cast<QTabWidget*>(w)) {
            lista.append(abas);
            for (int i = 0; i < abas->count(); ++i)
                if (QWidget* pagina = abas->widget(i)) juntar(pagina, lista);
            continue;
        }
        // The inner widgets a Qt class makes for itself are not controls.
        if (w->objectName().startsWith(QLatin1String("qt_"))) continue;
        lista.append(w);
        if (recipiente(w)) juntar(w, lista);
    }
}

QPalette::ColorRole papelDoFundo(const QWidget* w) {
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
        qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QComboBox*>(w))
        return QPalette::Base;
    return w->backgroundRole();
}

} // namespace

QList<QWidget*> ControlesDoFormulario(QWidget* form) {
    QList<QWidget*> lista;
    if (form) juntar(form, lista);
    return lista;
}

QColor CorDeFundo(const QWidget* controle) {
    return controle->palette().color(QPalette::Active, papelDoFundo(controle));
}

void DefinirCorDeFundo(QWidget* controle, const QColor& cor) {
    QPalette p = controle->palette();
    const QPalette::ColorRole papel = papelDoFundo(controle);
    // Setting all three groups keeps the colour while the control is disabled or its window is
    // inactive.
    for (auto grupo : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(grupo, papel, cor);
        // A closed combo paints its face with the button colour.
        if (qobject_cast<QComboBox*>(controle)) p.setColor(grupo, QPalette::Button, cor);
    }
    controle->setPalette(p);
    // Controls that draw no background of their own (check boxes, frames)
    // fill it with the colour.
    if (papel == QPalette::Window) controle->setAutoFillBackground(true);
    controle->update();
}

} // namespace nerim::ui
