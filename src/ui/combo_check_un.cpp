/*
 * Draws a combo-like control whose face shows the marked business units and opens one of two
 * lists, above the face or below it: a check list with a "(Todas)" row 0 when MultiplaSelecao is
 * on, a single-selection list otherwise, with lista_ pointing at the one in use.
 * pCarregaCboUnidadeNegocio fills that list from the units table and then MarcarUNInicial marks
 * the starting units from the configuration. Each mark goes marcar → marcarSemAviso →
 * atualizarExibicao, which rebuilds the caption and tag_ (the comma-separated codes), keeps at
 * least one unit marked, raises Change and notifies the observers. emMassa_ silences that path
 * during bulk changes, and layout places the face and lists and masks the widget to them. A custom
 * accessibility interface presents the whole control as one combo box.
 */
#include "ui/combo_check_un.h"

#include "config/configbase.h"
#include "data/camada_basedados.h"
#include "platform/mensagens.h"
#include "permissoes/permissoes.h"
#include "base/utilitarios.h"
#include "base/vb.h"
#include "ui/atualiza_combo.h"
#include "ui/estilo.h"
#include "ui/grade.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QRegion>
#include <QPainter>
#include <QRegularExpression>
#include <QStyledItemDelegate>

#include <algorithm>

namespace nerim::ui {

namespace {

// Last argument of the unit query in pCarregaCboUnidadeNegocio.
constexpr int kTempo = 270;
constexpr double kAlturaRosto = 315;
// Used only when the list opens upward; 1830 equals AlturaDaLista for the default 8-row check list
// (225 × 7 + 255), so that list fits exactly above the face.
constexpr double kTopoRosto = 1830;      // with the list above the face
constexpr double kLarguraMinima = 1000;
constexpr double kLarguraSeta = 255;
// Label background while the control has the focus, shown with white text.
constexpr unsigned long kCorFoco = 0xA85E33;   // 0xBBGGRR

// Wait cursor for the life of the object; restaurar puts the cursor back early (before a message
// box), and ativa_ stops the destructor from restoring it a second time.
class Ampulheta {
public:
    Ampulheta() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~Ampulheta() { restaurar(); }
    void restaurar() {
        if (ativa_) QApplication::restoreOverrideCursor();
        ativa_ = false;
    }

private:
    bool ativa_ = true;
};

// Val(): the number at the start of a text, 0 when there is none.
long ValInicial(const QString& texto) {
    // E.g. " 4,7" trims to "4,7", the scan stops at the comma and gives 4; "abc" or a lone "-"
    // leaves a text that does not convert, giving 0.
    const QString t = texto.trimmed();
    qsizetype fim = 0;
    if (fim < t.size() && (t[fim] == u'-' || t[fim] == u'+')) ++fim;
    while (fim < t.size() && t[fim].isDigit()) ++fim;
    bool ok = false;
    const long n = t.left(fim).toLong(&ok);
    return ok ? n : 0;
}

// Keeps the bulk flag for the life of the object.
class EmMassa {
public:
    // Restores the earlier value rather than false, so a nested EmMassa leaves the outer one's
    // flag set.
    explicit EmMassa(bool& f) : f_(f), antes_(f) { f_ = true; }
    ~EmMassa() { f_ = antes_; }

private:
    bool& f_;
    bool antes_;
};

// The control as a screen reader hears it: a combo box named by the label
// whose buddy it is, valued by the units shown, holding its list while it is
// open. The face, its arrow and the list not in use are its insides.
class ComboAcessivel : public QAccessibleWidget {
public:
    explicit ComboAcessivel(ComboCheckUN* c) : QAccessibleWidget(c, QAccessible::ComboBox) {
        addControllingSignal(QStringLiteral("destroyed(QObject*)"));
    }
    ComboCheckUN* combo() const { return static_cast<ComboCheckUN*>(widget()); }
    // The list is reported as a child only while it is open.
    QWidget* lista() const { return combo()->ListaAberta() ? combo()->ListaEmUso() : nullptr; }

    int childCount() const override { return lista() ? 1 : 0; }
    QAccessibleInterface* child(int i) const override {
        return i == 0 && lista() ? QAccessible::queryAccessibleInterface(lista()) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* filho) const override {
        return filho && lista() && filho->object() == lista() ? 0 : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        QAccessibleInterface* l = child(0);
        return l && l->rect().contains(x, y) ? l : nullptr;
    }
    QString text(QAccessible::Text t) const override {
        switch (t) {
        case QAccessible::Name: {
            // An explicit accessible name wins; otherwise the buddy label's text loses its
            // mnemonic markers: "&Unidades" becomes "Unidades" and "A&&B" becomes "A&B".
            if (!combo()->accessibleName().isEmpty()) return combo()->accessibleName();
            // The label whose buddy the control is (never the group's title).
            const QWidget* pai = combo()->parentWidget();
            for (const QLabel* l : pai ? pai->findChildren<QLabel*>(Qt::FindDirectChildrenOnly) : QList<QLabel*>())
                if (l->buddy() == combo()) return QString(l->text()).remove(QRegularExpression(QStringLiteral("&(?!&)")));
            return {};
        }
        // Trimmed because every caption that atualizarExibicao builds starts with a space.
        case QAccessible::Value: return combo()->Text().trimmed();
        default: return QAccessibleWidget::text(t);
        }
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        // Expanded and collapsed both follow whether the list in use is visible.
        s.expanded = combo()->ListaAberta();
        s.collapsed = !s.expanded;
        s.hasPopup = true;
        if (!combo()->Enabled()) s.disabled = true;
        return s;
    }
    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& acao) override {
        // Both actions toggle the list, just as a click on the face does.
        if (acao == showMenuAction() || acao == pressAction()) combo()->AbrirFecharLista();
    }
};

// The current row's mark in the lists: a ring that stands out 3:1 from the
// row as it is painted, whatever the style (the desktop's own is a pale
// tint) and the colours.
class DelegadoDaLista : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& opcao, const QModelIndex& i) const override {
        // The style's own focus mark is removed before painting and replaced by the ring drawn
        // below.
        QStyleOptionViewItem o = opcao;
        const bool foco = o.state & QStyle::State_HasFocus;
        o.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(p, o, i);
        if (!foco) return;
        const auto grupo = (o.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
        // The ring is contrasted against the row's actual fill: Highlight for a selected row, Base
        // otherwise, in the active or inactive group.
        const QColor fundo = o.palette.color(grupo, (o.state & QStyle::State_Selected) ? QPalette::Highlight : QPalette::Base);
        const QColor cor = CorDoFocoSobre(fundo, o.palette);
        const QRect r = o.rect;
        // Ring thickness is capped at a quarter of the row height and is at least 1; e.g. a 16 px
        // row allows at most 4 px.
        const int l = std::min(LarguraDoFoco(o.widget), std::max(1, r.height() / 4));
        p->fillRect(QRect(r.left(), r.top(), r.width(), l), cor);
        p->fillRect(QRect(r.left(), r.bottom() - l + 1, r.width(), l), cor);
        p->fillRect(QRect(r.left(), r.top(), l, r.height()), cor);
        p->fillRect(QRect(r.right() - l + 1, r.top(), l, r.height()), cor);
    }
};

QAccessibleInterface* fabricaDoCombo(const QString&, QObject* o) {
    auto* c = dynamic_cast<ComboCheckUN*>(o);
    // A null return for any other object leaves it to the other factories.
    return c ? new ComboAcessivel(c) : nullptr;
}

} // namespace

ComboCheckUN::ComboCheckUN(QWidget* parent)
    : QWidget(parent),
      face_(new QFrame(this)),
      seta_(new QToolButton(face_)),
      lbl_(new QLabel(face_)),
      lstSel_(new QListWidget(this)),
      lstMarc_(new QListWidget(this)),
      lista_(lstMarc_) {
    // The function-local static runs the lambda once, so the factory is installed on the first
    // construction only.
    static const bool fabrica = [] {
        QAccessible::installFactory(fabricaDoCombo);
        return true;
    }();
    (void)fabrica;
    face_->setObjectName(QStringLiteral("picCombo"));
    seta_->setObjectName(QStringLiteral("Seta"));
    lbl_->setObjectName(QStringLiteral("lblMarcadas"));
    lstSel_->setObjectName(QStringLiteral("lstSelecionadas"));
    lstMarc_->setObjectName(QStringLiteral("lstMarcadas"));

    face_->setFrameStyle(QFrame::Box | QFrame::Plain);
    face_->setLineWidth(1);
    face_->setAutoFillBackground(true);
    face_->setBackgroundRole(QPalette::Window);
    // The control itself takes the focus (a screen reader is told the combo
    // box, not its face); the face hands it on.
    setFocusPolicy(Qt::StrongFocus);
    face_->setFocusPolicy(Qt::NoFocus);
    // Clicks on the face go through the face and its filter, but the keyboard focus lands on the
    // control itself.
    face_->setFocusProxy(this);
    // The face's mouse, key and focus events are handled in this class's eventFilter.
    face_->installEventFilter(this);
    lbl_->setAutoFillBackground(true);
    seta_->setArrowType(Qt::DownArrow);
    seta_->setFocusPolicy(Qt::NoFocus);
    seta_->setAccessibleName(QStringLiteral("Abrir a lista"));
    QObject::connect(seta_, &QToolButton::clicked, this, [this] { AbrirFecharLista(); });

    lstSel_->setSelectionMode(QAbstractItemView::SingleSelection);
    lstMarc_->setSelectionMode(QAbstractItemView::NoSelection);
    for (QListWidget* l : {lstSel_, lstMarc_}) {
        l->hide();
        l->installEventFilter(this);
        l->setUniformItemSizes(true);
        // Each delegate is parented to its list and goes away with it.
        l->setItemDelegate(new DelegadoDaLista(l));
    }
    // A click anywhere on a row of the check list turns its mark over.
    QObject::connect(lstMarc_, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) {
        // Ignored while items are being added in bulk or when the single list is the one in use.
        if (lista_ != lstMarc_ || emMassa_) return;
        const int i = lstMarc_->row(it);
        marcar(i, !marcado(i));
    });
    // The single list takes the clicked row, updates the caption and then closes.
    QObject::connect(lstSel_, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) {
        if (lista_ != lstSel_) return;
        atualizarExibicao(lstSel_->row(it));
        pFecharLista(true);
    });
    QObject::connect(lstSel_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { pFecharLista(true); });
    // The list closes when the focus leaves the control.
    focoDaAplicacao_ = QObject::connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* agora) {
        if (!lista_->isVisible()) return;
        // A move of focus within the control (face, list) keeps the list open.
        if (agora && (agora == this || isAncestorOf(agora))) return;
        pFecharLista(true);
    });

    MultiplaSelecao = true;
    ItensNaLista = 8;
    // Off: the list opens above the face, at kTopoRosto.
    listaParaBaixo_ = false;
    BackColor(0xFFFFFF);
    focoDoRosto(false);
    FontName(QStringLiteral("MS Sans Serif"));
    FontSize(8);
    // Starts at 2625 × 825 twips, but layout then grows the height to at least 1830 + 315 = 2145
    // twips.
    resize(TwipsParaPixels(2625, this), TwipsParaPixels(825, this, true));
    layout();
}

ComboCheckUN::~ComboCheckUN() {
    // The base class's destructor moves the focus: no more calls back here.
    QObject::disconnect(focoDaAplicacao_);
    lstSel_->clear();
    lstMarc_->clear();
}

// ---- property bag

void ComboCheckUN::LerPropriedades(const QVariantMap& bag) {
    auto valor = [&](const char* nome, const QVariant& padrao) {
        // Only a missing name takes the default; a present value of the wrong type is caught by
        // the ok checks below.
        const auto it = bag.find(QString::fromLatin1(nome));
        return it == bag.end() ? padrao : *it;
    };
    Enabled(valor("Enabled", true).toBool());
    Nao_Mostrar_Concentradora = valor("Nao_Mostrar_Concentradora", false).toBool();
    MultiplaSelecao = valor("MultiplaSelecao", true).toBool();
    bool ok = false;
    const int itens = valor("ItensNaLista", 8).toInt(&ok);
    // E.g. a value "abc" fails the conversion and gives 8.
    ItensNaLista = static_cast<short>(ok ? itens : 8);
    listaParaBaixo_ = valor("ListaParaBaixo", false).toBool();
    const qlonglong cor = valor("BackColor", 0xFFFFFF).toLongLong(&ok);
    backColor_ = static_cast<unsigned long>(ok ? cor : 0xFFFFFF);   // only stored until set at run time
    const QString fonte = valor("FontName", QStringLiteral("MS Sans Serif")).toString();
    const int tamanho = valor("FontSize", 8).toInt(&ok);
    // lista_ must match the MultiplaSelecao just read before the fonts, the hiding and the layout
    // touch it.
    escolherLista();
    FontName(fonte);
    FontSize(static_cast<short>(ok ? tamanho : 8));
    // The control starts with its list closed.
    lista_->hide();
    layout();
}

QVariantMap ComboCheckUN::GravarPropriedades() const {
    // Every property is written, defaults included.
    return {
        {QStringLiteral("Enabled"), Enabled()},
        {QStringLiteral("Nao_Mostrar_Concentradora"), Nao_Mostrar_Concentradora},
        {QStringLiteral("MultiplaSelecao"), MultiplaSelecao},
        {QStringLiteral("ItensNaLista"), int(ItensNaLista)},
        {QStringLiteral("ListaParaBaixo"), listaParaBaixo_},
        {QStringLiteral("BackColor"), qlonglong(backColor_)},
        {QStringLiteral("FontName"), FontName()},
        {QStringLiteral("FontSize"), int(FontSize())},
    };
}

void ComboCheckUN::escolherLista() {
    // Items of the list no longer in use are kept, only hidden.
    lista_ = MultiplaSelecao ? lstMarc_ : lstSel_;
    (MultiplaSelecao ? lstSel_ : lstMarc_)->hide();
}

// ---- plain properties

void ComboCheckUN::ListaParaBaixo(bool v) {
    listaParaBaixo_ = v;
    layout();
    layout();
}

// Read from the face, which an empty load can also disable (see desabilitadoPorListaVazia_).
bool ComboCheckUN::Enabled() const { return face_->isEnabled(); }

void ComboCheckUN::Enabled(bool v) {
    // The label is enabled apart from the face, so a load that finds nothing disables only the
    // face and arrow.
    habilitarRosto(v);
    lbl_->setEnabled(v);
}

void ComboCheckUN::habilitarRosto(bool v) {
    face_->setEnabled(v);
    seta_->setEnabled(v);
    // A disabled control takes no keyboard focus.
    setFocusPolicy(v ? Qt::StrongFocus : Qt::NoFocus);
}

void ComboCheckUN::BackColor(unsigned long bgr) {
    QPalette p = palette();
    // The disabled group is set too, so a disabled face keeps the same colour.
    for (auto grupo : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) p.setColor(grupo, QPalette::Window, CorVB(bgr));
    setPalette(p);
    backColor_ = bgr;   // after the palette: a system colour keeps its number
}

void ComboCheckUN::changeEvent(QEvent* e) {
    QWidget::changeEvent(e);
    if (e->type() != QEvent::PaletteChange) return;
    // A palette set from outside updates backColor_ only when its colour differs from
    // CorVB(backColor_), so a stored system-colour number survives its own palette change.
    const QColor cor = palette().color(QPalette::Active, QPalette::Window);
    if (CorVB(backColor_) != cor) backColor_ = BgrDaCor(cor);
    // The unfocused label copies the Window colour, so it is repainted with the new palette.
    focoDoRosto(hasFocus());
}

bool ComboCheckUN::event(QEvent* e) {
    // setProperty with a bag name ends up in DefinirPropriedade.
    if (e->type() == QEvent::DynamicPropertyChange) {
        const QByteArray nome = static_cast<QDynamicPropertyChangeEvent*>(e)->propertyName();
        DefinirPropriedade(QString::fromLatin1(nome), property(nome.constData()));
    }
    // The control's own keys and focus, handled as the face's.
    if ((e->type() == QEvent::KeyPress || e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) &&
        eventFilter(this, e))
        return true;
    return QWidget::event(e);
}

// Returns false for a name it does not know; BackColor is applied only when BgrDoValor converts
// the value.
bool ComboCheckUN::DefinirPropriedade(const QString& nome, const QVariant& v) {
    unsigned long cor = 0;
    if (nome == u"Enabled") Enabled(v.toBool());
    else if (nome == u"Nao_Mostrar_Concentradora") Nao_Mostrar_Concentradora = v.toBool();
    else if (nome == u"MultiplaSelecao") MultiplaSelecao = v.toBool();
    else if (nome == u"ItensNaLista") ItensNaLista = static_cast<short>(v.toInt());
    else if (nome == u"ListaParaBaixo") ListaParaBaixo(v.toBool());
    else if (nome == u"BackColor" && BgrDoValor(v, cor)) BackColor(cor);
    else if (nome == u"FontName") FontName(v.toString());
    else if (nome == u"FontSize") FontSize(static_cast<short>(v.toInt()));
    else return false;
    return true;
}

// Read from the check list; the setters write the same font to face, label and both lists.
QString ComboCheckUN::FontName() const { return lstMarc_->font().family(); }
void ComboCheckUN::FontName(const QString& nome) {
    for (QWidget* w : std::initializer_list<QWidget*>{face_, lbl_, lstSel_, lstMarc_}) {
        QFont f = w->font();
        f.setFamily(nome);
        w->setFont(f);
    }
}
short ComboCheckUN::FontSize() const { return static_cast<short>(lstMarc_->font().pointSize()); }
void ComboCheckUN::FontSize(short tamanho) {
    // Zero or negative sizes are ignored.
    if (tamanho <= 0) return;
    for (QWidget* w : std::initializer_list<QWidget*>{face_, lbl_, lstSel_, lstMarc_}) {
        QFont f = w->font();
        f.setPointSize(tamanho);
        w->setFont(f);
    }
}

// ---- marks

long ComboCheckUN::codigoDoItem(int i) const { return lista_->item(i)->data(Qt::UserRole).toLongLong(); }

// First row with that code or -1; in the check list, code -1 finds the "(Todas)" row.
int ComboCheckUN::itemDoCodigo(long codigo) const {
    for (int i = 0; i < lista_->count(); ++i)
        if (codigoDoItem(i) == codigo) return i;
    return -1;
}

bool ComboCheckUN::marcado(int i) const {
    const QListWidgetItem* it = lista_->item(i);
    if (!it) return false;
    // In the check list a mark is the check state; in the single list it is the selection.
    return lista_ == lstMarc_ ? it->checkState() == Qt::Checked : it->isSelected();
}

void ComboCheckUN::marcarSemAviso(int i, bool m) {
    QListWidgetItem* it = lista_->item(i);
    if (!it) return;
    if (lista_ == lstMarc_) {
        it->setCheckState(m ? Qt::Checked : Qt::Unchecked);
    } else if (m) {
        // Making the row current in a single-selection list also drops the previous selection.
        lista_->setCurrentRow(i);   // one mark in a single-selection list
    } else {
        it->setSelected(false);
    }
}

void ComboCheckUN::marcar(int i, bool m) {
    // A missing row or one already in the wanted state does nothing, so no Change is raised.
    if (!lista_->item(i) || marcado(i) == m) return;
    marcarSemAviso(i, m);
    if (!emMassa_) atualizarExibicao(i);
}

void ComboCheckUN::limparMarcas() {
    // Clears every mark without updating the caption or raising Change.
    EmMassa massa(emMassa_);
    for (int i = 0; i < lista_->count(); ++i) marcarSemAviso(i, false);
    if (lista_ == lstSel_) {
        lista_->clearSelection();
        // The current row is reset too, so no keyboard row is left on the cleared single list.
        lista_->setCurrentRow(-1);
    }
}

void ComboCheckUN::atualizarExibicao(int indice) {
    // Skipped during bulk changes, which also keeps the marcarSemAviso calls below from recursing
    // here.
    if (emMassa_) return;
    const bool multi = lista_ == lstMarc_;
    const bool estavaVisivel = lista_->isVisible();
    const bool tinhaFoco = lista_->hasFocus();
    // The single list is hidden at once and reshown near the end if it was open.
    if (!multi) esconderLista();
    lbl_->clear();
    lbl_->setToolTip({});
    tag_.clear();
    // Checking "(Todas)" marks every unit.
    if (multi && indice == 0 && marcado(0)) {
        EmMassa massa(emMassa_);
        for (int i = 1; i < lista_->count(); ++i) marcarSemAviso(i, true);
        lista_->setCurrentRow(0);
    }
    bool fecharDepois = false;
    // Three rows are "(Todas)" and two units.
    if (multi && lista_->count() == 3) {
        // Two units: one of them or all; the list closes after each click.
        fecharDepois = true;
        if (indice >= 1) {
            EmMassa massa(emMassa_);
            // 3 - indice is the other unit: a click on row 1 clears row 2 and a click on row 2
            // clears row 1; if that leaves nothing marked, the clicked row is marked again below.
            marcarSemAviso(3 - indice, false);
        }
    }
    QString legenda;
    int marcados = 0;
    for (int i = primeiraUnidade(); i < lista_->count(); ++i) {
        if (marcado(i)) {
            // E.g. units "Alfa - 4" and "Beta - 7" marked give the caption " Alfa - 4, Beta - 7"
            // and tag_ "4,7".
            legenda += (marcados ? QStringLiteral(",") : QString()) + u' ' + lista_->item(i)->text();
            tag_ += (marcados ? QStringLiteral(",") : QString()) + QString::number(codigoDoItem(i));
            ++marcados;
        } else if (multi) {
            EmMassa massa(emMassa_);
            // Any unmarked unit takes the check off "(Todas)".
            marcarSemAviso(0, false);
        }
    }
    if (marcados == 0 && lista_->item(indice)) {
        // At least one item always stays marked.
        EmMassa massa(emMassa_);
        marcarSemAviso(indice, true);
        legenda = u' ' + lista_->item(indice)->text();
        tag_ = QString::number(codigoDoItem(indice));
    }
    // tag_ still lists every code; only the caption becomes " Todas ", and semTodas_ keeps the
    // plain list of units.
    if (TodasMarcadas() && !semTodas_) {
        legenda = QStringLiteral(" Todas ");
        if (multi) {
            EmMassa massa(emMassa_);
            // All units marked: "(Todas)" is checked again, so unchecking it alone does not stick.
            marcarSemAviso(0, true);
        }
    }
    // The check list's keyboard row stays on the row just changed.
    if (multi && lista_->item(indice)) lista_->setCurrentRow(indice);
    lbl_->setText(legenda);
    lbl_->setToolTip(legenda);
    if (fecharDepois) pFecharLista(true);
    // The single-selection list comes back as it was before the update,
    // with the keyboard still in it.
    else if (!multi && estavaVisivel) {
        pFecharLista(false);
        if (tinhaFoco) lista_->setFocus();
    }
    // Change runs before the observers are told.
    if (Change) Change();
    AvisarObservadores();
}

// ---- run-time properties

QString ComboCheckUN::UNsMarcadas() const { return Trim(tag_).isEmpty() ? QStringLiteral("-1") : tag_; }

void ComboCheckUN::UNsMarcadas(const QString& codigos) {
    // An empty text puts back the starting marks.
    if (codigos.isEmpty()) {
        MarcarUNInicial();
        return;
    }
    std::vector<int> itens;
    for (const QString& parte : codigos.split(u',')) {
        bool ok = false;
        const long c = parte.trimmed().toLong(&ok);
        if (!ok) continue;
        const int i = itemDoCodigo(c);
        // Text that is not a number and codes not listed are skipped, and a repeat counts once;
        // e.g. "4, x,7,4" gives the rows of 4 and 7.
        if (i >= 0 && std::find(itens.begin(), itens.end(), i) == itens.end()) itens.push_back(i);
    }
    // Codes that are not in the list change nothing: the marks in hand stay.
    if (itens.empty()) return;
    // The old marks go quietly; each new mark then updates the caption, and in the single list the
    // last code wins.
    limparMarcas();
    for (int i : itens) marcar(i, true);
}

short ComboCheckUN::Value() const {
    if (MultiplaSelecao && TodasMarcadas()) return -1;
    // The first code of tag_: "4,7" gives 4, an empty tag gives 0.
    return static_cast<short>(ValInicial(tag_));
}

void ComboCheckUN::Value(short codigo) {
    if (codigo == -1) {
        // -1 puts back the starting marks; any other code only adds a mark and an unlisted one
        // changes nothing.
        MarcarUNInicial();
    } else {
        const int i = itemDoCodigo(codigo);
        if (i >= 0) marcar(i, true);
    }
    update();
}

QString ComboCheckUN::Text() const { return lbl_->text(); }

bool ComboCheckUN::TodasMarcadas() const {
    const int primeira = primeiraUnidade();
    // An empty list never counts as all marked.
    if (lista_->count() <= primeira) return false;
    for (int i = primeira; i < lista_->count(); ++i)
        if (!marcado(i)) return false;
    return true;
}

void ComboCheckUN::TodasMarcadas(bool marcar_) {
    // Each row goes through marcar, so each change updates the caption and raises Change.
    for (int i = primeiraUnidade(); i < lista_->count(); ++i) marcar(i, marcar_);
}

short ComboCheckUN::QuantasMarcadas() const {
    short n = 0;
    for (int i = primeiraUnidade(); i < lista_->count(); ++i)
        if (marcado(i)) ++n;
    return n;
}

// ---- loading

void ComboCheckUN::pCarregaCboUnidadeNegocio(long vTipoPermissao, bool vSemTodas, bool vMinhaUN) {
    // Both flags are kept for MarcarUNInicial and atualizarExibicao.
    semTodas_ = vSemTodas;
    minhaUN_ = vMinhaUN;
    Ampulheta ampulheta;
    Camada_BaseDados& base = BaseDados();
    std::unique_ptr<db::Recordset> rs;
    try {
        // The filter starts with " AND " so it can follow another condition.
        const QString filtro = Nao_Mostrar_Concentradora
                                   ? QStringLiteral(" AND Concentrador = ") + base.Con_Boolean(false)
                                   : QString();
        QString fonte;
        if (vTipoPermissao == 2) {
            if (UCase(window()->objectName()) != QStringLiteral("FRM_OPE_EMISSAO_NOTAS")) {
                QString f = filtro;
                // Used as the only condition, its leading " AND " becomes " WHERE ".
                if (!Trim(f).isEmpty()) f.replace(QStringLiteral(" AND "), QStringLiteral(" WHERE "));
                fonte = QStringLiteral("TABELA_UNIDADE_NEGOCIO ") + f + QStringLiteral(" ORDER BY DESCRICAO");
            }
        } else if (vTipoPermissao >= 3 && vTipoPermissao <= 5) {
            QString codigos;
            short quantidade = 0;
            Sub_Carregar_Unidades_Permitidas(codigos, quantidade, static_cast<short>(vTipoPermissao));
            fonte = !Trim(codigos).isEmpty()
                        ? QStringLiteral("TABELA_UNIDADE_NEGOCIO WHERE CODIGO IN (") + codigos + QStringLiteral(") ") +
                              filtro + QStringLiteral(" ORDER BY DESCRICAO")
                        : QStringLiteral("TABELA_UNIDADE_NEGOCIO WHERE CODIGO = -1") + filtro;
        }
        // Cleared before the query, so a failed load leaves the list empty.
        lista_->clear();
        rs = base.CONSULTA_Carregar(QStringLiteral("SELECT DESCRICAO, CODIGO FROM ") + fonte, false, true, kTempo);
        // A null recordset is turned into error 91.
        if (!rs) throw ErroVB(91);
        // Row heights match the row units of AlturaDaLista: 225 twips in the check list, 195 in
        // the single list.
        const int altura = TwipsParaPixels(MultiplaSelecao ? 225 : 195, this, true);
        auto adicionar = [&](const QString& texto, long codigo) {
            auto* it = new QListWidgetItem(texto);
            it->setData(Qt::UserRole, qlonglong(codigo));
            if (lista_ == lstMarc_) {
                // Enabled but not user-checkable: Qt does not toggle the box, and the itemClicked
                // handler does it once.
                it->setFlags(Qt::ItemIsEnabled);   // the control turns the marks over itself
                it->setCheckState(Qt::Unchecked);
            }
            it->setSizeHint(QSize(1, altura));
            // Adding under EmMassa keeps item signals out of the mark handlers.
            EmMassa massa(emMassa_);
            lista_->addItem(it);
        };
        // "(Todas)" goes only into the check list, and only when the query returned rows.
        if (!rs->eof() && lista_ == lstMarc_) adicionar(QStringLiteral("(Todas)"), -1);
        for (; !rs->eof(); rs->moveNext()) {
            const db::Value d = rs->value(QStringLiteral("DESCRICAO"));
            const db::Value c = rs->value(QStringLiteral("CODIGO"));
            // A null code becomes 0; the text reads e.g. "Matriz - 12".
            const long codigo = c.isNull() ? 0 : static_cast<long>(c.toInt64());
            adicionar((d.isNull() ? QString() : d.toText()) + QStringLiteral(" - ") + QString::number(codigo), codigo);
        }
        rs->close();
    } catch (const ErroNumerado& e) {
        // The wait cursor goes back before the message box; the recordset is closed with any error
        // ignored, and no starting marks are set.
        ampulheta.restaurar();
        plataforma::MsgBox(QStringLiteral("Ocorreu o erro ") + QString::number(e.numero()) + QStringLiteral(" - ") +
                               e.descricao() +
                               QStringLiteral(" e a lista das unidades de negócio não foi carregada completamente."),
                           plataforma::vbExclamation);
        try {
            if (rs) rs->close();
        } catch (...) {
        }
        return;
    }
    MarcarUNInicial();
    // An empty list disables the face; a later load with rows enables it again only when it was
    // this empty load that disabled it.
    if (lista_->count() == 0) {
        habilitarRosto(false);
        desabilitadoPorListaVazia_ = true;
    } else if (desabilitadoPorListaVazia_) {
        // Disabled only because an earlier load found nothing.
        habilitarRosto(true);
        desabilitadoPorListaVazia_ = false;
    }
}

void ComboCheckUN::MarcarUNInicial() {
    limparMarcas();
    const configBASE& cfg = ConfigBase();
    // With minhaUN_ the configured MinhaUN is marked when listed; otherwise the checks below run.
    if (minhaUN_) {
        const int i = itemDoCodigo(cfg.MinhaUN);
        if (i >= 0) {
            marcar(i, true);
            return;
        }
    }
    // In the check list MinhaUNPadrao is used unless it is -1; the single list always tries
    // MinhaUN.
    if (cfg.MinhaUNPadrao != -1 || !MultiplaSelecao) {
        const int i = itemDoCodigo(MultiplaSelecao ? cfg.MinhaUNPadrao : cfg.MinhaUN);
        if (i >= 0) {
            marcar(i, true);
            return;
        }
    }
    if (lista_->count() == 0) {
        // Nothing listed: nothing shown, no codes of an earlier list left behind.
        lbl_->clear();
        lbl_->setToolTip({});
        tag_.clear();
        return;
    }
    // Row 0 only: in the check list that is "(Todas)", which marks every unit while semTodas_
    // keeps the caption listing them; in the single list it is the first unit.
    if (semTodas_) {
        marcar(0, true);
    } else {
        // After the first row marks all units, the later calls find them already marked and do
        // nothing.
        for (int i = 0; i < lista_->count(); ++i) marcar(i, true);
    }
}

// ---- the list

bool ComboCheckUN::ListaAberta() const { return lista_->isVisible(); }

double ComboCheckUN::AlturaDaLista() const {
    const bool multi = lista_ == lstMarc_;
    const double linha = multi ? 225 : 195;
    const double base = multi ? 255 : 225;
    // Twips: e.g. a 3-row single list with ItensNaLista 8 gives 195 × 2 + 225 = 615; an empty
    // check list gives 255 - 225 = 30.
    return linha * (std::min<int>(ItensNaLista, lista_->count()) - 1) + base;
}

void ComboCheckUN::AbrirFecharLista() {
    // Ignored while a bulk change is running; the toggle itself runs under EmMassa.
    if (emMassa_) return;
    EmMassa massa(emMassa_);
    if (lista_->isVisible()) {
        esconderLista();
    } else {
        // Raised so the list, which lies outside the face, paints over neighbouring widgets.
        raise();
        lista_->show();
        pDarFoco(lista_);
    }
    layout();
}

void ComboCheckUN::pFecharLista(bool vFechar) {
    if (vFechar) {
        esconderLista();
    } else {
        // false: the list is shown again, as atualizarExibicao needs after hiding the single list.
        lista_->show();
        raise();
    }
    layout();
}

void ComboCheckUN::esconderLista() {
    // The focus goes back to the face, not to the next control of the window.
    if (lista_->hasFocus() && face_->isEnabled() && face_->isVisible()) setFocus();
    lista_->hide();
}

// ---- events

bool ComboCheckUN::eventFilter(QObject* alvo, QEvent* e) {
    if (alvo == this || alvo == face_) {
        // The label's clicks reach the face: the label takes no mouse events.
        switch (e->type()) {
        case QEvent::MouseButtonRelease:
            if (alvo != face_) break;
            if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton && face_->isEnabled()) {
                // A double click delivers release, double-click, release: the first release and
                // the double-click each toggle, and the flag swallows the last release.
                if (duploClique_) duploClique_ = false;   // the release that ends a double click
                else AbrirFecharLista();
            }
            return true;
        case QEvent::MouseButtonDblClick:
            if (alvo != face_) break;
            if (face_->isEnabled()) {
                duploClique_ = true;
                AbrirFecharLista();
            }
            return true;
        case QEvent::KeyPress: {
            const int k = static_cast<QKeyEvent*>(e)->key();
            // These keys on the face open or close the list.
            if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space || k == Qt::Key_Down ||
                k == Qt::Key_Up || k == Qt::Key_F4) {
                AbrirFecharLista();
                return true;
            }
            break;
        }
        // Only the control's own focus events recolour the label; the face never takes the focus.
        case QEvent::FocusIn: if (alvo == this) focoDoRosto(true); break;
        case QEvent::FocusOut: if (alvo == this) focoDoRosto(false); break;
        default: break;
        }
    } else if (alvo == lstSel_ || alvo == lstMarc_) {
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() == Qt::Key_Escape) {
                pFecharLista(true);
                return true;
            }
            // Space turns over the current row of the check list.
            if (alvo == lstMarc_ && k->key() == Qt::Key_Space && lstMarc_->currentRow() >= 0) {
                const int i = lstMarc_->currentRow();
                marcar(i, !marcado(i));
                return true;
            }
            // Enter takes the single list's current row and closes it.
            if (alvo == lstSel_ && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) &&
                lstSel_->currentRow() >= 0) {
                atualizarExibicao(lstSel_->currentRow());
                pFecharLista(true);
                return true;
            }
            if (alvo == lstSel_ && lista_ == lstSel_ && !emMassa_) {
                // Arrows, paging and typing move the mark of the single
                // list: the caption follows at once, so caption, tag and
                // mark agree however the list is left (Escape, Tab).
                const int antes = lstSel_->currentRow();
                // The list handles the key now, through its own event(), and true stops it being
                // handled a second time.
                static_cast<QObject*>(lstSel_)->event(e);
                const int depois = lstSel_->currentRow();
                if (depois != antes && depois >= 0 && marcado(depois)) atualizarExibicao(depois);
                return true;
            }
        }
    }
    return QWidget::eventFilter(alvo, e);
}

void ComboCheckUN::focoDoRosto(bool tem) {
    QPalette p = lbl_->palette();
    // The unfocused label copies the control's Window colour, set by BackColor.
    p.setColor(QPalette::Window, tem ? CorVB(kCorFoco) : palette().color(QPalette::Window));
    p.setColor(QPalette::WindowText, tem ? QColor(Qt::white) : QColor(Qt::black));
    lbl_->setPalette(p);
}

// ---- layout

void ComboCheckUN::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layout();
}

void ComboCheckUN::layout() {
    // The resize below triggers resizeEvent, which calls layout again; the guard returns that
    // inner call at once.
    if (ajustando_) return;
    ajustando_ = true;
    // Never narrower than 1000 twips.
    const int largura = std::max(width(), TwipsParaPixels(kLarguraMinima, this));
    const int topo = listaParaBaixo_ ? 0 : TwipsParaPixels(kTopoRosto, this, true);
    const int alturaRosto = TwipsParaPixels(kAlturaRosto, this, true);
    face_->setGeometry(0, topo, largura, alturaRosto);
    // E.g. upward list: 1830 + 315 = 2145 twips at least.
    int altura = std::max(height(), topo + alturaRosto);

    // Both lists are 15 twips narrower than the face.
    const int larguraLista = std::max(1, largura - TwipsParaPixels(15, this));
    const int alturaLista = TwipsParaPixels(AlturaDaLista(), this, true);
    for (QListWidget* l : {lstSel_, lstMarc_}) {
        // Below the face, or above it ending at its top edge; both lists share the geometry.
        const int y = listaParaBaixo_ ? topo + alturaRosto : topo - alturaLista;
        l->setGeometry(0, y, larguraLista, alturaLista);
    }
    // A downward list grows the widget only while open; the room above the face is always reserved
    // by topo.
    if (listaParaBaixo_ && lista_->isVisible()) altura = std::max(altura, topo + alturaRosto + alturaLista);
    if (width() != largura || height() != altura) resize(largura, altura);

    const int larguraSeta = TwipsParaPixels(kLarguraSeta, this);
    const int margem = TwipsParaPixels(15, this);
    const int margemV = TwipsParaPixels(15, this, true);
    // The arrow sits 60 twips from the right edge; the label fills from a 15-twip margin to 15
    // twips before the arrow.
    const int xSeta = largura - TwipsParaPixels(60, this) - larguraSeta;
    seta_->setGeometry(xSeta, margemV, larguraSeta, alturaRosto - 2 * margemV);
    lbl_->setGeometry(margem, margemV, std::max(1, xSeta - margem - margem), alturaRosto - 2 * margemV);
    ajustando_ = false;
    // Called after the guard is cleared; the mask lets clicks on the reserved but unused area
    // reach the widgets below.
    atualizarMascara();
}

void ComboCheckUN::atualizarMascara() {
    QRegion r(face_->geometry());
    if (lista_->isVisible()) r += lista_->geometry();
    setMask(r);
}

} // namespace nerim::ui
