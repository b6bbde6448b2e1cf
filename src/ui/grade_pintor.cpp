#include "ui/grade_pintor.h"

#include "ui/estilo.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QPalette>
#include <initializer_list>

namespace nerim::ui {

namespace {

QColor mistura(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * t),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * t),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// A colour that stands out 3:1 from every background given: the preferred
// one darkened, else a grey.
QColor destacada(QColor preferida, std::initializer_list<QColor> fundos) {
    auto serve = [&](const QColor& c) {
        for (const QColor& f : fundos)
            if (Contraste(c, f) < 3.0) return false;
        return true;
    };
    for (int i = 0; i < 24; ++i, preferida = preferida.darker(115))
        if (serve(preferida)) return preferida;
    for (int v = 0; v <= 255; v += 5)
        if (serve(QColor(v, v, v))) return QColor(v, v, v);
    return Qt::black;
}

constexpr double kContrasteTexto = 4.5;

// The styled colour as text on the background: its own hue, darkened only as
// far as 4.5:1 needs, never below `piso` of it (a red stays red, not near
// black). When that does not reach 4.5:1: invalid (the background must give
// way), or, `ateOFim`, the darkest shade allowed for any text, then lightened
// toward white (a dark background that cannot give way).
QColor legivel(const QColor& cor, const QColor& fundo, double piso, bool ateOFim = false) {
    constexpr double kMaisEscura = 0.55;   // #8c0000 for a pure red
    if (ateOFim) piso = kMaisEscura;
    for (double f = 1.0; f >= piso - 1e-9; f -= 0.01) {
        const QColor c = QColor::fromRgbF(static_cast<float>(cor.redF() * f), static_cast<float>(cor.greenF() * f),
                                          static_cast<float>(cor.blueF() * f));
        if (Contraste(c, fundo) >= kContrasteTexto) return c;
    }
    if (!ateOFim) return {};
    for (int k = 1; k <= 10; ++k) {
        const QColor c = mistura(cor, Qt::white, k / 10.0);
        if (Contraste(c, fundo) >= kContrasteTexto) return c;
    }
    return Contraste(Qt::black, fundo) > Contraste(Qt::white, fundo) ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace

void DelegadoGrade::initStyleOption(QStyleOptionViewItem* opt, const QModelIndex& i) const {
    QStyledItemDelegate::initStyleOption(opt, i);
    opt->state &= ~QStyle::State_HasFocus;
    const QVariant frente = i.data(Qt::ForegroundRole);
    if (!frente.canConvert<QColor>()) return;
    // A styled colour (the red of a differing row) is read as text 4.5:1 on
    // whatever the row is painted: the base, the alternate rows, the
    // selection, which gives way toward the base when the colour cannot.
    const QColor cor = frente.value<QColor>();
    const bool alternada = opt->features & QStyleOptionViewItem::Alternate;
    for (auto grupo : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor base = opt->palette.color(grupo, QPalette::Base);
        if (!(opt->state & QStyle::State_Selected)) {
            const QColor fundo = opt->palette.color(grupo, alternada ? QPalette::AlternateBase : QPalette::Base);
            opt->palette.setColor(grupo, QPalette::Text, legivel(cor, fundo, 0, true));
            continue;
        }
        // The selection lightens only as far as a still bright red needs
        // (#b80000 at most for a pure red): the row stays marked as selected.
        constexpr double kPisoNaSelecao = 0.72;
        const QColor selecao = opt->palette.color(grupo, QPalette::Highlight);
        QColor fundo = selecao;
        QColor texto = legivel(cor, fundo, kPisoNaSelecao);
        for (int k = 1; k <= 10 && !texto.isValid(); ++k) {
            fundo = mistura(selecao, base, k / 10.0);
            texto = legivel(cor, fundo, kPisoNaSelecao, k == 10);
        }
        opt->palette.setColor(grupo, QPalette::Highlight, fundo);
        opt->palette.setColor(grupo, QPalette::HighlightedText, texto);
    }
}

void DelegadoGrade::paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const {
    QStyledItemDelegate::paint(p, o, i);
    const auto* vista = qobject_cast<const QAbstractItemView*>(o.widget);
    if (!vista || !vista->hasFocus() || vista->currentIndex().row() != i.row()) return;
    const QPalette& pal = o.palette;
    const QColor cor = destacada(CorDoFoco(pal), {pal.color(QPalette::Base), pal.color(QPalette::AlternateBase),
                                                 pal.color(QPalette::Highlight)});
    const int w = LarguraDoFoco(vista);
    const QRect r = o.rect;
    const int ultima = i.model()->columnCount() - 1;
    p->save();
    p->fillRect(QRect(r.left(), r.top(), r.width(), w), cor);
    p->fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), cor);
    if (i.column() == 0) p->fillRect(QRect(r.left(), r.top(), w, r.height()), cor);
    if (i.column() == ultima) p->fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), cor);
    p->restore();
}

} // namespace nerim::ui
