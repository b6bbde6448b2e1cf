// The report files on their own: CSV fields as a spreadsheet must read them,
// the page escaped and in the selection's order whatever order products
// finish in, nothing outside the file.
#include "revisao/relatorio.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nerim::revisao {
namespace {

TEST(Relatorio, CamposDoCsv) {
    const std::vector<std::pair<QString, QString>> casos = {
        {"18,00", "18,00"},
        {"", ""},
        {"ARROZ; FEIJÃO", "\"ARROZ; FEIJÃO\""},
        {"polegada \"", "\"polegada \"\"\""},
        {"duas\nlinhas", "\"duas\nlinhas\""},
        {"-1,50", "-1,50"},                       // a number stays a number
        {"=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},  // never a formula
        {"+55 51", "'+55 51"},
        {"@SOMA", "'@SOMA"},
        {"- isento", "'- isento"},
    };
    for (const auto& [valor, esperado] : casos) EXPECT_EQ(CampoCsv(valor), esperado) << valor.toStdString();
}

ResultadoProduto diferente(qsizetype ordem, const QString& codigo, const QString& nome, const QString& proposta) {
    ResultadoProduto r;
    r.ordem = ordem;
    r.codigo = codigo;
    r.nome = nome;
    r.desfecho = Desfecho::Diferente;
    r.linhas = {{"NCM", "10063021", "10063021", false}, {"CEST", "", proposta, true}};
    return r;
}

ResultadoProduto lista(qsizetype ordem, const QString& codigo, Desfecho d, const QString& mensagem) {
    ResultadoProduto r;
    r.ordem = ordem;
    r.codigo = codigo;
    r.desfecho = d;
    r.mensagem = mensagem;
    return r;
}

TEST(Relatorio, OrdemDaSelecaoTextoEscapadoESemNadaDeFora) {
    QTemporaryDir dir;
    const QString html = dir.filePath("sub/rel.html"), csv = dir.filePath("rel.csv");
    Relatorio rel(html, csv);
    QString erro;
    ASSERT_TRUE(rel.abrir(erro)) << erro.toStdString();
    rel.definirTotal(6);
    // Answers come back in any order.
    rel.acrescentar(lista(5, "0000000000500", Desfecho::Falhou, "Falha na comunicação com o serviço: <recusada>"));
    rel.acrescentar(diferente(3, "333", "C & <script>alert(1)</script>", "0300700"));
    rel.acrescentar(lista(4, "444", Desfecho::NaoEncontrado, "EAN ou Nome não localizado."));
    rel.acrescentar(diferente(1, "111", "A; \"aspas\"", "1705600"));
    rel.acrescentar(lista(2, "222", Desfecho::Igual, {}));
    rel.acrescentar(lista(0, "000", Desfecho::NaoConsultado, {}));
    Cabecalho c;
    c.base = "/dados/NERIM.MDB";
    c.quando = QDateTime(QDate(2026, 12, 13), QTime(10, 0));
    c.cliente = "0001";
    c.interrupcao = "Revisão interrompida.";
    ASSERT_TRUE(rel.concluir(c, erro)) << erro.toStdString();

    EXPECT_EQ(rel.contagem().diferentes, 2);
    EXPECT_EQ(rel.contagem().iguais, 1);
    EXPECT_EQ(rel.contagem().falhas, 1);
    EXPECT_EQ(rel.contagem().naoEncontrados, 1);
    EXPECT_EQ(rel.contagem().naoConsultados, 1);

    QFile f(html);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString t = QString::fromUtf8(f.readAll());
    EXPECT_LT(t.indexOf("data-codigo=\"111\""), t.indexOf("data-codigo=\"333\""));
    EXPECT_TRUE(t.contains("C &amp; &lt;script&gt;alert(1)&lt;/script&gt;"));
    EXPECT_FALSE(t.contains("<script>alert"));
    EXPECT_TRUE(t.contains("A; &quot;aspas&quot;"));
    EXPECT_TRUE(t.contains("<tr class=\"dif\"><td>CEST</td><td></td><td>0300700</td></tr>"));
    EXPECT_TRUE(t.contains("<tr><td>NCM</td><td>10063021</td><td>10063021</td></tr>"));
    EXPECT_TRUE(t.contains("&lt;recusada&gt;"));
    EXPECT_TRUE(t.contains("<tr><th>Não revisados (a revisão parou)</th><td>1</td></tr>"));
    EXPECT_TRUE(t.contains("<p class=\"aviso\">Revisão interrompida.</p>"));
    // Self-contained: no address, nothing loaded, a policy that forbids it.
    EXPECT_FALSE(t.contains(QRegularExpression("(src|href|action)\\s*=|url\\(|@import|https?:", QRegularExpression::CaseInsensitiveOption)));
    EXPECT_TRUE(t.contains("default-src 'none'"));

    QFile c2(csv);
    ASSERT_TRUE(c2.open(QIODevice::ReadOnly));
    EXPECT_EQ(c2.readAll(), QStringLiteral("\uFEFFCódigo;Nome;Campo;Nerim;Pradex\r\n"
                                           "111;\"A; \"\"aspas\"\"\";CEST;;1705600\r\n"
                                           "333;C & <script>alert(1)</script>;CEST;;0300700\r\n")
                               .toUtf8());
    // The scratch file is gone; only the report's files are left.
    EXPECT_EQ(QDir(dir.filePath("sub")).entryList(QDir::Files | QDir::Hidden), QStringList{"rel.html"});
}

} // namespace
} // namespace nerim::revisao
