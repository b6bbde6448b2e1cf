#include "ui/grade.h"

#include "ui/estilo.h"
#include "ui/grade_acessivel.h"
#include "ui/grade_medidor.h"
#include "ui/grade_modelo.h"
#include "ui/grade_pintor.h"

#include <QAccessible>
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <algorithm>
#include <cmath>

// The view: construction, appearance, fitting to the font, events. The
// columns, cells, rows and style sets are in grade_dados.cpp.

namespace nerim::ui {

namespace {

constexpr double kTwipsPorPolegada = 1440.0;

double dpiLogico(const QWidget* w, bool vertical) {
    const QScreen* tela = w ? w->screen() : nullptr;
    if (!tela && qGuiApp) tela = QGuiApplication::primaryScreen();
    if (!tela) return 96.0;
    const double dpi = vertical ? tela->logicalDotsPerInchY() : tela->logicalDotsPerInchX();
    return dpi > 0 ? dpi : 96.0;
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

Grade::Grade(QWidget* parent)
    : QTableView(parent), modelo_(new ModeloGrade(this)), medidor_(std::make_unique<MedidorTextos>()) {
    // Before anything asks for the grid's interface (a name set is told).
    static const bool fabrica = [] {
        QAccessible::installFactory([](const QString& classe, QObject* o) -> QAccessibleInterface* {
            return classe == QLatin1String("QTableView") ? InterfaceDaGrade(o) : nullptr;
        });
        return true;
    }();
    (void)fabrica;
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
    return medidor_->largura(texto, f, logicalDpiY()) + folgaDaCelula();
}

int Grade::folgaDaCelula() const {
    // The item's text margins on both sides, as the style lays them out, and
    // the grid line that the cell gives up.
    const int margem = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    return 2 * margem + (showGrid() ? 1 : 0) + 1;
}

int Grade::LarguraDoCabecalho(int col) const {
    const int p = ColunaNaVista(col);
    return p < 0 ? 0 : horizontalHeader()->sectionSizeHint(p);
}

int Grade::LarguraUtil() const {
    return width() - 2 * frameWidth() - verticalScrollBar()->sizeHint().width() -
           (verticalHeader()->isHidden() ? 0 : verticalHeader()->width());
}

int Grade::LarguraDasLinhasAtuais() const {
    return LarguraUtil() + (PrecisaDeBarraVertical() ? 0 : verticalScrollBar()->sizeHint().width());
}

bool Grade::PrecisaDeBarraVertical() const {
    if (verticalScrollBarPolicy() != Qt::ScrollBarAsNeeded) return verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn;
    int soma = 0;
    for (int r = 0; r < modelo_->rowCount(); ++r) soma += rowHeight(r);
    return soma > alturaDasLinhasVisiveis();
}

void Grade::AjustarAlturaDasLinhas(const QList<int>& colunas) {
    setWordWrap(true);
    std::vector<std::pair<int, int>> olhar;   // grid column, view column
    for (int c = 0; c < Colunas(); ++c) {
        const int p = ColunaNaVista(c);
        if (p >= 0 && (colunas.isEmpty() || colunas.contains(c))) olhar.emplace_back(c, p);
    }
    const int padrao = verticalHeader()->defaultSectionSize();
    // LarguraDoTexto, with what is the same for every cell worked out once.
    const int folga = folgaDaCelula();
    const int dpi = logicalDpiY();
    QFont fontes[4];   // by bold/italic
    for (int k = 0; k < 4; ++k) {
        fontes[k] = font();
        fontes[k].setBold(k & 1);
        fontes[k].setItalic(k & 2);
    }
    // A row never outgrows the view (less a row, as the grid may still be
    // shortened to whole rows): a longer text is read whole by other means.
    const int teto = std::max(padrao, alturaDasLinhasVisiveis() - padrao);
    for (int r = 0; r < modelo_->rowCount(); ++r) {
        quint64 quebradas = 0;
        for (const auto& [c, p] : olhar) {
            const QString& t = modelo_->texto(r, c);
            if (t.isEmpty() || c >= 64) continue;
            const int e = modelo_->estilo(r, c);
            const bool n = e >= 0 && modelo_->estilos[static_cast<size_t>(e)].negrito;
            const bool i = e >= 0 && modelo_->estilos[static_cast<size_t>(e)].italico;
            if (medidor_->largura(t, fontes[(n ? 1 : 0) + (i ? 2 : 0)], dpi) + folga > columnWidth(p))
                quebradas |= quint64(1) << c;
        }
        quint64& antes = modelo_->linhas[static_cast<size_t>(r)].quebradas;
        if (antes != quebradas) {
            antes = quebradas;
            emit modelo_->dataChanged(modelo_->index(r, 0), modelo_->index(r, modelo_->columnCount() - 1),
                                      {Qt::TextAlignmentRole});
        }
        const int altura = quebradas ? std::clamp(sizeHintForRow(r), padrao, teto) : padrao;
        if (rowHeight(r) != altura) setRowHeight(r, altura);
    }
}

int Grade::alturaDasLinhasVisiveis() const {
    const int fixo = 2 * frameWidth() + (horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sizeHint().height());
    return (alturaOriginal_ < 0 ? height() : alturaOriginal_) - fixo;
}

void Grade::AjustarAlturaAsLinhasInteiras() {
    if (alturaOriginal_ < 0) alturaOriginal_ = height();
    const int disponivel = alturaDasLinhasVisiveis();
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
    // A screen reader is told the current cell, after Qt told it the grid
    // (and also when a pop-up menu gives the focus back, which Qt does not tell).
    QMetaObject::invokeMethod(this, [this] { anunciarCelulaAtual(); }, Qt::QueuedConnection);
}

void Grade::anunciarCelulaAtual() {
    const QModelIndex i = currentIndex();
    if (!QAccessible::isActive() || !i.isValid() || !GradeComFoco(*this)) return;
    QAccessibleEvent foco(this, QAccessible::Focus);
    foco.setChild(IndiceAcessivelDaCelula(*this, i.row(), i.column()));
    QAccessible::updateAccessibility(&foco);
}

void Grade::focusOutEvent(QFocusEvent* e) {
    QTableView::focusOutEvent(e);
    viewport()->update();
}

void Grade::currentChanged(const QModelIndex& atual, const QModelIndex& anterior) {
    // QTableView's own would tell a screen reader the cell has the focus
    // even when the grid has not, counted among hidden row headers.
    QAbstractItemView::currentChanged(atual, anterior);
    anunciarCelulaAtual();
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
