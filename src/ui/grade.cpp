#include "ui/grade.h"

#include "ui/estilo.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cmath>
#include <set>

namespace nerim::ui {

namespace {

constexpr double kTwipsPorPolegada = 1440.0;
constexpr int kPapelBookmark = Qt::UserRole + 1;
constexpr int kPapelEstilo = Qt::UserRole + 2;

double dpiLogico(const QWidget* w, bool vertical) {
    const QScreen* tela = w ? w->screen() : nullptr;
    if (!tela && qGuiApp) tela = QGuiApplication::primaryScreen();
    if (!tela) return 96.0;
    const double dpi = vertical ? tela->logicalDotsPerInchY() : tela->logicalDotsPerInchX();
    return dpi > 0 ? dpi : 96.0;
}

Qt::Alignment alinhamentoQt(int alinhamento) {
    switch (alinhamento) {
    case 1: return Qt::AlignRight | Qt::AlignVCenter;
    case 2: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

unsigned long paraBGR(const QColor& c) {
    return static_cast<unsigned long>(c.red()) | (static_cast<unsigned long>(c.green()) << 8) |
           (static_cast<unsigned long>(c.blue()) << 16);
}

int codigoBotao(Qt::MouseButton b) {
    switch (b) {
    case Qt::LeftButton: return 1;
    case Qt::RightButton: return 2;
    case Qt::MiddleButton: return 4;
    default: return 0;
    }
}

int codigoShift(Qt::KeyboardModifiers m) {
    return ((m & Qt::ShiftModifier) ? 1 : 0) | ((m & Qt::ControlModifier) ? 2 : 0) |
           ((m & Qt::AltModifier) ? 4 : 0);
}

// The character code a key types, 0 for keys that type nothing.
int codigoAscii(const QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return 13;
    const QString t = e->text();
    if (t.isEmpty()) return 0;
    const auto pontos = t.toUcs4();
    return pontos.size() == 1 ? static_cast<int>(pontos.front()) : 0;
}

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

// Draws a row's cells; a styled cell keeps its colour when its row is
// selected (a differing row must stay visibly different), and the focus is
// shown around the whole current row.
class DelegadoGrade : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* opt, const QModelIndex& i) const override {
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

    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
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
};

} // namespace

// The rows of a grid: each row one record (its bookmark, its texts, the
// style set of each cell); the view sees the columns that have a width.
class ModeloGrade : public QAbstractTableModel {
public:
    struct Linha {
        int bookmark = -1;
        std::vector<QString> celulas;   // by grid column; shorter when the last ones are empty
        std::vector<quint16> estilos;   // style set + 1 per grid column; empty when none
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

    QVariant data(const QModelIndex& i, int papel) const override {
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
            return QVariant::fromValue(int(alinhamentoQt(alinhamentos[static_cast<size_t>(col)])));
        case Qt::ForegroundRole: {
            const int e = estilo(i.row(), col);
            if (e >= 0 && estilos[static_cast<size_t>(e)].cor.isValid()) return estilos[static_cast<size_t>(e)].cor;
            return {};
        }
        case Qt::FontRole: {
            const int e = estilo(i.row(), col);
            if (e < 0) return {};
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

    QVariant headerData(int secao, Qt::Orientation o, int papel) const override {
        if (o == Qt::Vertical) return papel == Qt::DisplayRole ? QVariant(secao + 1) : QVariant();
        if (secao < 0 || secao >= int(vista.size())) return {};
        if (papel == Qt::DisplayRole) return captions[static_cast<size_t>(vista[static_cast<size_t>(secao)])];
        return {};
    }

    Qt::ItemFlags flags(const QModelIndex& i) const override {
        if (!i.isValid()) return Qt::NoItemFlags;
        return Qt::ItemIsSelectable | Qt::ItemIsEnabled | (arrastar ? Qt::ItemIsDragEnabled : Qt::NoItemFlags);
    }

    void sort(int coluna, Qt::SortOrder ordem) override {
        if (coluna < 0 || coluna >= int(vista.size()) || publicadas < 2) return;
        const int col = vista[static_cast<size_t>(coluna)];
        emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
        const QModelIndexList antes = persistentIndexList();
        std::vector<std::pair<int, int>> guardados;   // bookmark, column
        guardados.reserve(static_cast<size_t>(antes.size()));
        for (const QModelIndex& i : antes)
            guardados.emplace_back(linhas[static_cast<size_t>(i.row())].bookmark, i.column());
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

    void indexar() {
        linhaDoBookmark.assign(static_cast<size_t>(proximoBookmark), -1);
        for (size_t r = 0; r < linhas.size(); ++r)
            linhaDoBookmark[static_cast<size_t>(linhas[r].bookmark)] = static_cast<int>(r);
    }

    // Rows stored since the last time reach the view.
    void publicar() {
        const int total = static_cast<int>(linhas.size());
        if (publicadas >= total) return;
        beginInsertRows({}, publicadas, total - 1);
        publicadas = total;
        endInsertRows();
    }

    void removerTodas() {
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

    // The view shows the columns whose width is not zero, in order.
    void atualizarVista(const std::vector<double>& larguras) {
        std::vector<int> nova;
        for (int c = 0; c < colunas; ++c)
            if (larguras[static_cast<size_t>(c)] != 0) nova.push_back(c);
        if (nova == vista) return;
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

    void celulaMudou(int linha, int col) {
        const int p = colunaNaVista(col);
        if (linha < 0 || linha >= publicadas || p < 0) return;
        const QModelIndex i = index(linha, p);
        emit dataChanged(i, i);
    }

    void colunaMudou(int col) {
        const int p = colunaNaVista(col);
        if (p < 0 || publicadas == 0) return;
        emit dataChanged(index(0, p), index(publicadas - 1, p));
    }

private:
    Grade* g_;
};

int TwipsParaPixels(double twips, const QWidget* w, bool vertical) {
    return static_cast<int>(std::lround(twips * dpiLogico(w, vertical) / kTwipsPorPolegada));
}

double PixelsParaTwips(int pixels, const QWidget* w, bool vertical) {
    return pixels * kTwipsPorPolegada / dpiLogico(w, vertical);
}

QColor CorVB(unsigned long bgr) {
    bgr &= 0xFFFFFFFFul;
    if (bgr & 0x80000000ul) {
        const QPalette p = QGuiApplication::palette();
        switch (bgr & 0xFFu) {
        case 5: return p.color(QPalette::Base);
        case 8: return p.color(QPalette::Text);
        case 13: return p.color(QPalette::Highlight);
        case 14: return p.color(QPalette::HighlightedText);
        case 15: return p.color(QPalette::Button);
        case 16: return p.color(QPalette::Dark);
        case 17: return p.color(QPalette::Disabled, QPalette::Text);
        case 18: return p.color(QPalette::ButtonText);
        case 20: return p.color(QPalette::Light);
        default: return p.color(QPalette::Window);
        }
    }
    return QColor(static_cast<int>(bgr & 0xFF), static_cast<int>((bgr >> 8) & 0xFF),
                  static_cast<int>((bgr >> 16) & 0xFF));
}

Grade::Grade(QWidget* parent) : QTableView(parent), modelo_(new ModeloGrade(this)) {
    setModel(modelo_);
    setItemDelegate(new DelegadoGrade(this));
    setAccessibleName(QStringLiteral("Grade de dados"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setTabKeyNavigation(false);   // Tab leaves the grid, as in the rest of the window
    // Whole rows at the top whatever the scroll (some styles scroll by pixel).
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setWordWrap(false);
    setSortingEnabled(false);
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    verticalHeader()->hide();
    horizontalHeader()->setHighlightSections(false);
    corImpar_ = paraBGR(palette().color(QPalette::AlternateBase));
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this](const QItemSelection& novos, const QItemSelection& saidos) { selecaoMudou(novos, saidos); });
}

Grade::~Grade() = default;

// --- columns

int Grade::Colunas() const { return modelo_->colunas; }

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
    modelo_->atualizarVista(larguras_);
    aplicarLarguras();
}

void Grade::garantirColunas(int n) {
    if (n > Colunas()) DefinirColunas(n);
}

void Grade::ColunaCaption(int col, const QString& caption) {
    if (col < 0) return;
    garantirColunas(col + 1);
    modelo_->captions[static_cast<size_t>(col)] = caption;
    if (const int p = ColunaNaVista(col); p >= 0) emit modelo_->headerDataChanged(Qt::Horizontal, p, p);
}

QString Grade::ColunaCaption(int col) const {
    return col >= 0 && col < Colunas() ? modelo_->captions[static_cast<size_t>(col)] : QString();
}

int Grade::ColunaNaVista(int col) const { return modelo_->colunaNaVista(col); }

void Grade::ColunaLargura(int col, double twips) {
    if (col < 0) return;
    garantirColunas(col + 1);
    larguras_[static_cast<size_t>(col)] = std::max(twips, 0.0);
    modelo_->atualizarVista(larguras_);
    aplicarLarguras();
}

void Grade::ColunaLarguraPixels(int col, int pixels) { ColunaLargura(col, PixelsParaTwips(std::max(pixels, 1), this)); }

void Grade::aplicarLargura(int col) {
    const double twips = larguras_[static_cast<size_t>(col)];
    const int p = ColunaNaVista(col);
    if (twips <= 0 || p < 0) return;   // never set: the header's default
    const int px = std::max(1, TwipsParaPixels(twips, this));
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
    if (alinhamento < 0 || alinhamento > 2) alinhamento = 0;
    modelo_->alinhamentos[static_cast<size_t>(col)] = alinhamento;
    modelo_->colunaMudou(col);
}

int Grade::ColunaAlinhamento(int col) const {
    return col >= 0 && col < Colunas() ? modelo_->alinhamentos[static_cast<size_t>(col)] : 0;
}

QString Grade::Valor(int col) const { return Valor(col, LinhaAtual()); }

QString Grade::Valor(int col, int bookmark) const {
    const int r = modelo_->linhaDe(bookmark);
    if (r < 0 || col < 0 || col >= Colunas()) return {};
    return modelo_->texto(r, col);
}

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
    linha.bookmark = modelo_->proximoBookmark++;
    linha.celulas.reserve(static_cast<size_t>(linhaComTabs.count(u'\t')) + 1);
    for (const QStringView parte : QStringView(linhaComTabs).split(u'\t', Qt::KeepEmptyParts))
        linha.celulas.emplace_back(parte.toString());
    garantirColunas(static_cast<int>(linha.celulas.size()));
    // Empty trailing cells take no room.
    while (!linha.celulas.empty() && linha.celulas.back().isEmpty()) linha.celulas.pop_back();

    const int bm = linha.bookmark;
    modelo_->linhaDoBookmark.resize(static_cast<size_t>(modelo_->proximoBookmark), -1);
    modelo_->linhaDoBookmark[static_cast<size_t>(bm)] = static_cast<int>(modelo_->linhas.size());
    modelo_->linhas.push_back(std::move(linha));
    if (cargas_ == 0) {
        modelo_->publicar();
        // Sorting would have moved the row while its cells went in: it goes in whole, then takes its place.
        if (isSortingEnabled()) sortByColumn(horizontalHeader()->sortIndicatorSection(), horizontalHeader()->sortIndicatorOrder());
    }

    if (RowLoaded) RowLoaded(bm);
}

Grade::Carga::Carga(Grade& g) : g_(g) { ++g_.cargas_; }

Grade::Carga::~Carga() {
    if (--g_.cargas_ > 0) return;
    g_.modelo_->publicar();
    if (g_.isSortingEnabled())
        g_.sortByColumn(g_.horizontalHeader()->sortIndicatorSection(), g_.horizontalHeader()->sortIndicatorOrder());
}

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

std::vector<int> Grade::linhasSelecionadas() const {
    std::set<int> linhas;
    for (const QItemSelectionRange& faixa : selectionModel()->selection())
        for (int r = faixa.top(); r <= faixa.bottom(); ++r) linhas.insert(r);
    return {linhas.begin(), linhas.end()};
}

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
    if (it == nomes.end()) return;
    const int r = modelo_->linhaDe(bookmark);
    if (r < 0 || col < 0 || col >= Colunas()) return;
    auto& e = modelo_->linhas[static_cast<size_t>(r)].estilos;
    if (e.size() <= static_cast<size_t>(col)) e.resize(static_cast<size_t>(Colunas()), 0);
    e[static_cast<size_t>(col)] = static_cast<quint16>(it - nomes.begin() + 1);
    modelo_->celulaMudou(r, col);
}

QString Grade::EstiloDaCelula(int col, int bookmark) const {
    const int r = modelo_->linhaDe(bookmark);
    if (r < 0 || col < 0 || col >= Colunas()) return {};
    const int e = modelo_->estilo(r, col);
    return e >= 0 ? modelo_->nomesEstilos[static_cast<size_t>(e)] : QString();
}

// --- appearance

void Grade::CorLinhaImpar(unsigned long bgr) {
    corImpar_ = bgr;
    QPalette p = palette();
    p.setColor(QPalette::AlternateBase, CorVB(bgr));
    setPalette(p);
    setAlternatingRowColors(true);
}

unsigned long Grade::CorLinhaImpar() const { return corImpar_; }

void Grade::CoresBisel(unsigned long face, unsigned long frame, unsigned long highlight, unsigned long shadow) {
    QPalette p = horizontalHeader()->palette();
    p.setColor(QPalette::Button, CorVB(face));
    p.setColor(QPalette::Dark, CorVB(frame));
    p.setColor(QPalette::Shadow, CorVB(frame));
    p.setColor(QPalette::Light, CorVB(highlight));
    p.setColor(QPalette::Midlight, CorVB(highlight));
    p.setColor(QPalette::Mid, CorVB(shadow));
    horizontalHeader()->setPalette(p);
}

void Grade::Divisores(int estilo, int tipo) {
    if (estilo == 0 || tipo == 0) {
        setShowGrid(false);
        return;
    }
    setShowGrid(true);
    setGridStyle(Qt::SolidLine);
    // Styles take the grid line colour from different palette roles, or from
    // none: this grid's own style says it.
    if (!estilo_) {
        estilo_ = new EstiloNerim;
        estilo_->setParent(this);
        setStyle(estilo_);
    }
    estilo_->corDivisor = estilo == 1 ? QColor(Qt::black) : QColor(Qt::darkGray);
    viewport()->update();
}

void Grade::AlturaLinha(double twips) {
    if (twips <= 0) return;
    alturaTwips_ = twips;
    const int px = std::max(1, TwipsParaPixels(twips, this, true));
    QHeaderView* v = verticalHeader();
    v->setMinimumSectionSize(std::min(px, v->minimumSectionSize()));
    v->setDefaultSectionSize(px);
    v->setSectionResizeMode(QHeaderView::Fixed);
    for (int r = 0; r < modelo_->rowCount(); ++r) setRowHeight(r, px);
}

double Grade::AlturaLinha() const {
    if (alturaTwips_ >= 0 && rowHeight(0) == TwipsParaPixels(alturaTwips_, this, true)) return alturaTwips_;
    if (alturaTwips_ >= 0 && modelo_->rowCount() == 0) return alturaTwips_;
    return PixelsParaTwips(modelo_->rowCount() > 0 ? rowHeight(0) : verticalHeader()->defaultSectionSize(), this, true);
}

void Grade::EstiloSelecaoLinha(int estilo) { estiloSelecao_ = estilo; }
int Grade::EstiloSelecaoLinha() const { return estiloSelecao_; }

void Grade::PermitirArrastar(bool sim) {
    setDragEnabled(sim);
    setDragDropMode(sim ? QAbstractItemView::DragOnly : QAbstractItemView::NoDragDrop);
    modelo_->arrastar = sim;
}

void Grade::ContagemExata(bool sim) { contagemExata_ = sim; }
bool Grade::ContagemExata() const { return contagemExata_; }

// --- fitting the text

int Grade::LarguraDoTexto(const QString& texto, bool negrito, bool italico) const {
    QFont f = font();
    f.setBold(negrito);
    f.setItalic(italico);
    const QFontMetricsF fm(f);
    // The item's text margins on both sides, as the style lays them out, and
    // the grid line that the cell gives up.
    const int margem = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // An italic glyph reaches past its advance; the line breaking counts it.
    qreal excesso = 0;
    if (!texto.isEmpty()) excesso = std::max<qreal>(0, -fm.rightBearing(texto.back())) + std::max<qreal>(0, -fm.leftBearing(texto.front()));
    return static_cast<int>(std::ceil(fm.horizontalAdvance(texto) + excesso)) + 2 * margem + (showGrid() ? 1 : 0) + 1;
}

int Grade::LarguraDoCabecalho(int col) const {
    const int p = ColunaNaVista(col);
    return p < 0 ? 0 : horizontalHeader()->sectionSizeHint(p);
}

int Grade::LarguraUtil() const {
    return width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width() -
           (verticalHeader()->isHidden() ? 0 : verticalHeader()->width());
}

void Grade::AjustarAlturaDasLinhas(const QList<int>& colunas) {
    setWordWrap(true);
    std::vector<std::pair<int, int>> olhar;   // grid column, view column
    for (int c = 0; c < Colunas(); ++c) {
        const int p = ColunaNaVista(c);
        if (p >= 0 && (colunas.isEmpty() || colunas.contains(c))) olhar.emplace_back(c, p);
    }
    const int padrao = verticalHeader()->defaultSectionSize();
    QHash<QString, int> medidas[4];   // by bold/italic
    for (int r = 0; r < modelo_->rowCount(); ++r) {
        bool longa = false;
        for (const auto& [c, p] : olhar) {
            const QString& t = modelo_->texto(r, c);
            if (t.isEmpty()) continue;
            const int e = modelo_->estilo(r, c);
            const bool n = e >= 0 && modelo_->estilos[static_cast<size_t>(e)].negrito;
            const bool i = e >= 0 && modelo_->estilos[static_cast<size_t>(e)].italico;
            auto& cache = medidas[(n ? 1 : 0) + (i ? 2 : 0)];
            auto it = cache.constFind(t);
            if (it == cache.constEnd()) it = cache.insert(t, LarguraDoTexto(t, n, i));
            if (*it > columnWidth(p)) {
                longa = true;
                break;
            }
        }
        const int altura = longa ? std::max(padrao, sizeHintForRow(r)) : padrao;
        if (rowHeight(r) != altura) setRowHeight(r, altura);
    }
}

void Grade::AjustarAlturaAsLinhasInteiras() {
    if (alturaOriginal_ < 0) alturaOriginal_ = height();
    const int fixo = 2 * frameWidth() + (horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sizeHint().height());
    const int disponivel = alturaOriginal_ - fixo;
    int soma = 0;
    int r = 0;
    for (; r < modelo_->rowCount(); ++r) {
        if (soma + rowHeight(r) > disponivel) break;
        soma += rowHeight(r);
    }
    const int sobra = disponivel - soma;
    // Every row fits: the rest is empty space, not a cut row.
    const bool cortaria = r < modelo_->rowCount() && sobra > 0 && sobra < verticalHeader()->defaultSectionSize();
    resize(width(), cortaria ? alturaOriginal_ - sobra : alturaOriginal_);
}

// --- events

void Grade::iniciarColunas() {
    if (colunasIniciadas_ || !InitColumnProps) return;
    colunasIniciadas_ = true;
    InitColumnProps();
}

void Grade::showEvent(QShowEvent* e) {
    iniciarColunas();
    QTableView::showEvent(e);
}

void Grade::focusInEvent(QFocusEvent* e) {
    QTableView::focusInEvent(e);
    // Entering the grid with the keyboard makes the current row the selected
    // one, so Enter acts on the row the user sees.
    const int atual = currentIndex().row();
    if (!selectionModel()->hasSelection() && atual >= 0) selectRow(atual);
    viewport()->update();   // the focus mark goes round the whole row
}

void Grade::focusOutEvent(QFocusEvent* e) {
    QTableView::focusOutEvent(e);
    viewport()->update();
}

void Grade::currentChanged(const QModelIndex& atual, const QModelIndex& anterior) {
    QTableView::currentChanged(atual, anterior);
    viewport()->update();
}

void Grade::scrollContentsBy(int dx, int dy) {
    QTableView::scrollContentsBy(dx, dy);
    if (dy) topoInteiro();
}

void Grade::updateGeometries() {
    QTableView::updateGeometries();
    topoInteiro();
}

void Grade::topoInteiro() {
    const QScrollBar* barra = verticalScrollBar();
    if (verticalScrollMode() != ScrollPerItem || barra->maximum() <= 0 || barra->value() != barra->maximum()) return;
    const int antes = verticalHeader()->offset();
    verticalHeader()->setOffsetToSectionPosition(barra->value());
    if (verticalHeader()->offset() != antes) viewport()->update();
}

void Grade::keyPressEvent(QKeyEvent* e) {
    const int ascii = codigoAscii(e);
    if (ascii == 0 || !KeyPress) {
        QTableView::keyPressEvent(e);
        return;
    }
    int k = ascii;
    KeyPress(k);
    if (k == 0 || k == 13) {
        // Swallowed, or an Enter the window has acted on: it ends here.
        e->accept();
        return;
    }
    if (k == ascii) {
        QTableView::keyPressEvent(e);
        return;
    }
    const char32_t ponto = static_cast<char32_t>(k);
    QKeyEvent trocada(e->type(), Qt::Key_unknown, e->modifiers(), QString::fromUcs4(&ponto, 1));
    QTableView::keyPressEvent(&trocada);
    e->setAccepted(trocada.isAccepted());
}

void Grade::mousePressEvent(QMouseEvent* e) {
    QTableView::mousePressEvent(e);
    if (!MouseDown) return;
    const int botao = codigoBotao(e->button());
    if (botao == 0) return;
    // Events arrive in viewport coordinates; the window wants the grid's.
    const QPointF p = viewport()->mapTo(this, e->position());
    MouseDown(botao, codigoShift(e->modifiers()), p.x() * kTwipsPorPolegada / dpiLogico(this, false),
              p.y() * kTwipsPorPolegada / dpiLogico(this, true));
}

void Grade::mouseDoubleClickEvent(QMouseEvent* e) {
    QTableView::mouseDoubleClickEvent(e);
    if (e->button() == Qt::LeftButton && DblClick) DblClick();
}

QModelIndex Grade::moveCursor(CursorAction acao, Qt::KeyboardModifiers mods) {
    if (acao == MoveHome || acao == MoveEnd) mods |= Qt::ControlModifier;
    return QTableView::moveCursor(acao, mods);
}

} // namespace nerim::ui
