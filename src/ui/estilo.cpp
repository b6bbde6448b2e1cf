/*
 * Provides the module's proxy style over the desktop's style, and the colour arithmetic it uses to
 * keep focus marks and scroll-bar thumbs visible. Contraste turns two colours into a luminance
 * ratio. CorDoFoco and corDoPolegar darken a palette colour step by step until it reaches 3.2:1
 * against every surrounding background, falling back to black. EstiloNerim draws solid focus rings
 * through anel, adds rings to focused line edits and push buttons, and paints scroll-bar tracks
 * and thumbs itself. InstalarEstiloDoModulo installs it once per application.
 */
#include "ui/estilo.h"

#include "ui/grade.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>

#include <algorithm>
#include <cmath>

namespace nerim::ui {

namespace {

// Linearises each sRGB channel and weights the three; white gives 1.0 and black 0.0.
double luminancia(const QColor& c) {
    auto canal = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor r = c.toRgb();
    return 0.2126 * canal(r.redF()) + 0.7152 * canal(r.greenF()) + 0.0722 * canal(r.blueF());
}

// The key of the desktop's own style (the one the module's style wraps).
QString chaveBase() {
    // Computed once and cached, so later calls return the same key even if the application style
    // changes. When the current style is already EstiloNerim, its base style's name is used, so
    // the module's style never wraps itself.
    static QString chave;
    if (chave.isEmpty()) {
        const QStyle* s = QApplication::style();
        if (const auto* nosso = dynamic_cast<const EstiloNerim*>(s)) s = nosso->baseStyle();
        if (s) chave = s->name();
        if (chave.isEmpty()) chave = QStringLiteral("fusion");
    }
    return chave;
}

// Fills only a band `largura` pixels wide just inside r. The odd-even rule leaves the inner
// rectangle unpainted, so the content under it still shows. When r is at most twice the width tall
// or wide, the inner rectangle is invalid and all of r is filled. Antialiasing is off so the edges
// stay on whole pixels.
void anel(QPainter* p, const QRectF& r, const QColor& cor, int largura) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setPen(Qt::NoPen);
    p->setBrush(cor);
    const QRectF fora = r;
    const QRectF dentro = r.adjusted(largura, largura, -largura, -largura);
    QPainterPath caminho;
    caminho.addRect(fora);
    if (dentro.isValid()) caminho.addRect(dentro);
    caminho.setFillRule(Qt::OddEvenFill);
    p->drawPath(caminho);
    p->restore();
}

// The thumb of a scroll bar: the palette's mid tone, darkened until it
// stands out 3:1 (with a margin) from the track and from what lies around.
QColor corDoPolegar(const QPalette& p, const QColor& trilho) {
    const QColor fundos[] = {trilho, p.color(QPalette::Window), p.color(QPalette::Button), p.color(QPalette::Base)};
    auto destaca = [&](const QColor& c) {
        return std::all_of(std::begin(fundos), std::end(fundos), [&](const QColor& f) { return Contraste(c, f) >= 3.2; });
    };
    QColor cor = p.color(QPalette::Mid);
    // Each step darkens by 10%. After at most 24 steps the result is tested once more, and black
    // is used if it still does not stand out.
    for (int i = 0; i < 24 && !destaca(cor); ++i) cor = cor.darker(110);
    return destaca(cor) ? cor : QColor(Qt::black);
}

} // namespace

// Lighter luminance plus 0.05 over darker plus 0.05, so the ratio runs from 1 (equal colours) to
// 21 (black against white).
double Contraste(const QColor& a, const QColor& b) {
    const double la = luminancia(a), lb = luminancia(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor CorDoFoco(const QPalette& p) {
    const QColor fundos[] = {p.color(QPalette::Button), p.color(QPalette::Window), p.color(QPalette::Base)};
    auto destaca = [&](const QColor& c) {
        return std::all_of(std::begin(fundos), std::end(fundos), [&](const QColor& f) { return Contraste(c, f) >= 3.2; });
    };
    QColor cor = p.color(QPalette::Highlight);
    // The Highlight colour is darkened 15% per step, at most 24 times, until it stands out 3.2:1
    // from the button, window and base colours at once.
    for (int i = 0; i < 24 && !destaca(cor); ++i) cor = cor.darker(115);
    return destaca(cor) ? cor : QColor(Qt::black);
}

QColor CorDoFocoSobre(const QColor& fundo, const QPalette& p) {
    const QColor cor = CorDoFoco(p);
    // When the palette's focus colour is too faint on this particular background, whichever of
    // black or white contrasts more with it is used instead.
    if (Contraste(cor, fundo) >= 3.2) return cor;
    return Contraste(Qt::black, fundo) >= Contraste(Qt::white, fundo) ? QColor(Qt::black) : QColor(Qt::white);
}

// The ring is never thinner than 2 pixels, whatever 30 twips converts to.
int LarguraDoFoco(const QWidget* w) { return std::max(2, TwipsParaPixels(30, w)); }

// QProxyStyle takes ownership of the base style created from the cached key.
EstiloNerim::EstiloNerim() : QProxyStyle(QStyleFactory::create(chaveBase())) {}

int EstiloNerim::styleHint(StyleHint dica, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* r) const {
    // With a valid corDivisor, tables draw their grid lines in that colour, returned as its rgba
    // value cast to int.
    if (dica == SH_Table_GridLineColor && corDivisor.isValid()) return static_cast<int>(corDivisor.rgba());
    return QProxyStyle::styleHint(dica, opt, w, r);
}

void EstiloNerim::drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const {
    switch (pe) {
    case PE_FrameFocusRect:
        // Rows of a grid mark their focus themselves (the whole row); a
        // button has its mark drawn with it.
        if (qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractButton*>(w)) break;
        // Every other widget gets a solid ring in place of the style's focus rectangle.
        anel(p, opt->rect, CorDoFoco(opt->palette), LarguraDoFoco(w));
        return;
    case PE_FrameLineEdit:
        QProxyStyle::drawPrimitive(pe, opt, p, w);
        // The ring is added over the frame only while focused, and only when the widget is a
        // QLineEdit.
        if ((opt->state & State_HasFocus) && qobject_cast<const QLineEdit*>(w))
            anel(p, opt->rect, CorDoFoco(opt->palette), LarguraDoFoco(w));
        return;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(pe, opt, p, w);
}

void EstiloNerim::drawComplexControl(ComplexControl cc, const QStyleOptionComplex* opt, QPainter* p,
                                     const QWidget* w) const {
    const auto* barra = qstyleoption_cast<const QStyleOptionSlider*>(opt);
    if (cc != CC_ScrollBar || !barra) {
        QProxyStyle::drawComplexControl(cc, opt, p, w);
        return;
    }
    // The desktop's arrows; the track and the thumb drawn here, as the
    // desktop's pale thumb on a pale track can hardly be seen.
    QStyleOptionSlider setas = *barra;
    // The base style is left to draw only the two arrow buttons; the groove and the slider are
    // removed from its sub-controls.
    setas.subControls &= (SC_ScrollBarAddLine | SC_ScrollBarSubLine);
    QProxyStyle::drawComplexControl(cc, &setas, p, w);
    const QColor trilho = barra->palette.color(QPalette::Base);
    p->fillRect(subControlRect(cc, barra, SC_ScrollBarGroove, w), trilho);
    // With no slider requested, or an empty range (maximum not above minimum), only the track is
    // painted.
    if (!(barra->subControls & SC_ScrollBarSlider) || barra->maximum <= barra->minimum) return;
    QColor cor = corDoPolegar(barra->palette, trilho);
    // A thumb being dragged is darkened a further 25%.
    if ((barra->activeSubControls & SC_ScrollBarSlider) && (barra->state & State_Sunken)) cor = cor.darker(125);
    // A margin across the bar, so the track shows on both sides of the thumb.
    const int margem = std::max(1, TwipsParaPixels(30, w));
    QRect polegar = subControlRect(cc, barra, SC_ScrollBarSlider, w);
    // With margem 2, a vertical thumb 16 pixels wide becomes 12 pixels wide and loses 1 pixel at
    // each end, so the track shows around it.
    polegar = barra->orientation == Qt::Vertical ? polegar.adjusted(margem, 1, -margem, -1)
                                                 : polegar.adjusted(1, margem, -1, -margem);
    p->fillRect(polegar, cor);
}

void EstiloNerim::drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w) const {
    QProxyStyle::drawControl(ce, opt, p, w);
    // Some styles mark a button's focus only by tinting its edge.
    if (ce == CE_PushButton && (opt->state & State_HasFocus))
        anel(p, subElementRect(SE_PushButtonFocusRect, opt, w), CorDoFoco(opt->palette), LarguraDoFoco(w));
}

void InstalarEstiloDoModulo() {
    // Returns without an application object, or when the module's style is already installed, so
    // repeated calls do not stack proxies.
    if (!qApp || dynamic_cast<EstiloNerim*>(QApplication::style())) return;
    // QApplication takes ownership of the new style.
    QApplication::setStyle(new EstiloNerim);
}

} // namespace nerim::ui
