/*
 * A combo box filled from a database table, with a refresh button beside it. The list loads when
 * the control reads its properties, or later on first focus or when the list first opens. Each row
 * holds a shown text and a hidden code split at the combo's column delimiter. Reading or setting
 * Codigo/Value works through those codes. The user's choices raise Click and notify observers.
 * Layout keeps a fixed height, a minimum width and a square button on either side.
 */
#include "ui/atualiza_combo.h"

#include "data/camada_basedados.h"
#include "config/configbase.h"
#include "platform/mensagens.h"
#include "base/sessao.h"
#include "base/utilitarios.h"
#include "base/vb.h"
#include "ui/grade.h"
#include "ui/temas.h"

#include "ui/estilo.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <algorithm>

namespace nerim::ui {

namespace {

// Passed to CONSULTA_Carregar as the time argument of the list query.
constexpr int kTempo = 270;
// The control is always resized back to this height.
constexpr double kAltura = 315;       // twips, forced
constexpr double kLarguraMinima = 1000;
// The button side, in both width and height.
constexpr double kBotao = 300;
// The gap between combo and button.
constexpr double kEspaco = 30;

// The hourglass for the life of the object, also when an error leaves early.
class Ampulheta {
public:
    Ampulheta() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Ampulheta() { restaurar(); }
    // The flag makes restaurar idempotent, so calling it early in an error path and again in the
    // destructor pops the cursor only once.
    void restaurar() {
        if (ativa_) QApplication::restoreOverrideCursor();
        ativa_ = false;
    }

private:
    bool ativa_ = true;
};

// Str(): a space before numbers that are not negative.
QString StrVB(long n) { return n < 0 ? QString::number(n) : u' ' + QString::number(n); }

// Formats through the data layer with the pattern "0.00".
QString formatar00(const QString& texto) { return db::formatValue(db::Value(texto), QStringLiteral("0.00")); }

bool lerBool(const QVariantMap& bag, const char* nome, bool padrao) {
    const auto it = bag.find(QString::fromLatin1(nome));
    return it == bag.end() ? padrao : it->toBool();
}
QString lerTexto(const QVariantMap& bag, const char* nome, const QString& padrao) {
    const auto it = bag.find(QString::fromLatin1(nome));
    return it == bag.end() ? padrao : it->toString();
}
// A missing or non-numeric entry gives the default.
qlonglong lerNumero(const QVariantMap& bag, const char* nome, qlonglong padrao) {
    const auto it = bag.find(QString::fromLatin1(nome));
    if (it == bag.end()) return padrao;
    bool ok = false;
    const qlonglong n = it->toLongLong(&ok);
    return ok ? n : padrao;
}

} // namespace

// Red goes to the low byte and blue to the high byte: QColor(255,0,0) gives 0x0000FF,
// QColor(0,0,255) gives 0xFF0000.
unsigned long BgrDaCor(const QColor& c) {
    return static_cast<unsigned long>(c.red()) | (static_cast<unsigned long>(c.green()) << 8) |
           (static_cast<unsigned long>(c.blue()) << 16);
}

// A QColor is packed as above; anything else must convert to an integer, kept to 32 bits. On
// failure it returns false and leaves bgr untouched.
bool BgrDoValor(const QVariant& v, unsigned long& bgr) {
    if (v.metaType().id() == QMetaType::QColor) {
        bgr = BgrDaCor(v.value<QColor>());
        return true;
    }
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (ok) bgr = static_cast<unsigned long>(n) & 0xFFFFFFFFul;
    return ok;
}

// Shift is 1, Ctrl 2 and Alt 4, so Ctrl+Shift gives 3.
int EstadoShiftVB(Qt::KeyboardModifiers m) {
    return (m & Qt::ShiftModifier ? 1 : 0) | (m & Qt::ControlModifier ? 2 : 0) | (m & Qt::AltModifier ? 4 : 0);
}

// Qt's letter and digit codes already match the host's; F1 gives 112 and F12 gives 123. Unlisted
// keys give 0, and callers do not pass 0 on.
int CodigoTeclaVB(const QKeyEvent* e) {
    const int k = e->key();
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return k;   // 65-90, as the host
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return k;   // 48-57
    if (k >= Qt::Key_F1 && k <= Qt::Key_F24) return 112 + (k - Qt::Key_F1);
    switch (k) {
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt: return 18;
    case Qt::Key_Pause: return 19;
    case Qt::Key_Escape: return 27;
    case Qt::Key_Space: return 32;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_End: return 35;
    case Qt::Key_Home: return 36;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Delete: return 46;
    default: return 0;
    }
}

// ---- ComboColunas ------------------------------------------------------------

ComboColunas::ComboColunas(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    setInsertPolicy(QComboBox::NoInsert);
}

void ComboColunas::Clear() { clear(); }

void ComboColunas::AddItem(const QString& linha) {
    // The split uses the last delimiter, so only text after it is the code. With "|" as delimiter,
    // "A|B|12" shows "A|B" with code "12". Without a delimiter the row has no code.
    const qsizetype p = delimitador_.isEmpty() ? -1 : linha.lastIndexOf(delimitador_);
    const QString texto = p < 0 ? linha : linha.left(p);
    const QString codigo = p < 0 ? QString() : linha.mid(p + delimitador_.size());
    if (!ordenar_) {
        addItem(texto, codigo);
        return;
    }
    int i = 0;
    while (i < count() && QString::localeAwareCompare(itemText(i), texto) <= 0) ++i;
    insertItem(i, texto, codigo);
}

// Any index outside -1..count-1 clears the selection instead of selecting nothing valid.
void ComboColunas::ListIndex(int indice) { setCurrentIndex(indice >= -1 && indice < count() ? indice : -1); }

void ComboColunas::Sorted(bool ordenar) { ordenar_ = ordenar; }

QString ComboColunas::Texto(int indice) const { return itemText(indice); }
QString ComboColunas::Codigo(int indice) const { return itemData(indice).toString(); }

// Empty when no row is selected.
QString ComboColunas::BoundText() const { return currentIndex() < 0 ? QString() : Codigo(currentIndex()); }

// Selects the first row whose code matches exactly; with no match the selection is cleared.
void ComboColunas::BoundText(const QString& codigo) {
    for (int i = 0; i < count(); ++i)
        if (Codigo(i) == codigo) {
            setCurrentIndex(i);
            return;
        }
    setCurrentIndex(-1);
}

// Exact, case-sensitive match on the shown text; with no match the selection is cleared.
void ComboColunas::SelecionarPorTexto(const QString& texto) {
    for (int i = 0; i < count(); ++i)
        if (itemText(i) == texto) {
            setCurrentIndex(i);
            return;
        }
    setCurrentIndex(-1);
}

void ComboColunas::showPopup() {
    // Runs first so a lazy load fills the list before it appears.
    if (AntesDeAbrir) AntesDeAbrir();
    QComboBox::showPopup();
}

void ComboColunas::focusInEvent(QFocusEvent* e) {
    QComboBox::focusInEvent(e);
    if (AoGanharFoco) AoGanharFoco();
}

void ComboColunas::keyPressEvent(QKeyEvent* e) {
    int codigo = CodigoTeclaVB(e);
    // The handler takes the code by reference; setting it to 0 swallows the key so the combo never
    // sees it.
    if (AoTeclaBaixo && codigo != 0) {
        AoTeclaBaixo(codigo, EstadoShiftVB(e->modifiers()));
        if (codigo == 0) {   // the window took the key
            e->accept();
            return;
        }
    }
    QComboBox::keyPressEvent(e);
}

void ComboColunas::keyReleaseEvent(QKeyEvent* e) {
    int codigo = CodigoTeclaVB(e);
    if (AoTeclaCima && codigo != 0) {
        AoTeclaCima(codigo, EstadoShiftVB(e->modifiers()));
        if (codigo == 0) {
            e->accept();
            return;
        }
    }
    QComboBox::keyReleaseEvent(e);
}

// ---- BotaoAtualizar ----------------------------------------------------------

namespace {

// The refresh button as a screen reader hears it: a push button that reads
// the list again from its table (its tooltip, kept as the host's windows
// know it, says otherwise until the mouse passes over it).
class BotaoAcessivel : public QAccessibleWidget {
public:
    // Made by the factory installed in BotaoAtualizar's constructor.
    explicit BotaoAcessivel(BotaoAtualizar* b) : QAccessibleWidget(b, QAccessible::Button) {}
    BotaoAtualizar* botao() const { return static_cast<BotaoAtualizar*>(widget()); }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name)
            return botao()->accessibleName().isEmpty() ? QStringLiteral("Atualizar lista") : botao()->accessibleName();
        if (t == QAccessible::Description) {
            const auto* combo = dynamic_cast<const AtualizaCombo*>(botao()->parentWidget());
            // The description is built from the parent control's Mensagem, with fixed text when
            // there is none.
            return combo && !combo->Mensagem.isEmpty() ? QStringLiteral("Atualizar ") + combo->Mensagem
                                                       : QStringLiteral("Lê de novo a lista da tabela");
        }
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& acao) override {
        // The press action clicks only an enabled button with a handler; other actions go to the
        // base class.
        if (acao == pressAction() && botao()->Clique && botao()->isEnabled()) botao()->Clique();
        else QAccessibleWidget::doAction(acao);
    }
};

} // namespace

BotaoAtualizar::BotaoAtualizar(QWidget* parent) : QWidget(parent) {
    // The static initialiser installs the factory once per process, however many buttons are
    // built. Other objects get nullptr so the default factories handle them.
    static const bool fabrica = [] {
        QAccessible::installFactory([](const QString&, QObject* o) -> QAccessibleInterface* {
            auto* b = dynamic_cast<BotaoAtualizar*>(o);
            return b ? new BotaoAcessivel(b) : nullptr;
        });
        return true;
    }();
    (void)fabrica;
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // Needed so mouseMoveEvent fires without a button held, which lets AoPassarMouse refresh the
    // tooltip.
    setMouseTracking(true);
    setToolTip(QStringLiteral("Remover CFOP"));
}

void BotaoAtualizar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), CorVB(CorFundo));
    const QIcon icone = style()->standardIcon(QStyle::SP_BrowserReload, nullptr, this);
    // The icon side is the shorter side minus 4, at least 1. A 20×22 button gets a centred 16×16
    // icon.
    const int lado = std::max(1, std::min(width(), height()) - 4);
    icone.paint(&p, QRect((width() - lado) / 2, (height() - lado) / 2, lado, lado), Qt::AlignCenter,
                isEnabled() ? QIcon::Normal : QIcon::Disabled);
    // The focus mark: a rectangle inside the button that stands out 3:1
    // from its background whatever the theme; without focus the background covers it.
    if (hasFocus()) {
        // The pen is capped at a sixth of the shorter side, at least 1. A 20-pixel button gets at
        // most 3 pixels.
        const int largura = std::min(LarguraDoFoco(this), std::max(1, std::min(width(), height()) / 6));
        QPen caneta(CorDoFocoSobre(CorVB(CorFundo), palette()), largura);
        caneta.setJoinStyle(Qt::MiterJoin);
        p.setPen(caneta);
        p.setBrush(Qt::NoBrush);
        // Insetting by half the pen keeps the whole stroke inside the widget.
        const qreal meio = largura / 2.0;
        p.drawRect(QRectF(rect()).adjusted(meio, meio, -meio, -meio));
    }
}

void BotaoAtualizar::mouseReleaseEvent(QMouseEvent* e) {
    // Fires only when the left button is released inside the widget, so dragging off cancels the
    // click.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && Clique) Clique();
    QWidget::mouseReleaseEvent(e);
}

void BotaoAtualizar::mouseMoveEvent(QMouseEvent* e) {
    if (AoPassarMouse) AoPassarMouse();
    QWidget::mouseMoveEvent(e);
}

void BotaoAtualizar::keyPressEvent(QKeyEvent* e) {
    // Space and Enter click and are accepted so they do not reach the parent.
    if (e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        if (Clique) Clique();
        return;
    }
    QWidget::keyPressEvent(e);
}

void BotaoAtualizar::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    // Repaints to draw the focus rectangle; focusOutEvent repaints to remove it.
    update();
}

void BotaoAtualizar::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

// ---- AtualizaCombo -----------------------------------------------------------

AtualizaCombo::AtualizaCombo(QWidget* parent)
    : QWidget(parent), cbo_(new ComboColunas(this)), bot_(new BotaoAtualizar(this)), lblTamanhoLetra_(new QLabel(this)) {
    cbo_->setObjectName(QStringLiteral("cboAtualiza"));
    bot_->setObjectName(QStringLiteral("botAtualiza"));
    lblTamanhoLetra_->setObjectName(QStringLiteral("lblTamanhoLetra"));
    lblTamanhoLetra_->setText(QStringLiteral("#"));
    lblTamanhoLetra_->hide();
    // Focusing the control focuses the combo, which may trigger the load below.
    setFocusProxy(cbo_);
    setBackgroundRole(QPalette::Base);
    // These defaults match the ones LerPropriedades uses when an entry is missing.
    FontName(QStringLiteral("MS Sans Serif"));
    FontSize(8);
    BackColor(0xFFFFFF);

    cbo_->AoGanharFoco = [this] {
        // Focus loads only when CarregarNoGotFocus is set, but opening the list below loads
        // whenever nothing is loaded yet.
        if (!carregado_ && CarregarNoGotFocus) pCarregar();
    };
    cbo_->AntesDeAbrir = [this] {
        if (!carregado_) pCarregar();
    };
    cbo_->AoTeclaBaixo = [this](int& k, int s) {
        if (KeyDown) KeyDown(k, s);
    };
    cbo_->AoTeclaCima = [this](int& k, int s) {
        if (KeyUp) KeyUp(k, s);
    };
    // A choice of the user changes the data; loads and code do not.
    QObject::connect(cbo_, &QComboBox::activated, this, [this](int) {
        dataChanged_ = true;
        clicar();
    });
    bot_->Clique = [this] { Atualizar(); };
    // The tooltip is rebuilt on each move, so a later change to Mensagem shows at once.
    bot_->AoPassarMouse = [this] { bot_->setToolTip(QStringLiteral("Atualizar ") + Mensagem); };

    // Starts 2130 twips wide for the combo, plus the gap and the button.
    resize(TwipsParaPixels(2130 + kEspaco + kBotao, this), TwipsParaPixels(kAltura, this, true));
    layout();
}

AtualizaCombo::~AtualizaCombo() { cbo_->clear(); }

void AtualizaCombo::clicar() {
    // Click runs before observers are notified.
    if (Click) Click();
    AvisarObservadores();
}

// ---- property bag

void AtualizaCombo::LerPropriedades(const QVariantMap& bag) {
    // The button's background comes from the theme, not from the bag, and GravarPropriedades does
    // not save it.
    BackColorImage(temas::CorFundoTema());
    Tabela = lerTexto(bag, "Tabela", {});
    Campo1 = lerTexto(bag, "Campo1", {});
    Campo2 = lerTexto(bag, "Campo2", {});
    Mensagem = lerTexto(bag, "Mensagem", {});
    PrimeiraLinha = lerTexto(bag, "PrimeiraLinha", {});
    BotaoEsquerda = lerBool(bag, "BotaoEsquerda", false);
    CarregarAoInciar = lerBool(bag, "CarregarAoInciar", true);
    CarregarNoGotFocus = lerBool(bag, "CarregarNoGotFocus", true);
    MostrarBotao = lerBool(bag, "MostrarBotao", true);
    ZerarAoAtualizar = lerBool(bag, "ZerarAoAtualizar", false);
    FormatarStandart = lerBool(bag, "FormatarStandart", false);
    PrimeiraLinhaRecebidaSemParenteses = lerBool(bag, "PrimeiraLinhaRecebidaSemParenteses", false);
    DataField(lerTexto(bag, "DataField", {}));
    Enabled(lerBool(bag, "Enabled", true));
    BackColor(static_cast<unsigned long>(lerNumero(bag, "BackColor", 0xFFFFFF)));
    FontName(lerTexto(bag, "FontName", QStringLiteral("MS Sans Serif")));
    FontSize(static_cast<short>(lerNumero(bag, "FontSize", 8)));
    // Runs after MostrarBotao and BotaoEsquerda are read, so the button appears on the saved side.
    layout();
    // Loads now, or puts only the first row (code -1) and selects it, leaving the table for a
    // later focus or list open.
    if (CarregarAoInciar) {
        pCarregar();
    } else if (!Trim(PrimeiraLinha).isEmpty()) {
        cbo_->Clear();
        cbo_->AddItem(textoPrimeiraLinha(PrimeiraLinha, false, PrimeiraLinhaRecebidaSemParenteses) + cbo_->ColDelim() +
                      QStringLiteral("-1"));
        cbo_->ListIndex(0);
    }
}

// Saves the same keys LerPropriedades reads. Enabled and the font are taken from the live combo,
// and Campo1 in its current form.
QVariantMap AtualizaCombo::GravarPropriedades() const {
    return {
        {QStringLiteral("Tabela"), Tabela},
        {QStringLiteral("Campo1"), Campo1},
        {QStringLiteral("Campo2"), Campo2},
        {QStringLiteral("Mensagem"), Mensagem},
        {QStringLiteral("PrimeiraLinha"), PrimeiraLinha},
        {QStringLiteral("BotaoEsquerda"), BotaoEsquerda},
        {QStringLiteral("CarregarAoInciar"), CarregarAoInciar},
        {QStringLiteral("CarregarNoGotFocus"), CarregarNoGotFocus},
        {QStringLiteral("MostrarBotao"), MostrarBotao},
        {QStringLiteral("ZerarAoAtualizar"), ZerarAoAtualizar},
        {QStringLiteral("FormatarStandart"), FormatarStandart},
        {QStringLiteral("PrimeiraLinhaRecebidaSemParenteses"), PrimeiraLinhaRecebidaSemParenteses},
        {QStringLiteral("DataField"), dataField_},
        {QStringLiteral("Enabled"), cbo_->isEnabled()},
        {QStringLiteral("BackColor"), qlonglong(backColor_)},
        {QStringLiteral("FontName"), FontName()},
        {QStringLiteral("FontSize"), int(FontSize())},
    };
}

// ---- run-time properties

long AtualizaCombo::Codigo() const {
    // No selection, a row without a code, or a code that is not a number all read as -1, as does
    // the first row's own "-1".
    if (cbo_->currentIndex() < 0) return -1;
    // A row without a code, or with one that is not a number, reads as no code.
    try {
        return CLng(cbo_->BoundText());
    } catch (const ErroNumerado&) {
        return -1;
    }
}

// Matches the code's decimal text, so 12 selects a row coded "12" but not "012". With no match the
// selection is cleared.
void AtualizaCombo::Codigo(long codigo) { cbo_->BoundText(QString::number(codigo)); }

QString AtualizaCombo::Value() const {
    // "-1" when nothing is selected, otherwise the raw code, which may not be numeric.
    return cbo_->currentIndex() < 0 ? QStringLiteral("-1") : cbo_->BoundText();
}

void AtualizaCombo::Value(const QString& codigo) {
    cbo_->BoundText(codigo);
    // Click and observers fire even when no row matched and the selection was cleared.
    clicar();
}

QString AtualizaCombo::Text() const { return cbo_->currentText(); }
void AtualizaCombo::Text(const QString& texto) { cbo_->SelecionarPorTexto(texto); }
int AtualizaCombo::ListIndex() const { return cbo_->currentIndex(); }
void AtualizaCombo::ListIndex(int indice) { cbo_->ListIndex(indice); }
int AtualizaCombo::ListCount() const { return cbo_->count(); }

bool AtualizaCombo::Enabled() const { return cbo_->isEnabled(); }
void AtualizaCombo::Enabled(bool v) {
    // The button follows the combo so refresh cannot run on a disabled control.
    cbo_->setEnabled(v);
    bot_->setEnabled(v);
}

void AtualizaCombo::BackColor(unsigned long bgr) {
    QPalette p = palette();
    // All three groups are set so the colour holds when the window is inactive or the control
    // disabled. This raises changeEvent, which may rewrite backColor_ before the next line.
    for (auto grupo : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) p.setColor(grupo, QPalette::Base, CorVB(bgr));
    setPalette(p);
    backColor_ = bgr;   // after the palette: a system colour keeps its number
}

void AtualizaCombo::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    // Only palette changes matter here, whether from BackColor or from a parent.
    if (e->type() != QEvent::PaletteChange) return;
    // The closed combo paints its face with the button colour.
    const QColor cor = palette().color(QPalette::Active, QPalette::Base);
    QPalette p = cbo_->palette();
    for (auto grupo : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) p.setColor(grupo, QPalette::Button, cor);
    cbo_->setPalette(p);
    // The number is replaced only when it no longer gives this colour, so an equal colour keeps
    // the number it was given.
    if (CorVB(backColor_) != cor) backColor_ = BgrDaCor(cor);
}

bool AtualizaCombo::event(QEvent* e) {
    if (e->type() == QEvent::DynamicPropertyChange) {
        const QByteArray nome = static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName();
        // A dynamic property set on the widget is applied like a saved property; unknown names are
        // ignored.
        DefinirPropriedade(QString::fromLatin1(nome), property(nome.constData()));
    }
    return QWidget::event(e);
}

// Returns false for an unknown name, or for a colour value that is neither a QColor nor a number.
bool AtualizaCombo::DefinirPropriedade(const QString& nome, const QVariant& v) {
    unsigned long cor = 0;
    if (nome == u"Tabela") Tabela = v.toString();
    else if (nome == u"Campo1") Campo1 = v.toString();
    else if (nome == u"Campo2") Campo2 = v.toString();
    else if (nome == u"Mensagem") Mensagem = v.toString();
    else if (nome == u"PrimeiraLinha") PrimeiraLinha = v.toString();
    else if (nome == u"BotaoEsquerda") BotaoEsquerda = v.toBool();
    else if (nome == u"CarregarAoInciar") CarregarAoInciar = v.toBool();
    else if (nome == u"CarregarNoGotFocus") CarregarNoGotFocus = v.toBool();
    else if (nome == u"MostrarBotao") MostrarBotao = v.toBool();
    else if (nome == u"ZerarAoAtualizar") ZerarAoAtualizar = v.toBool();
    else if (nome == u"FormatarStandart") FormatarStandart = v.toBool();
    else if (nome == u"PrimeiraLinhaRecebidaSemParenteses") PrimeiraLinhaRecebidaSemParenteses = v.toBool();
    else if (nome == u"DataField") DataField(v.toString());
    else if (nome == u"Enabled") Enabled(v.toBool());
    else if (nome == u"BackColor" && BgrDoValor(v, cor)) BackColor(cor);
    else if (nome == u"BackColorImage" && BgrDoValor(v, cor)) BackColorImage(cor);
    else if (nome == u"FontName") FontName(v.toString());
    else if (nome == u"FontSize") FontSize(static_cast<short>(v.toInt()));
    else return false;
    return true;
}

QString AtualizaCombo::FontName() const { return cbo_->font().family(); }
void AtualizaCombo::FontName(const QString& nome) {
    QFont f = cbo_->font();
    f.setFamily(nome);
    cbo_->setFont(f);
}
// A font sized in pixels has no point size and reads as -1.
short AtualizaCombo::FontSize() const { return static_cast<short>(cbo_->font().pointSize()); }
void AtualizaCombo::FontSize(short tamanho) {
    QFont f = cbo_->font();
    // Zero or negative sizes keep the current size.
    if (tamanho > 0) f.setPointSize(tamanho);
    cbo_->setFont(f);
}

unsigned long AtualizaCombo::BackColorImage() const { return bot_->CorFundo; }
void AtualizaCombo::BackColorImage(unsigned long bgr) {
    bot_->CorFundo = bgr;
    bot_->update();
}

// ---- methods

void AtualizaCombo::Atualizar() {
    // The code is remembered so the same row is selected again after reloading. A code gone from
    // the table clears the selection.
    const QString lembrado = cbo_->BoundText();
    pCarregar();
    if (!lembrado.isEmpty()) cbo_->BoundText(lembrado);
    // Clearing the selection counts as a data change, although no Click is raised.
    if (ZerarAoAtualizar) {
        dataChanged_ = true;
        cbo_->ListIndex(-1);
        dataChanged_ = true;
    }
    pDarFoco(cbo_);
}

void AtualizaCombo::pCarregar() {
    const QString caminho = Sessao.Caminho_Base;
    // A missing database file leaves the list as it is and carregado_ unset, so the next focus or
    // list open tries again.
    if (!fExisteArquivo(caminho)) return;
    try {
        // The one data layer of the process; opened here when nothing opened it yet.
        Camada_BaseDados& base = BaseDados();
        if (!base.BancoDados()) {
            QString local = caminho;
            // Opens the shared data layer with the session's connection. If it still has no
            // database, the load is skipped.
            base.BASE_Definir(local, Sessao.Conexao, false, true, false, false, true, false);
            if (!base.BancoDados()) return;
        }
        pCarregarCombo(*cbo_, Tabela, Campo1, Campo2, Mensagem, PrimeiraLinha, FormatarStandart,
                       PrimeiraLinhaRecebidaSemParenteses);
        // pCarregarCombo handles its own query errors and returns normally, so this is also
        // reached after a partly failed load.
        carregado_ = true;
    } catch (const ErroNumerado& e) {
        switch (e.numero()) {
        // These numbers end the load silently, with carregado_ still unset. Any other number is
        // shown.
        case 3024: case 3031: case 3043: case 3049: case 3051: case 3343: return;
        default:
            plataforma::MsgBox(QStringLiteral("Ocorreu o erro ") + QString::number(e.numero()) + QStringLiteral(" - ") +
                                   e.descricao() + u'!',
                               plataforma::vbExclamation);
        }
    }
}

QString AtualizaCombo::textoPrimeiraLinha(const QString& padrao, bool formatar, bool semParenteses) const {
    const QString texto = formatar ? formatar00(padrao) : padrao;
    return semParenteses ? texto : QStringLiteral(" (") + texto + u')';
}

void AtualizaCombo::pCarregarCombo(ListaColunas& vObjeto, const QString& vTabela, QString& vCampo1,
                                   const QString& vCampo2, const QString& vMensagem, const QString& vPadrao,
                                   bool vFormatarStandart, bool vPrimeiraSemParenteses) {
    // With no table nothing is cleared or loaded.
    if (vTabela.isEmpty()) return;
    Ampulheta ampulheta;
    Camada_BaseDados& base = BaseDados();
    std::unique_ptr<db::Recordset> rs;
    try {
        const QString campo = UCase(vCampo1);
        // A supplier table's name column is replaced by an expression. When MostrarFantasia is
        // set, it shows Fantasia unless that is empty or null, then Nome. This writes back into
        // the caller's field, so Campo1 keeps the rewritten text.
        if (UCase(vTabela).contains(QStringLiteral("TABELA_FOR")) &&
            (campo == QStringLiteral("NOME") || campo == QStringLiteral("NOME AS FORNOME"))) {
            const QString expressao =
                ConfigBase().MostrarFantasia
                    ? base.Con_IIf(QStringLiteral("Fantasia='' OR ") + base.Con_IsNull(QStringLiteral("Fantasia"), false),
                                   QStringLiteral("Nome"), QStringLiteral("Fantasia"), false)
                    : QStringLiteral("Nome");
            vCampo1 = expressao + QStringLiteral(" as ForNome");
        }
        const QString sql = QStringLiteral("SELECT ") + vCampo1 +
                            (vCampo2.isEmpty() ? QString() : QStringLiteral(", ") + vCampo2) + QStringLiteral(" FROM ") +
                            vTabela;
        // Kept in ultimoSQL_ even if the query then fails.
        ultimoSQL_ = sql;
        rs = base.CONSULTA_Carregar(sql, false, true, kTempo);
        if (!rs) throw ErroVB(91);
        // An ORDER BY, possibly written into the table text, turns sorting off for good so the
        // query's order stays.
        if (UCase(sql).contains(QStringLiteral("ORDER BY"))) vObjeto.Sorted(false);
        vObjeto.Clear();
        // Without a second column, rows are added as plain text with no code, so Codigo reads -1
        // for them.
        const QString delim = vCampo2.isEmpty() ? QString() : vObjeto.ColDelim();
        if (!vPadrao.isEmpty()) {
            const QString texto = textoPrimeiraLinha(vPadrao, vFormatarStandart, vPrimeiraSemParenteses);
            // The first row always gets code -1 when codes are in use.
            vObjeto.AddItem(vCampo2.isEmpty() ? texto : texto + delim + QStringLiteral("-1"));
        }
        for (; !rs->eof(); rs->moveNext()) {
            const db::Value v1 = rs->fields().item(0).value();
            // A null first column gives an empty row, and the text is trimmed. The second column
            // below is kept untrimmed.
            QString texto = v1.isNull() ? QString() : Trim(v1.toText());
            if (vFormatarStandart) texto = formatar00(texto);
            if (vCampo2.isEmpty()) {
                vObjeto.AddItem(texto);
            } else {
                const db::Value v2 = rs->fields().item(1).value();
                vObjeto.AddItem(texto + delim + (v2.isNull() ? QString() : v2.toText()));
            }
        }
        rs->close();
        // Selects the first row; without one the selection is left as the load set it.
        if (!vPadrao.isEmpty()) vObjeto.ListIndex(0);
    } catch (const ErroNumerado& e) {
        // The cursor is restored before the box so the user does not see the hourglass while
        // reading it.
        ampulheta.restaurar();
        // StrVB supplies the space, giving "Ocorreu o erro 3024 e a lista de …".
        plataforma::MsgBox(QStringLiteral("Ocorreu o erro") + StrVB(e.numero()) + QStringLiteral(" e a lista de ") +
                               vMensagem + QStringLiteral(" não foi carregada completamente."),
                           plataforma::vbCritical);
        // A failure while closing is ignored, since the error is already reported.
        try {
            if (rs) rs->close();
        } catch (...) {
        }
    }
}

QString AtualizaCombo::CondicaoTexto(const QString& campo, const QString& valorDoUsuario) {
    // Gives text such as Nome = followed by the value as EntreAspas quotes it.
    return campo + QStringLiteral(" = ") + dados::EntreAspas(valorDoUsuario);
}

// ---- layout

void AtualizaCombo::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layout();
}

void AtualizaCombo::layout() {
    // resize below raises resizeEvent, which would enter here again. The flag stops that
    // recursion.
    if (ajustando_) return;
    ajustando_ = true;
    const int altura = TwipsParaPixels(kAltura, this, true);
    // The width never drops under 1000 twips, and the height is always forced to 315.
    const int largura = std::max(width(), TwipsParaPixels(kLarguraMinima, this));
    if (height() != altura || width() != largura) resize(largura, altura);
    const int botao = TwipsParaPixels(kBotao, this);
    const int botaoAlt = TwipsParaPixels(kBotao, this, true);
    const int espaco = TwipsParaPixels(kEspaco, this);
    if (MostrarBotao) {
        bot_->show();
        // With 15 twips to a pixel, for example, a 164-pixel control gets a 20-pixel button, a
        // 2-pixel gap and a 142-pixel combo.
        const int combo = std::max(1, largura - botao - espaco);
        if (BotaoEsquerda) {
            bot_->setGeometry(0, 0, botao, botaoAlt);
            cbo_->setGeometry(botao + espaco, 0, combo, altura);
            // The tab order follows the side the button is drawn on.
            QWidget::setTabOrder(bot_, cbo_);
        } else {
            cbo_->setGeometry(0, 0, combo, altura);
            bot_->setGeometry(combo + espaco, 0, botao, botaoAlt);
            QWidget::setTabOrder(cbo_, bot_);
        }
    } else {
        bot_->hide();
        // A hidden button gives the combo the full width.
        cbo_->setGeometry(0, 0, largura, altura);
    }
    ajustando_ = false;
}

} // namespace nerim::ui
