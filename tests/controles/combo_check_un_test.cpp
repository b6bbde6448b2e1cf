// The business-unit check combo on a real host file: the lists of units
// and of permitted units, the initial marks, clicks on the real list, the
// codes it gives back, the list height and the layout.
#include "apoio.h"

#include "ui/combo_check_un.h"
#include "ui/grade.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>

namespace nerim::teste {
namespace {

using ui::ComboCheckUN;

// Fixture for the unit combo tests. Each test gets one combo on the fixture window, built by novo
// after the configuration has been read. The field mudancas counts how often that combo raised
// Change.
class ComboUnidades : public BaseControles {
protected:
    void SetUp() override {
        BaseControles::SetUp();
        ConfigBase();   // loaded here: MinhaUN 3 from TABELA_CONFIG
        // The override comes after the load on the line above, so the loaded value cannot replace
        // it. With -1 no default unit applies: the UnidadesIniciais cases with -1 and minhaUN
        // false end with every unit marked.
        ConfigBase().MinhaUNPadrao = -1;
        combo = novo();
    }
    // Builds a combo as a child of the fixture window, so the window deletes whatever a test does
    // not delete itself. It applies the bag first, so an empty bag leaves the defaults that
    // SacolaDePropriedades lists. It then places the combo at 20,20 and counts each Change in
    // mudancas.
    ComboCheckUN* novo(const QVariantMap& bag = {}) {
        auto* c = new ComboCheckUN(&janela);
        c->LerPropriedades(bag);
        c->move(20, 20);
        c->Change = [this] { ++mudancas; };
        return c;
    }
    // Texts of the rows in the list in use, top to bottom, for the given combo or, when none is
    // given, the fixture's.
    QStringList itens(ComboCheckUN* c = nullptr) const {
        c = c ? c : combo;
        QStringList l;
        for (int i = 0; i < c->ListaEmUso()->count(); ++i) l << c->ListaEmUso()->item(i)->text();
        return l;
    }
    // Reads only the fixture's combo, so tests that build their own assign it to combo first. In
    // the multiple list (lstMarcadas) a row counts by its check box; in the single list it counts
    // by its selection.
    QStringList marcados() const {
        QStringList l;
        auto* lista = combo->ListaEmUso();
        for (int i = 0; i < lista->count(); ++i)
            if (lista == combo->lstMarcadas() ? lista->item(i)->checkState() == Qt::Checked : lista->item(i)->isSelected())
                l << lista->item(i)->text();
        return l;
    }
    // A click on the row with this text, in the open list.
    void clicar(const QString& texto) {
        if (!combo->ListaAberta()) QTest::mouseClick(combo->Seta(), Qt::LeftButton);
        ASSERT_TRUE(combo->ListaAberta());
        auto* lista = combo->ListaEmUso();
        const auto achados = lista->findItems(texto, Qt::MatchExactly);
        ASSERT_EQ(achados.size(), 1) << texto.toStdString();
        lista->scrollToItem(achados[0]);
        QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualItemRect(achados[0]).center());
    }
    // Writes one permission row keyed 7000000 + tipo × 10000 + unidade. For kind 3 and unit 4 that
    // gives 7030004, the key UnidadesPermitidasAoFuncionario reads back. The employee defaults to
    // 7.
    void permitir(long unidade, bool sim, long tipo = 3, long funcionario = 7) {
        sql(QString("INSERT INTO TABELA_HABILITA VALUES (%1, %2, %3)")
                .arg(7000000 + tipo * 10000 + unidade)
                .arg(funcionario)
                .arg(sim ? "TRUE" : "FALSE"));
    }

    // Made in SetUp. Some tests point it at their own combo so clicar and marcados act on that
    // one.
    ComboCheckUN* combo = nullptr;
    // Reset by tests that only want to count the changes made by clicks.
    int mudancas = 0;
};

// Rows are ordered by description, with "(Todas)" on top. The codes come back in that row order,
// not in numeric order.
TEST_F(ComboUnidades, TodasAsUnidadesMarcadasNaOrdemDaDescricao) {
    unidadesPadrao();
    combo->pCarregaCboUnidadeNegocio(2, false, false);
    EXPECT_EQ(itens(), QStringList({"(Todas)", "ATACADO - 5", "DEPOSITO - 2", "LOJA CENTRO - 1", "LOJA NORTE - 3",
                                    "LOJA SUL - 4"}));
    // The "(Todas)" row carries -1, the same value Value gives when every unit is marked.
    EXPECT_EQ(combo->ListaEmUso()->item(0)->data(Qt::UserRole).toInt(), -1);
    EXPECT_EQ(combo->Text(), " Todas ");
    EXPECT_EQ(combo->lblMarcadas()->toolTip(), " Todas ");
    EXPECT_EQ(combo->Value(), -1);
    EXPECT_EQ(combo->UNsMarcadas(), "5,2,1,3,4");
    EXPECT_TRUE(combo->TodasMarcadas());
    EXPECT_EQ(combo->QuantasMarcadas(), 5);
    // Six rows are marked: the five units plus "(Todas)".
    EXPECT_EQ(marcados().size(), 6);   // "(Todas)" too
    EXPECT_TRUE(combo->Enabled());
    // Loading alone raises Change at least once.
    EXPECT_GT(mudancas, 0);
    EXPECT_TRUE(msgs->mostradas.empty());
}

// One start-up case: the selection mode, the load flags for no "(Todas)" row and for my unit, the
// default unit, and the expected caption, codes and Value.
struct CasoInicial {
    const char* nome;
    bool multipla;
    bool semTodas;
    bool minhaUN;
    long minhaUNPadrao;
    const char* texto;
    const char* codigos;
    short valor;
};

// My unit (3) wins over the default unit. A default that is not listed falls back to all units.
// Without "(Todas)" the caption names every unit. The single list uses my unit even when minhaUN
// is false, and it ignores the default.
TEST_F(ComboUnidades, UnidadesIniciais) {
    unidadesPadrao();
    // MinhaUN is 3 (TABELA_CONFIG).
    const CasoInicial casos[] = {
        {"minha unidade", true, false, true, -1, " LOJA NORTE - 3", "3", 3},
        {"unidade padrao", true, false, false, 4, " LOJA SUL - 4", "4", 4},
        {"minha unidade antes da padrao", true, false, true, 4, " LOJA NORTE - 3", "3", 3},
        {"padrao que nao existe: todas", true, false, false, 9, " Todas ", "5,2,1,3,4", -1},
        {"sem todas: todas listadas uma a uma", true, true, false, -1,
         " ATACADO - 5, DEPOSITO - 2, LOJA CENTRO - 1, LOJA NORTE - 3, LOJA SUL - 4", "5,2,1,3,4", -1},
        {"uma unidade: a minha", false, false, false, -1, " LOJA NORTE - 3", "3", 3},
        {"uma unidade, padrao ignorada", false, false, false, 4, " LOJA NORTE - 3", "3", 3},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        ConfigBase().MinhaUNPadrao = c.minhaUNPadrao;
        // A fresh combo per case, deleted at the end of the loop, so no marks carry over between
        // cases.
        auto* cb = novo({{"MultiplaSelecao", c.multipla}});
        cb->pCarregaCboUnidadeNegocio(2, c.semTodas, c.minhaUN);
        EXPECT_EQ(cb->Text(), c.texto);
        EXPECT_EQ(cb->UNsMarcadas(), c.codigos);
        EXPECT_EQ(cb->Value(), c.valor);
        // The multiple mode works on the check list, the single mode on the selection list.
        EXPECT_EQ(cb->ListaEmUso(), c.multipla ? cb->lstMarcadas() : cb->lstSelecionadas());
        EXPECT_FALSE(cb->ListaAberta());
        // MarcarUNInicial and an empty UNsMarcadas come back to the same marks.
        cb->UNsMarcadas("1");
        cb->UNsMarcadas("");
        EXPECT_EQ(cb->UNsMarcadas(), c.codigos);
        cb->UNsMarcadas("1");
        cb->MarcarUNInicial();
        EXPECT_EQ(cb->UNsMarcadas(), c.codigos);
        cb->UNsMarcadas("1");
        // Value(-1) also restores the initial marks rather than all units: in the "minha unidade"
        // case the codes come back as "3".
        cb->Value(-1);
        EXPECT_EQ(cb->UNsMarcadas(), c.codigos);
        delete cb;
    }
}

// The single list has no "(Todas)" row. The combo exists before the units are inserted, so the
// rows come from the load, not from creation.
TEST_F(ComboUnidades, UmaUnidadeSemListaDeUnidades) {
    auto* cb = novo({{"MultiplaSelecao", false}});
    unidadesPadrao();
    cb->pCarregaCboUnidadeNegocio(2, false, false);
    EXPECT_EQ(itens(cb), QStringList({"ATACADO - 5", "DEPOSITO - 2", "LOJA CENTRO - 1", "LOJA NORTE - 3", "LOJA SUL - 4"}));
}

TEST_F(ComboUnidades, MarcasPeloUsuario) {
    unidadesPadrao();
    mostrar();
    combo->pCarregaCboUnidadeNegocio(2, false, false);
    int avisos = 0;
    // A second listener beside Change, counted on its own.
    combo->Observar([&] { ++avisos; });
    mudancas = 0;

    // Unmarking "(Todas)" with every unit marked changes nothing.
    clicar("(Todas)");
    EXPECT_EQ(combo->Text(), " Todas ");
    EXPECT_EQ(marcados().size(), 6);

    // Unmarking one unit: "(Todas)" cleared, the rest listed once each.
    clicar("DEPOSITO - 2");
    EXPECT_EQ(combo->Text(), " ATACADO - 5, LOJA CENTRO - 1, LOJA NORTE - 3, LOJA SUL - 4");
    EXPECT_EQ(combo->lblMarcadas()->toolTip(), combo->Text());
    EXPECT_EQ(combo->UNsMarcadas(), "5,1,3,4");
    // Value is the first marked code in row order: ATACADO - 5.
    EXPECT_EQ(combo->Value(), 5);
    EXPECT_FALSE(combo->TodasMarcadas());
    EXPECT_FALSE(marcados().contains("(Todas)"));
    // Change and the Observar listener are counted alike over the two clicks: both reach 2.
    EXPECT_EQ(mudancas, 2);
    EXPECT_EQ(avisos, 2);
    EXPECT_TRUE(combo->ListaAberta());   // several units: the list stays open

    // Unmarking three more units leaves LOJA SUL - 4 alone.
    for (const char* u : {"ATACADO - 5", "LOJA CENTRO - 1", "LOJA NORTE - 3"}) clicar(u);
    EXPECT_EQ(combo->UNsMarcadas(), "4");
    // The only marked unit cannot be unmarked.
    clicar("LOJA SUL - 4");
    EXPECT_EQ(combo->UNsMarcadas(), "4");
    EXPECT_EQ(combo->Text(), " LOJA SUL - 4");
    EXPECT_EQ(combo->QuantasMarcadas(), 1);

    // Marking every unit again shows " Todas " and marks "(Todas)".
    for (const char* u : {"ATACADO - 5", "DEPOSITO - 2", "LOJA CENTRO - 1", "LOJA NORTE - 3"}) clicar(u);
    EXPECT_EQ(combo->Text(), " Todas ");
    EXPECT_TRUE(marcados().contains("(Todas)"));

    // "(Todas)" marks everything from a partial choice.
    clicar("LOJA SUL - 4");
    clicar("(Todas)");   // it was cleared by the unit
    EXPECT_EQ(combo->Value(), -1);
    EXPECT_EQ(combo->QuantasMarcadas(), 5);

    // Space on the current row turns its mark over too.
    combo->ListaEmUso()->setCurrentRow(1);
    QTest::keyClick(combo->ListaEmUso(), Qt::Key_Space);
    EXPECT_EQ(combo->UNsMarcadas(), "2,1,3,4");
}

// With only two units, the multiple list behaves like a single choice plus "(Todas)". A unit click
// keeps just that unit, and every click closes the list.
TEST_F(ComboUnidades, DuasUnidadesUmaOuTodas) {
    // Rows show "description - code", so this unit appears as "LOJA A - 1".
    sql("INSERT INTO TABELA_UNIDADE_NEGOCIO VALUES (1, 'LOJA A', FALSE)");
    sql("INSERT INTO TABELA_UNIDADE_NEGOCIO VALUES (2, 'LOJA B', FALSE)");
    mostrar();
    combo->pCarregaCboUnidadeNegocio(2, false, false);
    EXPECT_EQ(combo->Text(), " Todas ");
    // A click on a unit leaves that unit alone, and the list closes.
    clicar("LOJA A - 1");
    EXPECT_EQ(combo->UNsMarcadas(), "1");
    EXPECT_EQ(combo->Text(), " LOJA A - 1");
    EXPECT_FALSE(combo->ListaAberta());
    clicar("LOJA B - 2");   // marking B unmarks A
    EXPECT_EQ(combo->UNsMarcadas(), "2");
    EXPECT_FALSE(combo->ListaAberta());
    clicar("(Todas)");
    EXPECT_FALSE(combo->ListaAberta());
    EXPECT_EQ(combo->Text(), " Todas ");
    // Codes are given in description order: LOJA A before LOJA B.
    EXPECT_EQ(combo->UNsMarcadas(), "1,2");
}

TEST_F(ComboUnidades, UmaUnidadePorClique) {
    unidadesPadrao();
    mostrar();
    // Replacing combo makes clicar and marcados work on this single-choice combo. The fixture's
    // first combo stays on the window.
    auto* cb = combo = novo({{"MultiplaSelecao", false}});
    cb->show();
    cb->pCarregaCboUnidadeNegocio(2, false, false);
    EXPECT_EQ(cb->UNsMarcadas(), "3");
    clicar("ATACADO - 5");
    EXPECT_EQ(cb->UNsMarcadas(), "5");
    EXPECT_EQ(cb->Value(), 5);
    EXPECT_EQ(cb->Text(), " ATACADO - 5");
    EXPECT_FALSE(cb->ListaAberta());   // a click closes the list
    // Focus returns to the face through events, hence the waiting check.
    QTRY_VERIFY(cb->picCombo()->hasFocus());
    EXPECT_EQ(marcados(), QStringList({"ATACADO - 5"}));
}

// Keys move the mark of the single list; the caption and the codes follow
// at once, whichever way the list is then left.
TEST_F(ComboUnidades, SetasNaListaSimplesMovemALegendaJunto) {
    unidadesPadrao();
    mostrar();
    auto* outro = new QLineEdit(&janela);
    outro->move(400, 400);
    outro->show();
    auto* cb = combo = novo({{"MultiplaSelecao", false}});
    cb->show();
    cb->pCarregaCboUnidadeNegocio(2, false, false);
    ASSERT_EQ(cb->UNsMarcadas(), "3");   // LOJA NORTE, after LOJA CENTRO in the list
    // One key sequence and the way out of the list, with the codes and caption expected after
    // leaving.
    struct Caso {
        const char* nome;
        std::vector<Qt::Key> teclas;
        Qt::Key saida;   // Escape, or Tab to the next control
        QString codigos, legenda;
    };
    // The cases chain: each starts from the mark the one before it left. From 3, Down gives 4.
    // From 4, Up twice passes 3 and reaches 1. Home then gives 5 and End gives 4.
    const Caso casos[] = {
        {"baixo_e_escape", {Qt::Key_Down}, Qt::Key_Escape, "4", " LOJA SUL - 4"},
        {"cima_duas_e_tab", {Qt::Key_Up, Qt::Key_Up}, Qt::Key_Tab, "1", " LOJA CENTRO - 1"},
        {"home_e_escape", {Qt::Key_Home}, Qt::Key_Escape, "5", " ATACADO - 5"},
        {"end_e_tab", {Qt::Key_End}, Qt::Key_Tab, "4", " LOJA SUL - 4"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        cb->picCombo()->setFocus();
        // F4 on the face opens the list. Focus moves to the list through events, so the next check
        // waits for it.
        QTest::keyClick(cb->picCombo(), Qt::Key_F4);
        ASSERT_TRUE(cb->ListaAberta());
        QTRY_VERIFY(cb->ListaEmUso()->hasFocus());
        const int antes = mudancas;
        for (Qt::Key k : c.teclas) {
            QTest::keyClick(cb->ListaEmUso(), k);
            EXPECT_TRUE(cb->ListaAberta());   // the list stays open for the next key
            EXPECT_TRUE(cb->ListaEmUso()->hasFocus());
        }
        // Leaving by Tab is simulated by moving focus to the other line edit with a Tab reason.
        // Escape is sent to the list itself.
        if (c.saida == Qt::Key_Tab) outro->setFocus(Qt::TabFocusReason);
        else QTest::keyClick(cb->ListaEmUso(), c.saida);
        QTRY_VERIFY(!cb->ListaAberta());
        EXPECT_EQ(cb->UNsMarcadas(), c.codigos);
        EXPECT_EQ(cb->Text(), c.legenda);
        // The only marked row is the caption without its leading space.
        EXPECT_EQ(marcados(), QStringList({c.legenda.mid(1)}));
        EXPECT_GT(mudancas, antes);
    }
}

TEST_F(ComboUnidades, CodigosMarcadosPorTexto) {
    unidadesPadrao();
    combo->pCarregaCboUnidadeNegocio(2, false, false);
    combo->UNsMarcadas("2,5");
    // Codes given as "2,5" come back in row order, "5,2".
    EXPECT_EQ(combo->UNsMarcadas(), "5,2");
    EXPECT_EQ(combo->QuantasMarcadas(), 2);
    // Codes that are not listed change nothing.
    combo->UNsMarcadas("99,abc");
    EXPECT_EQ(combo->UNsMarcadas(), "5,2");
    // Spaces around codes are accepted. The unlisted 99 is ignored, and the marks are replaced by
    // unit 4 alone.
    combo->UNsMarcadas(" 4 , 99");
    EXPECT_EQ(combo->UNsMarcadas(), "4");
    // Value adds a unit to the marks.
    combo->Value(1);
    // Unit 1 joins unit 4. LOJA CENTRO - 1 sorts before LOJA SUL - 4, hence "1,4".
    EXPECT_EQ(combo->UNsMarcadas(), "1,4");
    // An empty text restores the initial marks, which here are all units.
    combo->UNsMarcadas("");
    EXPECT_EQ(combo->Text(), " Todas ");
    // TodasMarcadas false unmarks unit after unit; the last stays.
    combo->TodasMarcadas(false);
    EXPECT_EQ(combo->QuantasMarcadas(), 1);
    combo->TodasMarcadas(true);
    EXPECT_TRUE(combo->TodasMarcadas());
    EXPECT_EQ(combo->Value(), -1);
}

// For employee 7 and kind 3, units 2 and 5 are denied, 1 and 3 are allowed, and 4 has no row.
TEST_F(ComboUnidades, UnidadesPermitidasAoFuncionario) {
    unidadesPadrao();
    permitir(1, true);
    permitir(2, false);
    permitir(3, true);
    permitir(5, false);
    // unit 4 has no row yet: allowed, and its row is made.
    combo->pCarregaCboUnidadeNegocio(3, false, false);
    EXPECT_EQ(itens(), QStringList({"(Todas)", "LOJA CENTRO - 1", "LOJA NORTE - 3", "LOJA SUL - 4"}));
    EXPECT_EQ(combo->UNsMarcadas(), "1,3,4");
    // The row made for unit 4 has the key 7030004, and it is stored as allowed.
    auto rs = BaseDados().CONSULTA_Carregar("SELECT HABILITADO FROM TABELA_HABILITA WHERE CODIGO = 7030004 AND FUNCIONARIO = 7",
                                            false, true, 30);
    ASSERT_FALSE(rs->eof());
    EXPECT_TRUE(rs->value("HABILITADO").toBool());
    rs->close();

    // Another employee, another kind.
    Sessao.Numero_Funcionario = 8;
    // Employee 8, kind 5: units 1 to 4 are denied and 5 has no row, so only ATACADO - 5 remains.
    for (long u : {1, 2, 3, 4}) permitir(u, false, 5, 8);
    combo->pCarregaCboUnidadeNegocio(5, false, false);
    EXPECT_EQ(itens(), QStringList({"(Todas)", "ATACADO - 5"}));

    // Employee -1 may use every unit.
    Sessao.Numero_Funcionario = -1;
    combo->pCarregaCboUnidadeNegocio(4, false, false);
    EXPECT_EQ(combo->QuantasMarcadas(), 5);
}

// Every unit is denied for kind 4, while kind 2 has no permission rows and lists everything.
TEST_F(ComboUnidades, NenhumaPermitidaDesabilitaEUmaNovaCargaHabilita) {
    unidadesPadrao();
    for (long u : {1, 2, 3, 4, 5}) permitir(u, false, 4);
    combo->pCarregaCboUnidadeNegocio(2, false, false);
    ASSERT_EQ(combo->UNsMarcadas(), "5,2,1,3,4");
    // Reloading with the all-denied kind empties the list and disables both the face and the
    // arrow.
    combo->pCarregaCboUnidadeNegocio(4, false, false);
    EXPECT_EQ(combo->ListaEmUso()->count(), 0);
    EXPECT_FALSE(combo->picCombo()->isEnabled());
    EXPECT_FALSE(combo->Seta()->isEnabled());
    // No codes of the earlier list stay behind.
    EXPECT_EQ(combo->UNsMarcadas(), "-1");
    EXPECT_EQ(combo->Text(), "");
    // An empty list gives Value 0, unlike the -1 that stands for all units.
    EXPECT_EQ(combo->Value(), 0);
    // An empty permitted list raises no message box.
    EXPECT_TRUE(msgs->mostradas.empty());

    // A load that finds units enables the face and the arrow again.
    combo->pCarregaCboUnidadeNegocio(2, false, false);
    EXPECT_TRUE(combo->picCombo()->isEnabled());
    EXPECT_TRUE(combo->Seta()->isEnabled());
    // Disabled by the window: a load does not turn it back on.
    combo->Enabled(false);
    combo->pCarregaCboUnidadeNegocio(2, false, false);
    EXPECT_FALSE(combo->Enabled());
}

// With Nao_Mostrar_Concentradora, DEPOSITO - 2 is left out of the standard units, so four are
// marked.
TEST_F(ComboUnidades, SemConcentradoras) {
    unidadesPadrao();
    MotorDAO().clearTrace();
    auto* cb = novo({{"Nao_Mostrar_Concentradora", true}});
    cb->pCarregaCboUnidadeNegocio(2, false, false);
    EXPECT_FALSE(itens(cb).contains("DEPOSITO - 2"));
    EXPECT_EQ(cb->QuantasMarcadas(), 4);
    permitir(1, true);
    permitir(2, true);
    // Kind 3 allows 1 and 2, and 3 to 5 have no rows. DEPOSITO - 2 is still left out even though
    // it is allowed.
    cb->pCarregaCboUnidadeNegocio(3, false, false);
    EXPECT_EQ(itens(cb), QStringList({"(Todas)", "ATACADO - 5", "LOJA CENTRO - 1", "LOJA NORTE - 3", "LOJA SUL - 4"}));
    EXPECT_TRUE(msgs->mostradas.empty());
}

// A load that must fail: the kind given to the load and the object name the host window gets.
struct CasoErro {
    const char* nome;
    long tipo;
    const char* janela;
};

// Expects exactly one box: the error number and description followed by the fixed text. The style
// masked with 0x70 keeps the VB icon group, which must be the exclamation icon. No override cursor
// may remain after the failure.
void esperarMensagemDeErro(const std::vector<plataforma::Mensagem>& m) {
    ASSERT_EQ(m.size(), 1u);
    EXPECT_TRUE(QRegularExpression("^Ocorreu o erro \\d+ - .+ e a lista das unidades de negócio não foi "
                                   "carregada completamente\\.$")
                    .match(m[0].texto)
                    .hasMatch())
        << m[0].texto.toStdString();
    EXPECT_EQ(m[0].estilo & 0x70, plataforma::vbExclamation);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// Kind 7 has no unit list, and kind 2 fails on the emission window. The window is told apart only
// by its object name.
TEST_F(ComboUnidades, ErrosDaListaDeUnidades) {
    const CasoErro casos[] = {
        {"tipo sem lista", 7, "frmQualquer"},
        {"emissao de notas", 2, "frm_Ope_Emissao_Notas"},
    };
    unidadesPadrao();
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        msgs->mostradas.clear();
        janela.setObjectName(c.janela);
        auto* cb = novo();
        cb->pCarregaCboUnidadeNegocio(c.tipo, false, false);
        esperarMensagemDeErro(msgs->mostradas);
        delete cb;
    }
    // Type 2 on another window lists every unit.
    janela.setObjectName("frmOutra");
    combo->pCarregaCboUnidadeNegocio(2, false, false);
    EXPECT_EQ(combo->QuantasMarcadas(), 5);
}

// Without the unit table the load reports the error and leaves the list empty.
TEST_F(ComboUnidades, SemATabelaDeUnidades) {
    sql("DROP TABLE TABELA_UNIDADE_NEGOCIO");
    combo->pCarregaCboUnidadeNegocio(2, false, false);
    esperarMensagemDeErro(msgs->mostradas);
    EXPECT_EQ(combo->ListaEmUso()->count(), 0);
}

// One height case: the selection mode, the rows asked for, how many units exist, and the expected
// height in twips.
struct CasoAltura {
    bool multipla;
    short itensNaLista;
    int unidades;
    double twips;
};

// The height is min(ItensNaLista, row count) rows: each row but the last takes 225 twips, or 195
// in the single list, and the last takes 255, or 225. With 3 units the multiple list has four rows
// with "(Todas)", so 225 × 3 + 255 = 930.
TEST_F(ComboUnidades, AlturaDaLista) {
    for (int u = 1; u <= 20; ++u)
        sql(QString("INSERT INTO TABELA_UNIDADE_NEGOCIO VALUES (%1, 'UNIDADE %2', FALSE)").arg(u).arg(u, 2, 10, QChar('0')));
    const CasoAltura casos[] = {
        {true, 8, 20, 1830},            // 225 x 7 + 255
        {false, 8, 20, 1590},           // 195 x 7 + 225
        {true, 3, 20, 705},
        {false, 1, 20, 225},
        {true, 8, 3, 930},              // four lines with "(Todas)"
        {false, 8, 3, 615},
    };
    mostrar();
    // The DPI the run asks for (NERIM_UI_DPI) is the one the controls convert with.
    const QByteArray dpi = qgetenv("NERIM_UI_DPI");
    // 1440 twips are one inch, so they convert to the run's DPI in pixels, or 96 when none is
    // asked for.
    EXPECT_EQ(ui::TwipsParaPixels(1440, combo, true), dpi.isEmpty() ? 96 : dpi.toInt());
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << c.multipla << ' ' << c.itensNaLista << ' ' << c.unidades);
        // Deleted units do not come back, so the cases run from 20 units down to 3.
        sql(QString("DELETE FROM TABELA_UNIDADE_NEGOCIO WHERE CODIGO > %1").arg(c.unidades));
        auto* cb = novo({{"MultiplaSelecao", c.multipla}, {"ItensNaLista", c.itensNaLista}});
        cb->show();
        cb->pCarregaCboUnidadeNegocio(2, false, false);
        EXPECT_EQ(cb->AlturaDaLista(), c.twips);
        cb->AbrirFecharLista();
        ASSERT_TRUE(cb->ListaAberta());
        EXPECT_EQ(cb->ListaEmUso()->height(), ui::TwipsParaPixels(c.twips, cb, true));
        // Above the face, ending where the face starts.
        EXPECT_EQ(cb->ListaEmUso()->geometry().bottom() + 1, cb->picCombo()->y());
        delete cb;
    }
}

// One layout case: the side the list opens to, the width asked for, the width the control keeps,
// and the face's top in twips.
struct CasoLayoutUN {
    bool paraBaixo;
    double largura;
    double larguraFinal;
    double topoRosto;
};

TEST_F(ComboUnidades, Layout) {
    unidadesPadrao();
    // The 600 and 900 twip widths are raised to 1000. An upward list leaves 1830 twips above the
    // face, the eight-row height from AlturaDaLista.
    const CasoLayoutUN casos[] = {
        {false, 2625, 2625, 1830},
        {true, 2625, 2625, 0},
        {false, 600, 1000, 1830},
        {true, 900, 1000, 0},
    };
    mostrar();
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << c.paraBaixo << ' ' << c.largura);
        auto* cb = novo({{"ListaParaBaixo", c.paraBaixo}});
        cb->show();
        cb->pCarregaCboUnidadeNegocio(2, false, false);
        auto px = [&](double t) { return ui::TwipsParaPixels(t, cb); };
        auto py = [&](double t) { return ui::TwipsParaPixels(t, cb, true); };
        // The height asked for is ignored: the control sets its own.
        cb->resize(px(c.largura), 10);
        const QRect rosto = cb->picCombo()->geometry();
        // The face is 315 twips high and spans the whole width.
        EXPECT_EQ(rosto, QRect(0, py(c.topoRosto), px(c.larguraFinal), py(315)));
        EXPECT_EQ(cb->width(), px(c.larguraFinal));
        EXPECT_EQ(cb->height(), rosto.bottom() + 1);   // never shorter than the face
        // The arrow 60 twips from the face's right edge; the label up to 15 before it.
        const QRect seta = cb->Seta()->geometry();
        EXPECT_EQ(seta.right() + 1, rosto.width() - px(60));
        const QRect rotulo = cb->lblMarcadas()->geometry();
        EXPECT_EQ(rotulo.topLeft(), QPoint(px(15), py(15)));
        EXPECT_EQ(rotulo.right() + 1, seta.left() - px(15));

        cb->AbrirFecharLista();
        const QRect lista = cb->ListaEmUso()->geometry();
        EXPECT_EQ(lista.left(), 0);
        // The open list is 15 twips narrower than the face and starts at the left edge.
        EXPECT_EQ(lista.width(), rosto.width() - px(15));
        if (c.paraBaixo) {
            EXPECT_EQ(lista.top(), rosto.bottom() + 1);
            EXPECT_EQ(cb->height(), lista.bottom() + 1);   // grown to the list's bottom
        } else {
            EXPECT_EQ(lista.bottom() + 1, rosto.top());
        }
        // Only the face and the open list take clicks.
        EXPECT_EQ(cb->mask(), QRegion(rosto) + QRegion(lista));
        cb->AbrirFecharLista();
        // With the list closed, only the face takes clicks.
        EXPECT_EQ(cb->mask(), QRegion(rosto));
        delete cb;
    }
    // The window under the empty part of the control stays clickable.
    combo->pCarregaCboUnidadeNegocio(2, false, false);
    auto* embaixo = new QLineEdit(&janela);
    // The line edit sits 25 pixels above the face, inside the control's rectangle but outside the
    // face.
    embaixo->setGeometry(combo->x() + 5, combo->y() + combo->picCombo()->y() - 25, 60, 20);
    embaixo->show();
    combo->show();
    combo->raise();
    // The mask leaves this spot to the window, so the line edit under it is the child found there.
    EXPECT_EQ(janela.childAt(embaixo->geometry().center()), embaixo);
    combo->AbrirFecharLista();
    ASSERT_TRUE(combo->ListaAberta());
    EXPECT_NE(janela.childAt(embaixo->geometry().center()), embaixo);   // the open list covers it
    combo->AbrirFecharLista();
    // Changing the side lays the control out at once.
    combo->ListaParaBaixo(true);
    EXPECT_EQ(combo->picCombo()->y(), 0);
}

TEST_F(ComboUnidades, AbrirEFecharALista) {
    unidadesPadrao();
    mostrar();
    auto* outro = new QLineEdit(&janela);
    outro->move(400, 400);
    outro->show();
    combo->show();
    combo->pCarregaCboUnidadeNegocio(2, false, false);
    auto* rosto = combo->picCombo();

    // The arrow opens the list and focus moves to it. Escape closes the list and returns focus to
    // the face.
    QTest::mouseClick(combo->Seta(), Qt::LeftButton);
    EXPECT_TRUE(combo->ListaAberta());
    QTRY_VERIFY(combo->ListaEmUso()->hasFocus());
    QTest::keyClick(combo->ListaEmUso(), Qt::Key_Escape);
    EXPECT_FALSE(combo->ListaAberta());
    EXPECT_TRUE(rosto->hasFocus());   // back on the face

    // Each of these keys on the face opens the list, and the same key pressed again closes it.
    for (Qt::Key k : {Qt::Key_F4, Qt::Key_Down, Qt::Key_Up, Qt::Key_Return, Qt::Key_Space}) {
        SCOPED_TRACE(k);
        rosto->setFocus();
        QTest::keyClick(rosto, k);
        EXPECT_TRUE(combo->ListaAberta());
        rosto->setFocus();
        QTest::keyClick(rosto, k);
        EXPECT_FALSE(combo->ListaAberta());
    }
    // Clicks on the face and on the label; a double click opens and closes.
    QTest::mouseClick(rosto, Qt::LeftButton, {}, QPoint(rosto->width() / 2, 3));
    EXPECT_TRUE(combo->ListaAberta());
    QTest::mouseClick(combo->lblMarcadas(), Qt::LeftButton);
    EXPECT_FALSE(combo->ListaAberta());
    // A double click: a click, the double click, its release.
    QTest::mouseClick(combo->lblMarcadas(), Qt::LeftButton);
    QTest::mouseDClick(combo->lblMarcadas(), Qt::LeftButton);
    QTest::mouseRelease(combo->lblMarcadas(), Qt::LeftButton);
    // After the click, double click and release the list ends closed, as it was before the
    // sequence.
    EXPECT_FALSE(combo->ListaAberta());

    // The focus leaving the control closes the list.
    QTest::mouseClick(combo->Seta(), Qt::LeftButton);
    ASSERT_TRUE(combo->ListaAberta());
    outro->setFocus();
    QTRY_VERIFY(!combo->ListaAberta());

    // The list is closed here, yet pFecharLista(false) ends with it open. Only pFecharLista(true)
    // ends with it closed.
    combo->pFecharLista(false);
    EXPECT_TRUE(combo->ListaAberta());
    combo->pFecharLista(true);
    EXPECT_FALSE(combo->ListaAberta());

    // Focus look of the face.
    rosto->setFocus();
    // The focused face shows a blue label with white text, and focus elsewhere brings back white
    // with black. Focus arrives through events, hence the waiting checks.
    QTRY_COMPARE(combo->lblMarcadas()->palette().color(QPalette::Window), QColor(0x33, 0x5E, 0xA8));
    EXPECT_EQ(combo->lblMarcadas()->palette().color(QPalette::WindowText), QColor(Qt::white));
    outro->setFocus();
    QTRY_COMPARE(combo->lblMarcadas()->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_EQ(combo->lblMarcadas()->palette().color(QPalette::WindowText), QColor(Qt::black));
}

// A palette set from outside on the background role reaches both the face and the label. BackColor
// reads it as 0xBBGGRR: FF,FF,C0 gives 0xC0FFFF.
TEST_F(ComboUnidades, CorDadaDeForaEPropriedadesPorNome) {
    unidadesPadrao();
    combo->pCarregaCboUnidadeNegocio(2, false, false);
    const QColor amarelo(0xFF, 0xFF, 0xC0);
    QPalette p = combo->palette();
    p.setColor(combo->backgroundRole(), amarelo);
    combo->setPalette(p);
    EXPECT_EQ(combo->picCombo()->palette().color(QPalette::Window), amarelo);
    EXPECT_EQ(combo->lblMarcadas()->palette().color(QPalette::Window), amarelo);
    EXPECT_EQ(combo->BackColor(), 0xC0FFFFul);
    // Properties set by name go through Qt's property system and act like the setters: the colour,
    // the side and Enabled each take effect at once.
    combo->setProperty("BackColor", 0xFFFFFF);
    EXPECT_EQ(combo->lblMarcadas()->palette().color(QPalette::Window), QColor(Qt::white));
    combo->setProperty("ListaParaBaixo", true);
    EXPECT_EQ(combo->picCombo()->y(), 0);
    combo->setProperty("Enabled", false);
    EXPECT_FALSE(combo->Seta()->isEnabled());
}

TEST_F(ComboUnidades, SacolaDePropriedades) {
    // The bag of a combo built from an empty bag, which holds the defaults.
    const QVariantMap padrao = combo->GravarPropriedades();
    const QVariantMap esperado{{"Enabled", true},         {"Nao_Mostrar_Concentradora", false},
                               {"MultiplaSelecao", true}, {"ItensNaLista", 8},
                               {"ListaParaBaixo", false}, {"BackColor", qlonglong(0xFFFFFF)},
                               {"FontName", "MS Sans Serif"}, {"FontSize", 8}};
    ASSERT_EQ(padrao.keys(), esperado.keys());
    // Values are compared as text, so an int and a qlonglong with the same number match.
    for (const QString& k : esperado.keys()) EXPECT_EQ(padrao[k].toString(), esperado[k].toString()) << k.toStdString();

    // Every property differs from its default, so the written bag shows that each one was read.
    const QVariantMap outra{{"Enabled", false},          {"Nao_Mostrar_Concentradora", true},
                            {"MultiplaSelecao", false},  {"ItensNaLista", 5},
                            {"ListaParaBaixo", true},    {"BackColor", qlonglong(0xC0FFFF)},
                            {"FontName", "DejaVu Sans"}, {"FontSize", 11}};
    auto* cb = novo(outra);
    const QVariantMap lida = cb->GravarPropriedades();
    for (const QString& k : outra.keys()) EXPECT_EQ(lida[k].toString(), outra[k].toString()) << k.toStdString();
    // The colour read from the bag is only kept; set at run time it reaches the face.
    EXPECT_EQ(cb->picCombo()->palette().color(QPalette::Window), QColor(Qt::white));
    // 0xC0FFFF in 0xBBGGRR order is the colour FF,FF,C0 on the face.
    cb->BackColor(0xC0FFFF);
    EXPECT_EQ(cb->picCombo()->palette().color(QPalette::Window), QColor(0xFF, 0xFF, 0xC0));
    EXPECT_EQ(cb->lstSelecionadas()->font().pointSize(), 11);
    EXPECT_EQ(cb->lblMarcadas()->font().pointSize(), 11);
    EXPECT_FALSE(cb->Seta()->isEnabled());
    // MultiplaSelecao false puts the selection list in use.
    EXPECT_EQ(cb->ListaEmUso(), cb->lstSelecionadas());
}

} // namespace
} // namespace nerim::teste
