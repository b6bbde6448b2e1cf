#pragma once
// The module's style: the desktop's own style with a focus mark and a scroll
// bar thumb that stand out from what they are drawn on (at least 3:1), and,
// per grid, the colour of its dividers.
#include <QColor>
#include <QPalette>
#include <QProxyStyle>

namespace nerim::ui {

// Contrast ratio of two colours (1 to 21), by their relative luminance.
double Contraste(const QColor& a, const QColor& b);

// The focus mark's colour for a palette: the selection colour, darkened
// until it stands out 3:1 from the button face, the window and the boxes.
QColor CorDoFoco(const QPalette& p);

// The focus mark's colour for a mark drawn on `fundo` (a colour of the
// control's own): CorDoFoco when it stands out 3:1 there, else black or
// white, whichever stands out more (one always does, 4.5:1 or better).
QColor CorDoFocoSobre(const QColor& fundo, const QPalette& p);

// Width of the focus mark in pixels at the widget's DPI (2 at 96 DPI).
int LarguraDoFoco(const QWidget* w);

class EstiloNerim : public QProxyStyle {
public:
    EstiloNerim();

    QColor corDivisor;   // grid lines; invalid: the style's own

    int styleHint(StyleHint dica, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* r) const override;
    void drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const override;
    void drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w) const override;
    // Scroll bars: a thumb that stands out 3:1 from its track and the window.
    void drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                            const QWidget* w) const override;
};

// Makes the module's style the application's (once; every window asks).
void InstalarEstiloDoModulo();

} // namespace nerim::ui
