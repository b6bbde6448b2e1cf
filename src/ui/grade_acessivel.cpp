/*
 * Gives the grid a table for screen readers: TabelaDaGrade wraps the Grade widget and offers every
 * cell of the view's model as a child, with a header row of column headers first while the
 * horizontal header shows. Cell interfaces (CelulaDaGrade) are made on demand, registered with
 * Qt's accessibility registry and cached by position. The cache is emptied on every model change
 * and when the table's interface is destroyed. Child indexes are counted the same way in child()
 * and IndiceAcessivelDaCelula. Focus is reported only while GradeComFoco holds.
 */
#include "ui/grade_acessivel.h"

#include "ui/grade.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QPointer>

namespace nerim::ui {

namespace {

// The header row exists in child counting only while the header is not hidden.
bool cabecalhoVisivel(const Grade& g) { return !g.horizontalHeader()->isHidden(); }

QAccessibleInterface* daGrade(const Grade* g) {
    // The const_cast is needed because the query takes a non-const object; a null grid gives a
    // null parent.
    return g ? QAccessible::queryAccessibleInterface(const_cast<Grade*>(g)) : nullptr;
}

// Moves the rectangle's corner from viewport to screen coordinates and keeps its size.
QRect naTela(const Grade& g, const QRect& r) { return QRect(g.viewport()->mapToGlobal(r.topLeft()), r.size()); }

// A cell, or a column header when `linha` is -1; read live from the model by
// position, so a cell kept by a client after a change reads what is there.
class CelulaDaGrade : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    CelulaDaGrade(Grade* g, int linha, int coluna) : g_(g), linha_(linha), coluna_(coluna) {}

    // The QPointer turns null when the grid is destroyed, so a cell a client still holds then
    // reads as invalid. Row -1 is valid only while the header shows.
    bool isValid() const override {
        return g_ && linha_ < g_->model()->rowCount() && coluna_ < g_->model()->columnCount() &&
               (linha_ >= 0 || cabecalhoVisivel(*g_));
    }
    // A cell has no QObject of its own, so it is reached only through its table.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return g_ ? g_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return daGrade(g_); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        // A header gives only its name, taken from the model's horizontal header data.
        if (linha_ < 0)
            return t == QAccessible::Name ? g_->model()->headerData(coluna_, Qt::Horizontal).toString() : QString();
        const QModelIndex i = g_->model()->index(linha_, coluna_);
        switch (t) {
        case QAccessible::Name:
        // Name and Value are the same text: the accessible text role when set, else the displayed
        // text.
        case QAccessible::Value: {
            const QString a = i.data(Qt::AccessibleTextRole).toString();
            return a.isEmpty() ? i.data(Qt::DisplayRole).toString() : a;
        }
        case QAccessible::Description: return i.data(Qt::AccessibleDescriptionRole).toString();
        default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        // A header's rectangle is its section in the header's own viewport, as tall as the header.
        if (linha_ < 0) {
            const QHeaderView* h = g_->horizontalHeader();
            const QRect r(h->sectionViewportPosition(coluna_), 0, h->sectionSize(coluna_), h->height());
            return QRect(h->viewport()->mapToGlobal(r.topLeft()), r.size());
        }
        return naTela(*g_, g_->visualRect(g_->model()->index(linha_, coluna_)));
    }
    QAccessible::Role role() const override { return linha_ < 0 ? QAccessible::ColumnHeader : QAccessible::Cell; }

    QAccessible::State state() const override {
        QAccessible::State s;
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        // A cell scrolled out of the viewport is marked offscreen. Headers get no other flags.
        const QRect r = linha_ < 0 ? QRect() : g_->visualRect(g_->model()->index(linha_, coluna_));
        if (linha_ >= 0 && !g_->viewport()->rect().intersects(r)) s.offscreen = true;
        if (linha_ < 0) return s;
        s.selectable = true;
        s.focusable = true;
        s.multiSelectable = g_->selectionMode() == QAbstractItemView::ExtendedSelection;
        s.selected = isSelected();
        // Only while the grid itself has the focus: Qt said it of the current
        // cell wherever the focus was.
        s.focused = GradeComFoco(*g_) && g_->currentIndex() == g_->model()->index(linha_, coluna_);
        return s;
    }

    // Only real cells expose the table-cell interface. For headers it is null, which sends
    // indexOfChild to its header loop.
    void* interface_cast(QAccessible::InterfaceType tipo) override {
        return tipo == QAccessible::TableCellInterface && linha_ >= 0 ? static_cast<QAccessibleTableCellInterface*>(this)
                                                                      : nullptr;
    }

    // QAccessibleTableCellInterface
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    // Header cells are children 0 to columns-1, so child(coluna_) is this column's header.
    QList<QAccessibleInterface*> columnHeaderCells() const override {
        QAccessibleInterface* t = parent();
        if (!t || !g_ || !cabecalhoVisivel(*g_)) return {};
        return {t->child(coluna_)};
    }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return coluna_; }
    int rowIndex() const override { return linha_; }
    bool isSelected() const override {
        return g_ && g_->selectionModel()->isSelected(g_->model()->index(linha_, coluna_));
    }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QPointer<Grade> g_;
    int linha_;
    int coluna_;
};

class TabelaDaGrade : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TabelaDaGrade(Grade* g) : QAccessibleWidget(g, QAccessible::Table) {}
    // Deletes the cached cells, which the registry would otherwise keep.
    ~TabelaDaGrade() override { esquecer(); }

    Grade* grade() const { return static_cast<Grade*>(widget()); }
    int colunas() const { return grade()->model()->columnCount(); }
    int linhas() const { return grade()->model()->rowCount(); }
    int cabecalho() const { return cabecalhoVisivel(*grade()) ? 1 : 0; }

    void* interface_cast(QAccessible::InterfaceType tipo) override {
        if (tipo == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(tipo);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // Its current cell says it has the focus, not both.
        s.focused = GradeComFoco(*grade()) && !grade()->currentIndex().isValid();
        return s;
    }

    // Example: 10 rows, 3 columns and a visible header give (10 + 1) * 3 = 33 children.
    int childCount() const override { return (linhas() + cabecalho()) * colunas(); }
    QAccessibleInterface* child(int i) const override {
        const int c = colunas();
        if (i < 0 || c == 0 || i >= childCount()) return nullptr;
        // With 3 columns and a header, i = 2 gives row -1, column 2 (a header), and i = 4 gives
        // row 0, column 1.
        return celula(i / c - cabecalho(), i % c);
    }
    int indexOfChild(const QAccessibleInterface* filho) const override {
        // The const_cast is needed because tableCellInterface is non-const. Header cells return
        // null here.
        const QAccessibleTableCellInterface* cel = filho ? const_cast<QAccessibleInterface*>(filho)->tableCellInterface() : nullptr;
        if (cel) return IndiceAcessivelDaCelula(*grade(), cel->rowIndex(), cel->columnIndex());
        // child(c) returns the cached interface, so a pointer comparison finds the header's index.
        if (filho && filho->role() == QAccessible::ColumnHeader && filho->parent() == this)
            for (int c = 0; c < colunas(); ++c)
                if (child(c) == filho) return c;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        // Qt passes screen coordinates. indexAt works in the viewport, so header points find
        // nothing.
        const QPoint p = grade()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex i = grade()->indexAt(p);
        return i.isValid() ? celula(i.row(), i.column()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        const QModelIndex i = grade()->currentIndex();
        return GradeComFoco(*grade()) && i.isValid() ? celula(i.row(), i.column()) : nullptr;
    }

    // QAccessibleTableInterface
    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int linha, int coluna) const override {
        return linha >= 0 && linha < linhas() && coluna >= 0 && coluna < colunas() ? celula(linha, coluna) : nullptr;
    }
    int columnCount() const override { return colunas(); }
    int rowCount() const override { return linhas(); }
    QString columnDescription(int coluna) const override {
        return grade()->model()->headerData(coluna, Qt::Horizontal).toString();
    }
    QString rowDescription(int) const override { return {}; }
    // Whole rows are selected, so the count is rows times columns.
    int selectedCellCount() const override { return selectedRowCount() * colunas(); }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return static_cast<int>(grade()->selectionModel()->selectedRows().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> r;
        for (const QModelIndex& i : grade()->selectionModel()->selectedIndexes()) r << celula(i.row(), i.column());
        return r;
    }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        QList<int> r;
        for (const QModelIndex& i : grade()->selectionModel()->selectedRows()) r << i.row();
        return r;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int linha) const override { return grade()->selectionModel()->isRowSelected(linha, {}); }
    bool selectRow(int linha) override {
        grade()->selectRow(linha);
        return true;
    }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int linha) override {
        grade()->selectionModel()->select(grade()->model()->index(linha, 0),
                                          QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
        return true;
    }
    bool unselectColumn(int) override { return false; }
    // Rows may have moved or gone, so all cells are dropped and rebuilt on demand.
    void modelChange(QAccessibleTableModelChangeEvent*) override { esquecer(); }

private:
    QAccessibleInterface* celula(int linha, int coluna) const {
        // The row is shifted by one so the header row -1 becomes 0. Example: row 2, column 5 gives
        // (3 << 32) | 5.
        const quint64 chave = (quint64(quint32(linha + 1)) << 32) | quint32(coluna);
        // A cached Id whose interface the registry no longer holds falls through and is replaced.
        if (const auto it = celulas_.constFind(chave); it != celulas_.constEnd())
            if (QAccessibleInterface* i = QAccessible::accessibleInterface(*it)) return i;
        auto* nova = new CelulaDaGrade(grade(), linha, coluna);
        // The registry owns the new cell, and the hash keeps only its Id.
        celulas_.insert(chave, QAccessible::registerAccessibleInterface(nova));
        return nova;
    }
    // Cells made for rows that may be gone; clients ask again by position.
    void esquecer() {
        for (QAccessible::Id id : std::as_const(celulas_)) QAccessible::deleteAccessibleInterface(id);
        celulas_.clear();
    }

    // Mutable, because celula() fills it from const getters.
    mutable QHash<quint64, QAccessible::Id> celulas_;
};

} // namespace

QAccessibleInterface* InterfaceDaGrade(QObject* objeto) {
    // The factory calls this for every QTableView. Only a Grade gets this table; any other view
    // gets null.
    auto* g = dynamic_cast<Grade*>(objeto);
    return g ? new TabelaDaGrade(g) : nullptr;
}

int IndiceAcessivelDaCelula(const Grade& g, int linha, int coluna) {
    // Example: header shown, 3 columns, row 2, column 1 gives (2 + 1) * 3 + 1 = 10, and child(10)
    // returns to row 2, column 1.
    return (linha + (cabecalhoVisivel(g) ? 1 : 0)) * g.model()->columnCount() + coluna;
}

// While a pop-up is active, the grid may still hold the focus without taking the keys, so neither
// it nor its cells claim the focus.
bool GradeComFoco(const Grade& g) { return g.hasFocus() && !QApplication::activePopupWidget(); }

} // namespace nerim::ui
