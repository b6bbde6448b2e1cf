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

} // namespace

void DelegadoGrade::initStyleOption(QStyleOptionViewItem* opt, const QModelIndex& i) const {
    QStyledItemDelegate::initStyleOption(opt, i);
    opt->state &= ~QStyle::State_HasFocus;
    const QVariant frente = i.data(Qt::ForegroundRole);
    if (!(opt->state & QStyle::State_Selected) || !frente.canConvert<QColor>()) return;
    const QColor cor = frente.value<QColor>();
    for (auto grupo : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor selecao = opt->palette.color(grupo, QPalette::Highlight);
        const QColor base = opt->palette.color(grupo, QPalette::Base);
        QColor fundo = selecao;
        for (int k = 1; k <= 10 && Contraste(cor, fundo) < 3.0; ++k) fundo = mistura(selecao, base, k / 10.0);
        opt->palette.setColor(grupo, QPalette::Highlight, fundo);
        opt->palette.setColor(grupo, QPalette::HighlightedText, cor);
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
