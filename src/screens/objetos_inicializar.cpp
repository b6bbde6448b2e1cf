/*
 * Decorates a window and tracks edits in it. Each Objetos_Controle sorts one control by kind and
 * hooks its change signal to tingir, which tints the control. A Change control hooks
 * redefinirCores instead, which resets the tints across the whole window. Objetos_Inicializar
 * builds one watcher per non-label control and finds the window and its SELECAO frame. It then
 * filters their events so that a resize or a click on empty area closes the ComboCheckUN lists,
 * and finally passes the window, or else the control list, to the theme decorator.
 */
#include "screens/objetos_inicializar.h"

#include "startup/sessao.h"
#include "ui/controle_observavel.h"
#include "ui/controles.h"
#include "ui/grade.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextEdit>

namespace nerim {

namespace {

// Colour values in the form ui::CorVB takes; kFaceBotao is only ever compared after CorVB resolves
// it, in temFaceDeBotao.
constexpr unsigned long kAmareloClaro = 0xC0FFFF;
constexpr unsigned long kBranco = 0xFFFFFF;
constexpr unsigned long kFaceBotao = 0x8000000F;

// Returns the control only when it is a ControleObservavel reporting exactly that kind, otherwise
// null, so callers use it both as a test and as a cast.
ui::ControleObservavel* observavel(QWidget* w, const char* tipo) {
    auto* o = dynamic_cast<ui::ControleObservavel*>(w);
    return o && o->TipoControle() == QLatin1String(tipo) ? o : nullptr;
}

bool caixaDeTexto(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w);
}

// Compares rgb() only, so alpha is ignored.
bool temFaceDeBotao(QWidget* w) { return ui::CorDeFundo(w).rgb() == ui::CorVB(kFaceBotao).rgb(); }

// The first matching test wins, so the AtualizaCombo test runs before the plain QComboBox test;
// cCSComboBox, cSicrEdit and cSitxEdit have no test here and are never returned.
Objetos_Controle::Membro membroDe(QWidget* w) {
    using M = Objetos_Controle::Membro;
    // No Qt control stands for the host's CSComboBox, currency edit or text edit.
    if (observavel(w, "AtualizaCombo")) return M::cAtualizaCombo;
    if (qobject_cast<QComboBox*>(w)) return M::cComboBox;
    if (observavel(w, "ComboCheckUN")) return M::cComboCheckUN;
    if (caixaDeTexto(w)) return M::cTextBox;
    if (qobject_cast<QDoubleSpinBox*>(w)) return M::cSidbEdit;
    if (qobject_cast<QDateTimeEdit*>(w)) return M::cSidtEdit;
    if (qobject_cast<QSpinBox*>(w)) return M::cSilgEdit;
    if (qobject_cast<QPushButton*>(w)) return M::cCommandButton;
    if (qobject_cast<QCheckBox*>(w)) return M::cCheckBox;
    if (observavel(w, "Change")) return M::cChange;
    if (qobject_cast<QTabWidget*>(w)) return M::cTabControl;
    if (qobject_cast<QProgressBar*>(w)) return M::cXProgressBar;
    return M::Nenhum;
}

} // namespace

// Indexed by the enum's value, so the 16 names must follow the enum's order; Nenhum maps to the
// first entry.
const char* NomeDoMembro(Objetos_Controle::Membro m) {
    static const char* const nomes[] = {"",          "cCSComboBox", "cAtualizaCombo", "cComboBox",
                                        "cComboCheckUN", "cTextBox", "cSidbEdit",      "cSidtEdit",
                                        "cSicrEdit",  "cSilgEdit",   "cSitxEdit",      "cCommandButton",
                                        "cCheckBox",  "cChange",     "cTabControl",    "cXProgressBar"};
    return nomes[static_cast<int>(m)];
}

// Callbacks hold only a weak_ptr to vivo_; once the watcher is destroyed they see it expired and
// do nothing.
Objetos_Controle::Objetos_Controle() : contexto_(std::make_unique<QObject>()), vivo_(std::make_shared<bool>(true)) {}

Objetos_Controle::~Objetos_Controle() = default;

void Objetos_Controle::Inicializar(QWidget* controle) {
    using M = Membro;
    // A null control leaves the watcher at Nenhum with nothing connected.
    if (!controle) return;
    controle_ = controle;
    // cForm_ stays null when the control is itself the window, so redefinirCores then does
    // nothing.
    if (QWidget* janela = controle->window(); janela != controle) cForm_ = janela;
    membro_ = membroDe(controle);
    QObject* ctx = contexto_.get();
    const std::weak_ptr<bool> vivo = vivo_;
    // Wraps a member function for ControleObservavel::Observar, whose callbacks are not tied to
    // contexto_, so each call first checks vivo.
    auto quandoVivo = [this, vivo](void (Objetos_Controle::*f)()) {
        return [this, vivo, f] {
            if (!vivo.expired()) (this->*f)();
        };
    };
    // Used only in connections whose context is contexto_, which dies with the watcher and ends
    // them.
    auto tinge = [this] { tingir(); };
    switch (membro_) {
    case M::cAtualizaCombo:
    case M::cComboCheckUN:
        dynamic_cast<ui::ControleObservavel*>(controle)->Observar(quandoVivo(&Objetos_Controle::tingir));
        break;
    case M::cChange:
        dynamic_cast<ui::ControleObservavel*>(controle)->Observar(quandoVivo(&Objetos_Controle::redefinirCores));
        break;
    case M::cComboBox: {
        // Qt selects the first item an empty combo receives; that is not a
        // click (the list index stays as it was until someone sets it).
        auto* combo = qobject_cast<QComboBox*>(controle);
        // Example: an empty combo at index -1 gets addItem; rowsAboutToBeInserted sets the flag,
        // the combo's own rowsInserted handler selects row 0 and emits currentIndexChanged, which
        // is skipped, and this later rowsInserted handler then clears the flag.
        auto enchendo = std::make_shared<bool>(false);
        QAbstractItemModel* modelo = combo->model();
        QObject::connect(modelo, &QAbstractItemModel::rowsAboutToBeInserted, ctx,
                         [combo, enchendo] { *enchendo = combo->count() == 0 && combo->currentIndex() < 0; });
        QObject::connect(modelo, &QAbstractItemModel::rowsInserted, ctx, [enchendo] { *enchendo = false; });
        QObject::connect(combo, &QComboBox::currentIndexChanged, ctx, [this, enchendo] {
            if (!*enchendo) tingir();
        });
        break;
    }
    // The signal depends on which of the three text classes the control is.
    case M::cTextBox:
        if (auto* l = qobject_cast<QLineEdit*>(controle)) QObject::connect(l, &QLineEdit::textChanged, ctx, tinge);
        else if (auto* t = qobject_cast<QTextEdit*>(controle)) QObject::connect(t, &QTextEdit::textChanged, ctx, tinge);
        else if (auto* p = qobject_cast<QPlainTextEdit*>(controle))
            QObject::connect(p, &QPlainTextEdit::textChanged, ctx, tinge);
        break;
    case M::cSidbEdit:
        QObject::connect(qobject_cast<QDoubleSpinBox*>(controle), &QDoubleSpinBox::valueChanged, ctx, tinge);
        break;
    case M::cSidtEdit:
        QObject::connect(qobject_cast<QDateTimeEdit*>(controle), &QDateTimeEdit::dateTimeChanged, ctx, tinge);
        break;
    case M::cSilgEdit:
        QObject::connect(qobject_cast<QSpinBox*>(controle), &QSpinBox::valueChanged, ctx, tinge);
        break;
    case M::cCheckBox:
        // Click: by the user or by the program changing the value.
        QObject::connect(qobject_cast<QCheckBox*>(controle), &QCheckBox::stateChanged, ctx, tinge);
        break;
    // Buttons, tab controls, progress bars and Nenhum get no hook.
    default:
        break;
    }
}

void Objetos_Controle::tingir() {
    QWidget* c = controle_;
    if (!c) return;
    // Check boxes are always tinted; any other control whose background is the button face keeps
    // it.
    if (membro_ == Membro::cCheckBox || !temFaceDeBotao(c)) ui::DefinirCorDeFundo(c, ui::CorVB(kAmareloClaro));
}

// Repaints every control of the window: check boxes white under the default theme and button face
// otherwise; editable kinds white unless they show the button face.
void Objetos_Controle::redefinirCores() {
    QWidget* form = cForm_;
    if (!form) return;
    for (QWidget* w : ui::ControlesDoFormulario(form)) {
        if (qobject_cast<QCheckBox*>(w)) {
            ui::DefinirCorDeFundo(w, ui::CorVB(Sessao.TemaAtual == temas::kTemaPadrao ? kBranco : kFaceBotao));
            continue;
        }
        const bool editavel = caixaDeTexto(w) || qobject_cast<QAbstractSpinBox*>(w) || qobject_cast<QComboBox*>(w) ||
                              observavel(w, "ComboCheckUN") || observavel(w, "AtualizaCombo");
        if (editavel && !temFaceDeBotao(w)) ui::DefinirCorDeFundo(w, ui::CorVB(kBranco));
    }
}

class Objetos_Inicializar::Filtro : public QObject {
public:
    explicit Filtro(Objetos_Inicializar& dono) : dono_(dono) {}

protected:
    // Always returns false, so the event still reaches its target.
    bool eventFilter(QObject* alvo, QEvent* e) override {
        const bool form = alvo == dono_.cForm_;
        const bool frame = alvo == dono_.cFrameSelecao_ && dono_.cFrameSelecao_;
        if (form && e->type() == QEvent::Resize) dono_.fecharListas();
        if ((form || frame) && e->type() == QEvent::MouseButtonPress) {
            // A press that a child ignored reaches its container too: only
            // the empty area of the window or of the frame is theirs.
            auto* w = static_cast<QWidget*>(alvo);
            // The press position is in the target's own coordinates, as childAt expects; a press
            // on a child leaves the lists open.
            if (!w->childAt(static_cast<QMouseEvent*>(e)->position().toPoint())) dono_.fecharListas();
        }
        return false;
    }

private:
    Objetos_Inicializar& dono_;
};

Objetos_Inicializar::Objetos_Inicializar() = default;

// The filter goes first; destroying it removes it from the window and frame before the watchers
// go.
Objetos_Inicializar::~Objetos_Inicializar() {
    filtro_.reset();   // removes itself from the window and the frame
    observadores_.clear();
}

void Objetos_Inicializar::Inicializar(const temas::ListaDeControles& vListaDeControls, bool vMostrarEditaveis,
                                      bool vSemJanela, bool vNaoAlterarGrids, bool vNaoTrocarFundoForm,
                                      bool vNaoMudarFontSize) {
    // When a window is given, its own controls replace the list passed in.
    QList<QWidget*> controles = vListaDeControls.controles;
    if (vListaDeControls.form) {
        cForm_ = vListaDeControls.form;
        controles = ui::ControlesDoFormulario(vListaDeControls.form);
    }
    // Without a window, the first control's parent is used when it is a top-level window.
    if (!cForm_ && !controles.isEmpty() && controles.first()->parentWidget() &&
        controles.first()->parentWidget()->isWindow())
        cForm_ = controles.first()->parentWidget();
    for (QWidget* c : controles) {
        // Labels are never watched.
        if (vMostrarEditaveis && !qobject_cast<QLabel*>(c)) {
            auto o = std::make_unique<Objetos_Controle>();
            o->Inicializar(c);
            observadores_.push_back(std::move(o));
        }
        // The name is compared case-insensitively; the exact-metaObject test accepts a plain
        // QFrame but not its subclasses, such as QLabel.
        if (c->objectName().toUpper() == QStringLiteral("SELECAO") &&
            (qobject_cast<QGroupBox*>(c) || c->metaObject() == &QFrame::staticMetaObject))
            cFrameSelecao_ = c;
    }
    filtro_ = std::make_unique<Filtro>(*this);
    if (cForm_) cForm_->installEventFilter(filtro_.get());
    if (cFrameSelecao_) cFrameSelecao_->installEventFilter(filtro_.get());
    // The decorator gets the window when one is known, otherwise the bare list.
    temas::ListaDeControles lista;
    if (cForm_) lista.form = cForm_;
    else lista.controles = controles;
    temas::Sub_Decorar_Formulario(lista, vNaoTrocarFundoForm, vNaoAlterarGrids, vSemJanela, vNaoMudarFontSize);
}

// Closes the list of every ComboCheckUN in the window; does nothing once the window is gone.
void Objetos_Inicializar::fecharListas() {
    if (!cForm_) return;
    for (QWidget* w : ui::ControlesDoFormulario(cForm_))
        if (auto* o = observavel(w, "ComboCheckUN")) o->pFecharLista(true);
}

std::unique_ptr<Objetos_Inicializar> DecorarJanela(QWidget* janela) {
    auto objeto = std::make_unique<Objetos_Inicializar>();
    // Watch the editable controls; the window itself, grids, background and font size are all
    // decorated.
    objeto->Inicializar({janela, {}}, true, false, false, false, false);
    return objeto;
}

} // namespace nerim
