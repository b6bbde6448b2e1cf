// The comparison rows on a real host file: Tabela_Pro with the host's field
// types, TABELA_CONFIG with the configuration's fields and the installation
// switches, read through the data layer.
#include "../config/banco_host.h"
#include "../data/apoio.h"

#include "config/configbase.h"
#include "comparacao/linhas.h"
#include "base/sessao.h"

#include <QFile>

#include <random>
#include <thread>

#include <utility>

namespace nerim::teste {
namespace {

// Every label, byte for byte (the host reads the apply text by them).
const QStringList kRotulos = {
    QString::fromUtf8("NOME"),
    QString::fromUtf8("EAN"),
    QString::fromUtf8("NCM"),
    QString::fromUtf8("CEST"),
    QString::fromUtf8("ICM - Situação Tributária no estado"),
    QString::fromUtf8("ICM - Base de Cálculo no estado"),
    QString::fromUtf8("ICM - Alíquota no estado"),
    QString::fromUtf8("ICM - M.V.A. no estado"),
    QString::fromUtf8("ICM - M.V.A. Outros"),
    QString::fromUtf8("PIS/COFINS - Entrada - Situação Tributária"),
    QString::fromUtf8("PIS/COFINS - Entrada - Base"),
    QString::fromUtf8("PIS - Entrada - Alíquota"),
    QString::fromUtf8("COFINS - Entrada - Alíquota "),
    QString::fromUtf8("PIS/COFINS - Saida - Situação Tributária"),
    QString::fromUtf8("PIS/COFINS - Saida - Base"),
    QString::fromUtf8("PIS - Saida - Alíquota"),
    QString::fromUtf8("COFINS - Saida - Alíquota"),
    QString::fromUtf8("Base legal de ICMS (Dados Adicionais)"),
    QString::fromUtf8("Código da Natureza da Receita"),
    QString::fromUtf8("Código do Benefício Fiscal"),
    QString::fromUtf8("CSOSN"),
};

// A product's XML as the service writes it, from tag/value pairs.
QString xmlCom(const std::vector<std::pair<QString, QString>>& tags) {
    // Values go in unescaped, so a caller passes entity text exactly as the service would write
    // it. {{"ncm","22021000"}} gives "<Pradex><Produto><ncm>22021000</ncm></Produto></Pradex>".
    QString x = QStringLiteral("<Pradex><Produto>");
    for (const auto& [t, v] : tags) x += u'<' + t + u'>' + v + QStringLiteral("</") + t + u'>';
    return x + QStringLiteral("</Produto></Pradex>");
}

// A proposal for every row; the CST "00" reads the retail base and rate.
const std::vector<std::pair<QString, QString>> kTodasAsTags = {
    {"nome", "REFRIGERANTE COLA 2L"},
    {"ean", "7891000100103"},
    {"ncm", "22021000"},
    {"cest", "300700"},
    {"cst_icms", "00"},
    {"base_icms_varejo", "0"},
    {"aliquota_icms_varejo", "18"},
    {"base_icms", "41.67"},
    {"aliquota_icms", "12"},
    {"perc_mva_rs", "35.5"},
    {"perc_mva_outros", "0"},
    {"cst_pis", "50"},
    {"base_pis_cofins", "100"},
    {"aliquota_pis_real", "1.65"},
    {"aliquota_cofins_real", "7.6"},
    {"aliquota_pis_presumido", "0.65"},
    {"aliquota_cofins_presumido", "3"},
    {"cst_cofins", "01"},
    {"base_legal_icms", "Art. 5"},
    {"natureza_operacao", "1.01"},
    {"cbenef", "RS052001"},
    {"csosn_icms", "500"},
};

// Gathers one member of every row through a pointer to member. ClassLinhas counts from 1, so the
// loop runs from 1 up to and including Count().
QStringList coluna(ClassLinhas& l, QString ClassLinha::*membro) {
    QStringList r;
    for (short i = 1; i <= l.Count(); ++i) r << l.Item(i).*membro;
    return r;
}

// Each test gets a fresh host file in the folder set up by Base, containing Tabela_Pro with the
// host's field types and one TABELA_CONFIG row of defaults.
class Linhas : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        caminho = pasta + "NERIM.MDB";
        criarBancoHost(caminho);
        {
            db::DBEngine motor;
            auto banco = motor.openDatabase(caminho, false, false, QStringLiteral(";pwd=quintaxe"));
            banco->execute(kTabelaProHost);
            // The defaults that stand in for a product the host does not have.
            banco->execute(QStringLiteral(
                "INSERT INTO TABELA_CONFIG (MINHA_UN, Senha, Situacao_Tributaria_ICM_Saida_NE, Base_ICM_Saida_NE, "
                "Aliquota_ICM_Saida_NE, Situacao_Tributaria_PIS_Entrada, Base_PIS_Entrada, Aliquota_PIS_Entrada, "
                "Aliquota_Cofins_Entrada, Situacao_Tributaria_PIS, Base_PIS, Aliquota_PIS, Aliquota_Cofins, "
                "CODIGO_NATUREZA_RECEITA_PIS_COFINS, NCM) "
                "VALUES (3, 'x', '00', 100, 17, 50, 100, 1.65, 7.6, 1, 90, 0.65, 3, 101, '99999999')"));
            // Closed before abrir opens the same file through the data layer.
            banco->close();
        }
        abrir(caminho);
        // LinhasPrimeiroUso clears carregarConfiguracao so that the first ConfigBase() access
        // happens inside the rows code instead.
        if (carregarConfiguracao) ConfigBase().SimplesNacional = false;   // loaded here, on first use
        // False selects the presumido rate tags, so the proposed PIS and COFINS rates are 0,65 and
        // 3,00 unless a test sets it.
        Sessao.Usa_Aliquota_Real = false;
        // Messages shown while the fixture was being set up are dropped, so each test counts only
        // its own.
        msgs->mostradas.clear();
    }
    void TearDown() override {
        // SimplesNacional is process-wide state, so it is reset for the next test run in the same
        // process. This is done only while a database is open.
        if (BaseDados().BancoDados()) ConfigBase().SimplesNacional = false;
        Base::TearDown();
    }

    void sql(const QString& texto) { BaseDados().BancoDados()->execute(texto); }
    // A product with every field filled.
    void produtoCompleto(const QString& codigo = "7891000100103") {
        // Doubling apostrophes keeps a code like "D'AGUA 1" as a single SQL literal. The values
        // follow the column order of kTabelaProHost.
        sql("INSERT INTO Tabela_Pro VALUES ('" + QString(codigo).replace("'", "''") +
            "', 'Refrigerante Cola 2L', '22021000', '0300700', '060', 100, 18, 35.5, 0, '50', 100, 1.65, 7.6, '1', "
            "90, 0.65, 3, 'Art. 5 do RICMS', '101', 'RS052001', '500')");
    }

    std::unique_ptr<ClassLinhas> linhas(const QString& xml, const QString& codigo) {
        auto l = Func_Get_Obj_Linha_Grid(xml, codigo);
        // On failure, the messages shown are joined into the failure text. The null result is
        // still returned so the caller's ASSERT stops the test.
        EXPECT_TRUE(l) << textosMostrados().join(" / ").toStdString();
        return l;
    }
    QString pradex(const QString& xml, int linha, const QString& codigo = "7891000100103") {
        auto l = linhas(xml, codigo);
        // A missing collection gives the text "<null>", so the comparison fails readably instead
        // of dereferencing null.
        return l ? l->Item(static_cast<short>(linha)).Pradex : QStringLiteral("<null>");
    }
    QString logErros() const {
        QFile f(pasta + "LOGs/Log_Err.txt");
        // A log file that was never written reads as an empty string.
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    QString caminho;
    bool carregarConfiguracao = true;
};

// The configuration is left for the rows to load.
class LinhasPrimeiroUso : public Linhas {
protected:
    // gtest constructs the fixture before it calls SetUp, so the flag is already false when SetUp
    // tests it.
    LinhasPrimeiroUso() { carregarConfiguracao = false; }
};

TEST_F(LinhasPrimeiroUso, SimplesNacionalIsReadFromTheSwitchesWhenTheRowsFirstUseTheConfiguration) {
    // The company under Simples Nacional, and a configuration row the loader
    // still has to complete while the rows hold TABELA_CONFIG open.
    sql("INSERT INTO TABELA_HABILITA VALUES (9072, 0, TRUE)");
    sql("UPDATE TABELA_CONFIG SET Senha = NULL");
    // An empty code finds no product, so the current values come from the TABELA_CONFIG defaults.
    auto l = linhas(xmlCom({{"csosn_icms", "500"}}), QString());
    auto rs = BaseDados().BancoDados()->openRecordset("SELECT COUNT(*) FROM TABELA_HABILITA", db::dbOpenSnapshot);
    // A configuration load in this call adds switches beyond the one inserted above, so a count of
    // 1 means ConfigBase had already been loaded in this process.
    const auto switches = rs->fields().item(0).value().toInt64();
    rs->close();
    // Each test runs in its own process under ctest; in a whole run an
    // earlier test has loaded the configuration already.
    if (switches == 1) GTEST_SKIP() << "the configuration was loaded earlier in this process";
    ASSERT_TRUE(l);
    // 21 rows, because the switch inserted above made the loader set Simples Nacional, which adds
    // the CSOSN row.
    ASSERT_EQ(l->Count(), 21);
    EXPECT_EQ(l->Item(21).Campo, "CSOSN");
    EXPECT_EQ(l->Item(21).Nerim, "");
    EXPECT_EQ(l->Item(21).Pradex, "500");
    // "00" is Situacao_Tributaria_ICM_Saida_NE from the default row inserted in SetUp.
    EXPECT_EQ(l->Item(5).Nerim, "00");
    EXPECT_TRUE(msgs->mostradas.empty());
}

TEST_F(Linhas, LabelsAreExactAndCsosnComesOnlyUnderSimplesNacional) {
    produtoCompleto();
    for (bool simples : {false, true}) {
        SCOPED_TRACE(simples);
        ConfigBase().SimplesNacional = simples;
        auto l = linhas(QString(), "7891000100103");
        ASSERT_TRUE(l);
        // Without Simples Nacional the rows stop at the 20th label, so CSOSN is the only one
        // added.
        EXPECT_EQ(coluna(*l, &ClassLinha::Campo), simples ? kRotulos : kRotulos.mid(0, 20));
    }
    // The bytes the host matches on.
    EXPECT_TRUE(kRotulos[12].endsWith(u' '));
    // Compared as UTF-8 bytes, so a change of encoding or accents in a label shows up here.
    EXPECT_EQ(kRotulos[4].toUtf8(), QByteArray("ICM - Situa\xc3\xa7\xc3\xa3o Tribut\xc3\xa1ria no estado"));
    EXPECT_TRUE(msgs->mostradas.empty());
}

TEST_F(Linhas, AProductWithoutXmlShowsItsFieldsAndNoProposal) {
    produtoCompleto();
    ConfigBase().SimplesNacional = true;
    // A null XML and a blank one both count as having no proposal.
    for (const QString& xml : {QString(), QStringLiteral("   ")}) {
        auto l = linhas(xml, "7891000100103");
        ASSERT_TRUE(l);
        // Current values are formatted by field: bases with four decimals (100 gives "100,0000"),
        // rates with two, and the exit PIS CST padded to two digits ("1" gives "01"). The entry
        // CST "50" stays as stored.
        EXPECT_EQ(coluna(*l, &ClassLinha::Nerim),
                  QStringList({"Refrigerante Cola 2L", "7891000100103", "22021000", "0300700", "060", "100,0000",
                               "18,00", "35,50", "0,00", "50", "100,00", "1,65", "7,60", "01", "90,00", "0,65",
                               "3,00", "Art. 5 do RICMS", "101", "RS052001", "500"}));
        EXPECT_EQ(coluna(*l, &ClassLinha::Pradex), QStringList(21, QString()));
    }
}

TEST_F(Linhas, NullFieldsAndMasksOfTheCurrentValues) {
    struct Caso {
        const char* campos;
        const char* valores;
        int linha;
        QString esperado;
    };
    // A null number shows as zero under its mask; a null text shows as "". Observacao_nf is
    // formatted only when it reads as a number ("12,5" gives "12,50"), and the revenue nature code
    // "1.01" stays as stored.
    const Caso casos[] = {
        {"Base_ICM_Saida_NE", "NULL", 6, "0,0000"},
        {"Base_ICM_Saida_NE", "0", 6, "0,0000"},
        {"Aliquota_ICM_Saida_NE", "18", 7, "18,00"},
        {"Aliquota_ICM_Saida_NE", "NULL", 7, "0,00"},
        {"Situacao_Tributaria_PIS", "'1'", 14, "01"},
        {"Situacao_Tributaria_PIS", "NULL", 14, ""},
        {"Situacao_Tributaria_PIS_Entrada", "'1'", 10, "1"},   // the entry CST as stored
        {"Situacao_Tributaria_ICM_Saida_NE", "' 60'", 5, " 60"},
        {"Observacao_nf", "'12,5'", 18, "12,50"},
        {"Observacao_nf", "'Art. 5'", 18, "Art. 5"},
        {"Observacao_nf", "NULL", 18, ""},
        {"Margem_Valor_Agregado_FE", "NULL", 9, "0,00"},
        {"Codigo_Natureza_Receita_PIS_Cofins", "'1.01'", 19, "1.01"},
    };
    int n = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.campos) + " = " + c.valores);
        // Each case gets its own code (P1, P2, ...), so the inserts never collide and each lookup
        // finds only its own row.
        const QString codigo = "P" + QString::number(++n);
        sql(QStringLiteral("INSERT INTO Tabela_Pro (CODIGO, %1) VALUES ('%2', %3)")
                .arg(QString::fromUtf8(c.campos), codigo, QString::fromUtf8(c.valores)));
        auto l = linhas(QString(), codigo);
        ASSERT_TRUE(l);
        EXPECT_EQ(l->Item(static_cast<short>(c.linha)).Nerim, c.esperado);
    }
}

TEST_F(Linhas, AProductWithOnlyItsCodeShowsTheNullTexts) {
    sql("INSERT INTO Tabela_Pro (CODIGO) VALUES ('42')");
    auto l = linhas(QString(), "42");
    ASSERT_TRUE(l);
    // 20 texts, because SetUp left Simples Nacional off. Null numbers become zeros under their
    // masks and the code shows itself.
    EXPECT_EQ(coluna(*l, &ClassLinha::Nerim),
              QStringList({"", "42", "", "", "", "0,0000", "0,00", "0,00", "0,00", "", "0,00", "0,00", "0,00", "",
                           "0,00", "0,00", "0,00", "", "", ""}));
}

TEST_F(Linhas, WithoutAProductTheDefaultsOfTheConfigurationAreShown) {
    produtoCompleto();
    ConfigBase().SimplesNacional = true;
    // Taken from SetUp's TABELA_CONFIG row: CST '00', base 100 gives "100,0000", rate 17 gives
    // "17,00", exit PIS CST 1 gives "01", nature 101 gives "101". There are 21 texts because
    // Simples Nacional is on.
    const QStringList padroes = {"", "", "", "", "00", "100,0000", "17,00", "0,00", "0,00", "50", "100,00", "1,65",
                                 "7,60", "01", "90,00", "0,65", "3,00", "", "101", "", ""};
    // An unknown code, an empty one, and codes that would change the
    // statement if they were not quoted.
    for (const QString& codigo : {QString(), QStringLiteral("   "), QStringLiteral("0000"),
                                  QStringLiteral("x' OR CODIGO<>'"), QStringLiteral("7891000100103' --")}) {
        // The last two codes would match every product, or cut off the rest of the statement, if
        // they reached the SQL unquoted; both must get the defaults.
        SCOPED_TRACE(codigo.toStdString());
        auto l = linhas(QString(), codigo);
        ASSERT_TRUE(l);
        EXPECT_EQ(coluna(*l, &ClassLinha::Nerim), padroes);
        EXPECT_EQ(coluna(*l, &ClassLinha::Campo), kRotulos);
    }
    EXPECT_TRUE(msgs->mostradas.empty());
}

TEST_F(Linhas, ACodeWithAnApostropheFindsItsProduct) {
    produtoCompleto("D'AGUA 1");
    auto l = linhas(QString(), "D'AGUA 1");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->Item(1).Nerim, "Refrigerante Cola 2L");
    EXPECT_EQ(l->Item(2).Nerim, "D'AGUA 1");
}

TEST_F(Linhas, EveryProposalIsReadAndFormatted) {
    produtoCompleto();
    ConfigBase().SimplesNacional = true;
    auto l = linhas(xmlCom(kTodasAsTags), "7891000100103");
    ASSERT_TRUE(l);
    // With CST "00", the varejo base "0" proposes the full base "100,0000" and the varejo rate 18.
    // The rates are the presumido ones, base_pis_cofins gives "100,00" twice, and the nature
    // "1.01" becomes "1,01".
    EXPECT_EQ(coluna(*l, &ClassLinha::Pradex),
              QStringList({"REFRIGERANTE COLA 2L", "7891000100103", "22021000", "0300700", "00", "100,0000", "18,00",
                           "35,50", "0,00", "50", "100,00", "0,65", "3,00", "01", "100,00", "0,65", "3,00", "Art. 5",
                           "1,01", "RS052001", "500"}));
    // The proposal does not depend on where the current values came from.
    auto semProduto = linhas(xmlCom(kTodasAsTags), QString());
    ASSERT_TRUE(semProduto);
    EXPECT_EQ(coluna(*semProduto, &ClassLinha::Pradex), coluna(*l, &ClassLinha::Pradex));
}

TEST_F(Linhas, TheRateTagsFollowTheTaxRegime) {
    produtoCompleto();
    struct Caso {
        bool real;
        QStringList taxas;   // rows 12, 13, 16, 17
    };
    // Rows 12 and 16 carry PIS and rows 13 and 17 COFINS. With Usa_Aliquota_Real set, the _real
    // tags (1.65, 7.6) are read; otherwise the _presumido ones are.
    for (const Caso& c : {Caso{false, {"0,65", "3,00", "0,65", "3,00"}}, Caso{true, {"1,65", "7,60", "1,65", "7,60"}}}) {
        SCOPED_TRACE(c.real);
        Sessao.Usa_Aliquota_Real = c.real;
        auto l = linhas(xmlCom(kTodasAsTags), "7891000100103");
        ASSERT_TRUE(l);
        EXPECT_EQ(QStringList({l->Item(12).Pradex, l->Item(13).Pradex, l->Item(16).Pradex, l->Item(17).Pradex}),
                  c.taxas);
    }
}

TEST_F(Linhas, OnlyCst60Or500ReadsThePlainIcmsTags) {
    struct Caso {
        QString cst;
        QString base;
        QString aliquota;
    };
    // Only "60" and "500" exactly read base_icms and aliquota_icms. "060", padded forms, an empty
    // CST and "00" read the varejo tags (61.11 gives "61,1100").
    const Caso casos[] = {
        {"60", "41,6700", "12,00"},  {"500", "41,6700", "12,00"}, {"060", "61,1100", "18,00"},
        {" 60", "61,1100", "18,00"}, {"60 ", "61,1100", "18,00"}, {"", "61,1100", "18,00"},
        {"00", "61,1100", "18,00"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cst.toStdString());
        auto l = linhas(xmlCom({{"cst_icms", c.cst},
                                {"base_icms", "41.67"},
                                {"aliquota_icms", "12"},
                                {"base_icms_varejo", "61.11"},
                                {"aliquota_icms_varejo", "18"}}),
                        QString());
        ASSERT_TRUE(l);
        // The proposed CST is shown as sent, spaces included.
        EXPECT_EQ(l->Item(5).Pradex, c.cst);
        EXPECT_EQ(l->Item(6).Pradex, c.base);
        EXPECT_EQ(l->Item(7).Pradex, c.aliquota);
    }
    // Without the element the retail tags are read as well.
    auto l = linhas(xmlCom({{"base_icms", "41.67"}, {"base_icms_varejo", "61.11"}}), QString());
    ASSERT_TRUE(l);
    // Without a cst_icms element the varejo base is chosen, so 61.11 and not 41.67 is proposed.
    EXPECT_EQ(l->Item(6).Pradex, "61,1100");
}

TEST_F(Linhas, AZeroProposedBaseMeansTheFullBase) {
    // Any text that reads as zero, padded or not, proposes "100,0000". An empty element proposes
    // "", and other numbers are formatted with four decimals.
    const std::pair<QString, QString> casos[] = {
        {"0", "100,0000"}, {"0.0", "100,0000"}, {"0.0000", "100,0000"}, {" 0 ", "100,0000"},
        {"", ""},          {"41.67", "41,6700"}, {"100", "100,0000"},
    };
    for (const auto& [base, esperado] : casos) {
        SCOPED_TRACE(base.toStdString());
        // An empty code keeps the proposal independent of any product.
        EXPECT_EQ(pradex(xmlCom({{"cst_icms", "00"}, {"base_icms_varejo", base}}), 6, QString()), esperado);
    }
    // No element at all: nothing to replace.
    EXPECT_EQ(pradex(xmlCom({{"ncm", "22021000"}}), 6, QString()), "");
}

TEST_F(Linhas, TheProposedCestGetsItsSevenDigits) {
    // Short codes are padded on the left with zeros to seven digits, and long ones keep their last
    // seven: "123456789" gives "3456789".
    const std::pair<QString, QString> casos[] = {
        {"800100", "0800100"}, {"100100", "0100100"}, {"0300700", "0300700"},
        {"1", "0000001"},      {"123456789", "3456789"}, {"", ""},
    };
    for (const auto& [cest, esperado] : casos) {
        SCOPED_TRACE(cest.toStdString());
        EXPECT_EQ(pradex(xmlCom({{"cest", cest}}), 4, QString()), esperado);
    }
}

TEST_F(Linhas, TagsAreMatchedInAnyLetterCase) {
    // Tag names match in any case; the nature "1.01" in upper-case tags still becomes "1,01".
    auto l = linhas(QStringLiteral("<Pradex><Produto><Ncm>22021000</Ncm><NOME>Cola</NOME><Ean>789</Ean>"
                                   "<NATUREZA_OPERACAO>1.01</NATUREZA_OPERACAO></Produto></Pradex>"),
                    QString());
    ASSERT_TRUE(l);
    EXPECT_EQ(l->Item(1).Pradex, "Cola");
    EXPECT_EQ(l->Item(2).Pradex, "789");
    EXPECT_EQ(l->Item(3).Pradex, "22021000");
    EXPECT_EQ(l->Item(19).Pradex, "1,01");
}

// The service escapes "&", "<" and ">" (and may write any character as a
// reference): every proposal is the value it means, whether the XML came
// from the service or from the history.
TEST_F(Linhas, EntitiesInTheXmlAreDecoded) {
    // Both decimal (&#51;) and hex (&#x30;) references are decoded. "&amp;lt;" is decoded once, to
    // the text "&lt;", not to "<".
    auto l = linhas(QStringLiteral("<Pradex><Produto><nome>MORANGO &amp; CHOCOLATE</nome><ean>789100060002&#51;</ean>"
                                   "<cbenef>RS&#x30;52001</cbenef><base_legal_icms>art. 95 &lt;Ap&#234;ndice II&gt; "
                                   "&quot;ST&quot; &apos;x&apos; &amp;lt;</base_legal_icms></Produto></Pradex>"),
                    QString());
    ASSERT_TRUE(l);
    EXPECT_EQ(l->Item(1).Pradex, "MORANGO & CHOCOLATE");
    EXPECT_EQ(l->Item(2).Pradex, "7891000600023");
    EXPECT_EQ(l->Item(18).Pradex, "art. 95 <Apêndice II> \"ST\" 'x' &lt;");
    EXPECT_EQ(l->Item(20).Pradex, "RS052001");
}

// Values are the fields' text as XML defines it; a stored answer that is no
// XML, or whose field holds an element, proposes nothing and is reported.
TEST_F(Linhas, ValuesAreReadFromTheDocument) {
    auto l = linhas(QStringLiteral("<Pradex><Produto><nome>ARROZ <![CDATA[<ncm>9</ncm>]]></nome>"
                                   "<ncm>1006<!-- 99999999 -->3021</ncm></Produto></Pradex>"),
                    QString());
    ASSERT_TRUE(l);
    // CDATA text is kept as characters, so the <ncm> inside the name is not taken as an element.
    EXPECT_EQ(l->Item(1).Pradex, "ARROZ <ncm>9</ncm>");
    // The comment inside the element is dropped and the text around it is joined: "1006" + "3021".
    EXPECT_EQ(l->Item(3).Pradex, "10063021");
    // An element inside a field, an unterminated document and an undefined entity must each give
    // no rows and exactly one message.
    for (const char* xml : {"<Pradex><Produto><nome>ARROZ<ncm>99999999</ncm></nome><ncm>1</ncm></Produto></Pradex>",
                            "<Pradex><Produto><ncm>1</ncm>", "<Pradex><Produto><ncm>&lol9;</ncm></Produto></Pradex>"}) {
        SCOPED_TRACE(xml);
        msgs->mostradas.clear();
        EXPECT_FALSE(Func_Get_Obj_Linha_Grid(QString::fromUtf8(xml), QString()));
        ASSERT_EQ(msgs->mostradas.size(), 1u);
        EXPECT_TRUE(msgs->mostradas[0].texto.contains("A resposta do serviço não pôde ser lida: "))
            << msgs->mostradas[0].texto.toStdString();
    }
}

TEST_F(Linhas, AMissingFieldOrTableIsReportedAndGivesNoRows) {
    struct Caso {
        const char* nome;
        QStringList comandos;
        QString codigo;
    };
    // The product table's definition without the Cod_Beneficio_Fiscal column, so that reading the
    // product fails on that one field.
    const QString semBeneficio = QString(kTabelaProHost).replace(", Cod_Beneficio_Fiscal TEXT(10)", "");
    // The first two cases look up product "7". The configuration cases use an empty code, so the
    // missing defaults are what gets read.
    const Caso casos[] = {
        {"a product field", {"DROP TABLE Tabela_Pro", semBeneficio, "INSERT INTO Tabela_Pro (CODIGO) VALUES ('7')"}, "7"},
        {"the product table", {"DROP TABLE Tabela_Pro"}, "7"},
        {"a default field",
         {"DROP TABLE TABELA_CONFIG", "CREATE TABLE TABELA_CONFIG (MINHA_UN INTEGER)",
          "INSERT INTO TABELA_CONFIG VALUES (3)"},
         ""},
        {"the default row", {"DELETE FROM TABELA_CONFIG"}, ""},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // The data layer's hold on the file is released so the file can be removed and rebuilt for
        // each case.
        LiberarBaseDados();
        {
            db::DBEngine motor;
            QFile::remove(caminho);
            criarBancoHost(caminho);
            auto banco = motor.openDatabase(caminho, false, false, QStringLiteral(";pwd=quintaxe"));
            banco->execute(kTabelaProHost);
            banco->execute(QStringLiteral("INSERT INTO TABELA_CONFIG (MINHA_UN, Senha) VALUES (3, 'x')"));
            for (const QString& s : c.comandos) banco->execute(s);
            banco->close();
        }
        abrir(caminho);
        msgs->mostradas.clear();
        EXPECT_FALSE(Func_Get_Obj_Linha_Grid(xmlCom(kTodasAsTags), c.codigo));
        ASSERT_EQ(msgs->mostradas.size(), 1u);
        EXPECT_TRUE(msgs->mostradas[0].texto.startsWith("Ocorreu o erro ")) << msgs->mostradas[0].texto.toStdString();
        EXPECT_TRUE(msgs->mostradas[0].texto.endsWith("(Module.Func_Get_Obj_Linha_Grid)"))
            << msgs->mostradas[0].texto.toStdString();
    }
    // One log entry for each of the four cases.
    EXPECT_EQ(logErros().count("Module.Func_Get_Obj_Linha_Grid"), 4);
}

TEST(Formatado, ServiceValuesUnderTheDisplayRules) {
    struct Caso {
        QString valor;
        QString mascara;
        QString esperado;
    };
    // Numeric text is read with '.' as the decimal point and shown with ',' under the mask, after
    // trimming. An empty value stays empty, and text that is not a number ("abc", "1.2.3") comes
    // back trimmed but otherwise unchanged.
    const Caso casos[] = {
        {"18.5", "0.00", "18,50"},   {"0", "0.0000", "0,0000"},  {"", "0.00", ""},
        {"", "0.0000", ""},          {"1", "00", "01"},
        {"12", "00", "12"},          {" 7.6 ", "0.00", "7,60"},   {"-1.5", "0.00", "-1,50"},
        {"3", "0.0000", "3,0000"},   {"1234.5", "0.00", "1234,50"}, {"abc", "00", "abc"},
        // a text that is no number (a legal basis) goes to the host as written
        {"Art. 5", "0.00", "Art. 5"},
        {" RICMS/RS, Livro I, art. 23, XV ", "0.00", "RICMS/RS, Livro I, art. 23, XV"},
        {"Lei 10.147/2000", "0.00", "Lei 10.147/2000"},
        {"1.2.3", "0.00", "1.2.3"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE((c.valor + " / " + c.mascara).toStdString());
        EXPECT_EQ(Func_Get_Formatado(c.valor, c.mascara), c.esperado);
    }
}

// Formatted values are kept per thread by mask and value: after thousands of
// others (past the bound, too), each value still gives what it gives on a
// thread that formatted nothing before — values that differ only in their
// last bit, their kind, or their sign included.
TEST(Formatado, AValueFormattedBeforeGivesWhatItGivesAlone) {
    // Pairs that a cache keyed loosely would mix up: 0.1 + 0.2 against 0.3, -0.0 against 0.0, the
    // value 3 as long, double and integer, and 25 scaled as currency with both signs.
    std::vector<db::Value> atuais = {
        db::Value::dbl(0.1 + 0.2), db::Value::dbl(0.3), db::Value::dbl(-0.0), db::Value::dbl(0.0),
        db::Value::currency(db::Currency::fromScaled(3000)), db::Value::dbl(0.3000000000000001),
        db::Value::longInt(3), db::Value::dbl(3.0), db::Value::integer(3), db::Value::single(1.1f), db::Value::dbl(1.1),
        db::Value::dbl(1.005), db::Value::dbl(2.675), db::Value::dbl(0.125), db::Value::dbl(0.135),
        db::Value::currency(db::Currency::fromScaled(25)), db::Value::currency(db::Currency::fromScaled(-25)),
        db::Value(QStringLiteral("12,5")), db::Value(QStringLiteral("abc")), db::Value::boolean(true),
    };
    // A fixed seed, so every run formats the same random values.
    std::mt19937_64 sorte(7);
    for (int i = 0; i < 5000; ++i)
        atuais.push_back(db::Value::dbl(std::uniform_real_distribution<double>(-1000, 1000)(sorte)));
    QStringList propostas = {"18.5", "18.50", "18,5", "0.3", "0.30000000000000004", "-0", "1e2", "7.", "Art. 5"};
    // i % 7 gives 0 to 6 decimals, so the same magnitudes appear written in several ways.
    for (int i = 0; i < 5000; ++i) propostas << QString::number(std::uniform_real_distribution<double>(0, 100)(sorte), 'f', i % 7);

    // Builds the read rows directly: 20 current values all equal to atual, and one product whose
    // five numeric tags all hold proposta. It returns every row's Nerim and Pradex in turn.
    const auto linhasDe = [](const db::Value& atual, const QString& proposta) {
        LinhasLidas lidas;
        lidas.atuais.assign(20, {atual, true});
        lidas.temResposta = true;
        ProdutoResposta p;
        for (const char* campo : {"base_icms_varejo", "aliquota_icms_varejo", "perc_mva_rs", "aliquota_pis_presumido",
                                  "base_pis_cofins"})
            p.campos.append({QString::fromUtf8(campo), proposta});
        lidas.leitura.produtos.append(p);
        QStringList textos;
        const std::unique_ptr<ClassLinhas> l = Func_Montar_Linhas(lidas);
        for (long i = 1; i <= l->Count(); ++i) textos << l->Item(static_cast<short>(i)).Nerim << l->Item(static_cast<short>(i)).Pradex;
        return textos;
    };
    // Alone: each on a thread of its own.
    const auto sozinho = [&](const db::Value& v, const QString& p) {
        QStringList r;
        // A new thread starts with nothing formatted, and join() finishes before r is read.
        std::thread([&] { r = linhasDe(v, p); }).join();
        return r;
    };
    // This thread formats them all first, twice over.
    for (int vez = 0; vez < 2; ++vez)
        for (size_t i = 0; i < atuais.size(); ++i) linhasDe(atuais[i], propostas[static_cast<qsizetype>(i % propostas.size())]);
    // This thread has already formatted every pair twice. All the hand-picked values below index
    // 40 are checked, then every 97th random one.
    for (size_t i = 0; i < atuais.size(); i += (i < 40 ? 1 : 97)) {
        const QString& p = propostas[static_cast<qsizetype>(i % propostas.size())];
        SCOPED_TRACE(atuais[i].toPlainText().toStdString() + " / " + p.toStdString());
        EXPECT_EQ(linhasDe(atuais[i], p), sozinho(atuais[i], p));
    }
}

TEST_F(Linhas, TheCollectionCountsFromOne) {
    ClassLinhas l;
    EXPECT_EQ(l.Count(), 0);
    // Add appends at the end; the Add(..., 0) calls below do not change what Item(1) returns.
    for (const char* c : {"a", "b", "c"}) l.Add({c, "n", "p"});
    ClassLinha& primeira = l.Item(1);
    for (int i = 0; i < 50; ++i) l.Add({"x", "", ""}, 0);   // the reference survives growth
    EXPECT_EQ(primeira.Campo, "a");
    EXPECT_EQ(l.Count(), 53);
    // Removing position 2 drops "b", so "c" moves up to 2 and the count goes from 53 to 52.
    l.Remove(2);
    EXPECT_EQ(l.Count(), 52);
    EXPECT_EQ(l.Item(2).Campo, "c");
    // Item returns a reference, so the assignment changes the stored row.
    l.Item(2).Pradex = "mudou";
    EXPECT_EQ(l.Item(2).Pradex, "mudou");
    EXPECT_TRUE(msgs->mostradas.empty());

    // Positions outside the collection: Remove reports and keeps the rows,
    // Item raises to its caller.
    for (short i : {0, 53, -1}) {
        // 0 and -1 lie below the first position, and 53 lies past the 52 rows left.
        msgs->mostradas.clear();
        l.Remove(i);
        ASSERT_EQ(msgs->mostradas.size(), 1u);
        EXPECT_TRUE(msgs->mostradas[0].texto.startsWith("Ocorreu o erro 9 - "));
        EXPECT_TRUE(msgs->mostradas[0].texto.endsWith("(ClassLinhas.Remove)"));
        EXPECT_EQ(l.Count(), 52);
        try {
            l.Item(i);
            ADD_FAILURE() << "Item(" << i << ") answered";
        } catch (const ErroNumerado& e) {
            EXPECT_EQ(e.numero(), 9);
        }
    }
}

} // namespace
} // namespace nerim::teste
