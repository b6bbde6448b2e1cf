// The employee's theme on a real host file, and the decoration of real
// windows under a private Xvfb.
#include "../data/apoio.h"

#include "screens/comparacao.h"
#include "screens/frm_consultar.h"
#include "screens/frm_det_historico.h"
#include "screens/frm_historico.h"
#include "screens/frm_selecionar_produto.h"
#include "screens/objetos_inicializar.h"
#include "service/selecao_produto.h"
#include "ui/atualiza_combo.h"
#include "ui/barras_comando.h"
#include "ui/change.h"
#include "ui/combo_check_un.h"
#include "ui/controles.h"
#include "ui/estilo.h"
#include "ui/grade.h"
#include "ui/temas.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionSlider>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <map>
#include <optional>

namespace nerim::teste {
namespace {

using temas::Sub_Aplicar_Tema;

// Odd-row colours the tests expect from temas::CorLinhaImparGrades and Grade::CorLinhaImpar. They
// are kept as the raw unsigned values those calls return, so they compare without conversion.
constexpr unsigned long kAzul = 0xFCEADC;
constexpr unsigned long kPrata = 0xEEECEA;
constexpr unsigned long kPreto = 0xE5E5E5;
// The tint an edited control takes under every theme. Comparisons go through rgb(), which always
// reports an opaque alpha, so only the colour channels count.
const QColor kAmarelo = ui::CorVB(0xC0FFFF);
const QColor kBranco(Qt::white);
// The background expected on windows, groups and the check box for every theme except 2899, which
// takes kBranco instead.
QColor faceBotao() { return ui::CorVB(0x8000000F); }

// Each test gets a fresh NERIM.MDB holding an employee table and one product row, opened and set
// as the session's base for employee 12. Theme choice depends on the files under the current
// folder's Dlls, so TearDown puts the original working folder back.
class Temas : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        // Saved before any test calls pastaAtual, which changes the process-wide current folder.
        // Without it, later tests would run inside the last case folder.
        antigaPasta = QDir::currentPath();
        // Tabela_Fun starts empty and temaGuardado fills it per case. The single product row is
        // what frm_Consultar finds for Sessao.Codigo "7891000100103".
        caminho = criarBase("NERIM.MDB", {"CREATE TABLE Tabela_Fun (Codigo INTEGER, Nome TEXT(50), TemaNerim INTEGER)",
                                          "CREATE TABLE Tabela_Pro (CODIGO TEXT(20), Descricao TEXT(50))",
                                          "INSERT INTO Tabela_Pro (CODIGO, Descricao) VALUES "
                                          "('7891000100103', 'Refrigerante Cola 2L')"});
        abrir(caminho);
        Sessao.Caminho_Base = caminho;
        // 12 matches the Codigo that temaGuardado inserts, so the inserted row is this session's
        // employee.
        Sessao.Numero_Funcionario = 12;
    }
    void TearDown() override {
        QDir::setCurrent(antigaPasta);
        Base::TearDown();
    }

    // A current folder holding exactly the given files under its Dlls folder.
    void pastaAtual(const QString& nome, const QStringList& arquivos, const QString& dlls = "Dlls") {
        // Files are only ever created here, never removed. Each call therefore needs a name of its
        // own, or files from an earlier case would still be found.
        const QString p = pasta + nome;
        QDir().mkpath(p + "/" + dlls);
        for (const QString& a : arquivos) {
            QFile f(p + "/" + dlls + "/" + a);
            // An empty file is enough: only its presence and its spelling on disk are checked.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        }
        ASSERT_TRUE(QDir::setCurrent(p));
    }
    // The employee's row: no row, a Null theme or a code.
    void temaGuardado(std::optional<std::optional<long>> tema) {
        // Every row is removed first, so an outer nullopt leaves no row at all. An inner nullopt
        // writes SQL NULL and any number is written as is. For example, 2891L gives "VALUES (12,
        // 'Ana', 2891)", and 0L gives a stored 0, not NULL.
        auto db = BaseDados().BancoDados();
        db->execute("DELETE FROM Tabela_Fun");
        if (!tema) return;
        db->execute("INSERT INTO Tabela_Fun (Codigo, Nome, TemaNerim) VALUES (12, 'Ana', " +
                    (*tema ? QString::number(**tema) : QStringLiteral("NULL")) + ")");
    }
    // The exact warning text compared character by character. palavra is "PADRÃO" when the default
    // theme's file was missing and "CONFIGURADO" when the stored one's was; nome and arquivo name
    // the theme and file that failed.
    static QString aviso(const QString& palavra, const QString& nome, const QString& arquivo) {
        return "Não foi possível carregar o tema " + palavra + " [" + nome + "], não foi encontrado o aquivo " +
               arquivo + " na pasta DLLs, foi carregado o tema [Azul 2003] que estava disponível.";
    }

    QString caminho;
    QString antigaPasta;
};

// One row of the theme table: what is stored, which files exist, and what the session, the bars,
// the grids and the message box must show afterwards.
struct CasoTema {
    const char* nome;
    std::optional<std::optional<long>> guardado;   // nullopt: no row; {nullopt}: Null
    QStringList arquivos;                          // under Dlls, as they are spelled on disk
    // Code left in Sessao.TemaAtual after Sub_Aplicar_Tema. After a fallback this is 2902, not the
    // code that was asked for.
    long temaAtual;
    QString aviso;                                 // expected warning, empty: none
    // Checked twice per case: against the global getter and against a grid decorated afterwards.
    unsigned long corImpar;
    int paintStyle;
    QString visual;
    // Expected FrameTemaAtivo. The test sets the opposite value before the call, so a pass proves
    // Sub_Aplicar_Tema wrote it.
    bool ribbon;
};

// Traced cases. No row and Office2013.dll present gives 2899. "OFFICE2013.DLL" also gives 2899, so
// file names are matched regardless of letter case. Null, zero or no row with the file absent
// falls back to 2902 with the "PADRÃO" warning. A stored 2891 without Office2007.dll falls back to
// 2902 but keeps ribbon false, the flag of the code asked for. Codes 2900, 2901 and 2903 need no
// file. 2894 and 2898 are kept as given and drawn "OfficeXP".
TEST_F(Temas, EscolhaDoTemaArquivosEAviso) {
    const QStringList todos{"Office2007.dll", "Office2010.dll", "Office2013.dll"};
    const std::vector<CasoTema> casos = {
        {"sem linha, com Office2013", std::nullopt, {"Office2013.dll"}, 2899, {}, kPrata, 12, "Office2013White", true},
        {"sem linha, outra caixa", std::nullopt, {"OFFICE2013.DLL"}, 2899, {}, kPrata, 12, "Office2013White", true},
        {"Null, sem Office2013", std::optional<long>{}, {"Office2007.dll"}, 2902,
         aviso("PADRÃO", "Branco 2013", "Office2013.dll"), kAzul, 1, "Office2003", true},
        {"sem linha, sem Dlls", std::nullopt, {}, 2902, aviso("PADRÃO", "Branco 2013", "Office2013.dll"), kAzul, 1,
         "Office2003", true},
        {"zero vale padrão", 0L, {"Office2013.dll"}, 2899, {}, kPrata, 12, "Office2013White", true},
        {"2891 sem Office2007", 2891L, {"Office2013.dll", "Office2010.dll"}, 2902,
         aviso("CONFIGURADO", "Prata 2007", "Office2007.dll"), kAzul, 1, "Office2003", false},
        {"2891 com Office2007", 2891L, {"Office2007.dll"}, 2891, {}, kPrata, 6, "Office2007Silver", false},
        {"2892", 2892L, todos, 2892, {}, kPreto, 6, "Office2007Black", false},
        {"2897 sem Office2010", 2897L, {"Office2007.dll"}, 2902, aviso("CONFIGURADO", "Preto 2010", "Office2010.dll"),
         kAzul, 1, "Office2003", true},
        {"2896", 2896L, {"Office2010.dll"}, 2896, {}, kPrata, 6, "Office2010Silver", true},
        {"2900 sem arquivo", 2900L, {}, 2900, {}, kAzul, 3, "NativeWinXP", true},
        {"2901 sem arquivo", 2901L, {}, 2901, {}, kAzul, 0, "Office2000", true},
        {"2903 sem arquivo", 2903L, {}, 2903, {}, kAzul, 2, "OfficeXP", true},
        {"2894 desconhecido", 2894L, {}, 2894, {}, kAzul, 2, "OfficeXP", false},
        {"2898 desconhecido", 2898L, {}, 2898, {}, kAzul, 2, "OfficeXP", false},
    };
    int n = 0;
    for (const CasoTema& c : casos) {
        SCOPED_TRACE(c.nome);
        // Reset each case because a code already in use is not applied again (see
        // CodigoNegativoOuJaEmUsoNaoAplicaNada). A value left from the previous case could
        // otherwise skip this one.
        Sessao.TemaAtual = 0;
        // Cleared so each case counts only the warnings raised by its own call.
        msgs->mostradas.clear();
        // n++ gives caso0, caso1 and so on, so no case sees another case's Dlls files.
        pastaAtual(QString("caso%1").arg(n++), c.arquivos);
        temaGuardado(c.guardado);
        // Fresh bars per case, so PaintStyle and Visual can only come from this call.
        ui::BarrasComando barras;
        barras.AdicionarRibbon();
        barras.Ribbon()->FrameTemaAtivo = !c.ribbon;
        Sub_Aplicar_Tema(barras);

        EXPECT_EQ(Sessao.TemaAtual, c.temaAtual);
        if (c.aviso.isEmpty()) {
            // On failure, prints every message text that was shown, joined by "|".
            EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("|").toStdString();
        } else {
            ASSERT_EQ(msgs->mostradas.size(), 1u);
            EXPECT_EQ(msgs->mostradas[0].texto, c.aviso);
            // The message style is the bitwise OR of the exclamation icon and the single OK
            // button.
            EXPECT_EQ(msgs->mostradas[0].estilo, plataforma::vbExclamation | plataforma::vbOKOnly);
        }
        EXPECT_EQ(temas::CorLinhaImparGrades(), c.corImpar);
        EXPECT_EQ(barras.PaintStyle(), c.paintStyle);
        EXPECT_EQ(barras.Visual(), c.visual);
        EXPECT_EQ(barras.Ribbon()->FrameTemaAtivo, c.ribbon);   // the flag of the theme asked for
        EXPECT_EQ(temas::FonteNome(), "Segoe UI");
        EXPECT_EQ(temas::FonteTamanho(), 8);

        // A grid of a window decorated afterwards takes the odd-row colour
        // of the theme in use (after any fallback).
        QWidget janela;
        // Created before Inicializar so the decoration finds it among the window's children. It is
        // parented to janela, which deletes it at the end of the iteration.
        auto* grade = new ui::Grade(&janela);
        Objetos_Inicializar objetos;
        // A true first flag watches editable controls. With a true second flag the window is not
        // attached to the bars (see the last test); the third flag keeps grids unchanged. Here
        // only watching is asked for.
        objetos.Inicializar({&janela, {}}, true, false, false, false, false);
        EXPECT_EQ(grade->CorLinhaImpar(), c.corImpar);
        // The window's background is white only under 2899, and the button face for every other
        // code, including the fallback 2902.
        EXPECT_EQ(ui::CorDeFundo(&janela).rgb(),
                  (c.temaAtual == 2899 ? kBranco : faceBotao()).rgb());
    }
}

// Negative codes, whether -1 or the negated default -2899, leave the session code at 0, the
// sentinel paint style 7 and the style section untouched.
TEST_F(Temas, CodigoNegativoOuJaEmUsoNaoAplicaNada) {
    pastaAtual("neg", {});
    for (long tema : {-1L, -2899L}) {
        temaGuardado(std::optional<long>(tema));
        ui::BarrasComando barras;
        // 7 is a sentinel no table case expects, so any write by Sub_Aplicar_Tema would show.
        barras.PaintStyle(7);
        Sessao.TemaAtual = 0;
        Sub_Aplicar_Tema(barras);
        EXPECT_EQ(Sessao.TemaAtual, 0);
        EXPECT_EQ(barras.PaintStyle(), 7);
        EXPECT_TRUE(barras.SecaoEstilo().isEmpty());
    }
    // A second start-up with the theme already in use does nothing, even
    // when its file has gone meanwhile.
    temaGuardado(std::optional<long>(2890));
    Sessao.TemaAtual = 2890;
    ui::BarrasComando barras;
    barras.PaintStyle(7);
    Sub_Aplicar_Tema(barras);
    EXPECT_EQ(Sessao.TemaAtual, 2890);
    EXPECT_EQ(barras.PaintStyle(), 7);
    // Also covers the negative-code loop above, since msgs was not cleared in between.
    EXPECT_TRUE(msgs->mostradas.empty());
}

// A text column must be read like the numeric one. An empty text yields the default 2899, and
// '2895' yields the number 2895. Both files are present, so no warning is expected for either row.
TEST_F(Temas, TemaGuardadoComoTexto) {
    auto db = BaseDados().BancoDados();
    db->execute("DROP TABLE Tabela_Fun");
    // Recreated without Nome, with TemaNerim as TEXT, so the stored value reaches the theme code
    // as a string.
    db->execute("CREATE TABLE Tabela_Fun (Codigo INTEGER, TemaNerim TEXT(10))");
    pastaAtual("txt", {"office2010.dll", "Office2013.dll"});
    for (const auto& [guardado, esperado] : std::vector<std::pair<QString, long>>{{"''", 2899}, {"'2895'", 2895}}) {
        SCOPED_TRACE(guardado.toStdString());
        db->execute("DELETE FROM Tabela_Fun");
        db->execute("INSERT INTO Tabela_Fun (Codigo, TemaNerim) VALUES (12, " + guardado + ")");
        Sessao.TemaAtual = 0;
        ui::BarrasComando barras;
        Sub_Aplicar_Tema(barras);
        EXPECT_EQ(Sessao.TemaAtual, esperado);
    }
    EXPECT_TRUE(msgs->mostradas.empty());
}

// Stands in for the business-unit combo (built elsewhere): its Change event
// and the closing of its list are all the decoration uses.
class ComboUNDuplo : public QWidget, public ui::ControleObservavel {
public:
    // BackColor white by default, as the real control.
    explicit ComboUNDuplo(QWidget* pai) : QWidget(pai) { ui::DefinirCorDeFundo(this, Qt::white); }
    // This name is what classifies the control as cComboCheckUN in
    // ObservaOsEditaveisNaOrdemENuncaRotulos.
    QString TipoControle() const override { return QStringLiteral("ComboCheckUN"); }
    // Records each request to close the list, with its flag, so the tests can count clicks and
    // resizes that reached it.
    void pFecharLista(bool vFechar) override { fechamentos.push_back(vFechar); }
    // Notifies the observers the way a user change would, which is what tints the control.
    void mudar() { AvisarObservadores(); }
    std::vector<bool> fechamentos;
};

// A window with the kinds the decoration tells apart.
struct JanelaTeste : QWidget {
    // frmTeste is not frm_Favoritos, so the window itself takes the theme background. The fixed
    // geometry leaves empty ground for clicks: (380,120) lies right of every control, and
    // (280,100) inside the group lies right of dentro (10–130) and rotuloDentro (150–250).
    JanelaTeste() {
        setObjectName("frmTeste");
        resize(420, 300);
        rotulo = new QLabel("Nome", this);
        rotulo->setGeometry(10, 10, 80, 20);
        texto = new QLineEdit(this);
        texto->setGeometry(100, 10, 150, 24);
        // Given the button-face background in TintaDoEditadoRedefinicaoECaixaDeMarcar. It shows
        // that a non-white box is not treated as editable and keeps its colour after setText.
        fixo = new QLineEdit(this);
        fixo->setGeometry(100, 40, 150, 24);
        caixa = new QCheckBox("Ativo", this);
        caixa->setGeometry(100, 70, 150, 24);
        combo = new ComboUNDuplo(this);
        combo->setGeometry(100, 100, 150, 24);
        sinal = new ui::Change(this);
        sinal->move(270, 10);
        selecao = new QGroupBox("Seleção", this);
        // Tests expect cFrameSelecao to return this group. A click on its empty area also closes
        // the unit lists, like a click on the window.
        selecao->setObjectName("Selecao");
        selecao->setGeometry(10, 140, 300, 120);
        dentro = new QLineEdit(selecao);
        dentro->setGeometry(10, 30, 120, 24);
        rotuloDentro = new QLabel("Unidade", selecao);
        rotuloDentro->setGeometry(150, 30, 100, 20);
    }
    QLabel* rotulo;
    QLineEdit* texto;
    QLineEdit* fixo;
    QCheckBox* caixa;
    ComboUNDuplo* combo;
    ui::Change* sinal;
    QGroupBox* selecao;
    QLineEdit* dentro;
    QLabel* rotuloDentro;
};

// Registers one module-wide BarrasComando so windows decorated during the test can be attached to
// it and checked with Anexada.
class Decoracao : public Temas {
protected:
    void aplicar(long tema) {
        // All three files are present, so no fallback is possible. The assertion below then holds
        // for every code the tests pass.
        pastaAtual(QString("d%1").arg(tema), {"Office2007.dll", "Office2010.dll", "Office2013.dll"});
        temaGuardado(std::optional<long>(tema));
        Sessao.TemaAtual = 0;
        Sub_Aplicar_Tema(*barras);
        // Stops the test if the code in use is not the one asked for, since every later
        // expectation depends on it.
        ASSERT_EQ(Sessao.TemaAtual, tema);
    }
    void SetUp() override {
        Temas::SetUp();
        barras = new ui::BarrasComando;
        temas::DefinirBarrasDoModulo(barras, nullptr);
    }
    void TearDown() override {
        // Unregistered before the delete, so the module holds no pointer to the deleted bars
        // between tests.
        temas::DefinirBarrasDoModulo(nullptr, nullptr);
        delete barras;
        Temas::TearDown();
    }
    ui::BarrasComando* barras = nullptr;
};

// Observers follow the order in which the children were created. Labels are skipped; the group box
// is recorded with membro Nenhum and its line edit after it.
TEST_F(Decoracao, ObservaOsEditaveisNaOrdemENuncaRotulos) {
    aplicar(2902);
    JanelaTeste j;
    Objetos_Inicializar objetos;
    objetos.Inicializar({&j, {}}, true, false, false, false, false);
    // Kept in visiting order so the comparison below checks order as well as kinds.
    std::vector<std::pair<QWidget*, Objetos_Controle::Membro>> membros;
    for (const auto& o : objetos.observadores()) {
        EXPECT_FALSE(qobject_cast<QLabel*>(o->controle()));
        EXPECT_EQ(o->cForm(), &j);
        membros.emplace_back(o->controle(), o->membro());
    }
    using M = Objetos_Controle::Membro;
    const std::vector<std::pair<QWidget*, Objetos_Controle::Membro>> kinds = {
        {j.texto, M::cTextBox},  {j.fixo, M::cTextBox},   {j.caixa, M::cCheckBox}, {j.combo, M::cComboCheckUN},
        {j.sinal, M::cChange},   {j.selecao, M::Nenhum}, {j.dentro, M::cTextBox},
    };
    // Expected order: texto, fixo, caixa, combo, sinal, selecao, dentro. This is the creation
    // order in JanelaTeste minus the two labels.
    EXPECT_EQ(membros, kinds);
    EXPECT_EQ(objetos.cForm(), &j);
    EXPECT_EQ(objetos.cFrameSelecao(), j.selecao);

    // Not watching editables: nothing watched, the theme still applied.
    JanelaTeste k;
    Objetos_Inicializar soTema;
    // With a false first flag the window still gets the background and the bars, but no control is
    // watched.
    soTema.Inicializar({&k, {}}, false, false, false, false, false);
    EXPECT_TRUE(soTema.observadores().empty());
    EXPECT_EQ(ui::CorDeFundo(&k).rgb(), faceBotao().rgb());
    EXPECT_TRUE(barras->Anexada(&k));
    k.texto->setText("x");
    // Nothing watches k.texto, so a program edit leaves it untinted.
    EXPECT_NE(ui::CorDeFundo(k.texto).rgb(), kAmarelo.rgb());
}

// Four codes with different backgrounds. Groups and the check box follow the window's colour,
// while labels keep autoFillBackground off so they stay transparent over it.
TEST_F(Decoracao, FundoPorTemaNaJanelaENosGrupos) {
    for (long tema : {2899L, 2890L, 2902L, 2900L}) {
        SCOPED_TRACE(tema);
        aplicar(tema);
        const QColor esperado = tema == 2899 ? kBranco : faceBotao();
        JanelaTeste j;
        Objetos_Inicializar objetos;
        objetos.Inicializar({&j, {}}, true, false, false, false, false);
        EXPECT_EQ(ui::CorDeFundo(&j).rgb(), esperado.rgb());
        EXPECT_EQ(ui::CorDeFundo(j.selecao).rgb(), esperado.rgb());
        EXPECT_EQ(ui::CorDeFundo(j.caixa).rgb(), esperado.rgb());
        EXPECT_FALSE(j.rotulo->autoFillBackground());
        // The window records the bars' visual name as a dynamic property.
        EXPECT_EQ(j.property("nerimVisual").toString(), barras->Visual());
        // The favourites window keeps its own background; its controls are
        // still decorated.
        JanelaTeste f;
        // This name keeps the window's own palette colour, #123456. The group inside it is still
        // themed.
        f.setObjectName("frm_Favoritos");
        QPalette p = f.palette();
        p.setColor(QPalette::Window, QColor(0x12, 0x34, 0x56));
        f.setPalette(p);
        Objetos_Inicializar fav;
        fav.Inicializar({&f, {}}, true, false, false, false, false);
        EXPECT_EQ(ui::CorDeFundo(&f).rgb(), QColor(0x12, 0x34, 0x56).rgb());
        EXPECT_EQ(ui::CorDeFundo(f.selecao).rgb(), esperado.rgb());
        EXPECT_TRUE(barras->Anexada(&f));
    }
}

// Under 2892, with a false third flag the grid's colour 0x123456 becomes kPreto and its row height
// of 500 drops to about 269.86. With a true flag both values stay as they were set. Height is
// compared within 15 either way.
TEST_F(Decoracao, GradesComESemAlteracao) {
    aplicar(2892);
    for (bool naoAlterar : {false, true}) {
        SCOPED_TRACE(naoAlterar);
        QWidget j;
        auto* g = new ui::Grade(&j);
        g->CorLinhaImpar(0x123456);
        g->AlturaLinha(500);
        Objetos_Inicializar objetos;
        objetos.Inicializar({&j, {}}, true, false, naoAlterar, false, false);
        EXPECT_EQ(g->CorLinhaImpar(), naoAlterar ? 0x123456ul : kPreto);
        EXPECT_NEAR(g->AlturaLinha(), naoAlterar ? 500 : 269.8583, 15);
    }
}

TEST_F(Decoracao, TintaDoEditadoRedefinicaoECaixaDeMarcar) {
    for (long tema : {2902L, 2899L}) {
        SCOPED_TRACE(tema);
        aplicar(tema);
        JanelaTeste j;
        // The returned handle owns the watching. Resetting it, further down, stops the tinting and
        // the resets.
        auto objetos = DecorarJanela(&j);
        ui::DefinirCorDeFundo(j.fixo, faceBotao());   // not editable: never tinted
        // Shown and exposed so that key and mouse events reach the controls.
        j.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&j));

        // Edited by the user, set by the program, inside a frame: all tinted.
        j.texto->setFocus();
        // Keystrokes from the user, setText from the program, and a change inside the group box
        // all give kAmarelo.
        QTest::keyClicks(j.texto, "abc");
        EXPECT_EQ(ui::CorDeFundo(j.texto).rgb(), kAmarelo.rgb());
        j.dentro->setText("programa");
        EXPECT_EQ(ui::CorDeFundo(j.dentro).rgb(), kAmarelo.rgb());
        j.fixo->setText("x");
        EXPECT_EQ(ui::CorDeFundo(j.fixo).rgb(), faceBotao().rgb());
        j.combo->mudar();
        EXPECT_EQ(ui::CorDeFundo(j.combo).rgb(), kAmarelo.rgb());

        // The check box: tinted on every click, whatever its background.
        for (int clique = 0; clique < 3; ++clique) {
            // Put back to the button face before each click, so every click must tint again.
            // Checked goes true, false, true over the three clicks.
            ui::DefinirCorDeFundo(j.caixa, faceBotao());
            // x = 8 at mid height lands on the box's indicator, so the click toggles it.
            QTest::mouseClick(j.caixa, Qt::LeftButton, {}, QPoint(8, j.caixa->height() / 2));
            EXPECT_EQ(j.caixa->isChecked(), clique % 2 == 0);
            EXPECT_EQ(ui::CorDeFundo(j.caixa).rgb(), kAmarelo.rgb()) << clique;
        }

        // The Change control resets: editables white (not the button-face
        // one), the check box to the theme's colour.
        j.sinal->Caption("limpar");
        for (QWidget* w : {static_cast<QWidget*>(j.texto), static_cast<QWidget*>(j.dentro),
                           static_cast<QWidget*>(j.combo)})
            EXPECT_EQ(ui::CorDeFundo(w).rgb(), kBranco.rgb()) << w->metaObject()->className();
        EXPECT_EQ(ui::CorDeFundo(j.fixo).rgb(), faceBotao().rgb());
        EXPECT_EQ(ui::CorDeFundo(j.caixa).rgb(), (tema == 2899 ? kBranco : faceBotao()).rgb());
        // ... and tints come back with the next edit.
        QTest::keyClicks(j.texto, "d");
        EXPECT_EQ(ui::CorDeFundo(j.texto).rgb(), kAmarelo.rgb());

        // Unloaded: the controls are no longer watched.
        objetos.reset();
        j.sinal->Caption("limpar");
        EXPECT_EQ(ui::CorDeFundo(j.texto).rgb(), kAmarelo.rgb());
        j.dentro->setText("outro");
        j.combo->mudar();
        EXPECT_EQ(ui::CorDeFundo(j.dentro).rgb(), kBranco.rgb());
        EXPECT_EQ(ui::CorDeFundo(j.combo).rgb(), kBranco.rgb());
    }
}

// A standard combo: filling it is no click; choosing an item, by the user
// or by the program, is.
TEST_F(Decoracao, ComboPadraoTingeNaEscolhaNaoAoSerPreenchido) {
    aplicar(2902);
    QWidget j;
    auto* combo = new QComboBox(&j);
    // White before decoration, so any tint shows as a change from white.
    ui::DefinirCorDeFundo(combo, Qt::white);
    auto objetos = DecorarJanela(&j);
    // Filling an empty combo moves its current index from -1 to 0, yet the colour must stay white.
    // Only the explicit choice further down tints.
    combo->addItems({"Loja A", "Loja B"});
    combo->addItem("Loja C");
    EXPECT_EQ(ui::CorDeFundo(combo).rgb(), kBranco.rgb());
    combo->setCurrentIndex(1);
    EXPECT_EQ(ui::CorDeFundo(combo).rgb(), kAmarelo.rgb());
}

// Clicks on the window's or the group's empty ground, and a resize, ask the list to close with
// true. Clicks on labels or the text box do not ask.
TEST_F(Decoracao, ListasDasUnidadesFechamComCliqueERedimensionamento) {
    aplicar(2899);
    JanelaTeste j;
    auto objetos = DecorarJanela(&j);
    j.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&j));
    // Drops any close requests made while the window was being shown.
    j.combo->fechamentos.clear();

    QTest::mouseClick(&j, Qt::LeftButton, {}, QPoint(380, 120));   // empty area of the window
    EXPECT_EQ(j.combo->fechamentos, std::vector<bool>{true});
    QTest::mouseClick(j.rotulo, Qt::LeftButton, {}, QPoint(5, 5));   // a label is not the window
    QTest::mouseClick(j.texto, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(j.combo->fechamentos.size(), 1u);
    QTest::mouseClick(j.selecao, Qt::LeftButton, {}, QPoint(280, 100));   // empty area of SELECAO
    EXPECT_EQ(j.combo->fechamentos, (std::vector<bool>{true, true}));
    QTest::mouseClick(j.rotuloDentro, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(j.combo->fechamentos.size(), 2u);
    j.resize(500, 320);
    // Resize notices may arrive later through the event loop, so this polls. Several may arrive,
    // hence at least three.
    QTRY_VERIFY(j.combo->fechamentos.size() >= 3u);
    EXPECT_TRUE(j.combo->fechamentos.back());

    // Once released, neither a click on empty ground nor a resize adds a request.
    objetos.reset();
    const size_t antes = j.combo->fechamentos.size();
    QTest::mouseClick(&j, Qt::LeftButton, {}, QPoint(380, 120));
    j.resize(450, 300);
    QApplication::processEvents();
    EXPECT_EQ(j.combo->fechamentos.size(), antes);
}

// Every write raises the event, even a repeated "a" or an empty text, so three writes count 3.
TEST_F(Decoracao, ChangeLevantaEventoACadaEscrita) {
    QWidget pai;
    ui::Change c(&pai);
    int vezes = 0;
    c.Observar([&] { ++vezes; });
    c.Caption("a");
    c.Caption("a");
    c.Caption("");
    EXPECT_EQ(vezes, 3);
    EXPECT_EQ(c.TipoControle(), "Change");
    // Default size is 240 twips each way; the true flag converts the height on the vertical axis.
    EXPECT_EQ(c.size(), QSize(ui::TwipsParaPixels(240, &c), ui::TwipsParaPixels(240, &c, true)));
    EXPECT_EQ(ui::CorDeFundo(&c).rgb(), ui::CorVB(0xE0E0E0).rgb());
    c.Caption("x");
    ui::Change d(&pai);
    // Properties saved from c give d the same caption. An empty property set gives an empty
    // caption.
    d.LerPropriedades(c.GravarPropriedades());
    EXPECT_EQ(d.Caption(), "x");
    d.LerPropriedades({});
    EXPECT_EQ(d.Caption(), "");
}

// The consultation window as it loads: the code and name boxes that the
// program fills are tinted, the grid takes the theme; one picture per theme.
TEST_F(Decoracao, JanelaDeConsultaPorTema) {
    const QString saida = QStringLiteral(NERIM_TEMA_SCREENS);
    QDir().mkpath(saida);
    Sessao.Codigo = "7891000100103";
    for (long tema : {2890L, 2891L, 2892L, 2893L, 2895L, 2896L, 2897L, 2899L, 2900L, 2901L, 2902L, 2903L}) {
        SCOPED_TRACE(tema);
        aplicar(tema);
        auto* j = new frm_Consultar;
        EXPECT_EQ(j->txtCodigo->text(), Sessao.Codigo);
        EXPECT_EQ(j->txtNome->text(), "Refrigerante Cola 2L");
        EXPECT_EQ(ui::CorDeFundo(j->txtCodigo).rgb(), kAmarelo.rgb());
        EXPECT_EQ(ui::CorDeFundo(j->txtNome).rgb(), kAmarelo.rgb());
        EXPECT_EQ(ui::CorDeFundo(j).rgb(), (tema == 2899 ? kBranco : faceBotao()).rgb());
        EXPECT_EQ(ui::CorDeFundo(j->GroupBoxBuscar).rgb(), (tema == 2899 ? kBranco : faceBotao()).rgb());
        EXPECT_EQ(j->Grid_Prod->CorLinhaImpar(), temas::TemaDoCodigo(tema).corImpar);
        EXPECT_TRUE(barras->Anexada(j));
        j->Grid_Prod->AdicionarItem("Descrição\tREFRIGERANTE COLA 2L\tREFRIGERANTE COLA 2L");
        j->Grid_Prod->AdicionarItem("Código\t7891000100103\t7891000100103");
        j->Grid_Prod->AdicionarItem("NCM\t22021000\t22021000");
        j->Grid_Prod->AdicionarItem("CEST\t0300700\t0300700");
        j->Grid_Prod->AdicionarItem("ICMS\t18,00\t20,00");
        j->Grid_Prod->AdicionarItem("MVA\t0,00\t40,00");
        j->Grid_Prod->AdicionarItem("PIS\t1,65\t1,65");
        j->Grid_Prod->AdicionarItem("COFINS\t7,60\t7,60");
        // A selected row so the saved picture also shows the selection colours.
        j->Grid_Prod->selectRow(2);
        j->Botao_Atualizar->setEnabled(true);
        // grab renders the window without it being shown.
        const QImage imagem = j->grab().toImage();
        EXPECT_FALSE(imagem.isNull());
        EXPECT_TRUE(imagem.save(saida + QString("/tema-%1-%2.png").arg(tema).arg(barras->Visual())));
        // The themed frame along the edges (none in the platform's own look).
        const std::map<long, QRgb> molduras = {{2890, 0x6593CF}, {2892, 0x2F2F2F}, {2899, 0x2B579A}, {2902, 0x002D96}};
        const QColor borda = imagem.pixelColor(0, imagem.height() / 2);
        if (auto m = molduras.find(tema); m != molduras.end()) {
            EXPECT_EQ(borda.rgb(), QColor(m->second).rgb());
        }
        if (tema == 2900) {
            EXPECT_EQ(borda.rgb(), faceBotao().rgb());
        }
        // Readable under every theme: the code and name on their tint 4.5:1
        // (as given and as drawn), the focus mark 3:1 on what it is drawn on.
        for (QLineEdit* caixa : {j->txtCodigo, j->txtNome}) {
            SCOPED_TRACE(caixa->objectName().toStdString());
            EXPECT_TRUE(caixa->isEnabled());
            const QPalette p = caixa->palette();
            for (auto grupo : {QPalette::Active, QPalette::Inactive})
                EXPECT_GE(ui::Contraste(p.color(grupo, QPalette::Text), p.color(grupo, QPalette::Base)), 4.5);
            const QImage caixaDesenhada = caixa->grab().toImage();
            // Background sampled 8 pixels in from the right edge at mid height, where no text is
            // drawn.
            const QColor fundo = caixaDesenhada.pixelColor(caixaDesenhada.width() - 8, caixaDesenhada.height() / 2);
            // 1 is the lowest possible contrast ratio, that of a colour with itself.
            double maior = 1;   // inside the frame: the text
            // A 60-twip inset skips the box's frame, so only interior pixels from the left half,
            // where the text starts, are compared.
            const int borda = ui::TwipsParaPixels(60, caixa);
            for (int y = borda; y < caixaDesenhada.height() - borda; ++y)
                for (int x = borda; x < caixaDesenhada.width() / 2; ++x)
                    maior = std::max(maior, ui::Contraste(caixaDesenhada.pixelColor(x, y), fundo));
            EXPECT_GE(maior, 4.5);
        }
        const QPalette botao = j->Botao_Sair->palette();
        const QColor foco = ui::CorDoFoco(botao);
        // The focus colour must reach 3:1 against the button, the window's background and the
        // palette base.
        for (const QColor& sob : {botao.color(QPalette::Button), ui::CorDeFundo(j), botao.color(QPalette::Base)})
            EXPECT_GE(ui::Contraste(foco, sob), 3.0) << sob.name().toStdString();
        j->Timer1->stop();
        // Timer1 is stopped first, above; the delete skips close, which would end the module.
        delete j;   // without closing: closing ends the module
    }
}

// Contrast of a focus mark with what it is drawn on, from two pictures of a
// control without and with the focus: the most common colour of the pixels
// that changed, against the most common colour they had before.
double contrasteDaMarca(const QImage& sem, const QImage& com) {
    // Only the area both pictures share is compared. Each differing pixel is counted once in each
    // map.
    std::map<QRgb, int> antes, depois;
    for (int y = 0; y < std::min(sem.height(), com.height()); ++y)
        for (int x = 0; x < std::min(sem.width(), com.width()); ++x)
            if (sem.pixel(x, y) != com.pixel(x, y)) ++antes[sem.pixel(x, y)], ++depois[com.pixel(x, y)];
    // Ties go to the lowest QRgb, since the map is ordered by key and max_element keeps the first
    // maximum.
    const auto maisComum = [](const std::map<QRgb, int>& m) {
        return std::max_element(m.begin(), m.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    };
    // If nothing changed, the result is 1, which fails any threshold above 1.
    if (depois.empty()) return 1;
    return ui::Contraste(QColor(maisComum(antes)), QColor(maisComum(depois)));
}

// The focus marks of the controls shared with the host's windows stand out
// 3:1 from what they are drawn on under every theme: the table combo's
// refresh button, and the current unit in the unit list (the list painted
// with and without a current unit).
TEST_F(Decoracao, MarcasDeFocoDosControlesEmCadaTema) {
    QDir().mkpath(QStringLiteral(NERIM_TEMA_SCREENS));
    // Both picture names and the check below use the primary screen's logical vertical DPI.
    const QString dpi = QString::number(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    // When NERIM_UI_DPI is set, the run must really be at that DPI. Otherwise the pictures would
    // be named for a resolution they were not taken at.
    if (const QByteArray pedido = qgetenv("NERIM_UI_DPI"); !pedido.isEmpty()) {
        ASSERT_EQ(dpi.toStdString(), pedido.toStdString());
    }
    for (long tema : {2890L, 2891L, 2892L, 2893L, 2895L, 2896L, 2897L, 2899L, 2900L, 2901L, 2902L, 2903L}) {
        SCOPED_TRACE(tema);
        aplicar(tema);
        QWidget j;
        // 6000 by 4000 twips; the true flag converts the height on the vertical axis.
        j.resize(ui::TwipsParaPixels(6000), ui::TwipsParaPixels(4000, nullptr, true));
        auto* tabela = new ui::AtualizaCombo(&j);
        tabela->move(10, 10);
        auto* unidades = new ui::ComboCheckUN(&j);
        // Placed 10 pixels below the table combo, which sits at y = 10.
        unidades->move(10, tabela->height() + 20);
        auto objetos = DecorarJanela(&j);
        QListWidget* lista = unidades->ListaEmUso();
        for (const char* u : {"(Todas)", "DEPOSITO - 2", "LOJA CENTRO - 1"}) {
            auto* item = new QListWidgetItem(QString::fromUtf8(u), lista);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
        }
        j.show();
        j.activateWindow();
        // Focus can only be given once the window is active, so the wait allows up to 10 seconds.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&j, 10000));

        ui::BotaoAtualizar* botao = tabela->botAtualiza();
        const QImage semFoco = botao->grab().toImage();
        botao->setFocus();
        QTRY_VERIFY(botao->hasFocus());
        const QImage comFoco = botao->grab().toImage();
        EXPECT_GE(contrasteDaMarca(semFoco, comFoco), 3.0) << "refresh button";

        unidades->AbrirFecharLista();
        QTRY_VERIFY(lista->hasFocus());
        // No current row in the first picture, so the only difference in the second is the mark
        // for row 1.
        lista->selectionModel()->clearCurrentIndex();
        const QImage semMarca = lista->viewport()->grab().toImage();
        lista->setCurrentRow(1);
        const QImage comMarca = lista->viewport()->grab().toImage();
        EXPECT_GE(contrasteDaMarca(semMarca, comMarca), 3.0) << "current unit";
        j.grab().save(QString(NERIM_TEMA_SCREENS "/controles-foco-%1-%2dpi.png").arg(tema).arg(dpi));
    }
}

// The most common colour of an area, and the colour standing out most from
// it there (the text drawn on it), with their contrast.
struct TextoNoFundo {
    QColor fundo, texto;
    double contraste = 1;
};
// Background is the most frequent colour, with ties kept at the lowest QRgb. Text is the colour
// with the highest contrast against it. QRect right() and bottom() are inclusive, hence <=.
TextoNoFundo textoNoFundo(const QImage& img, const QRect& area) {
    std::map<QRgb, int> contagem;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++contagem[img.pixel(x, y)];
    TextoNoFundo r;
    int mais = 0;
    for (const auto& [cor, n] : contagem)
        if (n > mais) mais = n, r.fundo = QColor(cor);
    for (const auto& [cor, n] : contagem)
        if (const double c = ui::Contraste(QColor(cor), r.fundo); c > r.contraste) r.contraste = c, r.texto = QColor(cor);
    return r;
}

// A differing row is red, and its text stands out 4.5:1 from the row as it
// is painted under every theme: a plain row, an alternate (tinted) one and
// the selected one, in an inactive window and with the grid focused.
TEST_F(Decoracao, DiferencasVermelhasLegiveisEmCadaTema) {
    QDir().mkpath(QStringLiteral(NERIM_TEMA_SCREENS));
    Sessao.Codigo.clear();   // the window opens in name mode: nothing is asked
    for (long tema : {2890L, 2891L, 2892L, 2893L, 2895L, 2896L, 2897L, 2899L, 2900L, 2901L, 2902L, 2903L}) {
        SCOPED_TRACE(tema);
        aplicar(tema);
        auto* j = new frm_Consultar;   // deleted without closing: closing ends the module
        j->Timer1->stop();
        ui::Grade* g = j->Grid_Prod;
        g->AdicionarItem("ICM - Situação Tributária no estado\t060\t20");
        g->AdicionarItem("ICM - Base de Cálculo no estado\t100,0000\t41,1765");
        g->AdicionarItem("PIS/COFINS - Entrada - Situação Tributária\t50\t73");
        g->AdicionarItem("NCM\t22021000\t22021000");
        // The first row ("060" against "20") must be styled as different before any colours are
        // measured.
        ASSERT_EQ(g->EstiloDaCelula(0, 2), "Reg_Diferente");
        g->selectRow(2);
        const struct {
            const char* nome;
            int linha;
        } linhas[] = {{"linha comum", 0}, {"linha alternada", 1}, {"linha selecionada", 2}};
        const auto conferir = [&](const char* janela) {
            SCOPED_TRACE(janela);
            const QImage img = g->viewport()->grab().toImage();
            // A name starting with 'a' names the picture "ativa", anything else "inativa".
            img.save(QStringLiteral(NERIM_TEMA_SCREENS) + QString("/diferencas-%1-%2.png").arg(tema).arg(janela[0] == 'a' ? "ativa" : "inativa"));
            // The image is in device pixels, so logical cell rectangles are scaled by this ratio.
            const double escala = img.devicePixelRatio();
            // Inside the focus mark drawn around the current row.
            const int margem = ui::LarguraDoFoco(g) + 1;
            for (const auto& l : linhas) {
                SCOPED_TRACE(l.nome);
                // Column 0 of the row, shrunk on every side past the focus mark.
                const QRect celula = g->visualRect(g->model()->index(l.linha, 0)).adjusted(margem, margem, -margem, -margem);
                const QRect area((QPointF(celula.topLeft()) * escala).toPoint(), (QPointF(celula.bottomRight()) * escala).toPoint());
                const TextoNoFundo t = textoNoFundo(img, area);
                EXPECT_GE(t.contraste, 4.5) << t.texto.name().toStdString() << " on " << t.fundo.name().toStdString();
                const int matiz = t.texto.hsvHue();
                // Red means a hue within 10 degrees of 0, saturation above 200 and value at least
                // 128. A grey text has hue -1 but fails on saturation.
                EXPECT_TRUE((matiz <= 10 || matiz >= 350) && t.texto.hsvSaturation() > 200 && t.texto.value() >= 128)
                    << "not red: " << t.texto.name().toStdString() << " on " << t.fundo.name().toStdString();
            }
        };
        conferir("inativa");
        j->show();
        j->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(j, 10000));
        g->setFocus();
        QTRY_VERIFY(g->hasFocus());
        conferir("ativa, grade com o foco");
        delete j;
    }
}

// The style option a scroll bar is drawn with (a protected member, named
// through a class derived from it).
struct OpcaoDaBarra : QScrollBar {
    static QStyleOptionSlider de(const QScrollBar* b) {
        QStyleOptionSlider o;
        // Naming the member through the derived class passes the access check. The pointer's type
        // is still a QScrollBar member, so it applies to any QScrollBar.
        const auto iniciar = &OpcaoDaBarra::initStyleOption;
        (b->*iniciar)(&o);
        return o;
    }
};

// The most common colour of an area of a picture.
QColor corMaisComum(const QImage& img, const QRect& area) {
    // QRect bounds are inclusive. Ties go to the lowest QRgb, and an empty area yields QColor
    // built from 0.
    std::map<QRgb, int> contagem;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++contagem[img.pixel(x, y)];
    QRgb cor = 0;
    int mais = 0;
    for (const auto& [c, n] : contagem)
        if (n > mais) mais = n, cor = c;
    return QColor(cor);
}

// The grid's scroll bar can be seen under every theme: its thumb stands out
// 3:1 from the track it moves in and from the window around the grid.
TEST_F(Decoracao, BarraDeRolagemVisivelEmCadaTema) {
    Sessao.Codigo.clear();   // the window opens in name mode: nothing is asked
    for (long tema : {2890L, 2891L, 2892L, 2893L, 2895L, 2896L, 2897L, 2899L, 2900L, 2901L, 2902L, 2903L}) {
        SCOPED_TRACE(tema);
        aplicar(tema);
        auto* j = new frm_Consultar;   // deleted without closing: closing ends the module
        j->Timer1->stop();
        // Forty rows give the vertical bar a range, so its thumb and track are drawn.
        for (int n = 0; n < 40; ++n) j->Grid_Prod->AdicionarItem(QString("Linha %1\t1\t2").arg(n));
        j->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(j, 10000));
        QScrollBar* barra = j->Grid_Prod->verticalScrollBar();
        // Waits until the bar is visible and scrollable before grabbing it.
        QTRY_VERIFY(barra->isVisible() && barra->maximum() > 0);
        const QImage img = barra->grab().toImage();
        const double escala = img.devicePixelRatio();
        const QStyleOptionSlider o = OpcaoDaBarra::de(barra);
        const auto emPixels = [&](const QRect& r) {
            return QRect((QPointF(r.topLeft()) * escala).toPoint(), (QPointF(r.bottomRight()) * escala).toPoint());
        };
        // Style rectangles are logical; emPixels scales both corners to the grabbed image.
        const QRect polegar = emPixels(barra->style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarSlider, barra));
        const QRect sulco = emPixels(barra->style()->subControlRect(QStyle::CC_ScrollBar, &o, QStyle::SC_ScrollBarGroove, barra));
        // The thumb sits at the top, so the track below it must be more than 10 device pixels tall
        // to sample.
        ASSERT_GT(sulco.bottom() - polegar.bottom(), 10);
        // A 3-logical-pixel inset avoids borders and edge shading in both samples.
        const int m = static_cast<int>(3 * escala);
        const QColor corPolegar = corMaisComum(img, polegar.adjusted(m, m, -m, -m));
        const QColor corTrilho = corMaisComum(img, QRect(QPoint(sulco.left() + m, polegar.bottom() + m),
                                                         QPoint(sulco.right() - m, sulco.bottom() - m)));
        const QColor corJanela = ui::CorDeFundo(j);
        EXPECT_GE(ui::Contraste(corPolegar, corTrilho), 3.0)
            << corPolegar.name().toStdString() << " on " << corTrilho.name().toStdString();
        EXPECT_GE(ui::Contraste(corPolegar, corJanela), 3.0)
            << corPolegar.name().toStdString() << " by " << corJanela.name().toStdString();
        img.save(QStringLiteral(NERIM_TEMA_SCREENS) + QString("/barra-%1.png").arg(tema));
        delete j;
    }
}

// Nothing paints over the themed frame or leaves a gap in a grid: the
// search box of the name mode stays inside the frame's edges, the empty
// grid's header and the choice window's columns reach the grid's right edge
// (the name column takes what the others leave). Pictures of both windows.
TEST_F(Decoracao, MolduraInteiraEGradesAteABorda) {
    QDir().mkpath(QStringLiteral(NERIM_TEMA_SCREENS));
    const QString dpi = QString::number(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    if (const QByteArray pedido = qgetenv("NERIM_UI_DPI"); !pedido.isEmpty()) {
        ASSERT_EQ(dpi.toStdString(), pedido.toStdString());
    }
    // The rightmost section by visual position, at logicalIndex(count - 1), must end exactly at
    // the viewport's width. Otherwise a band of the background shows at the right.
    const auto ateABorda = [](ui::Grade* g) {
        const QHeaderView* h = g->horizontalHeader();
        const int ultima = h->logicalIndex(h->count() - 1);
        EXPECT_EQ(h->sectionViewportPosition(ultima) + h->sectionSize(ultima), g->viewport()->width())
            << "a band at the right of " << h->model()->headerData(ultima, Qt::Horizontal).toString().toStdString();
    };
    Sessao.Codigo.clear();
    // Two products returned to the choice window, which lists them in its grid.
    Produtos_Resposta = {
        QStringLiteral("<Produto><nome>LEITE UHT INTEGRAL 1L</nome><ncm>04012010</ncm><ean>7891000400012</ean></Produto>"),
        QStringLiteral("<Produto><nome>CHOCOLATE AO LEITE 90G</nome><ncm>18063210</ncm><ean>7891000400036</ean></Produto>"),
    };
    const std::map<long, QRgb> molduras = {{2890, 0x6593CF}, {2892, 0x2F2F2F}, {2899, 0x2B579A}, {2902, 0x002D96}};
    for (const auto& [tema, cor] : molduras) {
        SCOPED_TRACE(tema);
        aplicar(tema);
        auto* j = new frm_Consultar;   // deleted without closing: closing ends the module
        j->Timer1->stop();
        j->show();
        QTRY_VERIFY(j->GroupBoxBuscar->isVisible());
        const QImage img = j->grab().toImage();
        img.save(QString(NERIM_TEMA_SCREENS "/modo-nome-%1-%2dpi.png").arg(tema).arg(dpi));
        const double escala = img.devicePixelRatio();
        // Frame width in device pixels. Rows 0, borda-1, h-borda and h-1, and the matching
        // columns, are the outer and inner edges of the frame.
        const int borda = static_cast<int>(ui::LarguraDaMoldura(j) * escala);
        int fora = 0;
        for (int x = 0; x < img.width(); ++x)
            for (int y : {0, borda - 1, img.height() - borda, img.height() - 1}) fora += img.pixel(x, y) != (cor | 0xFF000000u);
        for (int y = 0; y < img.height(); ++y)
            for (int x : {0, borda - 1, img.width() - borda, img.width() - 1}) fora += img.pixel(x, y) != (cor | 0xFF000000u);
        EXPECT_EQ(fora, 0) << "pixels of the frame's edges painted over";
        // The grid must be empty, so the check covers the header alone.
        ASSERT_EQ(j->Grid_Prod->Linhas(), 0);
        ateABorda(j->Grid_Prod);
        delete j;

        Sessao.Debugar = false;
        frm_Selecionar_Produto e;
        e.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
        e.grab().save(QString(NERIM_TEMA_SCREENS "/selecao-%1-%2dpi.png").arg(tema).arg(dpi));
        ASSERT_EQ(e.Grid_Produtos->Valor(0, 0), "LEITE UHT INTEGRAL 1L");
        ateABorda(e.Grid_Produtos);
        // A zero maximum means the columns fit without horizontal scrolling.
        EXPECT_EQ(e.Grid_Produtos->horizontalScrollBar()->maximum(), 0);
    }
    Produtos_Resposta.clear();
}

// The window that shows a comparison row whole takes the theme too: the
// background, the themed frame. Pictures under each theme.
TEST_F(Decoracao, LinhaInteiraComOTema) {
    QDir().mkpath(QStringLiteral(NERIM_TEMA_SCREENS));
    const QString dpi = QString::number(QGuiApplication::primaryScreen()->logicalDotsPerInchY());
    for (long tema : {2899L, 2890L, 2892L, 2902L}) {
        SCOPED_TRACE(tema);
        aplicar(tema);
        QWidget dona;
        auto* g = new ui::Grade(&dona);
        ColunasComparacao(*g);
        g->AdicionarItem(QStringLiteral("Base legal de ICMS (Dados Adicionais)\t\tRedução da base de cálculo: RICMS/RS, "
                                        "Livro I, art. 23, XV (cesta básica de alimentos), carga tributária de 7%"));
        // Row 0 is current, so it is the row the dialog shows.
        g->setCurrentIndex(g->model()->index(0, 0));
        bool vista = false;
        // MostrarLinhaInteira runs the dialog modally and blocks. This zero-delay timer runs
        // inside the dialog's event loop, checks the active modal widget and rejects it so the
        // call returns.
        QTimer::singleShot(0, &dona, [&] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // Without a modal dialog, vista stays false and the expectation after the call fails.
            if (!d) return;
            vista = true;
            EXPECT_EQ(d->objectName(), "frm_Linha_Inteira");
            EXPECT_EQ(ui::CorDeFundo(d).rgb(), (tema == 2899 ? kBranco : faceBotao()).rgb());
            EXPECT_TRUE(barras->Anexada(d));
            d->grab().save(QString(NERIM_TEMA_SCREENS "/linha-inteira-%1-%2dpi.png").arg(tema).arg(dpi));
            d->reject();
        });
        MostrarLinhaInteira(*g);
        EXPECT_TRUE(vista);
    }
}

// The other windows take the theme as they load too: background, the
// grid's odd rows, the themed frame; the boxes the program fills are tinted.
TEST_F(Decoracao, AsOutrasJanelasTambem) {
    Sessao.Codigo = "7891000100103";
    // One product answer, which gives the choice window exactly one row.
    Produtos_Resposta = {QStringLiteral("<nome>Arroz</nome><ncm>10063021</ncm><ean>7891000100011</ean>")};
    for (long tema : {2899L, 2890L, 2902L}) {
        SCOPED_TRACE(tema);
        aplicar(tema);
        const QRgb fundo = (tema == 2899 ? kBranco : faceBotao()).rgb();
        const QRgb impar = temas::TemaDoCodigo(tema).corImpar;
        auto* h = new frm_Historico;
        EXPECT_EQ(ui::CorDeFundo(h).rgb(), fundo);
        EXPECT_EQ(h->Grid_Prod->CorLinhaImpar(), impar);
        EXPECT_EQ(ui::CorDeFundo(h->txtCodigo).rgb(), kAmarelo.rgb());
        EXPECT_EQ(ui::CorDeFundo(h->txtNome).rgb(), kAmarelo.rgb());
        EXPECT_TRUE(barras->Anexada(h));
        {
            frm_Det_Historico d(h);
            EXPECT_EQ(ui::CorDeFundo(&d).rgb(), fundo);
            EXPECT_EQ(d.Grid_Prod->CorLinhaImpar(), impar);
            EXPECT_TRUE(barras->Anexada(&d));
        }
        delete h;   // without closing: closing ends the module
        frm_Selecionar_Produto e;
        EXPECT_EQ(ui::CorDeFundo(&e).rgb(), fundo);
        EXPECT_EQ(e.Grid_Produtos->CorLinhaImpar(), impar);
        EXPECT_TRUE(barras->Anexada(&e));
        // One row, from the single answer in Produtos_Resposta.
        EXPECT_EQ(e.Grid_Produtos->Linhas(), 1);
    }
    Produtos_Resposta.clear();
}

// Every kind the decoration tells apart, under the themes whose style values
// differ: what each control receives, drawn or told as a property; a window
// without a frame, or decorated without one, is not handed to the bars.
TEST_F(Decoracao, CadaTipoDeControleRecebeOQueOTemaDiz) {
    // The property values each code gives buttons and bars (appearance) and tab widgets (estiloA,
    // estiloB).
    struct Valores {
        long tema;
        int appearance, estiloA, estiloB;
    };
    for (const Valores v : {Valores{2899, 12, 14, 2048}, Valores{2891, 6, 12, -1}, Valores{2902, 4, 0, 1},
                            Valores{2903, 5, 0, -1}, Valores{2900, 1, 0, 1}}) {
        SCOPED_TRACE(v.tema);
        aplicar(v.tema);
        const QColor fundoTema = v.tema == 2899 ? kBranco : faceBotao();
        QWidget j;
        auto* botao = new QPushButton("OK", &j);
        auto* abas = new QTabWidget(&j);
        auto* barra = new QProgressBar(&j);
        auto* arvore = new QTreeView(&j);
        auto* grafico = new QWidget(&j);
        // Controls told apart only by their TipoControle property receive values as properties and
        // colours.
        grafico->setProperty("TipoControle", "Graph");
        auto* figura = new QWidget(&j);
        figura->setProperty("TipoControle", "PictureBox");
        auto* plano = new QWidget(&j);
        plano->setProperty("TipoControle", "FlatEdit");
        auto* juros = new QWidget(&j);
        juros->setProperty("TipoControle", "juros");   // type names in any letter case
        Objetos_Inicializar objetos;
        objetos.Inicializar({&j, {}}, true, false, false, false, false);

        EXPECT_EQ(botao->property("Appearance").toInt(), v.appearance);
        EXPECT_EQ(abas->property("EstiloA").toInt(), v.estiloA);
        EXPECT_EQ(abas->property("EstiloB").toInt(), v.estiloB);
        // The bar's highlight is the same for every code.
        EXPECT_EQ(barra->palette().color(QPalette::Highlight).rgb(), ui::CorVB(0xCF9365).rgb());
        EXPECT_EQ(barra->property("Appearance").toInt(), v.appearance);
        EXPECT_EQ(barra->property("Scrolling").toInt(), 1);
        // Indentation is 56.69292 twips, converted for the tree.
        EXPECT_EQ(arvore->indentation(), ui::TwipsParaPixels(56.69292, arvore));
        EXPECT_TRUE(arvore->rootIsDecorated());
        EXPECT_EQ(arvore->property("Appearance").toInt(), 0);
        for (const char* p : {"AutoInc", "BorderStyle", "FontFamily", "YAxisMax"})
            EXPECT_EQ(grafico->property(p).toInt(), 0) << p;
        EXPECT_EQ(grafico->property("Background").toInt(), 15);
        EXPECT_EQ(figura->property("Appearance").toInt(), 0);
        EXPECT_EQ(ui::CorDeFundo(figura).rgb(), fundoTema.rgb());
        EXPECT_EQ(plano->property("Appearance").toInt(), v.appearance);
        EXPECT_EQ(ui::CorDeFundo(plano).rgb(), fundoTema.rgb());
        // A "juros" control takes the theme's background through a CorFundo property, not its
        // palette.
        EXPECT_EQ(juros->property("CorFundo").value<QColor>().rgb(), fundoTema.rgb());
        EXPECT_TRUE(barras->Anexada(&j));
    }

    // A frameless window is decorated but never attached to the bars.
    QWidget semBorda(nullptr, Qt::FramelessWindowHint);
    Objetos_Inicializar a;
    a.Inicializar({&semBorda, {}}, true, false, false, false, false);
    EXPECT_FALSE(barras->Anexada(&semBorda));
    QWidget semJanela;
    Objetos_Inicializar b;
    // With a true second flag, a framed window is not attached either.
    b.Inicializar({&semJanela, {}}, true, true, false, false, false);
    EXPECT_FALSE(barras->Anexada(&semJanela));
}

} // namespace
} // namespace nerim::teste
