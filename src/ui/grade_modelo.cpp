/*
 * ModeloGrade shows Qt's view the published rows and the grid columns listed in vista. Each view
 * column is mapped back to a grid column before texts, alignments and style sets are read from the
 * records. Rows stored but not yet published stay outside rowCount and data until publicar.
 * Sorting reorders only published rows, rebuilds the bookmark table, and moves persistent indexes
 * by bookmark.
 */
#include "ui/grade_modelo.h"

#include <QFont>
#include <algorithm>

namespace nerim::ui {

namespace {

// Roles beyond Qt's: a row's bookmark, and the name of a cell's style set.
constexpr int kPapelBookmark = Qt::UserRole + 1;
constexpr int kPapelEstilo = Qt::UserRole + 2;

Qt::Alignment alinhamentoQt(int alinhamento) {
    switch (alinhamento) {
    case 1: return Qt::AlignRight | Qt::AlignVCenter;
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

QVariant ModeloGrade::data(const QModelIndex& i, int papel) const {
    // Rows past publicadas exist in linhas, but the view has not been told of them.
    if (!i.isValid() || i.row() >= publicadas || i.column() >= int(vista.size())) return {};
    const int col = vista[static_cast<size_t>(i.column())];
    switch (papel) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return texto(i.row(), col);
    case Qt::ToolTipRole: {
        const QString& t = texto(i.row(), col);
        return t.isEmpty() ? QVariant() : QVariant(t);
    }
    case Qt::TextAlignmentRole:
        // A text on several lines reads from its first word: from the left
        // and the top (a row may be shorter than its text).
        if (col < 64 && (linhas[static_cast<size_t>(i.row())].quebradas >> col) & 1)
            return QVariant::fromValue(int(Qt::AlignLeft | Qt::AlignTop));
        return QVariant::fromValue(int(alinhamentoQt(alinhamentos[static_cast<size_t>(col)])));
    case Qt::ForegroundRole: {
        const int e = estilo(i.row(), col);
        if (e >= 0 && estilos[static_cast<size_t>(e)].cor.isValid()) return estilos[static_cast<size_t>(e)].cor;
        return {};
    }
    case Qt::FontRole: {
        const int e = estilo(i.row(), col);
        if (e < 0) return {};
        // The style's font starts from the grid's font, so only bold and italic differ from it.
        QFont f = g_->font();
        f.setBold(estilos[static_cast<size_t>(e)].negrito);
        f.setItalic(estilos[static_cast<size_t>(e)].italico);
        return f;
    }
    case Qt::AccessibleDescriptionRole: {
        const int e = estilo(i.row(), col);
        return e >= 0 ? estilos[static_cast<size_t>(e)].descricao : QString();
    }
    case kPapelBookmark:
        return linhas[static_cast<size_t>(i.row())].bookmark;
    case kPapelEstilo: {
        const int e = estilo(i.row(), col);
        return e >= 0 ? nomesEstilos[static_cast<size_t>(e)] : QString();
    }
    default:
        return {};
    }
}

QVariant ModeloGrade::headerData(int secao, Qt::Orientation o, int papel) const {
    // Row headers are numbered from 1.
    if (o == Qt::Vertical) return papel == Qt::DisplayRole ? QVariant(secao + 1) : QVariant();
    if (secao < 0 || secao >= int(vista.size())) return {};
    if (papel == Qt::DisplayRole) return captions[static_cast<size_t>(vista[static_cast<size_t>(secao)])];
    return {};
}

Qt::ItemFlags ModeloGrade::flags(const QModelIndex& i) const {
    if (!i.isValid()) return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | (arrastar ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
}

void ModeloGrade::sort(int coluna, Qt::SortOrder ordem) {
    // With fewer than two published rows there is nothing to move; unpublished rows stay at the
    // end, unsorted.
    if (coluna < 0 || coluna >= int(vista.size()) || publicadas < 2) return;
    const int col = vista[static_cast<size_t>(coluna)];
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList antes = persistentIndexList();
    // Persistent indexes, such as the current cell and the selection, are recorded by bookmark and
    // put back at their bookmark's new row, so they follow their rows.
    std::vector<std::pair<int, int>> guardados;   // bookmark, column
    guardados.reserve(static_cast<size_t>(antes.size()));
    for (const QModelIndex& i : antes)
        guardados.emplace_back(linhas[static_cast<size_t>(i.row())].bookmark, i.column());
    // stable_sort keeps equal texts in their previous order, and a missing cell compares as empty.
    // Descending order swaps the arguments rather than negating the result, so equal texts still
    // compare as not less.
    std::stable_sort(linhas.begin(), linhas.begin() + publicadas, [&](const Linha& a, const Linha& b) {
        const auto texto = [col](const Linha& l) -> QStringView {
            return static_cast<size_t>(col) < l.celulas.size() ? QStringView(l.celulas[static_cast<size_t>(col)])
                                                               : QStringView();
        };
        return ordem == Qt::AscendingOrder ? texto(a).compare(texto(b)) < 0 : texto(b).compare(texto(a)) < 0;
    });
    indexar();
    QModelIndexList depois;
    depois.reserve(antes.size());
    for (const auto& [bm, c] : guardados) depois << index(linhaDe(bm), c);
    changePersistentIndexList(antes, depois);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void ModeloGrade::indexar() {
    // Every bookmark is below proximoBookmark, so each one gets a slot, reset to -1 first.
    linhaDoBookmark.assign(static_cast<size_t>(proximoBookmark), -1);
    for (size_t r = 0; r < linhas.size(); ++r)
        linhaDoBookmark[static_cast<size_t>(linhas[r].bookmark)] = static_cast<int>(r);
}

void ModeloGrade::publicar() {
    const int total = static_cast<int>(linhas.size());
    if (publicadas >= total) return;
    beginInsertRows({}, publicadas, total - 1);
    publicadas = total;
    endInsertRows();
}

void ModeloGrade::removerTodas() {
    // Removal is signalled only for published rows; unpublished ones are dropped silently.
    if (publicadas > 0) {
        beginRemoveRows({}, 0, publicadas - 1);
        linhas.clear();
        publicadas = 0;
        endRemoveRows();
    }
    linhas.clear();
    linhaDoBookmark.clear();
    proximoBookmark = 0;
}

void ModeloGrade::atualizarVista(const std::vector<double>& larguras) {
    std::vector<int> nova;
    for (int c = 0; c < colunas; ++c)
        if (larguras[static_cast<size_t>(c)] != 0) nova.push_back(c);
    if (nova == vista) return;
    // vista stays ascending. Removals run from the back so the positions still to visit stay
    // valid, then each new column goes in at its sorted place, each change signalled. For example,
    // vista [0, 1, 2] with widths [x, 0, x, x] becomes [0, 2] and then [0, 2, 3].
    for (int p = int(vista.size()) - 1; p >= 0; --p) {
        if (std::binary_search(nova.begin(), nova.end(), vista[static_cast<size_t>(p)])) continue;
        beginRemoveColumns({}, p, p);
        vista.erase(vista.begin() + p);
        endRemoveColumns();
    }
    for (int c : nova) {
        const auto it = std::lower_bound(vista.begin(), vista.end(), c);
        if (it != vista.end() && *it == c) continue;
        const int p = int(it - vista.begin());
        beginInsertColumns({}, p, p);
        vista.insert(vista.begin() + p, c);
        endInsertColumns();
    }
}

void ModeloGrade::celulaMudou(int linha, int col) {
    const int p = colunaNaVista(col);
    // Hidden columns and unpublished rows have no view index, so nothing is emitted for them.
    if (linha < 0 || linha >= publicadas || p < 0) return;
    const QModelIndex i = index(linha, p);
    emit dataChanged(i, i);
}

void ModeloGrade::colunaMudou(int col) {
    const int p = colunaNaVista(col);
    if (p < 0 || publicadas == 0) return;
    emit dataChanged(index(0, p), index(publicadas - 1, p));
}

} // namespace nerim::ui
