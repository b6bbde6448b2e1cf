#include "ui/grade.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QShowEvent>
#include <QStyleFactory>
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

// The application's style with the divider colour of this grid: styles take
// the grid line colour from different palette roles, or from none.
class EstiloComDivisor : public QProxyStyle {
public:
    explicit EstiloComDivisor(QStyle* base) : QProxyStyle(base) {}
    QColor cor;
    int styleHint(StyleHint dica, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* r) const override {
        if (dica == SH_Table_GridLineColor && cor.isValid()) return static_cast<int>(cor.rgba());
        return QProxyStyle::styleHint(dica, opt, w, r);
    }
};

} // namespace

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

Grade::Grade(QWidget* parent) : QTableWidget(parent) {
    setAccessibleName(QStringLiteral("Grade de dados"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setTabKeyNavigation(false);   // Tab leaves the grid, as in the rest of the window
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

// --- columns

int Grade::Colunas() const { return columnCount(); }

void Grade::DefinirColunas(int n) {
    n = std::max(n, 0);
    const int antes = columnCount();
    setColumnCount(n);
    larguras_.resize(static_cast<size_t>(n), -1);
    alinhamentos_.resize(static_cast<size_t>(n), 0);
    // Existing rows get empty cells in the new columns, so they carry the
    // bookmark and can take a style set.
    for (int r = 0; r < rowCount(); ++r) {
        const int bm = bookmarkDaLinhaVisual(r);
        for (int c = antes; c < n; ++c) setItem(r, c, novaCelula(bm, c, QString()));
    }
    for (int c = antes; c < n; ++c) aplicarLargura(c);
}

void Grade::garantirColunas(int n) {
    if (n > columnCount()) DefinirColunas(n);
}

void Grade::ColunaCaption(int col, const QString& caption) {
    if (col < 0) return;
    garantirColunas(col + 1);
    setHorizontalHeaderItem(col, new QTableWidgetItem(caption));
}

QString Grade::ColunaCaption(int col) const {
    const QTableWidgetItem* it = (col >= 0 && col < columnCount()) ? horizontalHeaderItem(col) : nullptr;
    return it ? it->text() : QString();
}

void Grade::ColunaLargura(int col, double twips) {
    if (col < 0) return;
    garantirColunas(col + 1);
    larguras_[static_cast<size_t>(col)] = std::max(twips, 0.0);
    aplicarLargura(col);
}

void Grade::aplicarLargura(int col) {
    const double twips = larguras_[static_cast<size_t>(col)];
    if (twips < 0) return;   // never set: the header's default
    if (twips == 0) {
        setColumnHidden(col, true);
        return;
    }
    setColumnHidden(col, false);
    setColumnWidth(col, std::max(1, TwipsParaPixels(twips, this)));
}

double Grade::ColunaLargura(int col) const {
    if (col < 0 || col >= columnCount()) return 0;
    if (isColumnHidden(col)) return 0;
    const double twips = larguras_[static_cast<size_t>(col)];
    const int px = columnWidth(col);
    // The value as set, unless the user has dragged the column since.
    if (twips > 0 && std::max(1, TwipsParaPixels(twips, this)) == px) return twips;
    return PixelsParaTwips(px, this);
}

void Grade::ColunaAlinhamento(int col, int alinhamento) {
    if (col < 0) return;
    garantirColunas(col + 1);
    if (alinhamento < 0 || alinhamento > 2) alinhamento = 0;
    alinhamentos_[static_cast<size_t>(col)] = alinhamento;
    for (int r = 0; r < rowCount(); ++r)
        if (QTableWidgetItem* it = item(r, col)) it->setTextAlignment(alinhamentoQt(alinhamento));
}

int Grade::ColunaAlinhamento(int col) const {
    return (col >= 0 && col < columnCount()) ? alinhamentos_[static_cast<size_t>(col)] : 0;
}

QString Grade::Valor(int col) const { return Valor(col, LinhaAtual()); }

QString Grade::Valor(int col, int bookmark) const {
    const QTableWidgetItem* it = celula(col, bookmark);
    return it ? it->text() : QString();
}

// --- rows

QTableWidgetItem* Grade::novaCelula(int bookmark, int col, const QString& texto) const {
    auto* it = new QTableWidgetItem(texto);
    it->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | (dragEnabled() ? Qt::ItemIsDragEnabled : Qt::NoItemFlags));
    it->setData(kPapelBookmark, bookmark);
    // Narrow columns cut long texts; the whole text shows on hover.
    if (!texto.isEmpty()) it->setToolTip(texto);
    if (col >= 0 && static_cast<size_t>(col) < alinhamentos_.size())
        it->setTextAlignment(alinhamentoQt(alinhamentos_[static_cast<size_t>(col)]));
    return it;
}

void Grade::AdicionarItem(const QString& linhaComTabs) {
    iniciarColunas();
    colunasIniciadas_ = true;   // a handler set after the first row is too late

    const QStringList celulas = linhaComTabs.split(QLatin1Char('\t'), Qt::KeepEmptyParts);
    garantirColunas(static_cast<int>(celulas.size()));

    // Sorting would move the row while its cells go in.
    const bool ordenando = isSortingEnabled();
    if (ordenando) setSortingEnabled(false);
    const int bm = proximoBookmark_++;
    const int r = rowCount();
    insertRow(r);
    if (alturaTwips_ >= 0) setRowHeight(r, verticalHeader()->defaultSectionSize());
    for (int c = 0; c < columnCount(); ++c)
        setItem(r, c, novaCelula(bm, c, c < celulas.size() ? celulas[c] : QString()));
    if (ordenando) setSortingEnabled(true);

    if (RowLoaded) RowLoaded(bm);
}

void Grade::RemoverTodos() {
    ordemSelecao_.clear();
    clearSelection();
    setRowCount(0);
    proximoBookmark_ = 0;
}

int Grade::Linhas() const { return rowCount(); }

int Grade::LinhaAtual() const {
    const int r = currentRow();
    return r >= 0 ? bookmarkDaLinhaVisual(r) : -1;
}

int Grade::BookmarkDaLinha(int n) const {
    return (n >= 0 && n < rowCount()) ? bookmarkDaLinhaVisual(n) : -1;
}

int Grade::bookmarkDaLinhaVisual(int linha) const {
    for (int c = 0; c < columnCount(); ++c)
        if (const QTableWidgetItem* it = item(linha, c)) {
            bool ok = false;
            const int bm = it->data(kPapelBookmark).toInt(&ok);
            if (ok) return bm;
        }
    return -1;
}

int Grade::linhaDoBookmark(int bookmark) const {
    if (bookmark < 0) return -1;
    // Unsorted, a row sits at its bookmark.
    if (bookmark < rowCount() && bookmarkDaLinhaVisual(bookmark) == bookmark) return bookmark;
    for (int r = 0; r < rowCount(); ++r)
        if (bookmarkDaLinhaVisual(r) == bookmark) return r;
    return -1;
}

QTableWidgetItem* Grade::celula(int col, int bookmark) const {
    if (col < 0 || col >= columnCount()) return nullptr;
    const int r = linhaDoBookmark(bookmark);
    return r >= 0 ? item(r, col) : nullptr;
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
        for (int r : linhasSelecionadas()) ainda.insert(bookmarkDaLinhaVisual(r));
        std::erase_if(ordemSelecao_, [&](int bm) { return !ainda.count(bm); });
    }
    std::set<int> linhasNovas;
    for (const QItemSelectionRange& faixa : novos)
        for (int r = faixa.top(); r <= faixa.bottom(); ++r) linhasNovas.insert(r);
    if (linhasNovas.empty()) return;
    const std::set<int> jaNaOrdem(ordemSelecao_.begin(), ordemSelecao_.end());
    for (int r : linhasNovas) {
        const int bm = bookmarkDaLinhaVisual(r);
        if (bm >= 0 && !jaNaOrdem.count(bm)) ordemSelecao_.push_back(bm);
    }
}

std::vector<int> Grade::Selecionados() const {
    // The selection model is the truth (it says nothing when rows go away);
    // the recorded order only sorts what it holds.
    std::vector<int> atuais;
    for (int r : linhasSelecionadas()) {
        const int bm = bookmarkDaLinhaVisual(r);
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

void Grade::AdicionarEstilo(const QString& nome, const EstiloGrade& estilo) { estilos_.insert(nome, estilo); }

void Grade::EstiloCelula(int col, int bookmark, const QString& nome) {
    const auto achado = estilos_.constFind(nome);
    if (achado == estilos_.constEnd()) return;
    const int r = linhaDoBookmark(bookmark);
    if (r < 0 || col < 0 || col >= columnCount()) return;
    QTableWidgetItem* it = item(r, col);
    if (!it) {
        it = novaCelula(bookmark, col, QString());
        setItem(r, col, it);
    }
    const EstiloGrade& e = achado.value();
    if (e.cor.isValid()) it->setForeground(e.cor);
    QFont f = font();
    f.setBold(e.negrito);
    f.setItalic(e.italico);
    it->setFont(f);
    it->setData(kPapelEstilo, nome);
}

QString Grade::EstiloDaCelula(int col, int bookmark) const {
    const QTableWidgetItem* it = celula(col, bookmark);
    return it ? it->data(kPapelEstilo).toString() : QString();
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
    auto* proprio = dynamic_cast<EstiloComDivisor*>(style());
    if (!proprio) {
        QStyle* base = QStyleFactory::create(QApplication::style()->name());
        proprio = new EstiloComDivisor(base);   // owns base
        proprio->setParent(this);
        setStyle(proprio);
    }
    proprio->cor = estilo == 1 ? QColor(Qt::black) : QColor(Qt::darkGray);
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
    for (int r = 0; r < rowCount(); ++r) setRowHeight(r, px);
}

double Grade::AlturaLinha() const {
    if (alturaTwips_ >= 0 && rowHeight(0) == TwipsParaPixels(alturaTwips_, this, true)) return alturaTwips_;
    if (alturaTwips_ >= 0 && rowCount() == 0) return alturaTwips_;
    return PixelsParaTwips(rowCount() > 0 ? rowHeight(0) : verticalHeader()->defaultSectionSize(), this, true);
}

void Grade::EstiloSelecaoLinha(int estilo) { estiloSelecao_ = estilo; }
int Grade::EstiloSelecaoLinha() const { return estiloSelecao_; }

void Grade::PermitirArrastar(bool sim) {
    setDragEnabled(sim);
    setDragDropMode(sim ? QAbstractItemView::DragOnly : QAbstractItemView::NoDragDrop);
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (QTableWidgetItem* it = item(r, c)) it->setFlags(sim ? it->flags() | Qt::ItemIsDragEnabled
                                                                  : it->flags() & ~Qt::ItemIsDragEnabled);
}

void Grade::ContagemExata(bool sim) { contagemExata_ = sim; }
bool Grade::ContagemExata() const { return contagemExata_; }

// --- events

void Grade::iniciarColunas() {
    if (colunasIniciadas_ || !InitColumnProps) return;
    colunasIniciadas_ = true;
    InitColumnProps();
}

void Grade::showEvent(QShowEvent* e) {
    iniciarColunas();
    QTableWidget::showEvent(e);
}

void Grade::focusInEvent(QFocusEvent* e) {
    QTableWidget::focusInEvent(e);
    // Entering the grid with the keyboard makes the current row the selected
    // one, so Enter acts on the row the user sees.
    if (!selectionModel()->hasSelection() && currentRow() >= 0) selectRow(currentRow());
}

void Grade::keyPressEvent(QKeyEvent* e) {
    const int ascii = codigoAscii(e);
    if (ascii == 0 || !KeyPress) {
        QTableWidget::keyPressEvent(e);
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
        QTableWidget::keyPressEvent(e);
        return;
    }
    const char32_t ponto = static_cast<char32_t>(k);
    QKeyEvent trocada(e->type(), Qt::Key_unknown, e->modifiers(), QString::fromUcs4(&ponto, 1));
    QTableWidget::keyPressEvent(&trocada);
    e->setAccepted(trocada.isAccepted());
}

void Grade::mousePressEvent(QMouseEvent* e) {
    QTableWidget::mousePressEvent(e);
    if (!MouseDown) return;
    const int botao = codigoBotao(e->button());
    if (botao == 0) return;
    // Events arrive in viewport coordinates; the window wants the grid's.
    const QPointF p = viewport()->mapTo(this, e->position());
    MouseDown(botao, codigoShift(e->modifiers()), p.x() * kTwipsPorPolegada / dpiLogico(this, false),
              p.y() * kTwipsPorPolegada / dpiLogico(this, true));
}

void Grade::mouseDoubleClickEvent(QMouseEvent* e) {
    QTableWidget::mouseDoubleClickEvent(e);
    if (e->button() == Qt::LeftButton && DblClick) DblClick();
}

QModelIndex Grade::moveCursor(CursorAction acao, Qt::KeyboardModifiers mods) {
    if (acao == MoveHome || acao == MoveEnd) mods |= Qt::ControlModifier;
    return QTableWidget::moveCursor(acao, mods);
}

} // namespace nerim::ui
