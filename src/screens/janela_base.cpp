#include "screens/janela_base.h"

#include "ui/estilo.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QWindow>
#include <QIcon>
#include <QImageReader>
#include <QImage>
#include <QPixmap>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

namespace nerim {

namespace {

constexpr const char* kJanelaDoModulo = "nerimJanela";

// A read-only box as a screen reader should hear it: text that can be read,
// selected and copied, not editable (Qt tells "editable" for every line edit).
class CaixaSomenteLeitura : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit CaixaSomenteLeitura(QLineEdit* caixa) : QAccessibleWidget(caixa, QAccessible::EditableText) {}

    QLineEdit* caixa() const { return static_cast<QLineEdit*>(widget()); }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = caixa()->isReadOnly();
        s.editable = !s.readOnly;
        s.selectableText = true;
        return s;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return caixa()->text();
        QString texto = QAccessibleWidget::text(t);
        if (t == QAccessible::Name && texto.isEmpty()) texto = caixa()->placeholderText();
        return texto;
    }
    void* interface_cast(QAccessible::InterfaceType tipo) override {
        if (tipo == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(tipo);
    }

    void selection(int indice, int* inicio, int* fim) const override {
        *inicio = *fim = 0;
        if (indice == 0 && caixa()->hasSelectedText()) {
            *inicio = caixa()->selectionStart();
            *fim = caixa()->selectionEnd();
        }
    }
    int selectionCount() const override { return caixa()->hasSelectedText() ? 1 : 0; }
    void addSelection(int inicio, int fim) override { setSelection(0, inicio, fim); }
    void removeSelection(int) override { caixa()->deselect(); }
    void setSelection(int, int inicio, int fim) override { caixa()->setSelection(inicio, fim - inicio); }
    int cursorPosition() const override { return caixa()->cursorPosition(); }
    void setCursorPosition(int posicao) override { caixa()->setCursorPosition(posicao); }
    QString text(int inicio, int fim) const override { return caixa()->text().mid(inicio, fim - inicio); }
    int characterCount() const override { return static_cast<int>(caixa()->text().size()); }
    QRect characterRect(int posicao) const override {
        // The box shows its text from the left margin (it is never edited,
        // so never scrolled past its start by typing).
        const QFontMetrics fm(caixa()->font());
        const QString t = caixa()->text();
        const QRect conteudo = caixa()->contentsRect().marginsRemoved(caixa()->textMargins());
        const int x = conteudo.left() + fm.horizontalAdvance(t.left(posicao));
        const int largura = posicao < t.size() ? fm.horizontalAdvance(t.at(posicao)) : 0;
        const QRect r(x, conteudo.top() + (conteudo.height() - fm.height()) / 2, largura, fm.height());
        return QRect(caixa()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& ponto) const override { return caixa()->cursorPositionAt(caixa()->mapFromGlobal(ponto)); }
    void scrollToSubstring(int inicio, int) override { caixa()->setCursorPosition(inicio); }
    QString attributes(int posicao, int* inicio, int* fim) const override {
        *inicio = 0;
        *fim = characterCount();
        (void)posicao;
        return {};
    }
};

QAccessibleInterface* interfaceDe(QObject* o) { return o ? QAccessible::queryAccessibleInterface(o) : nullptr; }

// The application as a screen reader sees it: the windows on screen, an open
// pop-up menu among them (Qt leaves menus out, so a reader never found one),
// never a hidden window such as the one the host looks for by its title.
class Aplicacao : public QAccessibleInterface {
public:
    static QObjectList janelas() {
        QObjectList r;
        for (QWindow* w : QGuiApplication::topLevelWindows()) {
            if (!w->isVisible() || w->type() == Qt::ToolTip || w->type() == Qt::Desktop) continue;
            const QAccessibleInterface* raiz = w->accessibleRoot();
            if (!raiz || !raiz->object()) continue;
            // A combo box's open list is read through the combo box itself.
            if (w->type() == Qt::Popup && !qobject_cast<QMenu*>(raiz->object())) continue;
            r << raiz->object();
        }
        return r;
    }
    bool isValid() const override { return true; }
    QObject* object() const override { return qApp; }
    QWindow* window() const override { return nullptr; }
    QAccessibleInterface* parent() const override { return nullptr; }
    QAccessibleInterface* child(int i) const override { return interfaceDe(janelas().value(i)); }
    int childCount() const override { return static_cast<int>(janelas().size()); }
    int indexOfChild(const QAccessibleInterface* filho) const override {
        return filho ? static_cast<int>(janelas().indexOf(filho->object())) : -1;
    }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override {
        if (QWidget* p = QApplication::activePopupWidget()) return interfaceDe(p);
        return interfaceDe(QApplication::activeWindow());
    }
    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? QGuiApplication::applicationName() : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::Application; }
    QAccessible::State state() const override { return {}; }
};

// What a message box shows a person: its texts and its buttons. The icon
// (its meaning is the alert itself) and the buttons' unnamed panel are left
// out, the buttons told as the box's own.
QList<QWidget*> partesDaCaixa(const QMessageBox* caixa) {
    QList<QWidget*> r;
    for (QWidget* w : caixa->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (w->isWindow() || w->isHidden()) continue;
        if (auto* botoes = qobject_cast<QDialogButtonBox*>(w)) {
            for (QAbstractButton* b : botoes->buttons())
                if (!b->isHidden()) r << b;
            continue;
        }
        if (auto* rotulo = qobject_cast<QLabel*>(w); rotulo && rotulo->text().isEmpty()) continue;
        r << w;
    }
    return r;
}

class CaixaDeMensagem : public QAccessibleWidget {
public:
    explicit CaixaDeMensagem(QMessageBox* c) : QAccessibleWidget(c, QAccessible::AlertMessage) {}
    QMessageBox* caixa() const { return static_cast<QMessageBox*>(widget()); }
    int childCount() const override { return static_cast<int>(partesDaCaixa(caixa()).size()); }
    QAccessibleInterface* child(int i) const override { return interfaceDe(partesDaCaixa(caixa()).value(i)); }
    int indexOfChild(const QAccessibleInterface* filho) const override {
        return filho && filho->object() && filho->object()->isWidgetType()
                   ? static_cast<int>(partesDaCaixa(caixa()).indexOf(static_cast<QWidget*>(filho->object())))
                   : -1;
    }
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Description || t == QAccessible::Value) return caixa()->text();
        return QAccessibleWidget::text(t);
    }
};

QMessageBox* caixaDoBotao(const QWidget* b) {
    const QWidget* painel = b->parentWidget();
    return painel && qobject_cast<const QDialogButtonBox*>(painel) ? qobject_cast<QMessageBox*>(painel->parentWidget())
                                                                   : nullptr;
}

class BotaoDaCaixa : public QAccessibleWidget {
public:
    explicit BotaoDaCaixa(QPushButton* b) : QAccessibleWidget(b, QAccessible::Button) {}
    QPushButton* botao() const { return static_cast<QPushButton*>(widget()); }
    QAccessibleInterface* parent() const override { return interfaceDe(caixaDoBotao(botao())); }
    QString text(QAccessible::Text t) const override {
        if (t != QAccessible::Name) return QAccessibleWidget::text(t);
        if (!botao()->accessibleName().isEmpty()) return botao()->accessibleName();
        // The caption less its mnemonic marks ("&&" is a shown "&").
        const QString legenda = botao()->text();
        QString nome;
        for (qsizetype i = 0; i < legenda.size(); ++i) {
            if (legenda[i] == u'&' && i + 1 < legenda.size()) ++i;
            else if (legenda[i] == u'&') continue;
            nome += legenda[i];
        }
        return nome;
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.defaultButton = botao()->isDefault();
        s.pressed = botao()->isDown();
        return s;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& acao) override {
        if (acao == pressAction()) botao()->animateClick();
        else QAccessibleWidget::doAction(acao);
    }
};

// A window of the module that is no dialog is a frame for a screen reader
// (Qt would call a plain top-level widget a "filler"); a read-only box is
// read-only text.
QAccessibleInterface* papelDasJanelas(const QString& classe, QObject* objeto) {
    if (objeto == qApp && classe == QLatin1String("QApplication")) return new Aplicacao;
    if (!objeto || !objeto->isWidgetType()) return nullptr;
    auto* w = static_cast<QWidget*>(objeto);
    if (classe == QLatin1String("QMessageBox")) return new CaixaDeMensagem(static_cast<QMessageBox*>(w));
    if (classe == QLatin1String("QPushButton") && caixaDoBotao(w))
        return new BotaoDaCaixa(static_cast<QPushButton*>(w));
    if (classe == QLatin1String("QLineEdit")) {
        auto* caixa = qobject_cast<QLineEdit*>(w);
        return caixa && caixa->isReadOnly() ? new CaixaSomenteLeitura(caixa) : nullptr;
    }
    if (classe != QLatin1String("QWidget")) return nullptr;
    if (!w->isWindow() || !w->property(kJanelaDoModulo).toBool()) return nullptr;
    return new QAccessibleWidget(w, QAccessible::Window);
}

// The product's boxes: reached by Tab the text is selected whole, as in any
// box, but the cursor stays at its start, so the box still shows the start.
// (No Q_OBJECT: a screen reader's interface is chosen by the class name.)
class CaixaDoProduto : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* e) override {
        QLineEdit::focusInEvent(e);
        const auto n = static_cast<int>(text().size());
        if (n > 0 && selectionStart() == 0 && selectedText().size() == n) setSelection(n, -n);
    }
};

class EnterNoBotao : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* alvo, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
        if ((k->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        auto* botao = qobject_cast<QPushButton*>(alvo);
        if (!botao || !botao->isEnabled()) return false;
        botao->click();
        return true;
    }
};

} // namespace

void InstalarAcessibilidade() {
    static const bool fabrica = [] {
        QAccessible::installFactory(papelDasJanelas);
        // The application's interface made before: the next one asked for is ours.
        if (qApp)
            if (QAccessibleInterface* i = QAccessible::queryAccessibleInterface(qApp); i && !dynamic_cast<Aplicacao*>(i))
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(i));
        return true;
    }();
    (void)fabrica;
}

void PrepararJanela(QWidget* janela, double largura, double altura, bool branca) {
    InstalarAcessibilidade();
    ui::InstalarEstiloDoModulo();
    janela->setProperty(kJanelaDoModulo, true);
    const Qt::WindowType tipo = janela->windowType() == Qt::Widget ? Qt::Window : janela->windowType();
    janela->setWindowFlags(tipo | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    janela->setWindowIcon(IconeDoModulo());
    if (branca) {
        QPalette fundo = janela->palette();
        fundo.setColor(QPalette::Window, Qt::white);
        janela->setPalette(fundo);
    } else {
        janela->setBackgroundRole(QPalette::Base);
    }
    janela->setAutoFillBackground(true);
    janela->setFixedSize(ui::TwipsParaPixels(largura - 120, janela), ui::TwipsParaPixels(altura - 420, janela, true));
}

QIcon IconeDoModulo() {
    // Every size is decoded at once and sent to the window manager: the
    // larger ones (in the icon theme of the package) would only slow the start.
    // Read as PNG with the guessing off: a reader left to guess, even told
    // the format, first asks every image plugin (jpeg, gif, ico), loading each.
    static const QIcon icone = [] {
        QIcon i;
        for (int t : {16, 24, 32, 48, 64}) {
            QImageReader leitor(QStringLiteral(":/icones/nerimpradex-%1.png").arg(t), "png");
            leitor.setAutoDetectImageFormat(false);
            i.addPixmap(QPixmap::fromImage(leitor.read()));
        }
        return i;
    }();
    return icone;
}

void CentralizarJanela(QWidget* janela) {
    if (QScreen* tela = janela->screen()) janela->move(tela->availableGeometry().center() - janela->rect().center());
}

void EnterPressionaBotoes(QWidget* janela) {
    auto* filtro = new EnterNoBotao(janela);
    for (QPushButton* b : janela->findChildren<QPushButton*>()) b->installEventFilter(filtro);
}

QLineEdit* CriarCaixaSomenteLeitura(QWidget* janela) {
    // Read-only rather than disabled: the text keeps the box's own colours (a
    // disabled box is grey on the light-yellow tint, hard to read) and can be
    // selected and copied.
    QLineEdit* caixa = new CaixaDoProduto(janela);
    caixa->setReadOnly(true);
    // Qt made the box's screen-reader interface as it was built, an
    // editable one: the next one asked for is made read-only.
    if (QAccessibleInterface* i = QAccessible::queryAccessibleInterface(caixa);
        i && !dynamic_cast<CaixaSomenteLeitura*>(i))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(i));
    return caixa;
}

CaixasDoProduto CriarCaixasDoProduto(QWidget* janela, const QString& nomeRotuloNome) {
    CaixasDoProduto c{new QLabel(QStringLiteral("Código"), janela), CriarCaixaSomenteLeitura(janela),
                      new QLabel(QStringLiteral("Descrição"), janela), CriarCaixaSomenteLeitura(janela)};
    c.lblCodigo->setObjectName(QStringLiteral("lblCodigo"));
    c.txtCodigo->setObjectName(QStringLiteral("txtCodigo"));
    c.lblNome->setObjectName(nomeRotuloNome);
    c.txtNome->setObjectName(QStringLiteral("txtNome"));
    // 20 and 50 characters bound typing only; the boxes are filled with
    // DefinirTexto, which keeps a longer text whole.
    c.txtCodigo->setMaxLength(20);
    c.txtNome->setMaxLength(50);
    c.txtCodigo->setAccessibleName(QStringLiteral("Código"));
    c.txtNome->setAccessibleName(QStringLiteral("Descrição"));
    c.lblCodigo->setBuddy(c.txtCodigo);
    c.lblNome->setBuddy(c.txtNome);
    PosicionarTwips(c.lblCodigo, 120, 120, 1800, 240);
    PosicionarTwips(c.txtCodigo, 120, 380, 2000, 330);
    PosicionarTwips(c.lblNome, 2280, 120, 1800, 240);
    PosicionarTwips(c.txtNome, 2280, 380, 5535, 330);
    return c;
}

void AbrirMenuDaGrade(ui::Grade& grade, QMenu& menu, const QPoint* noMouse) {
    if (noMouse) {
        menu.popup(grade.mapToGlobal(*noMouse));
        return;
    }
    QModelIndex atual = grade.currentIndex();
    if (!atual.isValid()) atual = grade.model()->index(0, 0);
    grade.scrollTo(atual);
    menu.popup(grade.viewport()->mapToGlobal(grade.visualRect(atual).center()));
    // From the keyboard the menu starts on its first entry, which a screen
    // reader then reads (it would hear nothing of a menu with no entry chosen).
    for (QAction* a : menu.actions())
        if (a->isEnabled() && a->isVisible() && !a->isSeparator()) {
            menu.setActiveAction(a);
            break;
        }
}

void TeclasDoMenu(ui::Grade& grade, Qt::ShortcutContext contexto, const std::function<void()>& abrir) {
    for (const QKeySequence& tecla : {QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
        auto* atalho = new QShortcut(tecla, &grade, nullptr, nullptr, contexto);
        QObject::connect(atalho, &QShortcut::activated, &grade, abrir);
    }
}

GradeComSair CriarGradeComSair(QWidget* janela, const QString& itemDoMenu) {
    GradeComSair g{};
    g.Grid_Prod = new ui::Grade(janela);
    g.Botao_Sair = new QPushButton(QStringLiteral("&Sair"), janela);
    g.Botao_Sair->setAutoDefault(false);
    PosicionarTwips(g.Grid_Prod, 120, 900, 7695, 4320);
    PosicionarTwips(g.Botao_Sair, 6415, 5340, 1400, 420);
    g.MnuMenu = new QMenu(QStringLiteral("Menu"), janela);
    g.item = g.MnuMenu->addAction(itemDoMenu);
    g.Grid_Prod->setObjectName(QStringLiteral("Grid_Prod"));
    g.Botao_Sair->setObjectName(QStringLiteral("Botao_Sair"));
    QWidget::setTabOrder(g.Grid_Prod, g.Botao_Sair);
    return g;
}

} // namespace nerim
