/*
 * Tests for the grid widget Grade, driven with real Qt input events. Each row is added as
 * tab-separated text and keeps a bookmark, its insertion number, which sorting does not change.
 * The grid's API takes column numbers and bookmarks, while the Qt view can hide columns and
 * reorder rows. Callbacks (InitColumnProps, RowLoaded, KeyPress, MouseDown, DblClick) are checked
 * for when they fire and what they receive: key codes, button and shift masks, and twips. Further
 * tests cover named cell styles, theme colours in the 0xBBGGRR form, what a screen reader sees,
 * and the conversion between twips and pixels.
 */
#include "ui/grade.h"

#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

using nerim::ui::CorVB;
using nerim::ui::EstiloGrade;
using nerim::ui::Grade;
using nerim::ui::PixelsParaTwips;
using nerim::ui::TwipsParaPixels;

namespace {

// A shown grid with the consultation window's columns and `linhas` rows
// "Lr\tr\tr*10".
std::unique_ptr<Grade> gradeMostrada(int linhas) {
    // The handler captures the raw pointer rather than the unique_ptr, because the unique_ptr is
    // moved out on return while the widget itself stays where it is.
    auto g = std::make_unique<Grade>();
    g->resize(500, 400);
    g->InitColumnProps = [p = g.get()] {
        p->DefinirColunas(3);
        p->ColunaCaption(0, "Tributos");
        // Widths are in twips. At 96 dpi, 1800 twips is 1.25 inch, or 120 px, and 1200 twips is 80
        // px.
        p->ColunaLargura(0, 1800);
        p->ColunaCaption(1, "Nerim");
        p->ColunaLargura(1, 1200);
        // Alignment 1 is right-aligned, as GradeColunas.AlinhamentoValeParaCelulasNovasEExistentes
        // checks; 0 is left.
        p->ColunaAlinhamento(1, 1);
        p->ColunaCaption(2, "Pradex");
        p->ColunaLargura(2, 1200);
        p->ColunaAlinhamento(2, 1);
    };
    // The height is in twips: 269.8583 * 96 / 1440 ≈ 17.99, so the row is about 18 px at 96 dpi.
    g->AlturaLinha(269.8583);
    g->show();
    // Clicks are aimed with visualRect, which is only meaningful once the window is laid out and
    // exposed.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(g.get(), 10000));
    for (int r = 0; r < linhas; ++r)
        g->AdicionarItem(QString("L%1\t%1\t%2").arg(r).arg(r * 10));
    return g;
}

// The point is in viewport coordinates, which is where QTest sends the mouse events below.
QPoint centroDaLinha(const Grade& g, int linha, int col = 0) {
    return g.visualRect(g.model()->index(linha, col)).center();
}

// Reads every grid column of one bookmark through Valor, which takes the column first and the
// bookmark second.
std::vector<std::string> valores(const Grade& g, int bookmark) {
    std::vector<std::string> v;
    for (int c = 0; c < g.Colunas(); ++c) v.push_back(g.Valor(c, bookmark).toStdString());
    return v;
}

// Goes through the view's model, so its column numbers shift when a column is hidden, unlike
// Valor's.
QVariant dado(const Grade& g, int linha, int col, int papel) { return g.model()->index(linha, col).data(papel); }

int alinhamento(const Grade& g, int linha, int col) {
    // Keeps only the horizontal bits, because the role may also carry vertical alignment.
    return dado(g, linha, col, Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask;
}

double dpiEsperado() {
    // The DPI the test run is set up for. With no variable set it is 96, and
    // Twips.ConversaoNoDpiDaTela compares it with logical DPI times device pixel ratio.
    const QByteArray v = qgetenv("NERIM_UI_DPI");
    return v.isEmpty() ? 96.0 : v.toDouble();
}

} // namespace

// --- rows and cells

struct CasoLinha {
    const char* nome;
    int colunasAntes;
    QString texto;
    int colunasDepois;
    std::vector<std::string> celulas;
};
// Gives gtest the case name for failure messages instead of a byte dump.
void PrintTo(const CasoLinha& c, std::ostream* os) { *os << c.nome; }

class GradeLinhas : public ::testing::TestWithParam<CasoLinha> {};

// The row under test sits between two others so the effect of its tabs on its neighbours can be
// seen.
TEST_P(GradeLinhas, CelulasDeUmTextoComTabs) {
    const CasoLinha& c = GetParam();
    Grade g;
    g.DefinirColunas(c.colunasAntes);
    g.AdicionarItem("antes");
    g.AdicionarItem(c.texto);
    g.AdicionarItem("depois");
    EXPECT_EQ(g.Linhas(), 3);
    // More fields than columns add columns ("sobrando" goes from 3 to 4); fewer fields pad with
    // empty cells.
    EXPECT_EQ(g.Colunas(), c.colunasDepois);
    // With no sorting the second row added is bookmark 1.
    EXPECT_EQ(valores(g, 1), c.celulas);
    // The neighbours keep their first cell and gain empty ones.
    EXPECT_EQ(g.Valor(0, 0), "antes");
    EXPECT_EQ(g.Valor(0, 2), "depois");
    // Unsorted, each view row's bookmark is its insertion number.
    for (int n = 0; n < 3; ++n) EXPECT_EQ(g.BookmarkDaLinha(n), n);
}

// "brancos_guardados" shows cells are not trimmed, and "sem_colunas" shows a grid with 0 columns
// takes its count from the first row.
INSTANTIATE_TEST_SUITE_P(
    Casos, GradeLinhas,
    ::testing::Values(
        CasoLinha{"completa", 3, "a\tb\tc", 3, {"a", "b", "c"}},
        CasoLinha{"faltando", 3, "a\tb", 3, {"a", "b", ""}},
        CasoLinha{"sobrando_cria_colunas", 3, "a\tb\tc\td", 4, {"a", "b", "c", "d"}},
        CasoLinha{"vazia", 3, "", 3, {"", "", ""}},
        CasoLinha{"so_tabs", 3, "\t\t", 3, {"", "", ""}},
        CasoLinha{"celula_vazia_no_meio", 3, "a\t\tc", 3, {"a", "", "c"}},
        CasoLinha{"brancos_guardados", 3, " a \t  \tc ", 3, {" a ", "  ", "c "}},
        CasoLinha{"sem_colunas", 0, "x\ty", 2, {"x", "y"}},
        CasoLinha{"quinta_coluna_vazia", 5, "d\tf\tSim\t<x/>", 5, {"d", "f", "Sim", "<x/>", ""}}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(GradeBookmarks, ForaDoAlcanceEColunaInexistente) {
    Grade g;
    g.DefinirColunas(2);
    g.AdicionarItem("a\tb");
    // BookmarkDaLinha returns -1 for view rows outside 0..Linhas()-1; here only row 0 exists.
    EXPECT_EQ(g.BookmarkDaLinha(-1), -1);
    EXPECT_EQ(g.BookmarkDaLinha(1), -1);
    // Valor(column, bookmark) gives "" for a bookmark that does not exist (1), a negative column,
    // or a column past the last (2 of 2).
    EXPECT_EQ(g.Valor(0, 1), "");
    EXPECT_EQ(g.Valor(-1, 0), "");
    EXPECT_EQ(g.Valor(2, 0), "");
    EXPECT_EQ(g.LinhaAtual(), -1);
    // The one-argument Valor reads the current row, and there is none before any click or
    // setCurrentIndex.
    EXPECT_EQ(g.Valor(0), "");   // no current row
}

// RemoverTodos clears rows, selection and the current row, and the next row added gets bookmark 0
// again.
TEST(GradeBookmarks, RemoverTodosRecomecaDoZero) {
    Grade g;
    std::vector<int> carregadas;
    g.RowLoaded = [&](int bm) { carregadas.push_back(bm); };
    g.AdicionarItem("a");
    g.AdicionarItem("b");
    g.selectRow(1);
    g.RemoverTodos();
    EXPECT_EQ(g.Linhas(), 0);
    EXPECT_TRUE(g.Selecionados().empty());
    EXPECT_EQ(g.LinhaAtual(), -1);
    g.AdicionarItem("c");
    // RowLoaded reports 0 and 1, then 0 again after the reset.
    EXPECT_EQ(carregadas, (std::vector<int>{0, 1, 0}));
    EXPECT_EQ(g.Valor(0, 0), "c");
    // The single column that "a" created is kept by RemoverTodos.
    EXPECT_EQ(g.Colunas(), 1);   // columns survive
}

// Sorting by column 0 puts "a", "b", "c" at rows 0..2, which are bookmarks 2, 0, 1. Valor still
// addresses rows by bookmark.
TEST(GradeBookmarks, OrdenarNaoMudaOsBookmarks) {
    Grade g;
    g.AdicionarItem("b\t1");
    g.AdicionarItem("c\t2");
    g.AdicionarItem("a\t0");
    g.sortByColumn(0, Qt::AscendingOrder);
    EXPECT_EQ(g.BookmarkDaLinha(0), 2);
    EXPECT_EQ(g.BookmarkDaLinha(2), 1);
    EXPECT_EQ(g.Valor(1, 2), "0");
    g.setCurrentIndex(g.model()->index(0, 0));
    // LinhaAtual answers with a bookmark, not a view row: view row 0 is bookmark 2.
    EXPECT_EQ(g.LinhaAtual(), 2);
    EXPECT_EQ(g.Valor(0), "a");
    // A row added while sorting is on goes in whole.
    g.setSortingEnabled(true);
    // "0" sorts before "a", so the new row lands at view row 0. Both of its cells must end up
    // under bookmark 3.
    g.AdicionarItem("0\tz");
    EXPECT_EQ(g.Valor(0, 3), "0");
    EXPECT_EQ(g.Valor(1, 3), "z");
    EXPECT_EQ(g.BookmarkDaLinha(0), 3);
}

// A column of width 0 leaves the view but keeps its data for Valor.
TEST(GradeColunas, LarguraZeroEscondeEGuardaOsDados) {
    Grade g;
    g.DefinirColunas(4);
    g.ColunaLargura(3, 0);
    g.AdicionarItem("n\tncm\tean\t7");
    // Not in the view at all (nor, through it, for a screen reader).
    EXPECT_EQ(g.ColunaNaVista(3), -1);
    EXPECT_EQ(g.model()->columnCount(), 3);
    EXPECT_EQ(g.ColunaLargura(3), 0);
    EXPECT_EQ(g.Valor(3, 0), "7");
    g.setCurrentIndex(g.model()->index(0, 0));
    EXPECT_EQ(g.Valor(3), "7");
    g.ColunaLargura(1, 0);   // a hidden column in the middle: the view's columns shift
    // With grid column 1 hidden, view column 1 shows grid column 2 ("ean"), while Valor(2, 0)
    // still names it by grid number.
    EXPECT_EQ(dado(g, 0, 1, Qt::DisplayRole).toString(), "ean");
    EXPECT_EQ(g.Valor(2, 0), "ean");
    g.ColunaLargura(1, 1400);
    g.ColunaLargura(3, 1440);
    // Giving both columns a width again brings grid column 3 back at view column 3, and its stored
    // width comes back exactly.
    EXPECT_EQ(g.ColunaNaVista(3), 3);
    EXPECT_EQ(dado(g, 0, 3, Qt::DisplayRole).toString(), "7");
    EXPECT_EQ(g.ColunaLargura(3), 1440);
    EXPECT_EQ(g.Valor(3, 0), "7");
}

// Setting a caption or alignment on a column past the last one grows the grid up to that column,
// with defaults for the columns in between. A negative column is ignored.
TEST(GradeColunas, PropriedadesAlemDaUltimaCriamColunas) {
    Grade g;
    g.ColunaCaption(2, "Pradex");
    EXPECT_EQ(g.Colunas(), 3);
    EXPECT_EQ(g.ColunaCaption(2), "Pradex");
    EXPECT_EQ(g.ColunaCaption(0), "");
    g.ColunaAlinhamento(4, 1);
    EXPECT_EQ(g.Colunas(), 5);
    EXPECT_EQ(g.ColunaAlinhamento(4), 1);
    EXPECT_EQ(g.ColunaAlinhamento(3), 0);
    g.ColunaCaption(-1, "x");
    EXPECT_EQ(g.Colunas(), 5);
}

// Alignment set after a row exists reaches that row's cells, and rows added later get it as well.
// Going back to 0 resets the existing cells.
TEST(GradeColunas, AlinhamentoValeParaCelulasNovasEExistentes) {
    Grade g;
    g.DefinirColunas(2);
    g.AdicionarItem("a\t1");
    g.ColunaAlinhamento(1, 1);
    g.AdicionarItem("b\t2");
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(alinhamento(g, r, 1), Qt::AlignRight) << r;
        EXPECT_EQ(alinhamento(g, r, 0), Qt::AlignLeft) << r;
    }
    g.ColunaAlinhamento(1, 0);
    EXPECT_EQ(alinhamento(g, 0, 1), Qt::AlignLeft);
}

// Neither a double click nor a direct edit() call opens an editor, and the cell keeps "0", row 0's
// second field.
TEST(GradeColunas, SomenteLeitura) {
    auto g = gradeMostrada(2);
    EXPECT_EQ(g->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_FALSE(g->model()->flags(g->model()->index(0, 1)) & Qt::ItemIsEditable);
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, centroDaLinha(*g, 0, 1));
    g->edit(g->model()->index(0, 1));
    EXPECT_EQ(g->findChild<QLineEdit*>(), nullptr);
    EXPECT_EQ(g->Valor(1, 0), "0");
}

// --- selection

struct Passo {
    // Clique to CliqueShift take a view row in valor; Tecla and TeclaShift take a Qt::Key.
    enum Tipo { Clique, CliqueCtrl, CliqueShift, Tecla, TeclaShift } tipo;
    int valor;   // row, or key
};

struct CasoSelecao {
    const char* nome;
    std::vector<Passo> passos;
    std::vector<int> selecionados;
    int atual;
};
void PrintTo(const CasoSelecao& c, std::ostream* os) { *os << c.nome; }

class GradeSelecao : public ::testing::TestWithParam<CasoSelecao> {};

// Selecionados returns bookmarks in the order they were selected, not in row order.
TEST_P(GradeSelecao, PrimeiroSelecionadoPrimeiro) {
    const CasoSelecao& c = GetParam();
    auto g = gradeMostrada(8);
    for (const Passo& p : c.passos) {
        switch (p.tipo) {
        case Passo::Clique:
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, centroDaLinha(*g, p.valor));
            break;
        case Passo::CliqueCtrl:
            QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::ControlModifier, centroDaLinha(*g, p.valor));
            break;
        case Passo::CliqueShift:
            QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::ShiftModifier, centroDaLinha(*g, p.valor));
            break;
        case Passo::Tecla:
            QTest::keyClick(g.get(), static_cast<Qt::Key>(p.valor));
            break;
        case Passo::TeclaShift:
            QTest::keyClick(g.get(), static_cast<Qt::Key>(p.valor), Qt::ShiftModifier);
            break;
        }
    }
    EXPECT_EQ(g->Selecionados(), c.selecionados);
    EXPECT_EQ(g->LinhaAtual(), c.atual);
}

// In "ctrl_desmarca_o_primeiro", Ctrl-clicking the selected row 4 unselects it, but row 4 stays
// current. In "shift_para_cima_mantem_a_ancora", the anchor 5 is listed first, then 2, 3, 4.
INSTANTIATE_TEST_SUITE_P(
    Casos, GradeSelecao,
    ::testing::Values(
        CasoSelecao{"nada", {}, {}, -1},
        CasoSelecao{"um_clique", {{Passo::Clique, 2}}, {2}, 2},
        CasoSelecao{"clique_troca", {{Passo::Clique, 2}, {Passo::Clique, 5}}, {5}, 5},
        CasoSelecao{"ctrl_na_ordem_dos_cliques",
                    {{Passo::Clique, 3}, {Passo::CliqueCtrl, 1}, {Passo::CliqueCtrl, 6}},
                    {3, 1, 6}, 6},
        CasoSelecao{"ctrl_desmarca_o_primeiro",
                    {{Passo::Clique, 4}, {Passo::CliqueCtrl, 0}, {Passo::CliqueCtrl, 4}},
                    {0}, 4},
        CasoSelecao{"desmarcado_e_remarcado_vai_para_o_fim",
                    {{Passo::Clique, 4}, {Passo::CliqueCtrl, 0}, {Passo::CliqueCtrl, 4}, {Passo::CliqueCtrl, 4}},
                    {0, 4}, 4},
        CasoSelecao{"shift_para_cima_mantem_a_ancora",
                    {{Passo::Clique, 5}, {Passo::CliqueShift, 2}},
                    {5, 2, 3, 4}, 2},
        CasoSelecao{"seta_seleciona", {{Passo::Clique, 2}, {Passo::Tecla, Qt::Key_Down}}, {3}, 3},
        CasoSelecao{"shift_seta_estende",
                    {{Passo::Clique, 2}, {Passo::TeclaShift, Qt::Key_Down}, {Passo::TeclaShift, Qt::Key_Down}},
                    {2, 3, 4}, 4}),
    [](const auto& info) { return std::string(info.param.nome); });

// Rows selected by the program are recorded in order too. MultiSelection makes the second
// selectRow add to the selection instead of replacing it.
TEST(GradeSelecao, SelecaoPeloProgramaEntraNaOrdem) {
    Grade g;
    for (int i = 0; i < 4; ++i) g.AdicionarItem(QString::number(i));
    g.setSelectionMode(QAbstractItemView::MultiSelection);
    g.selectRow(3);
    g.selectRow(0);
    EXPECT_EQ(g.Selecionados(), (std::vector<int>{3, 0}));
}

// --- keyboard

struct CasoTecla {
    const char* nome;
    int linhaInicial;
    Qt::Key tecla;
    // Paging depends on how many rows fit, so PageDown and PageUp get their own test.
    int linhaFinal;   // -1: checked apart (paging)
};
void PrintTo(const CasoTecla& c, std::ostream* os) { *os << c.nome; }

class GradeTeclado : public ::testing::TestWithParam<CasoTecla> {};

// Each navigation key moves the current row and also leaves exactly that row selected.
TEST_P(GradeTeclado, NavegacaoSelecionaALinha) {
    const CasoTecla& c = GetParam();
    auto g = gradeMostrada(10);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, centroDaLinha(*g, c.linhaInicial));
    QTest::keyClick(g.get(), c.tecla);
    EXPECT_EQ(g->LinhaAtual(), c.linhaFinal);
    EXPECT_EQ(g->Selecionados(), (std::vector<int>{c.linhaFinal}));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, GradeTeclado,
    ::testing::Values(CasoTecla{"baixo", 2, Qt::Key_Down, 3}, CasoTecla{"cima", 2, Qt::Key_Up, 1},
                      CasoTecla{"cima_no_topo", 0, Qt::Key_Up, 0}, CasoTecla{"baixo_no_fim", 9, Qt::Key_Down, 9},
                      CasoTecla{"home", 5, Qt::Key_Home, 0}, CasoTecla{"end", 2, Qt::Key_End, 9}),
    [](const auto& info) { return std::string(info.param.nome); });

// With 60 rows of about 18 px in a 400 px grid, not all fit. PageDown has to move further than one
// row, and PageUp has to return to the top.
TEST(GradeTecladoPaginas, PageDownEPageUp) {
    auto g = gradeMostrada(60);   // more rows than fit
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, centroDaLinha(*g, 0));
    QTest::keyClick(g.get(), Qt::Key_PageDown);
    const int depois = g->LinhaAtual();
    EXPECT_GT(depois, 1);
    EXPECT_EQ(g->Selecionados(), (std::vector<int>{depois}));
    QTest::keyClick(g.get(), Qt::Key_PageUp);
    EXPECT_EQ(g->LinhaAtual(), 0);
}

// With no selection, a focus-in event selects the current row; the assertion first makes sure
// there is one.
TEST(GradeTecladoFoco, EntrarNaGradeSelecionaALinhaAtual) {
    auto g = gradeMostrada(3);
    ASSERT_TRUE(g->Selecionados().empty());
    QFocusEvent entrada(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(g.get(), &entrada);
    ASSERT_GE(g->LinhaAtual(), 0);
    EXPECT_EQ(g->Selecionados(), (std::vector<int>{g->LinhaAtual()}));
}

// When caractere is set, the key is sent as text. Shifted characters such as 'A' and '&' need this
// so the handler sees the typed character.
struct CasoKeyPress {
    const char* nome;
    Qt::Key tecla;
    Qt::KeyboardModifiers mods;
    std::vector<int> recebidos;
    char caractere = 0;   // typed as this text instead of the key
};
void PrintTo(const CasoKeyPress& c, std::ostream* os) { *os << c.nome; }

class GradeKeyPress : public ::testing::TestWithParam<CasoKeyPress> {};

// KeyPress gets character codes: 13 for either Enter, 27 for Escape, and letters as typed ('a' or
// 'A'). Arrows and F2 never reach it.
TEST_P(GradeKeyPress, CodigoDaTecla) {
    const CasoKeyPress& c = GetParam();
    auto g = gradeMostrada(3);
    std::vector<int> recebidos;
    g->KeyPress = [&](int& k) { recebidos.push_back(k); };
    if (c.caractere)
        QTest::keyClick(g.get(), c.caractere, c.mods);
    else
        QTest::keyClick(g.get(), c.tecla, c.mods);
    EXPECT_EQ(recebidos, c.recebidos);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, GradeKeyPress,
    ::testing::Values(CasoKeyPress{"enter", Qt::Key_Return, {}, {13}},
                      CasoKeyPress{"enter_do_teclado_numerico", Qt::Key_Enter, Qt::KeypadModifier, {13}},
                      CasoKeyPress{"letra", Qt::Key_A, {}, {'a'}},
                      CasoKeyPress{"maiuscula", Qt::Key_A, Qt::ShiftModifier, {'A'}, 'A'},
                      CasoKeyPress{"e_comercial", Qt::Key_Ampersand, Qt::ShiftModifier, {'&'}, '&'},
                      CasoKeyPress{"escape", Qt::Key_Escape, {}, {27}},
                      CasoKeyPress{"seta_nao_chega", Qt::Key_Down, {}, {}},
                      CasoKeyPress{"f2_nao_chega", Qt::Key_F2, {}, {}}),
    [](const auto& info) { return std::string(info.param.nome); });

// Typing a letter jumps to the first row starting with it. A handler that sets the code to 0
// swallows the key, so the current row stays on "abacate".
TEST(GradeKeyPressEngolir, ZeroEngoleATecla) {
    auto g = gradeMostrada(0);
    g->AdicionarItem("abacate");
    g->AdicionarItem("xarope");
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, centroDaLinha(*g, 0));
    // Typing searches the rows; swallowed, the 'x' finds nothing.
    g->KeyPress = [](int& k) {
        if (k == 'x') k = 0;
    };
    QTest::keyClick(g.get(), Qt::Key_X);
    EXPECT_EQ(g->LinhaAtual(), 0);
    g->KeyPress = [](int&) {};
    QTest::keyClick(g.get(), Qt::Key_X);
    // With a handler that passes keys through, 'x' reaches "xarope" at row 1.
    EXPECT_EQ(g->LinhaAtual(), 1);
}

// Without a KeyPress handler, Return reaches the dialog's default button. With a handler set, it
// does not, even though this handler leaves the code at 13.
TEST(GradeKeyPressEnter, EnterTratadoNaoChegaAoBotaoPadrao) {
    QDialog d;
    auto* layout = new QVBoxLayout(&d);
    auto* g = new Grade(&d);
    auto* ok = new QPushButton("OK", &d);
    layout->addWidget(g);
    layout->addWidget(ok);
    ok->setDefault(true);
    int cliques = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++cliques; });
    g->AdicionarItem("a");
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d, 10000));

    // Without a handler Enter goes on to the dialog, as in any Qt table.
    QTest::keyClick(g, Qt::Key_Return);
    EXPECT_EQ(cliques, 1);

    int escolhas = 0;
    g->KeyPress = [&](int& k) {
        if (k == 13) ++escolhas;
    };
    QTest::keyClick(g, Qt::Key_Return);
    EXPECT_EQ(escolhas, 1);
    EXPECT_EQ(cliques, 1);
}

// --- mouse

struct CasoMouse {
    const char* nome;
    Qt::MouseButton botao;
    Qt::KeyboardModifiers mods;
    int botaoVB;
    int shiftVB;
};
void PrintTo(const CasoMouse& c, std::ostream* os) { *os << c.nome; }

class GradeMouseDown : public ::testing::TestWithParam<CasoMouse> {};

// MouseDown gets the button as 1, 2 or 4, and Shift, Ctrl and Alt as bits 1, 2 and 4. x and y are
// twips measured from the grid's own corner, not the viewport's.
TEST_P(GradeMouseDown, BotaoShiftEPosicaoEmTwips) {
    const CasoMouse& c = GetParam();
    auto g = gradeMostrada(3);
    struct Chamada {
        int botao, shift, linhaAtual;
        double x, y;
    };
    std::vector<Chamada> chamadas;
    g->MouseDown = [&](int b, int s, double x, double y) { chamadas.push_back({b, s, g->LinhaAtual(), x, y}); };
    const QPoint noViewport = centroDaLinha(*g, 1, 1);
    QTest::mouseClick(g->viewport(), c.botao, c.mods, noViewport);
    ASSERT_EQ(chamadas.size(), 1u);
    EXPECT_EQ(chamadas[0].botao, c.botaoVB);
    EXPECT_EQ(chamadas[0].shift, c.shiftVB);
    // Relative to the grid (header and frame included), 1440 twips an inch.
    const QPoint naGrade = g->viewport()->mapTo(g.get(), noViewport);
    // The header above the viewport makes the grid's y larger, which shows the header is counted.
    EXPECT_GT(naGrade.y(), noViewport.y());
    // At 96 dpi, x = 60 px becomes 60 * 1440 / 96 = 900 twips.
    EXPECT_NEAR(chamadas[0].x, naGrade.x() * 1440.0 / g->screen()->logicalDotsPerInchX(), 1e-6);
    EXPECT_NEAR(chamadas[0].y, naGrade.y() * 1440.0 / g->screen()->logicalDotsPerInchY(), 1e-6);
    // A plain right click moves the current row to the clicked one before MouseDown runs.
    if (c.botao == Qt::RightButton && c.mods == Qt::NoModifier) {
        EXPECT_EQ(chamadas[0].linhaAtual, 1);
    }
}

// "esquerdo_ctrl_alt_shift" gives 1 + 2 + 4 = 7.
INSTANTIATE_TEST_SUITE_P(
    Casos, GradeMouseDown,
    ::testing::Values(CasoMouse{"esquerdo", Qt::LeftButton, {}, 1, 0},
                      CasoMouse{"direito", Qt::RightButton, {}, 2, 0},
                      CasoMouse{"meio", Qt::MiddleButton, {}, 4, 0},
                      CasoMouse{"direito_shift", Qt::RightButton, Qt::ShiftModifier, 2, 1},
                      CasoMouse{"esquerdo_ctrl", Qt::LeftButton, Qt::ControlModifier, 1, 2},
                      CasoMouse{"direito_alt", Qt::RightButton, Qt::AltModifier, 2, 4},
                      CasoMouse{"esquerdo_ctrl_alt_shift", Qt::LeftButton,
                                Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier, 1, 7}),
    [](const auto& info) { return std::string(info.param.nome); });

// DblClick fires only for the left button, and when it runs the double-clicked row (bookmark 2) is
// already the first selected one.
TEST(GradeDblClick, BotaoEsquerdoNaLinha) {
    auto g = gradeMostrada(3);
    int duplos = 0;
    int bookmarkNoDuplo = -2;
    g->DblClick = [&] {
        ++duplos;
        const auto sel = g->Selecionados();
        bookmarkNoDuplo = sel.empty() ? -1 : sel.front();
    };
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, centroDaLinha(*g, 2));
    EXPECT_EQ(duplos, 1);
    EXPECT_EQ(bookmarkNoDuplo, 2);
    QTest::mouseDClick(g->viewport(), Qt::RightButton, {}, centroDaLinha(*g, 1));
    EXPECT_EQ(duplos, 1);
}

// --- events of the filling

struct CasoInit {
    const char* nome;
    bool mostrarAntes;          // the grid is shown before any row
    bool handlerDepoisDeMostrar;
    bool handlerDepoisDaPrimeira;
    bool colunasAntes;          // the window calls DefinirColunas before
    std::vector<std::string> log;
};
void PrintTo(const CasoInit& c, std::ostream* os) { *os << c.nome; }

class GradeInitColumnProps : public ::testing::TestWithParam<CasoInit> {};

// InitColumnProps runs once: when the grid is shown, or else just before the first row. It does
// not run again after RemoverTodos or after hiding and showing. A handler set after the first row
// is never called.
TEST_P(GradeInitColumnProps, UmaVezAntesDaPrimeiraLinha) {
    const CasoInit& c = GetParam();
    Grade g;
    std::vector<std::string> log;
    auto handler = [&] {
        log.push_back("init");
        // Columns set here already shape the first row.
        g.DefinirColunas(3);
        g.ColunaAlinhamento(1, 1);
    };
    g.RowLoaded = [&](int bm) { log.push_back("row" + std::to_string(bm)); };
    // Columns defined before do not stop the handler from running, and its DefinirColunas(3) wins.
    if (c.colunasAntes) g.DefinirColunas(2);
    if (!c.handlerDepoisDeMostrar && !c.handlerDepoisDaPrimeira) g.InitColumnProps = handler;
    if (c.mostrarAntes) {
        g.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&g, 10000));
        log.push_back("show");
    }
    if (c.handlerDepoisDeMostrar) g.InitColumnProps = handler;
    g.AdicionarItem("a\t1");
    if (c.handlerDepoisDaPrimeira) g.InitColumnProps = handler;
    g.AdicionarItem("b\t2");
    g.RemoverTodos();
    g.AdicionarItem("c\t3");
    g.hide();
    g.show();
    EXPECT_EQ(log, c.log);
    // When the handler never ran, the grid keeps the two columns from the rows, so these checks do
    // not apply.
    if (!c.handlerDepoisDaPrimeira) {
        EXPECT_EQ(g.Colunas(), 3);
        EXPECT_EQ(alinhamento(g, 0, 1), Qt::AlignRight);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, GradeInitColumnProps,
    ::testing::Values(
        CasoInit{"na_primeira_linha", false, false, false, false, {"init", "row0", "row1", "row0"}},
        CasoInit{"ao_mostrar", true, false, false, false, {"init", "show", "row0", "row1", "row0"}},
        CasoInit{"colunas_definidas_antes", false, false, false, true, {"init", "row0", "row1", "row0"}},
        CasoInit{"handler_depois_de_mostrar", true, true, false, false, {"show", "init", "row0", "row1", "row0"}},
        CasoInit{"handler_tarde_demais", false, false, true, false, {"row0", "row1", "row0"}}),
    [](const auto& info) { return std::string(info.param.nome); });

// RowLoaded fires after the whole row is filled, so its last cell is readable and Linhas() already
// counts it. "IPI" has an empty third cell.
TEST(GradeRowLoaded, CadaLinhaCompletaNaOrdem) {
    Grade g;
    g.DefinirColunas(3);
    std::vector<std::string> vistos;
    g.RowLoaded = [&](int bm) {
        vistos.push_back(std::to_string(bm) + ":" + g.Valor(0, bm).toStdString() + "|" +
                         g.Valor(2, bm).toStdString() + "#" + std::to_string(g.Linhas()));
    };
    g.AdicionarItem("NCM\t1\t2");
    g.AdicionarItem("CEST\t\t3");
    g.AdicionarItem("IPI");
    EXPECT_EQ(vistos, (std::vector<std::string>{"0:NCM|2#1", "1:CEST|3#2", "2:IPI|#3"}));
}

// --- style sets

TEST(GradeEstilo, RowLoadedMarcaAsLinhasDiferentes) {
    // The style is registered in InitColumnProps and applied from RowLoaded to each cell of a row
    // whose last two values differ.
    Grade g;
    bool diferencas = false;
    g.InitColumnProps = [&] {
        g.DefinirColunas(3);
        // EstiloGrade holds colour, bold and italic. CorVB(255) is red, because VB colours are
        // 0xBBGGRR.
        g.AdicionarEstilo("Reg_Diferente", EstiloGrade{CorVB(255), true, true});
    };
    g.RowLoaded = [&](int bm) {
        if (g.Valor(2, bm) != g.Valor(1, bm)) {
            for (int c = 0; c < g.Colunas(); ++c) g.EstiloCelula(c, bm, "Reg_Diferente");
            diferencas = true;
        }
    };
    g.AdicionarItem("NCM\t1234\t1234");
    // The comparison is exact, so "00" against "0 " (a trailing space) and "A" against "a" both
    // count as different. Only the NCM row matches.
    g.AdicionarItem("CST\t00\t0 ");
    g.AdicionarItem("IPI\tA\ta");
    EXPECT_TRUE(diferencas);
    for (int bm : {1, 2})
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(g.EstiloDaCelula(c, bm), "Reg_Diferente") << bm << "," << c;
            // The style reaches the model as foreground and font roles, which is what the view
            // paints with.
            EXPECT_EQ(dado(g, bm, c, Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
            EXPECT_TRUE(dado(g, bm, c, Qt::FontRole).value<QFont>().bold());
            EXPECT_TRUE(dado(g, bm, c, Qt::FontRole).value<QFont>().italic());
        }
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(g.EstiloDaCelula(c, 0), "");
        EXPECT_FALSE(dado(g, 0, c, Qt::FontRole).value<QFont>().bold());
    }
}

// An unknown style name does nothing. A bookmark or column that does not exist is ignored and does
// not add columns, so Colunas stays 2.
TEST(GradeEstilo, NomeDesconhecidoOuCelulaInexistenteNaoFazNada) {
    Grade g;
    g.AdicionarEstilo("Negrito", EstiloGrade{QColor(), true, false});
    g.AdicionarItem("a\tb");
    g.EstiloCelula(0, 0, "Outro");
    EXPECT_EQ(g.EstiloDaCelula(0, 0), "");
    g.EstiloCelula(0, 5, "Negrito");
    g.EstiloCelula(9, 0, "Negrito");
    EXPECT_EQ(g.Colunas(), 2);
    g.EstiloCelula(1, 0, "Negrito");
    EXPECT_EQ(g.EstiloDaCelula(1, 0), "Negrito");
    EXPECT_TRUE(dado(g, 0, 1, Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(dado(g, 0, 1, Qt::FontRole).value<QFont>().italic());
    // A later column gets styleable cells in the existing rows too.
    g.DefinirColunas(3);
    g.EstiloCelula(2, 0, "Negrito");
    EXPECT_EQ(g.EstiloDaCelula(2, 0), "Negrito");
    EXPECT_EQ(g.Valor(2, 0), "");
}

// --- appearance

TEST(GradeAparencia, ConfiguracoesDoTema) {
    Grade g;
    g.AdicionarItem("a");
    // 0xFCEADC in VB's 0xBBGGRR order becomes QColor(0xDC, 0xEA, 0xFC). Setting it turns on
    // alternating rows, and the getter returns the value as given.
    g.CorLinhaImpar(0xFCEADC);
    EXPECT_TRUE(g.alternatingRowColors());
    EXPECT_EQ(g.palette().color(QPalette::AlternateBase), QColor(0xDC, 0xEA, 0xFC));
    EXPECT_EQ(g.CorLinhaImpar(), 0xFCEADCul);

    // Values with the 0x80000000 bit set stand for system colours, as CoresVB checks: 0x8000000F
    // is Button and 0x80000010 is Dark. Plain 0xFFFFFF is white.
    g.CoresBisel(0x8000000F, 0x80000010, 0xFFFFFF, 0x8000000F);
    const QPalette cab = g.horizontalHeader()->palette();
    EXPECT_EQ(cab.color(QPalette::Button), QGuiApplication::palette().color(QPalette::Button));
    EXPECT_EQ(cab.color(QPalette::Dark), QGuiApplication::palette().color(QPalette::Dark));
    EXPECT_EQ(cab.color(QPalette::Light), QColor(Qt::white));

    // Divisores(0, 1) and (2, 0) hide the grid lines. (1, 1) draws them black and (2, 1) dark
    // gray.
    g.Divisores(0, 1);
    EXPECT_FALSE(g.showGrid());
    g.Divisores(2, 0);
    EXPECT_FALSE(g.showGrid());
    // The table's grid lines are drawn in the colour from this style hint, so that is where the
    // chosen colour is read back.
    const auto corDaGrade = [&g] {
        QStyleOptionViewItem opt;
        opt.initFrom(&g);
        return QColor::fromRgba(static_cast<QRgb>(g.style()->styleHint(QStyle::SH_Table_GridLineColor, &opt, &g)));
    };
    g.Divisores(1, 1);
    EXPECT_TRUE(g.showGrid());
    EXPECT_EQ(corDaGrade(), QColor(Qt::black));
    g.Divisores(2, 1);
    EXPECT_TRUE(g.showGrid());
    EXPECT_EQ(corDaGrade(), QColor(Qt::darkGray));

    g.PermitirArrastar(true);
    EXPECT_TRUE(g.dragEnabled());
    // Turning dragging off also clears the drag mode and the items' drag flag.
    g.PermitirArrastar(false);
    EXPECT_FALSE(g.dragEnabled());
    EXPECT_EQ(g.dragDropMode(), QAbstractItemView::NoDragDrop);
    EXPECT_FALSE(g.model()->flags(g.model()->index(0, 0)) & Qt::ItemIsDragEnabled);

    // Style 0 still selects whole rows.
    g.EstiloSelecaoLinha(0);
    EXPECT_EQ(g.EstiloSelecaoLinha(), 0);
    EXPECT_EQ(g.selectionBehavior(), QAbstractItemView::SelectRows);
    g.ContagemExata(true);
    EXPECT_TRUE(g.ContagemExata());
}

// The odd rows 1 and 3 are painted in the theme colour, and rows 0 and 2 share the base colour.
TEST(GradeAparencia, LinhaImparPintadaComACorDoTema) {
    auto g = gradeMostrada(4);
    g->CorLinhaImpar(0xFCEADC);
    const QImage img = g->viewport()->grab().toImage();
    const auto corNaLinha = [&](int linha) {
        const QRect r = g->visualRect(g->model()->index(linha, 0));
        // Right end of a left-aligned short text: background only.
        const QPointF p(r.right() - 4, r.center().y());
        // grab() returns device pixels, so the logical point is scaled by the pixel ratio.
        return img.pixelColor((p * g->viewport()->devicePixelRatioF()).toPoint());
    };
    EXPECT_EQ(corNaLinha(1), QColor(0xDC, 0xEA, 0xFC));
    EXPECT_EQ(corNaLinha(3), QColor(0xDC, 0xEA, 0xFC));
    EXPECT_NE(corNaLinha(0), QColor(0xDC, 0xEA, 0xFC));
    EXPECT_EQ(corNaLinha(0), corNaLinha(2));
}

// CorVB reads 0xBBGGRR: 0xCF9365 is red 0x65, green 0x93, blue 0xCF.
TEST(GradeAparencia, CoresVB) {
    EXPECT_EQ(CorVB(255), QColor(255, 0, 0));
    EXPECT_EQ(CorVB(0xFFFFFF), QColor(Qt::white));
    EXPECT_EQ(CorVB(0xCF9365), QColor(0x65, 0x93, 0xCF));
    EXPECT_EQ(CorVB(0x8000000F), QGuiApplication::palette().color(QPalette::Button));
    EXPECT_EQ(CorVB(0x80000010), QGuiApplication::palette().color(QPalette::Dark));
}

// A screen reader sees a table with the given name, cell (1, 2) holding "10" from row 1, and
// column captions as descriptions. A new Grade has a default accessible name.
TEST(GradeAcessibilidade, NomeECelulasLegiveis) {
    auto g = gradeMostrada(3);
    g->setAccessibleName("Grid_Prod");
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(g.get());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Table);
    EXPECT_EQ(iface->text(QAccessible::Name), "Grid_Prod");
    QAccessibleTableInterface* tabela = iface->tableInterface();
    ASSERT_NE(tabela, nullptr);
    EXPECT_EQ(tabela->rowCount(), 3);
    QAccessibleInterface* cel = tabela->cellAt(1, 2);
    ASSERT_NE(cel, nullptr);
    EXPECT_EQ(cel->text(QAccessible::Name), "10");
    EXPECT_EQ(tabela->columnDescription(2), "Pradex");
    EXPECT_EQ(Grade().accessibleName(), "Grade de dados");
}

// Only the columns shown reach a screen reader; a styled cell tells what
// its style means.
TEST(GradeAcessibilidade, SoAsColunasVisiveisEOQueOEstiloDiz) {
    auto g = gradeMostrada(0);
    g->ColunaCaption(3, "XML");
    g->ColunaLargura(3, 0);
    g->AdicionarEstilo("Reg_Diferente", EstiloGrade{CorVB(255), true, true, "Valor diferente do Nerim"});
    g->AdicionarItem("NCM\t1\t2\t<xml/>");
    for (int c = 0; c < 4; ++c) g->EstiloCelula(c, 0, "Reg_Diferente");
    g->AdicionarItem("CEST\t3\t3\t<xml/>");
    QAccessibleTableInterface* tabela = QAccessible::queryAccessibleInterface(g.get())->tableInterface();
    ASSERT_NE(tabela, nullptr);
    EXPECT_EQ(tabela->columnCount(), 3);
    for (int c = 0; c < tabela->columnCount(); ++c) EXPECT_NE(tabela->columnDescription(c), "XML") << c;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            QAccessibleInterface* cel = tabela->cellAt(r, c);
            ASSERT_NE(cel, nullptr);
            EXPECT_NE(cel->text(QAccessible::Name), "<xml/>");
            EXPECT_EQ(cel->text(QAccessible::Description), r == 0 ? "Valor diferente do Nerim" : "") << r << c;
        }
}

// A styled (differing) row keeps its colour when it is the selected one.
TEST(GradeAparencia, LinhaDiferenteSelecionadaContinuaVermelha) {
    // Counts strongly red pixels (red above 180, green and blue below 90) in a row's cells. When
    // the styled row is selected, at least half of its red must remain.
    auto g = gradeMostrada(0);
    g->AdicionarEstilo("Reg_Diferente", EstiloGrade{CorVB(255), true, true});
    g->AdicionarItem("NCM\t10063029\t10063021");
    for (int c = 0; c < 3; ++c) g->EstiloCelula(c, 0, "Reg_Diferente");
    g->AdicionarItem("CEST\t1\t1");
    const auto vermelhos = [&](int linha) {
        const QImage img = g->viewport()->grab().toImage();
        const double dpr = g->viewport()->devicePixelRatioF();
        QRect r;
        for (int c = 0; c < 3; ++c) r |= g->visualRect(g->model()->index(linha, c));
        int n = 0;
        for (int y = int(r.top() * dpr); y < int(r.bottom() * dpr); ++y)
            for (int x = int(r.left() * dpr); x < int(r.right() * dpr); ++x) {
                const QColor p = img.pixelColor(x, y);
                if (p.red() > 180 && p.green() < 90 && p.blue() < 90) ++n;
            }
        return n;
    };
    const int livre = vermelhos(0);
    // More than 20 red pixels before selection shows the red text was actually drawn, so the
    // comparison means something.
    ASSERT_GT(livre, 20);
    g->selectRow(0);
    EXPECT_GT(vermelhos(0), livre / 2);
    // The unstyled row has no red at all.
    EXPECT_EQ(vermelhos(1), 0);
}

// --- geometry in twips

TEST(Twips, ConversaoNoDpiDaTela) {
    Grade g;
    const double dpi = g.screen()->logicalDotsPerInchX();
    // Logical DPI times device pixel ratio is the DPI the run was set up with.
    EXPECT_NEAR(dpi * g.screen()->devicePixelRatio(), dpiEsperado(), 0.5);
    // 1440 twips is one inch, so it comes out as the logical DPI in pixels. With a null widget the
    // primary screen is used, and 720 twips is half an inch.
    EXPECT_EQ(TwipsParaPixels(1440, &g), std::lround(dpi));
    EXPECT_EQ(TwipsParaPixels(720, nullptr), std::lround(QGuiApplication::primaryScreen()->logicalDotsPerInchX() / 2));
    EXPECT_EQ(TwipsParaPixels(0, &g), 0);
    EXPECT_DOUBLE_EQ(PixelsParaTwips(static_cast<int>(std::lround(dpi)), &g), 1440.0 * std::lround(dpi) / dpi);
    // A round trip is off by at most half a pixel in twips: 1440 / 96 / 2 = 7.5 twips at 96 dpi.
    // 15 twips is exactly 1 px there.
    for (double t : {3400.0, 2000.0, 269.8583, 15.0})
        EXPECT_NEAR(PixelsParaTwips(TwipsParaPixels(t, &g), &g), t, 1440.0 / dpi / 2 + 1e-9) << t;
}

// columnWidth is in logical pixels; times dpr it should match twips * dpi / 1440 to within one
// device pixel. At 96 dpi, 1800 twips is 120 px.
TEST(GradeGeometria, ColunasELinhasGuardamAsProporcoes) {
    auto g = gradeMostrada(2);
    const double dpr = g->devicePixelRatioF();
    const double dpi = dpiEsperado();
    // Device pixels: what the user sees on the screen.
    struct {
        int col;
        double twips;
    } colunas[] = {{0, 1800}, {1, 1200}, {2, 1200}};
    for (const auto& c : colunas) {
        EXPECT_NEAR(g->columnWidth(c.col) * dpr, c.twips * dpi / 1440.0, dpr) << c.col;
        // The twips set stay as stored, not rounded through pixels.
        EXPECT_DOUBLE_EQ(g->ColunaLargura(c.col), c.twips);
    }
    EXPECT_NEAR(g->rowHeight(1) * dpr, 269.8583 * dpi / 1440.0, dpr);
    EXPECT_DOUBLE_EQ(g->AlturaLinha(), 269.8583);
    g->AdicionarItem("nova");
    // Rows added later get the same height as the first.
    EXPECT_EQ(g->rowHeight(2), g->rowHeight(0));

    // A user dragging a column: its width reads back from the screen.
    g->setColumnWidth(0, g->columnWidth(0) + 10);
    EXPECT_NEAR(g->ColunaLargura(0), (g->columnWidth(0)) * 1440.0 / g->screen()->logicalDotsPerInchX(), 1e-6);
}
