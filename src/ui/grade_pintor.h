#pragma once
// Draws a grid's rows; a styled cell keeps its colour's hue, 4.5:1 on its
// row's background, also when the row is selected (a differing row must stay
// visibly different and readable), and the focus is shown around the whole
// current row.
#include <QStyledItemDelegate>

namespace nerim::ui {

class DelegadoGrade : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* opt, const QModelIndex& i) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override;
};

} // namespace nerim::ui
