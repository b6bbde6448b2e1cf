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

double luminancia(const QColor& c) {
    auto canal = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor r = c.toRgb();
    return 0.2126 * canal(r.redF()) + 0.7152 * canal(r.greenF()) + 0.0722 * canal(r.blueF());
}

// The key of the desktop's own style (the one the module's style wraps).
QString chaveBase() {
    static QString chave;
    if (chave.isEmpty()) {
        const QStyle* s = QApplication::style();
        if (const auto* nosso = dynamic_cast<const EstiloNerim*>(s)) s = nosso->baseStyle();
        if (s) chave = s->name();
        if (chave.isEmpty()) chave = QStringLiteral("fusion");
    }
    return chave;
}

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

} // namespace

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
    for (int i = 0; i < 24 && !destaca(cor); ++i) cor = cor.darker(115);
    return destaca(cor) ? cor : QColor(Qt::black);
}

int LarguraDoFoco(const QWidget* w) { return std::max(2, TwipsParaPixels(30, w)); }

EstiloNerim::EstiloNerim() : QProxyStyle(QStyleFactory::create(chaveBase())) {}

int EstiloNerim::styleHint(StyleHint dica, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* r) const {
    if (dica == SH_Table_GridLineColor && corDivisor.isValid()) return static_cast<int>(corDivisor.rgba());
    return QProxyStyle::styleHint(dica, opt, w, r);
}

void EstiloNerim::drawPrimitive(PrimitiveElement pe, const QStyleOption* opt, QPainter* p, const QWidget* w) const {
    switch (pe) {
    case PE_FrameFocusRect:
        // Rows of a grid mark their focus themselves (the whole row); a
        // button has its mark drawn with it.
        if (qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractButton*>(w)) break;
        anel(p, opt->rect, CorDoFoco(opt->palette), LarguraDoFoco(w));
        return;
    case PE_FrameLineEdit:
        QProxyStyle::drawPrimitive(pe, opt, p, w);
        if ((opt->state & State_HasFocus) && qobject_cast<const QLineEdit*>(w))
            anel(p, opt->rect, CorDoFoco(opt->palette), LarguraDoFoco(w));
        return;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(pe, opt, p, w);
}

void EstiloNerim::drawControl(ControlElement ce, const QStyleOption* opt, QPainter* p, const QWidget* w) const {
    QProxyStyle::drawControl(ce, opt, p, w);
    // Some styles mark a button's focus only by tinting its edge.
    if (ce == CE_PushButton && (opt->state & State_HasFocus))
        anel(p, subElementRect(SE_PushButtonFocusRect, opt, w), CorDoFoco(opt->palette), LarguraDoFoco(w));
}

void InstalarEstiloDoModulo() {
    if (!qApp || dynamic_cast<EstiloNerim*>(QApplication::style())) return;
    QApplication::setStyle(new EstiloNerim);
}

} // namespace nerim::ui
