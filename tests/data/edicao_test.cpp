// Records written field by field, row copies and the code exchange.
#include "apoio.h"

#include <QElapsedTimer>

namespace nerim::teste {
namespace {

using namespace plataforma;

// Each case runs in both database modes on a fresh Camada_BaseDados, so exactly one pair is queued
// per run. For example, "1.234,56" of kind 2 loses its dot and gets a decimal point, giving
// 1234.56. SQL Server mode then wraps numbers and expressions in parentheses. Text of kind 0 is
// trimmed, has its apostrophe doubled and is quoted with one space on each side. A null gives NULL
// whatever its kind.
TEST(EditarCampoValor, LiteraisPorTipoEModo) {
    struct {
        const char* nome;
        db::Value valor;
        int tipo;
        QString access;
        QString sqlServer;
    } casos[] = {
        {"texto com apostrofo", db::Value("  D'Ávila "), 0, " 'D''Ávila' ", " 'D''Ávila' "},
        {"nulo de qualquer tipo", db::Value::null(), 3, "NULL", "NULL"},
        {"inteiro", db::Value(" 42 "), 1, "42", "42"},
        {"decimal regional", db::Value("1.234,56"), 2, "1234.56", "(1234.56)"},
        {"decimal negativo nao convertido", db::Value("-5,5"), 2, "-5.5", "(-5.5)"},
        {"decimal de numero", db::Value::dbl(12.5), 2, "12.5", "(12.5)"},
        {"expressao decimal", db::Value("Preco*2"), 2, "Preco*2", "(Preco*2)"},
        {"data", db::Value("25/12/2020 10:11:12"), 3, " CDBL(CVDATE('25/12/2020')) ", " '2020/12/25' "},
        {"data e hora", db::Value::dateTime(QDateTime(QDate(2026, 12, 13), QTime(9, 8, 7))), 4,
         " CDBL(CVDATE('13/12/2026 09:08:07')) ", " '2026/12/13 09:08:07' "},
        {"sim/nao", db::Value::boolean(false), 5, " FALSE ", " 0 "},
        {"sim/nao de texto", db::Value("1"), 5, " TRUE ", " 1 "},
        {"expressao", db::Value(" Preco + 1 "), 6, "Preco + 1", "Preco + 1"},
        {"tipo desconhecido", db::Value("x"), 9, "", ""},
    };
    for (const auto& c : casos) {
        // Mode 0 is checked against the Access column and mode 1 against the SQL Server column, as
        // chosen on the last line of the loop.
        for (int modo : {0, 1}) {
            Camada_BaseDados b;
            b.TipoBancoDados = modo;
            b.EDITAR_CampoValor("CAMPO", c.valor, c.tipo);
            // Asserting the size first stops the run before element 0 is read from an empty list.
            ASSERT_EQ(b.EditarCampoValor.size(), 1u);
            EXPECT_EQ(b.EditarCampoValor[0].comCampo, "CAMPO");
            // The date case of kind 3 keeps only the day, month and year. Access reads them as
            // dd/mm, while SQL Server is given yyyy/mm/dd. Kind 4 also keeps the time.
            EXPECT_EQ(b.EditarCampoValor[0].comValor, modo ? c.sqlServer : c.access) << c.nome;
        }
    }
}

// Each test gets a new NERIM.MDB holding one config row, a history table that covers text, long,
// date, yes/no, currency and memo, and a movement table with a counter. It also holds a copy
// destination that lacks Contador and MSG, and a flow table with only a long field.
class Edicao : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        caminho = criarBase("NERIM.MDB",
                            {"CREATE TABLE TABELA_CONFIG (VERSAO TEXT(20), MINHA_UN INTEGER)",
                             "INSERT INTO TABELA_CONFIG (VERSAO, MINHA_UN) VALUES ('9.1', 1)",
                             "CREATE TABLE Tabela_Hist (Contador COUNTER, Codigo TEXT(20), funcionario LONG, "
                             "Dia DATE, Atualizado YESNO, Valor CURRENCY, MSG MEMO)",
                             "CREATE TABLE TABELA_MOV (CONTADOR COUNTER, CODIGO_CONTADOR LONG, DATA_INCLUSAO DATE, "
                             "DESCRICAO TEXT(30))",
                             "CREATE TABLE Tabela_Copia (Codigo TEXT(20), funcionario LONG, Dia DATE, Atualizado YESNO, "
                             "Valor CURRENCY)",
                             "CREATE TABLE TABELA_FLUXO (CODIGO_FLUXO LONG)"});
        // b holds the address of the layer returned by abrir for this file, and the fixture never
        // deletes it.
        b = &abrir(caminho);
    }
    QString caminho;
    Camada_BaseDados* b = nullptr;
};

// Six pairs are queued in order and sent as one INSERT. The row is then read back to check how
// each kind was stored.
TEST_F(Edicao, InsertGravaOsParesNaOrdemEEsvaziaOs) {
    b->EDITAR_CampoValor("Codigo", db::Value("789'1"), 0);
    b->EDITAR_CampoValor("funcionario", db::Value("12"), 1);
    b->EDITAR_CampoValor("Dia", db::Value::dateTime(QDateTime(QDate(2026, 12, 13), QTime(10, 11, 12))), 4);
    b->EDITAR_CampoValor("Atualizado", db::Value::boolean(false), 5);
    b->EDITAR_CampoValor("Valor", db::Value("1.234,56"), 2);
    // A null given with kind 0 is still stored as NULL, not as empty text.
    b->EDITAR_CampoValor("MSG", db::Value::null(), 0);
    b->EDITAR_Executar_INSERT("Tabela_Hist", true, false, false);
    EXPECT_TRUE(b->EditarCampoValor.empty());
    EXPECT_EQ(b->RegistrosAfetados, 1);

    auto rs = b->CONSULTA_Carregar("SELECT * FROM Tabela_Hist", false, true, 270);
    ASSERT_FALSE(rs->eof());
    EXPECT_EQ(rs->value("Codigo").toText(), "789'1");
    EXPECT_EQ(rs->value("funcionario").toInt64(), 12);
    EXPECT_EQ(rs->value("Dia").toDateTime(), QDateTime(QDate(2026, 12, 13), QTime(10, 11, 12)));
    EXPECT_FALSE(rs->value("Atualizado").toBool());
    // Currency is held scaled by 10 000, so 1234.56 becomes 12345600.
    EXPECT_EQ(rs->value("Valor").toCurrency(), db::Currency::fromScaled(12345600));
    EXPECT_TRUE(rs->value("MSG").isNull());
}

TEST_F(Edicao, ValorComContaGravaOQueOJetGrava) {
    // kind 2 keeps an expression as written: the engine divides as Jet does
    struct Caso { const char* valor; qint64 centesimos; } casos[] = {{"10/4", 25000}, {"1/3", 3333}, {"2*3/4", 15000}};
    for (const auto& c : casos) {
        b->EDITAR_CampoValor("Valor", db::Value(QString::fromUtf8(c.valor)), 2);
        b->EDITAR_Executar_INSERT("Tabela_Hist", true, false, false);
        // Ordering by Contador in descending order puts this pass's row first, because every pass
        // adds another row.
        auto rs = b->CONSULTA_Carregar("SELECT Valor, Atualizado FROM Tabela_Hist ORDER BY Contador DESC", false, true, 270);
        ASSERT_FALSE(rs->eof()) << c.valor;
        EXPECT_EQ(rs->value("Valor").toCurrency(), db::Currency::fromScaled(c.centesimos)) << c.valor;
        EXPECT_FALSE(rs->value("Atualizado").isNull()) << c.valor;   // a yes/no left out is No
    }
}

// A failed INSERT still empties the queue. Otherwise the over-long Codigo would be sent again with
// the next pair and fail once more.
TEST_F(Edicao, InsertQueFalhaNaoDeixaParesParaOProximo) {
    b->EDITAR_CampoValor("Codigo", db::Value("123456789012345678901234"), 0);   // too long for TEXT(20)
    EXPECT_THROW(b->EDITAR_Executar_INSERT("Tabela_Hist", true, false, false), db::EngineError);
    EXPECT_TRUE(b->EditarCampoValor.empty());
    b->EDITAR_CampoValor("Codigo", db::Value("1"), 0);
    b->EDITAR_Executar_INSERT("Tabela_Hist", true, false, false);
    EXPECT_EQ(b->RegistrosAfetados, 1);
}

TEST_F(Edicao, UpdateSemCondicaoSoNaConfig) {
    b->EDITAR_CampoValor("DESCRICAO", db::Value("x"), 0);
    // A condition of only spaces counts as no condition, so TABELA_MOV refuses the UPDATE.
    b->EDITAR_Executar_UPDATE("TABELA_MOV", "  ", true, false, 270);
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_EQ(msgs->mostradas[0].texto, "Erro catastrófico: UPDATE SEM TABELA!\nO comando não foi executado!");
    EXPECT_EQ(msgs->mostradas[0].titulo, "ATENÇÃO!");
    EXPECT_EQ(msgs->mostradas[0].estilo, vbCritical);
    EXPECT_EQ(b->EditarCampoValor.size(), 1u);   // the pairs stay
    // Without this call, DESCRICAO would go into the TABELA_CONFIG update, which has no such
    // field.
    b->EDITAR_Limpar();

    b->EDITAR_CampoValor("MINHA_UN", db::Value("4"), 1);
    b->EDITAR_CampoValor("VERSAO", db::Value("9.2"), 0);
    b->EDITAR_Executar_UPDATE("TABELA_CONFIG", "", true, false, 270);
    EXPECT_EQ(b->RegistrosAfetados, 1);
    // A bare table name loads the whole table. Since the config table has a single row, the
    // current row is the updated one.
    auto rs = b->CONSULTA_Carregar("TABELA_CONFIG", false, true, 270);
    EXPECT_EQ(rs->value("MINHA_UN").toInt64(), 4);
    EXPECT_EQ(rs->value("VERSAO").toText(), "9.2");
}

TEST_F(Edicao, CopiaDeLinhaComRestricoes) {
    QString sql = "INSERT INTO Tabela_Hist (Codigo, funcionario, Dia, Atualizado, Valor) VALUES ('77', 5, "
                  "CDBL(CVDATE('01/02/2026 03:04:05')), TRUE, 2.5)";
    b->COMANDO_Executar(sql, true, false, true, 270);
    auto rs = b->CONSULTA_Carregar("SELECT * FROM Tabela_Hist", false, true, 270);
    // Names are matched between commas regardless of case. Valor, named only in the second list,
    // is left out of the pairs. funcionario, named in both lists, is written as 0.
    ASSERT_TRUE(b->EDITAR_CopiarRegistros(*rs, ",FUNCIONARIO,VALOR,", ",FUNCIONARIO,", "Tabela_Copia"));
    QStringList pares;
    for (const auto& p : b->EditarCampoValor) pares << p.comCampo + "=" + p.comValor;
    // Contador and MSG are not fields of the destination.
    EXPECT_EQ(pares, (QStringList{"Codigo= '77' ", "funcionario=0", "Dia= CDBL(CVDATE('01/02/2026 03:04:05')) ",
                                  "Atualizado= TRUE "}));
    // Contador and MSG were never queued, so the INSERT names only fields that Tabela_Copia has.
    b->EDITAR_Executar_INSERT("Tabela_Copia", true, true, false);
    auto copia = b->CONSULTA_Carregar("Tabela_Copia", false, true, 270);
    ASSERT_FALSE(copia->eof());
    EXPECT_EQ(copia->value("Codigo").toText(), "77");
    EXPECT_EQ(copia->value("funcionario").toInt64(), 0);
    EXPECT_TRUE(copia->value("Valor").isNull());
    // '01/02/2026' is read day first, so the copy holds 1 February.
    EXPECT_EQ(copia->value("Dia").toDateTime(), QDateTime(QDate(2026, 2, 1), QTime(3, 4, 5)));

    // Without a name the destination comes from the recordset's SQL.
    auto rs2 = b->CONSULTA_Carregar("SELECT * FROM Tabela_Hist WHERE Codigo = '77'", false, true, 270);
    ASSERT_TRUE(b->EDITAR_CopiarRegistros(*rs2, "", "", ""));
    pares.clear();
    for (const auto& p : b->EditarCampoValor) pares << p.comCampo + "=" + p.comValor;
    // With empty lists, every field of the recordset is queued, including the first counter value
    // 1 and the null memo as NULL. Valor is written plain, without parentheses, as in Access mode.
    EXPECT_EQ(pares, (QStringList{"Contador=1", "Codigo= '77' ", "funcionario=5",
                                  "Dia= CDBL(CVDATE('01/02/2026 03:04:05')) ", "Atualizado= TRUE ", "Valor=2.5",
                                  "MSG=NULL"}));
}

TEST_F(Edicao, CodigoTemporarioTrocadoPeloFinalAposOInsert) {
    // Besides returning the temporary code, the call stores it in CodigoMovTemp, which the INSERT
    // later compares and replaces.
    const QString temp = b->Editar_Buscar_CodigoMov();
    EXPECT_EQ(b->CodigoMovTemp, temp);
    // Three random digits, minutes and seconds of now (11:12), then the machine.
    EXPECT_TRUE(temp.startsWith('-'));
    EXPECT_TRUE(temp.endsWith("111299"));
    // The size bound includes the leading minus sign.
    EXPECT_LE(temp.size(), 10);

    b->EDITAR_CampoValor("CODIGO_CONTADOR", db::Value(temp), 1);
    b->EDITAR_CampoValor("DESCRICAO", db::Value("primeira"), 0);
    // After the row is written, its temporary CODIGO_CONTADOR is exchanged for a final code
    // derived from the new CONTADOR.
    b->EDITAR_Executar_INSERT("TABELA_MOV", true, false, false);

    auto rs = b->CONSULTA_Carregar("SELECT * FROM TABELA_MOV", false, true, 270);
    ASSERT_FALSE(rs->eof());
    const long contador = long(rs->value("CONTADOR").toInt64());
    EXPECT_EQ(rs->value("CODIGO_CONTADOR").toInt64(), 100000000 + contador);   // "01" + 8 digits
    // CodigoMovTemp now holds the final code, so for counter 1 it holds 100000001.
    EXPECT_EQ(b->CodigoMovTemp, QString::number(100000000 + contador));
    // DATA_INCLUSAO was never queued, yet it is filled with the date of the test clock at
    // midnight.
    EXPECT_EQ(rs->value("DATA_INCLUSAO").toDateTime(), QDateTime(QDate(2026, 12, 13), QTime(0, 0)));
    EXPECT_TRUE(msgs->mostradas.empty());
}

TEST_F(Edicao, CodigoFinalQueNaoCabeEmLongERelatado) {
    // The final code begins with the unit in two digits (01 for unit 1, above). Unit 22 therefore
    // gives 22 followed by eight digits, beyond the 2 147 483 647 that a long holds.
    b->MinhaUN = 22;
    const QString temp = b->Editar_Buscar_CodigoMov();
    b->EDITAR_CampoValor("CODIGO_CONTADOR", db::Value(temp), 1);
    b->EDITAR_Executar_INSERT("TABELA_MOV", true, false, false);
    EXPECT_EQ(b->ErroNumero, 6);
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_TRUE(msgs->mostradas[0].texto.endsWith("(Camada_BaseDados.Editar_Trocar_CodigoMov)"));
    auto rs = b->CONSULTA_Carregar("SELECT CODIGO_CONTADOR FROM TABELA_MOV", false, true, 270);
    // When the exchange fails, the row keeps the temporary code as text instead of any cut-down
    // number.
    EXPECT_EQ(rs->value("CODIGO_CONTADOR").toText(), temp);   // never a wrapped number
    EXPECT_EQ(b->CodigoMovTemp, temp);
}

// The flow code is queued and inserted, and the read of the counter that follows fails. The timer
// bound checks that the INSERT does not go on waiting after that failure, and the message count
// checks that it is reported only once.
TEST_F(Edicao, LeituraDoContadorQueFalhaERelatadaUmaVez) {
    // TABELA_FLUXO here has no counter field: the read fails at once.
    b->EDITAR_CampoValor("CODIGO_FLUXO", db::Value(b->Editar_Buscar_CodigoFluxo()), 1);
    QElapsedTimer t;
    t.start();
    b->EDITAR_Executar_INSERT("TABELA_FLUXO", true, false, false);
    EXPECT_LT(t.elapsed(), 2000);
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_TRUE(msgs->mostradas[0].texto.endsWith("(Camada_BaseDados.CONSULTA_Carregar)"));
}

// Here the INSERT itself fails on an unknown field, so the only report comes from COMANDO_Executar
// and no code exchange is waited for.
TEST_F(Edicao, InsertQueFalhaNaoEsperaPeloCodigo) {
    b->EDITAR_CampoValor("CODIGO_CONTADOR", db::Value(b->Editar_Buscar_CodigoMov()), 1);
    b->EDITAR_CampoValor("NAO_EXISTE", db::Value("1"), 1);
    QElapsedTimer t;
    t.start();
    b->EDITAR_Executar_INSERT("TABELA_MOV", false, false, false);
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_NE(b->ErroNumero, 0);
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_TRUE(msgs->mostradas[0].texto.endsWith("(Camada_BaseDados.COMANDO_Executar)"));
}

TEST_F(Edicao, CodigoCopiandoRegistroNaoETrocado) {
    const QString temp = b->Editar_Buscar_CodigoMov();
    b->EDITAR_CampoValor("CODIGO_CONTADOR", db::Value(temp), 1);
    // The third argument set to true, as in the row-copy test, leaves the temporary code in place.
    // The table name given in lower case still matches TABELA_MOV.
    b->EDITAR_Executar_INSERT("tabela_mov", true, true, false);
    auto rs = b->CONSULTA_Carregar("SELECT CODIGO_CONTADOR FROM TABELA_MOV", false, true, 270);
    EXPECT_EQ(rs->value("CODIGO_CONTADOR").toText(), temp);
}

} // namespace
} // namespace nerim::teste
