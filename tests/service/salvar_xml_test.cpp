// Saving the consultation's XML: the file under XML/Pradex, the messages,
// and codes that would leave that folder.
#include "apoio.h"

#include "screens/comparacao.h"

#include <QDirIterator>

namespace nerim::teste {
namespace {

QStringList arquivosDe(const QString& pasta) {
    QStringList l;
    QDirIterator it(pasta, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) l << QDir(pasta).relativeFilePath(it.next());
    l.sort();
    return l;
}

TEST_F(BaseServico, SalvarXmlGravaNaPastaEDizOnde) {
    XML_Consulta = "<Produto><ean>7891</ean></Produto>";
    SalvarXmlConsulta("7891");
    const QString caminho = pasta + "XML/Pradex/7891.XML";
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the XML folder is made when missing";
    EXPECT_EQ(QString::fromUtf8(f.readAll()), XML_Consulta);
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_EQ(msgs->mostradas[0].texto, "O arquivo foi salvo com sucesso na pasta : \n" + caminho);
    EXPECT_EQ(msgs->mostradas[0].estilo, plataforma::vbInformation);

    // Nothing in hand: the earlier file stays and is announced again; a code
    // without a file says nothing.
    XML_Consulta = "  ";
    SalvarXmlConsulta("7891");
    SalvarXmlConsulta("outro");
    EXPECT_EQ(msgs->mostradas.size(), 2u);
    EXPECT_EQ(arquivosDe(pasta + "XML"), (QStringList{"Pradex/7891.XML"}));
}

TEST_F(BaseServico, SalvarXmlRecusaCodigoQueSaiDaPasta) {
    QDir().mkpath(pasta + "xml/pradex");   // an installation copied from Windows
    XML_Consulta = "<Produto/>";
    for (const QString codigo : {"../../etc/x", "a/b", "..", ".", "c:\\temp\\x", "/tmp/x"}) {
        SCOPED_TRACE(codigo.toStdString());
        msgs->mostradas.clear();
        SalvarXmlConsulta(codigo);
        ASSERT_EQ(msgs->mostradas.size(), 1u);
        EXPECT_TRUE(msgs->mostradas[0].texto.startsWith("O arquivo XML não foi salvo: o código \"" + codigo + "\""));
        EXPECT_EQ(msgs->mostradas[0].estilo, plataforma::vbExclamation);
    }
    EXPECT_TRUE(arquivosDe(pasta).filter(".XML").isEmpty()) << arquivosDe(pasta).join(" ").toStdString();
    SalvarXmlConsulta("7891 A");
    EXPECT_EQ(arquivosDe(pasta + "xml"), (QStringList{"pradex/7891 A.XML"}));
}

} // namespace
} // namespace nerim::teste
