// The product choice window, a real modal window driven by keyboard and mouse.
#include "apoio.h"

#include "common/versao.h"
#include "screens/frm_selecionar_produto.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace nerim::teste {
namespace {

// Fixture for the product choice window: SetUp runs the base set-up and then
// InstalarJanelaSelecaoProduto, and each case drives the real dialog from a polling timer while
// Func_Seleciona_Produto sits in the dialog's modal loop.
class JanelaSelecao : public BaseServico {
protected:
    void SetUp() override {
        BaseServico::SetUp();
        InstalarJanelaSelecaoProduto();
    }
    // Answers with three products; `acao` acts on the window once it is up.
    QString escolher(const std::function<void(frm_Selecionar_Produto&)>& acao, bool& cancelado) {
        // agiu records that the action ran; later ticks only watch for the window to close, and
        // the check after the call fails the case when the window never appeared at all.
        bool agiu = false;
        QElapsedTimer desdeQueApareceu, desdeAAcao;
        // Func_Seleciona_Produto does not return until the dialog closes, so the test reaches the
        // window through this 20 ms timer, which keeps firing inside the modal event loop.
        QTimer vigia;
        vigia.setInterval(20);
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            // The active modal widget is looked up on each tick; the dynamic_cast yields null for
            // any other dialog, and such ticks, like ticks before the window shows, return without
            // acting.
            auto* j = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            auto* janela = dynamic_cast<frm_Selecionar_Produto*>(j);
            if (!janela || !janela->isVisible()) return;
            if (agiu) {
                // An action that did not close the window fails the case
                // instead of leaving it open for good.
                if (desdeAAcao.elapsed() > 30000) {
                    ADD_FAILURE() << "the window is still open after the action";
                    janela->reject();
                }
                return;
            }
            // Keys reach mnemonics only once the window is active (the X
            // server gives it the focus a little after it shows).
            if (!desdeQueApareceu.isValid()) {
                desdeQueApareceu.start();
                janela->activateWindow();
            }
            // Acts only once the window is active, or anyway after 30 s from first sight, so a
            // window that is never activated cannot stall the case.
            if (!janela->isActiveWindow() && desdeQueApareceu.elapsed() < 30000) return;
            agiu = true;
            desdeAAcao.start();
            acao(*janela);
        });
        vigia.start();
        // The reply lists products a, b and c in that order inside one root element; the routine
        // returns the chosen product's XML, or an empty string when cancelled, as TecladoEMouse
        // checks.
        const QString r = Func_Seleciona_Produto("<r>" + a + b + c + "</r>", cancelado);
        EXPECT_TRUE(agiu);
        return r;
    }
    // A point 5 pixels into column 0 and halfway down the row, in viewport coordinates as the
    // mouse calls on viewport() expect; e.g. a row starting at y 24 with height 24 gives y 36.
    QPoint centroDaLinha(frm_Selecionar_Produto& j, int linha) {
        auto* g = j.Grid_Produtos;
        return QPoint(g->columnViewportPosition(0) + 5, g->rowViewportPosition(linha) + g->rowHeight(linha) / 2);
    }

    const QString a = produto("7891000000011", "Cerveja Pilsen Lata 350ml", "22030000");
    const QString b = produto("7891000000028", "Cerveja Puro Malte Long Neck", "22030000");
    const QString c = produto("7891000000035", "Cerveja Sem Alcool", "22029900");
};

// Runs the same window twice, without and with Sessao.Debugar, checking title, captions, column
// widths and cell values, then cancels.
TEST_F(JanelaSelecao, ListaNaOrdemDaRespostaComColunasOcultasSemRastreio) {
    for (bool debugar : {false, true}) {
        SCOPED_TRACE(debugar);
        Sessao.Debugar = debugar;
        bool cancelado = false;
        escolher(
            [&](frm_Selecionar_Produto& j) {
                EXPECT_EQ(j.windowTitle(), "Seleciona Produto - Versão " + TextoVersao());
                // The version text must read digits, a dot, two digits, a dot and three digits,
                // for instance "1.02.003".
                EXPECT_TRUE(TextoVersao().contains(QRegularExpression("^\\d+\\.\\d\\d\\.\\d\\d\\d$")));
                auto* g = j.Grid_Produtos;
                ASSERT_EQ(g->Linhas(), 3);
                const QStringList captions{"Nome", "NCM", "EAN", "Linha"};
                for (int col = 0; col < 4; ++col) EXPECT_EQ(g->ColunaCaption(col), captions[col]);
                // The name takes at least its width in twips; without the trace's
                // columns it takes what NCM leaves, up to the grid's right edge.
                if (debugar) {
                    // With the trace columns shown the name keeps exactly 5800; hidden, they free
                    // space the name may take.
                    EXPECT_EQ(g->ColunaLargura(0), 5800);
                } else {
                    EXPECT_GE(g->ColunaLargura(0), 5800);
                }
                EXPECT_EQ(g->ColunaLargura(1), 1400);
                // The barcode, when shown, is whole: at least as wide as its width in twips.
                if (debugar) {
                    EXPECT_GE(g->ColunaLargura(2), 1440);
                } else {
                    // A hidden column reports width 0.
                    EXPECT_EQ(g->ColunaLargura(2), 0);
                }
                EXPECT_EQ(g->ColunaLargura(3), debugar ? 1440 : 0);
                // Cells are read through row bookmarks: row 1 holds b's name, row 2 holds c's
                // barcode, and column 3 holds the 1-based line number, "3" for the third row.
                EXPECT_EQ(g->Valor(0, g->BookmarkDaLinha(1)), "Cerveja Puro Malte Long Neck");
                EXPECT_EQ(g->Valor(2, g->BookmarkDaLinha(2)), "7891000000035");
                EXPECT_EQ(g->Valor(3, g->BookmarkDaLinha(2)), "3");
                // reject closes the window as a cancel, which is what makes cancelado true below.
                j.reject();
            },
            cancelado);
        EXPECT_TRUE(cancelado);
    }
}

// One keyboard or mouse way of closing the window, and the product number it must yield.
struct CasoEscolha {
    const char* nome;
    std::function<void(frm_Selecionar_Produto&, QPoint linha2)> acao;
    int esperado; // 0 = cancelled
};

TEST_F(JanelaSelecao, TecladoEMouse) {
    // Enter on the untouched grid and Alt+O choose row 0, so the first row is current when the
    // window opens; the arrow, the double click and click-then-OK all land on row 1, product 2;
    // the last three cancel.
    const std::vector<CasoEscolha> casos = {
        {"seta e Enter", [](auto& j, QPoint) {
             QTest::keyClick(j.Grid_Produtos, Qt::Key_Down);
             QTest::keyClick(j.Grid_Produtos, Qt::Key_Return);
         }, 2},
        {"Enter do teclado numerico na primeira", [](auto& j, QPoint) {
             QTest::keyClick(j.Grid_Produtos, Qt::Key_Enter);
         }, 1},
        {"duplo clique", [](auto& j, QPoint p) {
             QTest::mouseDClick(j.Grid_Produtos->viewport(), Qt::LeftButton, {}, p);
         }, 2},
        {"clique e OK", [](auto& j, QPoint p) {
             QTest::mouseClick(j.Grid_Produtos->viewport(), Qt::LeftButton, {}, p);
             QTest::mouseClick(j.Botao_OK, Qt::LeftButton);
         }, 2},
        {"atalho alt+O", [](auto& j, QPoint) { QTest::keyClick(&j, Qt::Key_O, Qt::AltModifier); }, 1},
        {"Sair", [](auto& j, QPoint) { QTest::mouseClick(j.Botao_Sair, Qt::LeftButton); }, 0},
        {"Escape", [](auto& j, QPoint) { QTest::keyClick(j.Grid_Produtos, Qt::Key_Escape); }, 0},
        {"caixa de fechar", [](auto& j, QPoint) { j.close(); }, 0},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        // Cleared so the check below proves that this run set XML_Consulta to the chosen product.
        XML_Consulta.clear();
        bool cancelado = false;
        // Row 1's point is computed inside the action, once the window is shown, since the grid's
        // row geometry exists only after layout.
        const QString r = escolher([&](frm_Selecionar_Produto& j) { c.acao(j, centroDaLinha(j, 1)); }, cancelado);
        const QStringList todos{a, b, this->c};
        EXPECT_EQ(cancelado, c.esperado == 0);
        EXPECT_EQ(r, c.esperado ? todos[c.esperado - 1] : QString());
        // Produto_Escolhido holds the 1-based choice, or -1 after any of the cancel cases.
        EXPECT_EQ(Produto_Escolhido, c.esperado ? c.esperado : -1);
        if (c.esperado) {
            EXPECT_EQ(XML_Consulta, todos[c.esperado - 1]);
        }
    }
    // None of the eight ways may show a message box.
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

TEST_F(JanelaSelecao, DuploCliqueAbaixoDasLinhasNaoFazNada) {
    bool cancelado = false;
    escolher(
        [&](frm_Selecionar_Produto& j) {
            auto* g = j.Grid_Produtos;
            // 20 pixels below the bottom edge of the last row; the assert makes sure no cell lies
            // there, or the double click would choose.
            const QPoint abaixo(g->columnViewportPosition(0) + 5, g->rowViewportPosition(2) + g->rowHeight(2) + 20);
            ASSERT_FALSE(g->indexAt(abaixo).isValid());
            QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, abaixo);
            // The double click on empty space neither closes the window nor makes a choice.
            EXPECT_TRUE(j.isVisible());
            EXPECT_EQ(Produto_Escolhido, -1);
            j.reject();
        },
        cancelado);
    EXPECT_TRUE(cancelado);
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

TEST_F(JanelaSelecao, OkSemLinhaSelecionadaRelataEFicaAberta) {
    bool cancelado = false;
    int relatos = 0;
    // Each shown message is counted, so exactly one report can be checked after the window closes.
    msgs->aoMostrar = [&](const plataforma::Mensagem&) { ++relatos; };
    escolher(
        [&](frm_Selecionar_Produto& j) {
            // With no row selected, OK must report once, in a message naming its handler, and
            // leave the window open with no choice made.
            j.Grid_Produtos->clearSelection();
            QTest::mouseClick(j.Botao_OK, Qt::LeftButton);
            EXPECT_TRUE(j.isVisible());
            EXPECT_EQ(Produto_Escolhido, -1);
            j.reject();
        },
        cancelado);
    EXPECT_TRUE(cancelado);
    EXPECT_EQ(relatos, 1);
    ASSERT_FALSE(msgs->mostradas.empty());
    EXPECT_TRUE(msgs->mostradas[0].texto.contains("(frm_Selecionar_Produto.Botao_OK_Click)"));
}

} // namespace
} // namespace nerim::teste
