/*
 * Grade's methods here write straight into ModeloGrade's public records and then tell the model
 * which cells, columns or rows changed. Columns keep a width in twips per grid column, and a zero
 * width takes a column out of the view. Cells are reached by bookmark through the model's
 * bookmark-to-row table. Rows added by AdicionarItem reach the view through publicar, either at
 * once or when the last Carga ends. The selection order is kept as bookmarks in ordemSelecao_, and
 * style sets are found by name and stored in cells as index plus one.
 */
#include "ui/grade.h"

#include "ui/grade_modelo.h"

#include <QHeaderView>
#include <QItemSelection>
#include <algorithm>
#include <set>

// The grid's columns, cells, rows, selection order and style sets: what the
// windows put in and read back, kept in the model's records.

namespace nerim::ui {

// --- columns

int Grade::Colunas() const { return modelo_->colunas; }

// Negative counts become 0. When the grid grows, each new column gets an empty caption, alignment
// 0 and width -1, which means unset rather than hidden, since atualizarVista drops only zero
// widths. For example, going from 3 to 5 columns puts columns 3 and 4 straight into the view.
void Grade::DefinirColunas(int n) {
    n = std::max(n, 0);
    const int antes = modelo_->colunas;
    if (n < antes) {
        // Cells of the columns that go are dropped; a column added later starts empty.
        for (auto& l : modelo_->linhas) {
            if (l.celulas.size() > static_cast<size_t>(n)) l.celulas.resize(static_cast<size_t>(n));
            if (l.estilos.size() > static_cast<size_t>(n)) l.estilos.resize(static_cast<size_t>(n));
        }
    }
    modelo_->colunas = n;
    modelo_->captions.resize(static_cast<size_t>(n));
    modelo_->alinhamentos.resize(static_cast<size_t>(n), 0);
    larguras_.resize(static_cast<size_t>(n), -1);
    larguraPixels_.resize(static_cast<size_t>(n), -1);
    // atualizarVista must run before aplicarLarguras, because aplicarLargura looks up each
    // column's view position, and that position is -1 until the view includes the column.
    modelo_->atualizarVista(larguras_);
    aplicarLarguras();
}

// This only widens the grid: naming column 7 on a 3-column grid makes 8 columns, and it never
// shrinks one.
void Grade::garantirColunas(int n) {
    if (n > Colunas()) DefinirColunas(n);
}

void Grade::ColunaCaption(int col, const QString& caption) {
    if (col < 0) return;
    garantirColunas(col + 1);
    modelo_->captions[static_cast<size_t>(col)] = caption;
    // Only a column in the view has a header section to refresh; a hidden column's caption is kept
    // for when it shows again.
    if (const int p = ColunaNaVista(col); p >= 0) emit modelo_->headerDataChanged(Qt::Horizontal, p, p);
}

QString Grade::ColunaCaption(int col) const {
    return col >= 0 && col < Colunas() ? modelo_->captions[static_cast<size_t>(col)] : QString();
}

int Grade::ColunaNaVista(int col) const { return modelo_->colunaNaVista(col); }

void Grade::ColunaLargura(int col, double twips) {
    if (col < 0) return;
    garantirColunas(col + 1);
    // A negative width clamps to 0, which hides the column at the next atualizarVista.
    larguras_[static_cast<size_t>(col)] = std::max(twips, 0.0);
    modelo_->atualizarVista(larguras_);
    aplicarLarguras();
}

// Clamping to at least 1 pixel means this setter cannot hide a column.
void Grade::ColunaLarguraPixels(int col, int pixels) { ColunaLargura(col, PixelsParaTwips(std::max(pixels, 1), this)); }

void Grade::aplicarLargura(int col) {
    const double twips = larguras_[static_cast<size_t>(col)];
    const int p = ColunaNaVista(col);
    if (twips <= 0 || p < 0) return;   // never set: the header's default
    const int px = std::max(1, TwipsParaPixels(twips, this));
    // larguraPixels_ holds the pixel width last applied; it stays -1 for a column never given a
    // width.
    larguraPixels_[static_cast<size_t>(col)] = px;
    setColumnWidth(p, px);
}

void Grade::aplicarLarguras() {
    for (int c = 0; c < Colunas(); ++c) aplicarLargura(c);
}

int Grade::larguraDaVista(int col) const {
    const int p = ColunaNaVista(col);
    return p < 0 ? -1 : columnWidth(p);
}

// Returns 0 for a column out of range or hidden. Converting the stored twips back and matching it
// to the view's width lets a set value, such as 1440, read back unchanged instead of being
// recomputed from rounded pixels.
double Grade::ColunaLargura(int col) const {
    if (col < 0 || col >= Colunas()) return 0;
    const int px = larguraDaVista(col);
    if (px < 0) return 0;
    const double twips = larguras_[static_cast<size_t>(col)];
    // The value as set, unless the user has dragged the column since.
    if (twips > 0 && std::max(1, TwipsParaPixels(twips, this)) == px) return twips;
    return PixelsParaTwips(px, this);
}

void Grade::ColunaAlinhamento(int col, int alinhamento) {
    if (col < 0) return;
    garantirColunas(col + 1);
    // Any value outside 0..2 becomes 0. The model draws 0 left, 1 right and 2 centred, and
    // colunaMudou repaints the whole column.
    if (alinhamento < 0 || alinhamento > 2) alinhamento = 0;
    modelo_->alinhamentos[static_cast<size_t>(col)] = alinhamento;
    modelo_->colunaMudou(col);
}

int Grade::ColunaAlinhamento(int col) const {
    return col >= 0 && col < Colunas() ? modelo_->alinhamentos[static_cast<size_t>(col)] : 0;
}

// With no current row, LinhaAtual gives -1, linhaDe finds no row, and the result is empty.
QString Grade::Valor(int col) const { return Valor(col, LinhaAtual()); }

QString Grade::Valor(int col, int bookmark) const {
    const int r = modelo_->linhaDe(bookmark);
    if (r < 0 || col < 0 || col >= Colunas()) return {};
    return modelo_->texto(r, col);
}

// An unknown bookmark or an out-of-range column is ignored, and unlike the column setters this
// does not grow the grid. The cells are lengthened because rows drop their empty trailing cells.
void Grade::DefinirValor(int col, int bookmark, const QString& texto) {
    const int r = modelo_->linhaDe(bookmark);
    if (r < 0 || col < 0 || col >= Colunas()) return;
    auto& celulas = modelo_->linhas[static_cast<size_t>(r)].celulas;
    if (celulas.size() <= static_cast<size_t>(col)) celulas.resize(static_cast<size_t>(col) + 1);
    celulas[static_cast<size_t>(col)] = texto;
    modelo_->celulaMudou(r, col);
}

// --- rows

void Grade::AdicionarItem(const QString& linhaComTabs) {
    iniciarColunas();
    colunasIniciadas_ = true;   // a handler set after the first row is too late

    ModeloGrade::Linha linha;
    // Bookmarks grow by one per row added and restart at 0 only in removerTodas; each one indexes
    // linhaDoBookmark directly.
    linha.bookmark = modelo_->proximoBookmark++;
    linha.celulas.reserve(static_cast<size_t>(linhaComTabs.count(u'\t')) + 1);
    // Empty parts keep their place: "a\t\tc" gives three cells, so "c" stays in column 2.
    for (const QStringView parte : QStringView(linhaComTabs).split(u'\t', Qt::KeepEmptyParts))
        linha.celulas.emplace_back(parte.toString());
    // The grid is widened before the trailing empty cells are dropped, so "a\t\t" makes 3 columns
    // while the row stores one cell.
    garantirColunas(static_cast<int>(linha.celulas.size()));
    // Empty trailing cells take no room.
    while (!linha.celulas.empty() && linha.celulas.back().isEmpty()) linha.celulas.pop_back();

    const int bm = linha.bookmark;
    modelo_->linhaDoBookmark.resize(static_cast<size_t>(modelo_->proximoBookmark), -1);
    // The row's index is the current size, which is its position once it is pushed.
    modelo_->linhaDoBookmark[static_cast<size_t>(bm)] = static_cast<int>(modelo_->linhas.size());
    modelo_->linhas.push_back(std::move(linha));
    // While a Carga is alive, the row is stored but left outside rowCount; the view then hears of
    // all such rows in one insertion.
    if (cargas_ == 0) {
        modelo_->publicar();
        // Sorting would have moved the row while its cells went in: it goes in whole, then takes its place.
        if (isSortingEnabled()) sortByColumn(horizontalHeader()->sortIndicatorSection(), horizontalHeader()->sortIndicatorOrder());
    }

    // The handler gets the bookmark after the row is stored and, outside a Carga, after it is
    // published and sorted, so Valor and DefinirValor already find the row.
    if (RowLoaded) RowLoaded(bm);
}

// Cargas nest. Each one raises cargas_, and only the destructor that brings it back to 0 publishes
// and re-sorts.
Grade::Carga::Carga(Grade& g) : g_(g) { ++g_.cargas_; }

Grade::Carga::~Carga() {
    if (--g_.cargas_ > 0) return;
    g_.modelo_->publicar();
    if (g_.isSortingEnabled())
        g_.sortByColumn(g_.horizontalHeader()->sortIndicatorSection(), g_.horizontalHeader()->sortIndicatorOrder());
}

// The selection is cleared before the rows go. Bookmarks then restart at 0, so an old bookmark may
// name a new row.
void Grade::RemoverTodos() {
    ordemSelecao_.clear();
    clearSelection();
    modelo_->removerTodas();
}

int Grade::Linhas() const { return static_cast<int>(modelo_->linhas.size()); }

int Grade::LinhaAtual() const {
    const int r = currentIndex().row();
    return r >= 0 && r < Linhas() ? modelo_->linhas[static_cast<size_t>(r)].bookmark : -1;
}

int Grade::BookmarkDaLinha(int n) const {
    return n >= 0 && n < Linhas() ? modelo_->linhas[static_cast<size_t>(n)].bookmark : -1;
}

// A range spans columns, and several ranges may cover one row; the set counts each row once, in
// ascending order.
std::vector<int> Grade::linhasSelecionadas() const {
    std::set<int> linhas;
    for (const QItemSelectionRange& faixa : selectionModel()->selection())
        for (int r = faixa.top(); r <= faixa.bottom(); ++r) linhas.insert(r);
    return {linhas.begin(), linhas.end()};
}

// Deselection drops every recorded bookmark whose row is no longer selected. Newly selected rows
// are appended in row order, skipping those already recorded. For example, selecting bookmark 5
// and then adding 2 gives the order 5, 2.
void Grade::selecaoMudou(const QItemSelection& novos, const QItemSelection& saidos) {
    if (!saidos.isEmpty()) {
        std::set<int> ainda;
        for (int r : linhasSelecionadas()) ainda.insert(BookmarkDaLinha(r));
        std::erase_if(ordemSelecao_, [&](int bm) { return !ainda.count(bm); });
    }
    std::set<int> linhasNovas;
    for (const QItemSelectionRange& faixa : novos)
        for (int r = faixa.top(); r <= faixa.bottom(); ++r) linhasNovas.insert(r);
    if (linhasNovas.empty()) return;
    const std::set<int> jaNaOrdem(ordemSelecao_.begin(), ordemSelecao_.end());
    for (int r : linhasNovas) {
        const int bm = BookmarkDaLinha(r);
        if (bm >= 0 && !jaNaOrdem.count(bm)) ordemSelecao_.push_back(bm);
    }
}

std::vector<int> Grade::Selecionados() const {
    // The selection model is the truth (it says nothing when rows go away);
    // the recorded order only sorts what it holds.
    std::vector<int> atuais;
    for (int r : linhasSelecionadas()) {
        const int bm = BookmarkDaLinha(r);
        if (bm >= 0) atuais.push_back(bm);
    }
    const std::set<int> selecionados(atuais.begin(), atuais.end());
    std::vector<int> resultado;
    std::set<int> postos;
    // The result lists the recorded order first, keeping only bookmarks still selected, then any
    // selected row the order missed, in row order. For example, order [5, 9, 2] with selected
    // bookmarks 2, 5 and 7 gives 5, 2, 7.
    for (int bm : ordemSelecao_)
        if (selecionados.count(bm) && postos.insert(bm).second) resultado.push_back(bm);
    for (int bm : atuais)
        if (postos.insert(bm).second) resultado.push_back(bm);
    return resultado;
}

// --- style sets

void Grade::AdicionarEstilo(const QString& nome, const EstiloGrade& estilo) {
    auto& nomes = modelo_->nomesEstilos;
    const auto it = std::find(nomes.begin(), nomes.end(), nome);
    // A name added again replaces its style in place, so the indexes that cells hold stay valid. A
    // new name is appended, which moves no existing index.
    if (it != nomes.end()) {
        modelo_->estilos[static_cast<size_t>(it - nomes.begin())] = estilo;
        viewport()->update();
        return;
    }
    nomes.push_back(nome);
    modelo_->estilos.push_back(estilo);
}

void Grade::EstiloCelula(int col, int bookmark, const QString& nome) {
    const auto& nomes = modelo_->nomesEstilos;
    const auto it = std::find(nomes.begin(), nomes.end(), nome);
    // An unknown style name is ignored.
    if (it == nomes.end()) return;
    const int r = modelo_->linhaDe(bookmark);
    if (r < 0 || col < 0 || col >= Colunas()) return;
    auto& e = modelo_->linhas[static_cast<size_t>(r)].estilos;
    // The style slots grow to the full column count, filled with 0 for no style.
    if (e.size() <= static_cast<size_t>(col)) e.resize(static_cast<size_t>(Colunas()), 0);
    // The value is stored as the index plus one, so 0 means no style; the model's estilo subtracts
    // the one again.
    e[static_cast<size_t>(col)] = static_cast<quint16>(it - nomes.begin() + 1);
    modelo_->celulaMudou(r, col);
}

QString Grade::EstiloDaCelula(int col, int bookmark) const {
    const int r = modelo_->linhaDe(bookmark);
    if (r < 0 || col < 0 || col >= Colunas()) return {};
    const int e = modelo_->estilo(r, col);
    return e >= 0 ? modelo_->nomesEstilos[static_cast<size_t>(e)] : QString();
}

} // namespace nerim::ui
