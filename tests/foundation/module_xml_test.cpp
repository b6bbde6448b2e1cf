#include "apoio.h"

#include "service/module_xml.h"
#include "base/utilitarios.h"

using namespace nerim;
using namespace nerim::teste;

namespace {

class Resposta : public Base {};

TEST_F(Resposta, TagExtraction) {
    struct Caso {
        const char* tag;
        const char* xml;
        const char* valor;
    } casos[] = {
        {"ean", "<x><EAN>7891</EAN></x>", "7891"},
        {"ean", "<ean>1</ean><ean>2</ean>", "1"},
        {"NCM", "<ncm>Abc &amp; d</ncm>", "Abc &amp; d"},
        {"ean", "<ean a=\"1\">7</ean>", ""},
        {"ean", "<p:ean>7</p:ean>", ""},
        {"ean", "<ean >7</ean>", ""},
        {"ean", "</ean>", ""},
        {"ean", "<ean>7", ""},
        {"ean", "   ", ""},
        {"ean", "<ean></ean>", ""},
        {"nome", "<NOME>Straße</NOME><x>", "Straße"},
        // Each "<" is a start: one right before the tag, one at the end.
        {"ean", "<<ean>7</ean><", "7"},
        {"ean", "a <e <ean>8</EAN>", "8"},
        // Letter case as Unicode folds it (the Kelvin sign is a "k").
        {"kit", "<\u212AIT>9</kIt>", "9"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Func_Buscar_Valor_Tag_XML(QString::fromUtf8(c.tag), QString::fromUtf8(c.xml)), QString::fromUtf8(c.valor))
            << c.xml;
    // A text changed in place, of the same length, is read anew.
    QString texto = QString::fromLatin1("<ean>1</ean><nome>a</nome>");
    EXPECT_EQ(Func_Buscar_Valor_Tag_XML(QStringLiteral("ean"), texto), QStringLiteral("1"));
    texto[1] = u'x';
    texto[8] = u'x';
    EXPECT_EQ(Func_Buscar_Valor_Tag_XML(QStringLiteral("xan"), texto), QStringLiteral("1"));
    EXPECT_EQ(Func_Buscar_Valor_Tag_XML(QStringLiteral("ean"), texto), QString());
    EXPECT_TRUE(msgs->mostradas.empty());
}

TEST_F(Resposta, AClosingTagBeforeTheOpeningOneIsReported) {
    Sessao.Pasta = pasta;
    EXPECT_EQ(Func_Buscar_Valor_Tag_XML(QStringLiteral("ean"), QStringLiteral("</ean><ean>1")), QString());
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_EQ(msgs->mostradas[0].texto,
              QStringLiteral("Ocorreu o erro 5 - Chamada de procedimento ou argumento inválido!\n(ModuleWeb.Func_Buscar_Valor_Tag_XML)"));
}

TEST_F(Resposta, FaultAnalysis) {
    const QString longo = QString(40000, u'x');
    struct Caso {
        QString resposta;
        QString mensagem;
        QString resultado;
    } casos[] = {
        {QStringLiteral("<s:Envelope><retornarInformacoesProdutoV3Result><produto>Açúcar</produto>"
                        "</retornarInformacoesProdutoV3Result></s:Envelope>"),
         QStringLiteral("antes"), QStringLiteral("<Pradex><produto>Acucar</produto></Pradex>")},
        {QStringLiteral("<retornarInformacoesProdutoV3Result>  </retornarInformacoesProdutoV3Result>"), QStringLiteral("antes"),
         QString()},
        {QStringLiteral("<faultstring>Protocols.SoapException: falhou. System.Exception: EAN ou Nome não localizado.\r\n"
                        "   at X</faultstring>"),
         QStringLiteral("EAN ou Nome não localizado."), QString()},
        {QStringLiteral("<faultstring>Protocols.SoapException: Servidor fora.\r\nmais</faultstring>"),
         QStringLiteral("Servidor fora."), QString()},
        {QStringLiteral("<faultstring>Protocols.SoapException: x ---&gt; System.Exception: Usu&#225;rio &amp; "
                        "senha inv&#xE1;lidos.\r\n</faultstring>"),
         QStringLiteral("Usuário & senha inválidos."), QString()},
        {QStringLiteral("<faultstring>System.Exception: sem quebra</faultstring>"),
         QStringLiteral("System.Exception: sem quebra"), QString()},
        {QStringLiteral("<faultstring>Erro qualquer\r\nlinha 2</faultstring>"), QStringLiteral("Erro qualquer\r\nlinha 2"),
         QString()},
        {QStringLiteral("<html><body>\r\n<h1>503</h1>\r\nServiço indisponível\r\n</body></html>"),
         QStringLiteral("<h1>503</h1>Serviço indisponível"), QString()},
        {QStringLiteral("<produto><nome>Maçã Ä</nome></produto>"), QString(),
         QStringLiteral("<Pradex><produto><nome>Maca Ä</nome></produto></Pradex>")},
        {QStringLiteral("<faultstring></faultstring><body></body><a>é</a>"), QString(),
         QStringLiteral("<Pradex><faultstring></faultstring><body></body><a>e</a></Pradex>")},
        {QStringLiteral("<faultstring>") + longo + QStringLiteral(" System.Exception: longe\r\n</faultstring>"),
         QStringLiteral("longe"), QString()},
        // Read from the document: a tag in a comment or in CDATA is no
        // element, a prefixed one is, a text that is no whole document has
        // none, and the result's name inside a fault's text is no result.
        {QStringLiteral("<s:Body><!-- <faultstring>velho</faultstring> --><s:Fault><faultstring>Servidor fora"
                        "</faultstring></s:Fault></s:Body>"),
         QStringLiteral("Servidor fora"), QString()},
        {QStringLiteral("<s:Fault><s:faultstring>Falhou</s:faultstring></s:Fault>"), QStringLiteral("Falhou"), QString()},
        {QStringLiteral("<e><a><![CDATA[<faultstring>falso</faultstring>]]></a></e>"), QString(),
         QStringLiteral("<Pradex><e><a><![CDATA[<faultstring>falso</faultstring>]]></a></e></Pradex>")},
        {QStringLiteral("<a><faultstring>x</faultstring>"), QString(),
         QStringLiteral("<Pradex><a><faultstring>x</faultstring></Pradex>")},
        // The result's markup is the element's, written again from the
        // document: not a copy of it in a comment before it, well formed
        // whatever quotes or references the service used.
        {QStringLiteral("<s:Envelope><!-- <retornarInformacoesProdutoV3Result><x>velho</x>"
                        "</retornarInformacoesProdutoV3Result> --><retornarInformacoesProdutoV3Result><x>novo</x>"
                        "</retornarInformacoesProdutoV3Result></s:Envelope>"),
         QStringLiteral("antes"), QStringLiteral("<Pradex><x>novo</x></Pradex>")},
        {QStringLiteral("<e><retornarInformacoesProdutoV3Result><x a='di\"z'>A &amp; B &#233;</x><y/><!-- c -->"
                        "<![CDATA[<z>]]></retornarInformacoesProdutoV3Result></e>"),
         QStringLiteral("antes"),
         QStringLiteral("<Pradex><x a=\"di&quot;z\">A &amp; B e</x><y></y><![CDATA[<z>]]></Pradex>")},
        {QStringLiteral("<s:Fault><faultstring>erro em retornarInformacoesProdutoV3Result</faultstring></s:Fault>"),
         QStringLiteral("erro em retornarInformacoesProdutoV3Result"), QString()},
        {QStringLiteral("<faultstring>a<![CDATA[ & ]]>b &amp; c<i>d</i></faultstring>"), QStringLiteral("a & b & cd"),
         QString()},
        {QStringLiteral("<faultstring>") + QStringLiteral("<i>").repeated(300000) + QStringLiteral("fundo") +
             QStringLiteral("</i>").repeated(300000) + QStringLiteral("</faultstring>"),
         QStringLiteral("fundo"), QString()},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.resposta.left(80).toStdString());
        QString mensagem = QStringLiteral("antes");
        EXPECT_EQ(Func_Analiza_Resposta_WebService(c.resposta, mensagem), c.resultado);
        EXPECT_EQ(mensagem, c.mensagem);
    }
    QString intocada = QStringLiteral("antes");
    EXPECT_EQ(Func_Analiza_Resposta_WebService(QStringLiteral("  "), intocada), QString());
    EXPECT_EQ(intocada, QStringLiteral("antes"));
    EXPECT_TRUE(msgs->mostradas.empty());
}

// One pass over the value: the five entities and character references
// become their characters; anything else that looks like a reference stays.
TEST(Entidades, DecodedOncePassingTheRestThrough) {
    struct Caso {
        const char* valor;
        const char* decodificado;
    } casos[] = {
        {"MORANGO &amp; CHOCOLATE", "MORANGO & CHOCOLATE"},
        {"&lt;a&gt; &quot;b&quot; &apos;c&apos;", "<a> \"b\" 'c'"},
        {"&amp;lt; &amp;amp;", "&lt; &amp;"},
        {"A&#231;&#xFA;car &#X41;&#x1F600;", "Açúcar A\U0001F600"},
        {"P&D & cia;", "P&D & cia;"},
        {"&nbsp; &AMP; &#; &#x; &#12a; &#0; &#xD800; &#x110000; &#99999999999;", "&nbsp; &AMP; &#; &#x; &#12a; &#0; &#xD800; &#x110000; &#99999999999;"},
        {"fim &amp", "fim &amp"},
        {"", ""},
    };
    for (const auto& c : casos)
        EXPECT_EQ(Func_Decodificar_Entidades(QString::fromUtf8(c.valor)), QString::fromUtf8(c.decodificado)) << c.valor;
    // A value of many "&" and no ";" (it used to take minutes).
    const QString ecomerciais(4 * 1024 * 1024, u'&');
    EXPECT_EQ(Func_Decodificar_Entidades(ecomerciais), ecomerciais);
    EXPECT_EQ(Func_Decodificar_Entidades(ecomerciais + QStringLiteral("amp;")), QString(ecomerciais.size(), u'&'));
    // Values are decoded, the text they come from is not.
    const QString xml = QStringLiteral("<p><nome>A &amp; B</nome></p>");
    EXPECT_EQ(Func_Texto_Do_Elemento(xml, u"nome"), QStringLiteral("A & B"));
    EXPECT_EQ(Func_Buscar_Valor_Tag_XML(QStringLiteral("nome"), xml), QStringLiteral("A &amp; B"));
}

TEST(TiraAcentos, ReplacesOnlyTheTableLetters) {
    const QString de = QStringLiteral("ÁÃÂÀáãâàÉÊÈéêèÍÌÎíìîÓÔÕÒóôõòÚÙÛÜúùûüÑñÇç ÄËÏÖäëïö ß");
    const QString para = QStringLiteral("AAAAaaaaEEEeeeIIIiiiOOOOooooUUUUuuuuNnCc ÄËÏÖäëïö ß");
    EXPECT_EQ(Func_Tira_Acentos(de, true), para);
    EXPECT_EQ(Func_Tira_Acentos(QStringLiteral("ação"), false), QStringLiteral("ACAO"));
    EXPECT_EQ(Func_Tira_Acentos(QStringLiteral("straße"), false).size(), 6);
}

} // namespace
