// The desktop services that do not need a real X display.
#include "platform/area_transferencia.h"
#include "platform/encerramento.h"
#include "platform/mensagens.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace nerim::plataforma;

TEST(Mensagens, ScriptedAnswersAndDefaultButtons) {
    struct Caso {
        int estilo;
        int padrao;
    } casos[] = {
        {vbOKOnly, vbOK},
        {vbOKCancel | vbDefaultButton2, vbCancel},
        {vbYesNoCancel | vbDefaultButton3, vbCancel},
        {vbYesNo | vbDefaultButton2, vbNo},
        {vbRetryCancel, vbRetry},
        {vbOKOnly | vbDefaultButton3, vbOK}, // a missing default button falls back to the first
    };
    for (const auto& c : casos) EXPECT_EQ(respostaPadrao(c.estilo), c.padrao) << c.estilo;

    MensagensRoteirizadas m;
    m.respostas = {vbNo};
    EXPECT_EQ(m.mostrar({QStringLiteral("a"), vbYesNo, QString()}), vbNo);
    EXPECT_EQ(m.mostrar({QStringLiteral("b"), vbYesNo, QString()}), vbYes);
    EXPECT_EQ(m.mostradas.size(), 2u);
}

// The ending stops the process at once, also from a timer inside a message
// box's loop; the end actions run, nothing after them does.
TEST(EncerramentoDeathTest, EndsFromInsideAMessageBox) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            aoEncerrar([] { std::fputs("acao final\n", stderr); });
            QTimer::singleShot(50, [] { Encerrar(3); });
            MensagensQt().mostrar({QStringLiteral("espera"), vbOKOnly, kTituloPadrao});
            std::fputs("depois da caixa\n", stderr);
            std::exit(9);
        },
        ::testing::ExitedWithCode(3),
        ::testing::AllOf(::testing::HasSubstr("acao final\n"), ::testing::Not(::testing::HasSubstr("depois"))));
}

// The holder of the clipboard text at the end: why a hand-over failed.
TEST(EntregaAoGuardiao, SaysWhyTheTextWasNotHandedOver) {
    QTemporaryDir dir;
    const QString calado = dir.filePath("calado");
    {
        QFile f(calado);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexec cat >/dev/null\n");
    }
    ASSERT_TRUE(QFile::setPermissions(calado, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    struct {
        QString programa;
        const char* causa;
    } casos[] = {
        {dir.filePath("NerimPradex-area"), "o programa não foi encontrado"},
        {calado, "o programa terminou sem responder"},
    };
    for (const auto& c : casos) {
        QString causa;
        EXPECT_FALSE(nerim::plataforma::entregarAoGuardiao(c.programa, QStringLiteral("FECHAR PRADEX:"), &causa));
        EXPECT_EQ(causa, QString::fromUtf8(c.causa)) << c.programa.toStdString();
    }
}
