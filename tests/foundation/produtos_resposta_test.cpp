// The products of an answer read from its parsed document: values are the
// fields' text content as XML defines it, and an answer whose products cannot
// be read that way, or whose text does not cut into the same products, is
// refused.
#include "service/produtos_resposta.h"

#include <gtest/gtest.h>

namespace nerim {
namespace {

QString envelope(const QString& produtos) {
    return QStringLiteral("<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                          "<soap:Body><R><retornarInformacoesProdutoV3Result>") +
           produtos + QStringLiteral("</retornarInformacoesProdutoV3Result></R></soap:Body></soap:Envelope>");
}

TEST(ProdutosResposta, ValoresSaoOTextoDoCampo) {
    const struct {
        const char* ncm;       // as written in the answer
        const char* esperado;  // its text content
    } casos[] = {
        {"10063021", "10063021"},
        {"1006<!-- 9999 -->3021", "10063021"},
        {"<![CDATA[1006]]>3021", "10063021"},
        {"<![CDATA[<ncm>9</ncm>]]>", "<ncm>9</ncm>"},
        {"&#49;006&#x33;021", "10063021"},
        {"A &amp;lt; B", "A &lt; B"},
        {"&quot;x&apos; &gt;", "\"x' >"},
        {" ", " "},
        {"", ""},
        {"a\r\nb", "a\nb"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.ncm);
        const QString produto = QStringLiteral("<Produto><ean>1</ean><NCM>") + QString::fromUtf8(c.ncm) +
                                QStringLiteral("</NCM></Produto>");
        const LeituraResposta l = Func_Ler_Resposta(envelope(produto));
        ASSERT_EQ(l.problema, "");
        ASSERT_EQ(l.produtos.size(), 1);
        EXPECT_EQ(l.produtos[0].valor("ncm"), QString::fromUtf8(c.esperado));
        EXPECT_EQ(l.produtos[0].fragmento, produto) << "the fragment is the text as written";
        // The stored form reads the same.
        const QString guardado = QStringLiteral("<Pradex>") + produto + QStringLiteral("</Pradex>");
        EXPECT_EQ(Func_Valor_Produto("ncm", guardado), QString::fromUtf8(c.esperado));
        EXPECT_EQ(Func_Valor_Produto("ncm", produto), QString::fromUtf8(c.esperado));
        EXPECT_EQ(Func_Valor_Produto("cest", produto), "") << "a missing field is empty";
    }
}

TEST(ProdutosResposta, RespostasQueNaoSeLeemSaoRecusadas) {
    const struct {
        const char* texto;  // in the envelope
        const char* problema;
    } casos[] = {
        {"<Produto><nome>ARROZ<ncm>99999999</ncm></nome><ncm>10063021</ncm></Produto>",
         "o campo <nome> do produto 1 tem um elemento dentro (<ncm>)"},
        {"<Produto><ncm>10063021</ncm><NCM>99999999</NCM></Produto>", "o campo <NCM> do produto 1 aparece mais de uma vez"},
        {"<Produto><ncm>&lol9;</ncm></Produto>", "o campo <ncm> do produto 1 tem uma referência que o XML não define"},
        {"<Produto><ncm>&#0;</ncm></Produto>", "tem uma referência que o XML não define"},
        {"<Produto><ncm>A & B</ncm></Produto>", "tem uma referência que o XML não define"},
        {"<Produto><ncm>1</ncm></Produto><Produto><ean>2</ean><Produto><ncm>3</ncm></Produto></Produto>",
         "o campo <Produto> do produto 2 tem um elemento dentro"},
        // The text would cut a product the document does not have.
        {"<Produto><ncm>1</ncm></Produto><!-- <Produto><ncm>9</ncm></Produto> -->",
         "o texto tem 2 marcas <Produto> e o documento 1 produtos"},
        {"<Produto><nome><![CDATA[</Produto>]]></nome><ncm>1</ncm></Produto>",
         "o produto 1 não se lê no texto como no documento"},
        {"<Produto a=\"1\"><ncm>1</ncm></Produto>", "o texto tem 0 marcas <Produto> e o documento 1 produtos"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        const LeituraResposta l = Func_Ler_Resposta(envelope(QString::fromUtf8(c.texto)));
        EXPECT_TRUE(l.problema.contains(QString::fromUtf8(c.problema))) << l.problema.toStdString();
        EXPECT_TRUE(l.produtos.isEmpty());
    }
    // A document type declaration, even one that declares nothing.
    const LeituraResposta dtd = Func_Ler_Resposta(QStringLiteral("<!DOCTYPE x><x/>"));
    EXPECT_EQ(dtd.problema, "a resposta traz uma declaração de tipo de documento (<!DOCTYPE>)");
}

TEST(ProdutosResposta, UmaRespostaSemProdutoOuComVariosNaOrdem) {
    EXPECT_EQ(Func_Ler_Resposta(envelope({})).problema, "");
    EXPECT_TRUE(Func_Ler_Resposta(envelope({})).produtos.isEmpty());
    const LeituraResposta l =
        Func_Ler_Resposta(envelope("<Produto><ean>1</ean></Produto> <Produto><ean>2</ean></Produto>"));
    ASSERT_EQ(l.problema, "");
    ASSERT_EQ(l.produtos.size(), 2);
    EXPECT_EQ(l.produtos[1].valor("EAN"), "2");
    EXPECT_EQ(l.produtos[1].fragmento, "<Produto><ean>2</ean></Produto>");
    // A text that is no document gives no value and says why.
    EXPECT_EQ(Func_Valor_Produto("ean", "<Produto><ean>1</ean>"), "");
    EXPECT_FALSE(Func_Problema_Produto("<Produto><ean>1</ean>").isEmpty());
    EXPECT_EQ(Func_Problema_Produto(""), "");
}

} // namespace
} // namespace nerim
