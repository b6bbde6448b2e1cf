// The gallery window on a real host file: both controls as a person uses
// them, and a screenshot for the tests' output folder.
#include "apoio.h"

#include "janela_galeria.h"

#include "ui/controles.h"

#include <QDir>

namespace nerim::teste {
namespace {

class Galeria : public BaseControles {
protected:
    void SetUp() override {
        BaseControles::SetUp();
        unidadesPadrao();
        funcionarios();
        // Employee 7, kind 3: units 1 and 5 denied.
        sql("INSERT INTO TABELA_HABILITA VALUES (7030001, 7, FALSE)");
        sql("INSERT INTO TABELA_HABILITA VALUES (7030005, 7, FALSE)");
        ConfigBase().MinhaUNPadrao = -1;
    }
};

TEST_F(Galeria, OsDoisControlesNumaBaseReal) {
    galeria::JanelaGaleria g;
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    g.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&g));

    auto* f = g.cboFuncionarios;
    EXPECT_EQ(f->ListCount(), 4);
    EXPECT_EQ(f->Text(), " (Todos)");
    f->Value("2");
    EXPECT_TRUE(g.lblFuncionario->text().contains("Codigo: 2")) << g.lblFuncionario->text().toStdString();
    // A typed name, apostrophe and all, narrows the list.
    g.txtNome->setText("CARLA D'AVILA");
    QTest::mouseClick(g.botFiltrar, Qt::LeftButton);
    EXPECT_EQ(f->ListCount(), 2);
    EXPECT_EQ(f->cboAtualiza()->Texto(1), "CARLA D'AVILA");
    f->Value("3");
    EXPECT_EQ(g.lblFuncionario->text(), "Codigo: 3   Value: 3   Text: \"CARLA D'AVILA\"");
    EXPECT_TRUE(msgs->mostradas.empty());

    EXPECT_EQ(g.cboUnidades->Text(), " Todas ");
    EXPECT_EQ(g.cboUnidade->UNsMarcadas(), "3");   // MinhaUN
    // The units the employee may use.
    g.cboTipo->setCurrentIndex(1);
    QTest::mouseClick(g.botCarregar, Qt::LeftButton);
    EXPECT_EQ(g.cboUnidades->UNsMarcadas(), "2,3,4");
    EXPECT_TRUE(g.lblUnidades->text().contains("UNsMarcadas: 2,3,4")) << g.lblUnidades->text().toStdString();

    // A click on the window closes the open list.
    QTest::mouseClick(g.cboUnidades->Seta(), Qt::LeftButton);
    ASSERT_TRUE(g.cboUnidades->ListaAberta());
    QTest::mouseClick(&g, Qt::LeftButton, {}, QPoint(g.width() - 5, g.height() - 5));
    EXPECT_FALSE(g.cboUnidades->ListaAberta());

    // Screenshot with the unit list open.
    QTest::mouseClick(g.cboUnidades->Seta(), Qt::LeftButton);
    ASSERT_TRUE(g.cboUnidades->ListaAberta());
    QApplication::processEvents();
    ASSERT_TRUE(QDir().mkpath(NERIM_TELAS));
    EXPECT_TRUE(g.grab().save(QStringLiteral(NERIM_TELAS "/galeria.png")));
}

TEST_F(Galeria, ADecoracaoTingeEReiniciaOsDoisControles) {
    Sessao.TemaAtual = 2899;
    galeria::JanelaGaleria g;
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    g.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&g));
    const QColor amarelo(0xFF, 0xFF, 0xC0), branco(Qt::white);
    auto cor = [](QWidget* w) { return ui::CorDeFundo(w); };

    // The unit combos raised Change while loading: tinted like any control the program fills.
    EXPECT_EQ(cor(g.cboUnidades), amarelo);
    EXPECT_EQ(g.cboUnidades->picCombo()->palette().color(QPalette::Window), amarelo);
    EXPECT_EQ(cor(g.cboFuncionarios), branco);   // filled, not chosen

    QTest::mouseClick(g.botLimparCores, Qt::LeftButton);
    EXPECT_EQ(cor(g.cboUnidades), branco);
    EXPECT_EQ(g.cboUnidades->lblMarcadas()->palette().color(QPalette::Window), branco);
    EXPECT_EQ(cor(g.cboUnidade), branco);

    // The user picks an employee: Click tints the table combo's field.
    g.cboFuncionarios->cboAtualiza()->setFocus();
    QTest::keyClick(g.cboFuncionarios->cboAtualiza(), Qt::Key_Down);
    EXPECT_EQ(g.cboFuncionarios->Codigo(), 1);
    EXPECT_EQ(cor(g.cboFuncionarios), amarelo);
    EXPECT_EQ(g.cboFuncionarios->cboAtualiza()->palette().color(QPalette::Button), amarelo);
    // The user unmarks a unit: Change tints the unit combo.
    QTest::mouseClick(g.cboUnidades->Seta(), Qt::LeftButton);
    auto* lista = g.cboUnidades->ListaEmUso();
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, lista->visualItemRect(lista->item(1)).center());
    EXPECT_EQ(cor(g.cboUnidades), amarelo);

    QTest::mouseClick(g.botLimparCores, Qt::LeftButton);
    EXPECT_EQ(cor(g.cboFuncionarios), branco);
    EXPECT_EQ(g.cboFuncionarios->cboAtualiza()->palette().color(QPalette::Button), branco);
    EXPECT_EQ(cor(g.cboUnidades), branco);
    // The theme background reached the refresh button.
    EXPECT_EQ(g.cboFuncionarios->BackColorImage(), 0xFFFFFFul);
}

} // namespace
} // namespace nerim::teste
