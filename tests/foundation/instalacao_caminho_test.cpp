// Where the settings file is looked for: the variable, beside the executable,
// then the system's file the package installs.
#include "base/instalacao.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace nerim;

namespace {

// The variable's path wins whether or not its file exists; otherwise the file beside the
// executable wins, then the system's. With neither file present, the beside path is still
// answered, to be read as missing.
TEST(CaminhoInstalacao, LookupOrder) {
    struct Caso {
        const char* nome;
        bool variavel, aoLado, sistema;
        const char* esperado; // "variavel", "aoLado" or "sistema"
    };
    const Caso casos[] = {
        {"variable wins over both files", true, true, true, "variavel"},
        {"variable wins even when its file is missing", true, false, false, "variavel"},
        {"beside the executable wins over the system's", false, true, true, "aoLado"},
        {"the system's when nothing is beside", false, false, true, "sistema"},
        {"neither: beside, read as missing", false, false, false, "aoLado"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // A fresh temporary root for each case, so files from one case never reach the next.
        QTemporaryDir raiz;
        ASSERT_TRUE(raiz.isValid());
        QDir(raiz.path()).mkpath(QStringLiteral("bin"));
        QDir(raiz.path()).mkpath(QStringLiteral("etc"));
        const QString pastaExe = raiz.filePath(QStringLiteral("bin"));
        const QString aoLado = raiz.filePath(QStringLiteral("bin/NerimPradex.ini"));
        const QString sistema = raiz.filePath(QStringLiteral("etc/NerimPradex.ini"));
        // A null QString is passed when the case has no variable.
        const QString variavel = c.variavel ? raiz.filePath(QStringLiteral("outro.ini")) : QString();
        const auto criar = [](const QString& p) {
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        };
        if (c.aoLado) criar(aoLado);
        if (c.sistema) criar(sistema);
        // Turns the row's label into the path the choice must answer.
        const QString esperado = QLatin1String(c.esperado) == QLatin1String("variavel") ? variavel
                                 : QLatin1String(c.esperado) == QLatin1String("aoLado") ? aoLado
                                                                                         : sistema;
        // The arguments, in order, are the variable's path, the executable's folder (not a file)
        // and the system file's path.
        EXPECT_EQ(escolherInstalacao(variavel, pastaExe, sistema), esperado);
    }
}

TEST(CaminhoInstalacao, TheSystemsFileIsReadWhenNothingIsBeside) {
    QTemporaryDir raiz;
    ASSERT_TRUE(raiz.isValid());
    const QString sistema = raiz.filePath(QStringLiteral("NerimPradex.ini"));
    QFile f(sistema);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Servico]\nEndereco=https://servico.exemplo.com.br\n");
    f.close();
    // With no variable and no file in the absent bin folder, the system file is chosen, and its
    // Endereco under [Servico] becomes servicoEndereco.
    const Instalacao i = lerInstalacao(escolherInstalacao(QString(), raiz.filePath(QStringLiteral("bin")), sistema));
    EXPECT_EQ(i.servicoEndereco, QStringLiteral("https://servico.exemplo.com.br"));
}

} // namespace
