#include "apoio.h"

#include "base/utilitarios.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/stat.h>

using namespace nerim;
using namespace nerim::teste;

namespace {

class Utilitarios : public Base {};

TEST_F(Utilitarios, ExistenceTests) {
    escrever(pasta + "arq.txt", "x");
    EXPECT_TRUE(fExisteArquivo(pasta + "arq.txt"));
    EXPECT_FALSE(fExisteArquivo(pasta));
    EXPECT_FALSE(fExisteArquivo(pasta + "falta.txt"));
    EXPECT_FALSE(fExisteArquivo(QString()));
    EXPECT_TRUE(fExisteDiretorio(pasta));
    EXPECT_FALSE(fExisteDiretorio(pasta + "arq.txt"));
    EXPECT_FALSE(fExisteDiretorio(QString()));
}

TEST_F(Utilitarios, CreatingFolders) {
    Sessao.Pasta = pasta;
    pCriarDiretorio(pasta + "nova");
    pCriarDiretorio(pasta + "nova");
    EXPECT_TRUE(fExisteDiretorio(pasta + "nova"));
    EXPECT_TRUE(msgs->mostradas.empty());
    pCriarDiretorio(pasta + "falta/mais/uma");
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_EQ(msgs->mostradas[0].texto, QStringLiteral("Ocorreu o erro 76 - Caminho não encontrado!\n(Module.pCriarDiretorio)"));
    EXPECT_FALSE(fExisteDiretorio(pasta + "falta"));
}

TEST_F(Utilitarios, DeletingFiles) {
    escrever(pasta + "so_leitura.txt", "x");
    ::chmod(QFile::encodeName(pasta + "so_leitura.txt").constData(), 0400);
    pApagarArquivo(pasta + "so_leitura.txt", false);
    EXPECT_FALSE(QFileInfo::exists(pasta + "so_leitura.txt"));

    // Waiting first: someone else removes it meanwhile.
    escrever(pasta + "espera.txt", "x");
    QTimer::singleShot(200, [&] { QFile::remove(pasta + "espera.txt"); });
    QElapsedTimer t;
    t.start();
    pApagarArquivo(pasta + "espera.txt", true);
    EXPECT_FALSE(QFileInfo::exists(pasta + "espera.txt"));

    pApagarArquivo(pasta + "nunca_existiu.txt", true); // returns at once, silently
    EXPECT_TRUE(msgs->mostradas.empty());
}

// A link planted where a log should be is removed itself: the file it points
// to keeps its contents and its permissions.
TEST_F(Utilitarios, DeletingALinkNeverTouchesItsTarget) {
    QDir().mkpath(pasta + "fora");
    QDir().mkpath(pasta + "LOGs");
    escrever(pasta + "fora/alvo.txt", "de outro");
    ASSERT_EQ(::chmod(QFile::encodeName(pasta + "fora/alvo.txt").constData(), 0644), 0);
    ASSERT_TRUE(QFile::link(pasta + "fora/alvo.txt", pasta + "LOGs/Log_Err.txt"));
    ASSERT_TRUE(QFile::link(pasta + "fora/sumiu.txt", pasta + "LOGs/Log_Pradex.txt")); // dangling
    pApagarArquivo(pasta + "LOGs/Log_Err.txt", false);
    pApagarArquivo(pasta + "LOGs/Log_Pradex.txt", false);
    EXPECT_FALSE(QFileInfo(pasta + "LOGs/Log_Err.txt").isSymLink());
    EXPECT_FALSE(QFileInfo(pasta + "LOGs/Log_Pradex.txt").isSymLink());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(pasta + "fora/alvo.txt").constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(ler(pasta + "fora/alvo.txt"), QStringLiteral("de outro"));
}

TEST_F(Utilitarios, FocusOnlyWhenEnabledAndVisible) {
    QWidget janela;
    auto* a = new QCheckBox(&janela);
    auto* b = new QCheckBox(&janela);
    auto* c = new QCheckBox(&janela);
    b->setEnabled(false);
    c->hide();
    janela.show();
    pDarFoco(a);
    pDarFoco(b);
    pDarFoco(c);
    pDarFoco(nullptr);
    EXPECT_EQ(janela.focusWidget(), a);
}

TEST_F(Utilitarios, InstallationNamesInAnyLetterCase) {
    QDir().mkpath(pasta + "DLLS");
    escrever(pasta + "DLLS/debugar.DLL", "");
    EXPECT_EQ(CaminhoInstalacao(pasta, "Dlls/Debugar.dll"), pasta + "DLLS/debugar.DLL");
    EXPECT_EQ(CaminhoInstalacao(pasta, "Dlls/Outro.dll"), pasta + "DLLS/Outro.dll");
    EXPECT_EQ(CaminhoInstalacao(pasta, "XML/Pradex"), pasta + "XML/Pradex");
    QDir().mkpath(pasta + "Xml/PRADEX");
    EXPECT_EQ(CaminhoInstalacao(pasta, "XML/Pradex"), pasta + "Xml/PRADEX");
}

} // namespace

namespace {

// What a value becomes in the host's "|label:value" text (and in the grid):
// nothing that the host, or a best-fit conversion to its code page, could
// read as a separator, a line, an invisible reordering or one of its words.
TEST(ValorParaHost, NadaQueOHostLeiaComoSeu) {
    const struct {
        const char* valor;
        const char* host;
    } casos[] = {
        {"ARROZ 5KG", "ARROZ 5KG"},
        {"a|NCM:99999999", "a/NCM:99999999"},
        {"linha\r\nATUALIZAR PRADEX:|CEST:2", "linha  ATUALIZAR PRADEX;/CEST:2"},
        {"17\t099", "17 099"},
        // Look-alikes of "|".
        {"a\uFF5CNCM:99999999", "a/NCM:99999999"},
        {"a\u2223b\u00A6c\u01C0d", "a/b/c/d"},
        {"a\u2502b\u05C0c\u23D0d\uFFE8e", "a/b/c/d/e"},
        // Fullwidth forms as the code page reads them, then as any value.
        {"\uFF26\uFF25\uFF23\uFF28\uFF21\uFF32\u3000\uFF30\uFF32\uFF21\uFF24\uFF25\uFF38\uFF1A", "FECHAR PRADEX;"},
        // Bidi controls and zero-width characters are dropped.
        {"10\u202E12\u202C30\u2066x\u2069", "101230x"},
        {"\u200E\u200F\u061C1\u200B0\u200C0\u200D6\uFEFF3\u20600", "100630"},
        // The host's words.
        {"FECHAR PRADEX:", "FECHAR PRADEX;"},
        {"x atualizar pradex: y", "x atualizar pradex; y"},
        {"FECHARNERIMPRADEX", "FECHAR NERIMPRADEX"},
        {"fecharNerim\u200BPradex", "fechar NerimPradex"},
        {"FECHAR PRADEX\u200B:", "FECHAR PRADEX;"},
        // Accents and other signs stay.
        {"Redução: art. 23, XV ½ m²", "Redução: art. 23, XV ½ m²"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.valor);
        EXPECT_EQ(Func_Valor_Para_Host(QString::fromUtf8(c.valor)), QString::fromUtf8(c.host));
    }
}

} // namespace
