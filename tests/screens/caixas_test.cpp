// The module's message boxes as real windows under Xvfb: which ones Escape
// and the close box dismiss, the mnemonics of their buttons, and texts shown
// as they are, never as markup.
#include "platform/mensagens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace nerim::plataforma;

namespace {

using Acao = std::function<void(QMessageBox&)>;

struct Passo {
    Acao acao;
    bool continuaAberta;
};

QWidget* comFoco(QMessageBox& c) { return c.focusWidget() ? c.focusWidget() : &c; }
const Acao escape = [](QMessageBox& c) { QTest::keyClick(comFoco(c), Qt::Key_Escape); };
const Acao caixaDeFechar = [](QMessageBox& c) { c.close(); };
Acao alt(Qt::Key k) {
    return [k](QMessageBox& c) { QTest::keyClick(comFoco(c), k, Qt::AltModifier); };
}

// Shows a box through MensagensQt and takes the steps once it is active;
// answers what the box answered.
int mostrar(const Mensagem& m, const std::vector<Passo>& passos, QMessageBox** vista = nullptr) {
    bool agiu = false;
    QElapsedTimer desde;
    QTimer vigia;
    vigia.setInterval(20);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (agiu || !caixa || !caixa->isVisible()) return;
        // Mnemonics reach a window only once it is active.
        if (!desde.isValid()) {
            desde.start();
            caixa->activateWindow();
        }
        if (!caixa->isActiveWindow() && desde.elapsed() < 30000) return;
        agiu = true;
        if (vista) *vista = caixa;
        for (size_t i = 0; i < passos.size(); ++i) {
            passos[i].acao(*caixa);
            // Escape and the close box act at once; a mnemonic clicks its
            // button a moment later (animated), so a closing is waited for.
            if (!passos[i].continuaAberta) (void)QTest::qWaitFor([&] { return !caixa->isVisible(); }, 30000);
            EXPECT_EQ(caixa->isVisible(), passos[i].continuaAberta) << "step " << i;
            if (!caixa->isVisible()) return;
        }
        ADD_FAILURE() << "the box is still open after every step";
        caixa->buttons().first()->click();
    });
    vigia.start();
    const int r = MensagensQt().mostrar(m);
    EXPECT_TRUE(agiu);
    return r;
}

TEST(Caixas, EscapeEFecharSoOndeHaCancelarOuUmBotaoSoEAtalhos) {
    struct Caso {
        const char* nome;
        int estilo;
        std::vector<Passo> passos;
        int resposta;
    };
    const std::vector<Caso> casos = {
        {"OK: Escape", vbOKOnly | vbInformation, {{escape, false}}, vbOK},
        {"OK: caixa de fechar", vbOKOnly, {{caixaDeFechar, false}}, vbOK},
        {"OK/Cancelar: Escape", vbOKCancel | vbQuestion, {{escape, false}}, vbCancel},
        {"OK/Cancelar: caixa de fechar", vbOKCancel, {{caixaDeFechar, false}}, vbCancel},
        {"Repetir/Cancelar: Escape", vbRetryCancel | vbCritical, {{escape, false}}, vbCancel},
        {"Sim/Não/Cancelar: Escape", vbYesNoCancel | vbDefaultButton3, {{escape, false}}, vbCancel},
        {"Sim/Não: Escape e caixa de fechar não respondem", vbYesNo | vbQuestion,
         {{escape, true}, {caixaDeFechar, true}, {alt(Qt::Key_S), false}}, vbYes},
        {"Sim/Não: Alt+N", vbYesNo, {{escape, true}, {alt(Qt::Key_N), false}}, vbNo},
        {"Sim/Não/Cancelar: Alt+S", vbYesNoCancel, {{alt(Qt::Key_S), false}}, vbYes},
        {"Sim/Não/Cancelar: Alt+N", vbYesNoCancel, {{alt(Qt::Key_N), false}}, vbNo},
        {"Sim/Não/Cancelar: Alt+C", vbYesNoCancel, {{alt(Qt::Key_C), false}}, vbCancel},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EXPECT_EQ(mostrar({QStringLiteral("Pergunta?"), c.estilo, kTituloPadrao}, c.passos), c.resposta);
    }
}

TEST(Caixas, TextoDaRedeNuncaEInterpretado) {
    const QString pagina = QStringLiteral("<html><body><h1>503</h1><a href=\"x\">Servi&ccedil;o</a></body></html>");
    QMessageBox* vista = nullptr;
    QString lido;
    Qt::TextFormat formato = Qt::AutoText;
    mostrar({pagina, vbInformation, kTituloPadrao},
            {{[&](QMessageBox& c) {
                  auto* rotulo = c.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
                  ASSERT_NE(rotulo, nullptr);
                  lido = rotulo->text();
                  formato = rotulo->textFormat();
              },
              true},
             {escape, false}},
            &vista);
    EXPECT_EQ(lido, pagina);
    EXPECT_EQ(formato, Qt::PlainText);
}

} // namespace
