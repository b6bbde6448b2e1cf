#pragma once
// The rows of a grid: each row one record (its bookmark, its texts, the
// style set of each cell); the view sees the columns that have a width.
// Grade fills the records directly and tells the model what changed.
#include "ui/grade.h"

#include <QAbstractTableModel>
#include <algorithm>
#include <vector>

namespace nerim::ui {

class ModeloGrade : public QAbstractTableModel {
public:
    struct Linha {
        int bookmark = -1;
        std::vector<QString> celulas;   // by grid column; shorter when the last ones are empty
        std::vector<quint16> estilos;   // style set + 1 per grid column; empty when none
        quint64 quebradas = 0;          // bit per grid column: the text wraps (AjustarAlturaDasLinhas)
    };

    explicit ModeloGrade(Grade* g) : QAbstractTableModel(g), g_(g) {}

    std::vector<Linha> linhas;          // display order
    int publicadas = 0;                 // rows the view knows
    std::vector<int> vista;             // view column -> grid column
    int colunas = 0;
    std::vector<QString> captions;
    std::vector<int> alinhamentos;
    std::vector<QString> nomesEstilos;
    std::vector<EstiloGrade> estilos;
    std::vector<int> linhaDoBookmark;   // bookmark -> row, -1 none
    int proximoBookmark = 0;
    bool arrastar = false;

    // Asked for every cell: kept here, where callers can inline them.
    const QString& texto(int linha, int col) const {
        static const QString vazio;
        const auto& c = linhas[static_cast<size_t>(linha)].celulas;
        return col >= 0 && static_cast<size_t>(col) < c.size() ? c[static_cast<size_t>(col)] : vazio;
    }
    int estilo(int linha, int col) const {   // -1 none
        const auto& e = linhas[static_cast<size_t>(linha)].estilos;
        return col >= 0 && static_cast<size_t>(col) < e.size() ? int(e[static_cast<size_t>(col)]) - 1 : -1;
    }
    int linhaDe(int bookmark) const {
        return bookmark >= 0 && static_cast<size_t>(bookmark) < linhaDoBookmark.size()
                   ? linhaDoBookmark[static_cast<size_t>(bookmark)]
                   : -1;
    }
    int colunaNaVista(int col) const {
        const auto it = std::lower_bound(vista.begin(), vista.end(), col);
        return it != vista.end() && *it == col ? int(it - vista.begin()) : -1;
    }

    int rowCount(const QModelIndex& pai = {}) const override { return pai.isValid() ? 0 : publicadas; }
    int columnCount(const QModelIndex& pai = {}) const override { return pai.isValid() ? 0 : int(vista.size()); }
    QVariant data(const QModelIndex& i, int papel) const override;
    QVariant headerData(int secao, Qt::Orientation o, int papel) const override;
    Qt::ItemFlags flags(const QModelIndex& i) const override;
    void sort(int coluna, Qt::SortOrder ordem) override;

    // Rebuilds bookmark -> row after the rows have moved.
    void indexar();
    // Rows stored since the last time reach the view.
    void publicar();
    void removerTodas();
    // The view shows the columns whose width is not zero, in order.
    void atualizarVista(const std::vector<double>& larguras);
    void celulaMudou(int linha, int col);
    void colunaMudou(int col);

private:
    Grade* g_;
};

} // namespace nerim::ui
