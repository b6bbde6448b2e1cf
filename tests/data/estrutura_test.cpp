// Schema requests in Access mode, on real files: the history table's own
// requests, re-runs that change nothing, failures, a busy table held by a
// second process.
#include "apoio.h"

#include <QRegularExpression>

#include <QProcess>

namespace nerim::teste {
namespace {

using namespace plataforma;

// These are seven history fields in Jet syntax. Nome is queued separately as a field request.
const QString kCamposHistorico = "Contador COUNTER, Codigo TEXT(20), funcionario LONG, Dia DATE, Atualizado YESNO, "
                                 "XML_Trib Memo, MSG Memo";

// Each test gets a new file holding a config row and a Tabela_Pradex that the history requests
// delete.
class Estrutura : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        caminho = criarBase("NERIM.MDB", {"CREATE TABLE TABELA_CONFIG (VERSAO TEXT(20), MINHA_UN INTEGER)",
                                          "INSERT INTO TABELA_CONFIG (VERSAO, MINHA_UN) VALUES ('9.1', 1)",
                                          "CREATE TABLE Tabela_Pradex (Codigo TEXT(20))"});
        b = &abrir(caminho);
    }
    // The requests of the history table, as its module queues them.
    void pedirHistorico() {
        // Existence is checked when the request is queued. On a second call the old table is
        // already gone and nothing is queued for it.
        if (b->Existe_Tabela("Tabela_Pradex")) b->Est_Tabela_Deletar("Tabela_Pradex", false);
        if (!b->Existe_Tabela("Tabela_Pradex_Hist")) {
            b->Est_Tabela_Criar("Tabela_Pradex_Hist", kCamposHistorico, false);
            b->Est_Indice_Criar("Tabela_Pradex_Hist", "Contador", "Contador", true, true, false);
        }
        if (!b->Existe_Campo("Tabela_Pradex_Hist", "Nome")) b->Est_Campo_Criar("Tabela_Pradex_Hist", "Nome TEXT(50)", false);
        // Until this call the Est_ methods only add requests to EstruturaTabela, EstruturaCampo
        // and EstruturaIndice.
        b->ESTRUTURA_Executar(true);
    }
    QString caminho;
    Camada_BaseDados* b = nullptr;
};

TEST_F(Estrutura, TabelaDoHistoricoCriadaEDepoisNadaMuda) {
    pedirHistorico();
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
    EXPECT_FALSE(b->Existe_Tabela("Tabela_Pradex"));
    ASSERT_TRUE(b->Existe_Tabela("Tabela_Pradex_Hist"));
    for (const char* campo : {"Contador", "Codigo", "funcionario", "Dia", "Atualizado", "XML_Trib", "MSG", "Nome"})
        EXPECT_TRUE(b->Existe_Campo("Tabela_Pradex_Hist", campo)) << campo;
    EXPECT_EQ(b->Tamanho_Campo("Tabela_Pradex_Hist", "Nome"), 50);
    EXPECT_TRUE(b->Existe_Indice_PrimarioExclusivo("Tabela_Pradex_Hist", "Contador"));
    // A successful run leaves all three request queues empty.
    EXPECT_TRUE(b->EstruturaTabela.empty() && b->EstruturaCampo.empty() && b->EstruturaIndice.empty());

    // Queued again on a database that has it all: skipped silently.
    b->Est_Tabela_Deletar("Tabela_Pradex", false);
    b->Est_Tabela_Criar("Tabela_Pradex_Hist", kCamposHistorico, false);
    b->Est_Indice_Criar("Tabela_Pradex_Hist", "Contador", "Contador", true, true, false);
    b->Est_Campo_Criar("Tabela_Pradex_Hist", "Nome TEXT(50)", false);
    b->ESTRUTURA_Executar(true);
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
    EXPECT_TRUE(b->Existe_Indice_PrimarioExclusivo("Tabela_Pradex_Hist", "Contador"));
    // Exactly one index remains, so the primary index queued again was not added a second time.
    EXPECT_EQ(b->BancoDados()->tableDefs().item("Tabela_Pradex_Hist").indexes().count(), 1);
}

TEST_F(Estrutura, CamposIndicesERenomeacoes) {
    b->Est_Tabela_Criar("Tabela_X", "A LONG, B TEXT(10)", false);
    b->Est_Campo_Criar("Tabela_X", "C DOUBLE", false);
    // B grows from 10 to 30 characters.
    b->Est_Campo_AlterarTamanho("Tabela_X", "B", 30, false);
    b->Est_Campo_AlterarNome("Tabela_X", "C", "D", false);
    // Both flags are false, so IdxA is a plain index, neither primary nor unique, as checked
    // below.
    b->Est_Indice_Criar("Tabela_X", "A", "IdxA", false, false, false);
    b->Est_Indice_AlterarNome("Tabela_X", "IdxA", "IdxA2", false);
    b->ESTRUTURA_Executar(true);
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
    EXPECT_EQ(b->Tamanho_Campo("Tabela_X", "B"), 30);
    EXPECT_TRUE(b->Existe_Campo("Tabela_X", "D"));
    EXPECT_FALSE(b->Existe_Campo("Tabela_X", "C"));
    EXPECT_TRUE(b->Existe_Indice("Tabela_X", "IdxA2"));
    EXPECT_FALSE(b->Existe_Indice_PrimarioExclusivo("Tabela_X", "IdxA2"));

    QString sql = "INSERT INTO Tabela_X (A) VALUES (1)";
    b->COMANDO_Executar(sql, true, false, true, 270);
    // The value contains an apostrophe, which the stored default must keep.
    b->Est_Campo_AlterarValorPadrao("Tabela_X", "B", "d'água", true, false);
    b->Est_Indice_Deletar("Tabela_X", "IdxA2", false);
    b->Est_Campo_Deletar("Tabela_X", "D", false);
    b->ESTRUTURA_Executar(true);
    // Tables run first: the rename goes in a run of its own.
    b->Est_Tabela_AlterarNome("Tabela_X", "Tabela_Y", false);
    b->ESTRUTURA_Executar(true);
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
    EXPECT_FALSE(b->Existe_Tabela("Tabela_X"));
    // After the rename, the index and field deleted in the earlier run are absent under the new
    // name.
    EXPECT_FALSE(b->Existe_Indice("Tabela_Y", "IdxA2"));
    EXPECT_FALSE(b->Existe_Campo("Tabela_Y", "D"));
    auto rs = b->CONSULTA_Carregar("SELECT B FROM Tabela_Y", false, true, 270);
    EXPECT_EQ(rs->value("B").toText(), "d'água");   // existing nulls take the new default

    // The same requests again: every error means "already done".
    b->Est_Indice_Deletar("Tabela_Y", "IdxA2", false);
    b->Est_Campo_Deletar("Tabela_Y", "D", false);
    b->Est_Tabela_AlterarNome("Tabela_X", "Tabela_Y", false);
    // Deleting a table that never existed is treated as already done as well.
    b->Est_Tabela_Deletar("Tabela_Nunca", false);
    b->ESTRUTURA_Executar(true);
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

// Queuing a new primary index removes the existing primary Velha, so the table ends with Nova as
// its only primary index.
TEST_F(Estrutura, ChavePrimariaExistenteESubstituida) {
    QString sql = "CREATE TABLE Tabela_K (A LONG, B LONG)";
    b->COMANDO_Executar(sql, true, false, true, 270);
    sql = "CREATE UNIQUE INDEX Velha ON Tabela_K (A) WITH PRIMARY";
    b->COMANDO_Executar(sql, true, false, true, 270);
    b->Est_Indice_Criar("Tabela_K", "B", "Nova", true, true, false);
    b->ESTRUTURA_Executar(true);
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
    EXPECT_FALSE(b->Existe_Indice("Tabela_K", "Velha"));
    EXPECT_TRUE(b->Existe_Indice_PrimarioExclusivo("Tabela_K", "Nova"));
}

// In Access mode the queued statements commit together: the file is
// synced once (its statements are all inside one transaction), and a field
// queued for a table made in the same run goes into its CREATE TABLE (the
// same table: Nome after the seven others).
TEST_F(Estrutura, PedidosDoAccessGravamNumaSoTransacao) {
    // The trace is on only around pedirHistorico, so it records just those statements.
    MotorDAO().clearTrace();
    MotorDAO().setTraceEnabled(true);
    pedirHistorico();
    MotorDAO().setTraceEnabled(false);
    QStringList textos;
    for (const auto& e : MotorDAO().trace()) textos << e.text.trimmed();
    MotorDAO().clearTrace();
    // Returns the position of the first statement that starts with the prefix, regardless of case,
    // or -1 if there is none.
    const auto primeiro = [&](const QString& inicio) {
        for (qsizetype i = 0; i < textos.size(); ++i)
            if (textos[i].startsWith(inicio, Qt::CaseInsensitive)) return i;
        return qsizetype(-1);
    };
    const qsizetype inicio = primeiro("BEGIN"), tabela = primeiro("CREATE TABLE \"Tabela_Pradex_Hist\"");
    ASSERT_GE(inicio, 0) << textos.join(" | ").toStdString();
    ASSERT_GT(tabela, inicio) << textos.join(" | ").toStdString();
    EXPECT_TRUE(textos[tabela].contains("\"Nome\"")) << textos[tabela].toStdString();
    // No ALTER TABLE appears because Nome went into the CREATE TABLE.
    EXPECT_EQ(primeiro("ALTER TABLE"), -1) << textos.join(" | ").toStdString();
    // Exactly one COMMIT closes the single transaction.
    EXPECT_EQ(textos.filter(QRegularExpression("^COMMIT", QRegularExpression::CaseInsensitiveOption)).size(), 1)
        << textos.join(" | ").toStdString();
    QStringList campos;
    const db::Fields f = b->BancoDados()->tableDefs().item("Tabela_Pradex_Hist").fields();
    for (int i = 0; i < f.count(); ++i) campos << f.item(i).name();
    EXPECT_EQ(campos.join(u','), "Contador,Codigo,funcionario,Dia,Atualizado,XML_Trib,MSG,Nome");
    EXPECT_EQ(b->Tamanho_Campo("Tabela_Pradex_Hist", "Nome"), 50);
    EXPECT_TRUE(b->Existe_Indice_PrimarioExclusivo("Tabela_Pradex_Hist", "Contador"));

    // a table already there: its CREATE is passed over, the field is added
    b->BancoDados()->execute("CREATE TABLE Outra (Id LONG)");
    b->Est_Tabela_Criar("Outra", "Id LONG", false);
    b->Est_Campo_Criar("Outra", "Nome TEXT(50)", false);
    b->ESTRUTURA_Executar(true);
    EXPECT_TRUE(b->Existe_Campo("Outra", "Nome"));
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

// The bad second field stops the run. Nome, queued before it, is already created, while Outro and
// the index are not. All four requests stay queued, and the message names the failing step with
// its table and field.
TEST_F(Estrutura, ErroInesperadoParaAExecucaoEDeixaOsPedidos) {
    b->Est_Campo_Criar("Tabela_Pradex", "Nome TEXT(50)", false);
    b->Est_Campo_Criar("Tabela_Pradex", "Ruim FOO(", false);
    b->Est_Campo_Criar("Tabela_Pradex", "Outro LONG", false);
    b->Est_Indice_Criar("Tabela_Pradex", "Codigo", "IdxCodigo", false, false, false);
    b->ESTRUTURA_Executar(true);
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    const QString texto = msgs->mostradas[0].texto;
    EXPECT_TRUE(texto.startsWith("Ocorreu o erro " + QString::number(b->ErroNumero) +
                                 " na ATUALIZAÇÃO da base de dados (Access). "))
        << texto.toStdString();
    EXPECT_TRUE(texto.contains("\n\n\nCriando Campo\tTabela: Tabela_Pradex\n\tCampo: Ruim FOO(\n\n"
                               "A movimentação não foi efetuada. Você deve refazer a operação.\n"
                               "(Camada_BaseDados.ESTRUTURA_Executar)"))
        << texto.toStdString();
    EXPECT_TRUE(b->Est_Campo_Criado(0, "Tabela_Pradex", "Nome TEXT(50)"));
    EXPECT_FALSE(b->Est_Campo_Criado(0, "Tabela_Pradex", "Ruim FOO("));
    EXPECT_FALSE(b->Est_Campo_Criado(0, "Tabela_Pradex", "Outro LONG"));
    EXPECT_EQ(b->EstruturaCampo.size(), 3u);
    EXPECT_EQ(b->EstruturaIndice.size(), 1u);
    EXPECT_FALSE(b->Existe_Campo("Tabela_Pradex", "Outro"));

    // Without the bad request the queue finishes; Nome is skipped as done.
    b->EstruturaCampo.erase(b->EstruturaCampo.begin() + 1);
    msgs->mostradas.clear();
    b->ESTRUTURA_Executar(false);
    EXPECT_TRUE(msgs->mostradas.empty());
    EXPECT_TRUE(b->Existe_Campo("Tabela_Pradex", "Outro"));
    EXPECT_TRUE(b->Existe_Indice("Tabela_Pradex", "IdxCodigo"));
}

TEST_F(Estrutura, PedidoComIgnorarErroSegueAdiante) {
    // With the ignore flag set, the bad field fails silently and the next request still runs.
    b->Est_Campo_Criar("Tabela_Pradex", "Ruim FOO(", true);
    b->Est_Campo_Criar("Tabela_Pradex", "Outro LONG", false);
    b->ESTRUTURA_Executar(true);
    EXPECT_TRUE(msgs->mostradas.empty());
    EXPECT_TRUE(b->Existe_Campo("Tabela_Pradex", "Outro"));
}

// Func_Tabela_tem_este_Indice returns true when the table has no such index or when the stored
// flags match the requested ones. Otherwise it returns false and fills the text with "Flag: stored
// <> requested", for example "Primary: False <> True" for the unique, non-primary index U asked to
// be primary.
TEST_F(Estrutura, ComparacaoDeIndices) {
    QString sql = "CREATE TABLE Tabela_I (A LONG, B LONG)";
    b->COMANDO_Executar(sql, true, false, true, 270);
    QString texto;
    EXPECT_TRUE(b->Func_Tabela_tem_este_Indice("Tabela_I", "X", texto, true, true, false));   // no index at all
    sql = "CREATE UNIQUE INDEX U ON Tabela_I (A)";
    b->COMANDO_Executar(sql, true, false, true, 270);
    struct {
        const char* indice;
        bool primario, unico, ignora;
        bool esperado;
        const char* textoEsperado;
    } casos[] = {
        {"U", false, true, false, true, ""},
        {"U", true, true, false, false, "Primary: False <> True"},
        {"U", false, false, false, false, "Unique: True <> False"},
        {"U", false, true, true, false, "IgnoreNulls: False <> True"},
        {"Ausente", true, true, true, true, ""},
    };
    for (const auto& c : casos) {
        QString t;
        EXPECT_EQ(b->Func_Tabela_tem_este_Indice("Tabela_I", c.indice, t, c.primario, c.unico, c.ignora), c.esperado)
            << c.textoEsperado;
        EXPECT_EQ(t, c.textoEsperado);
    }

    // A queued creation that differs from the stored index drops it.
    b->Est_Indice_Criar("Tabela_I", "A", "U", true, true, false);
    QString relato;
    b->Sub_Verifica_Se_Indice_do_DB_E_o_mesmo_que_estou_tentando_criar(relato);
    EXPECT_EQ(relato, "Deletar Índice não conforme. (Tabela_I.U) - {Unique: True; Primario: True; IgnoreNulls: False} "
                      "=> Primary: False <> True");
    EXPECT_FALSE(b->Existe_Indice("Tabela_I", "U"));
    EXPECT_TRUE(b->EstruturaIndice.empty());
    EXPECT_TRUE(msgs->mostradas.empty());
}

// The field name is kept and the Jet type word is matched regardless of case. TEXT(n) becomes
// NVARCHAR(n), Memo becomes NVARCHAR(MAX) and COUNTER becomes an identity column. A definition
// without a name stays without one.
TEST(TrocaDeTipo, DefinicoesJetEmTiposDoSQLServer) {
    Camada_BaseDados b;
    struct {
        const char* jet;
        const char* sql;
    } casos[] = {
        {"Codigo TEXT(20)", "Codigo NVARCHAR(20)"},
        {"Codigo text(20) NOT NULL", "Codigo NVARCHAR(20)"},
        {"XML_Trib Memo", "XML_Trib NVARCHAR(MAX)"},
        {"B BYTE", "B TINYINT"},
        {"I INTEGER", "I SMALLINT"},
        {"funcionario LONG", "funcionario INT"},
        {"S SINGLE", "S REAL"},
        {"D DOUBLE", "D FLOAT"},
        {"Dia DATE", "Dia DATETIME"},
        {"Dia DATETIME", "Dia DATETIME"},
        {"V CURRENCY", "V MONEY"},
        {"Contador COUNTER", "Contador INT IDENTITY(1,1) NOT NULL"},
        {"Atualizado YESNO", "Atualizado BIT"},
        {"L LONG NOT NULL", "L BIT"},
        {"TEXT(30)", "NVARCHAR(30)"},
    };
    for (const auto& c : casos) EXPECT_EQ(b.Est_TrocarTipoCampo(c.jet), c.sql) << c.jet;
}

// A second process holds a write lock on the file until told to stop.
class Ocupada : public Estrutura {
protected:
    // Starts the helper given by NERIM_SEGURADOR on this file. It then waits up to 10 seconds for
    // the line "segurando", which is read as the lock being held.
    void segurar() {
        segurador.setProgram(QStringLiteral(NERIM_SEGURADOR));
        segurador.setArguments({caminho, "quintaxe"});
        segurador.start();
        ASSERT_TRUE(segurador.waitForStarted());
        ASSERT_TRUE(segurador.waitForReadyRead(10000));
        ASSERT_EQ(segurador.readLine().trimmed(), "segurando");
    }
    // Closing the helper's input is the signal for it to stop. When the helper is not running the
    // call returns at once, so a second call does nothing.
    void soltar() {
        if (segurador.state() == QProcess::NotRunning) return;
        segurador.closeWriteChannel();
        segurador.waitForFinished(10000);
    }
    // The lock is released before the base teardown, including when a test stops midway.
    void TearDown() override {
        soltar();
        Estrutura::TearDown();
    }
    QProcess segurador;
};

TEST_F(Ocupada, PerguntaSeTentaDeNovoERepeteAteConseguir) {
    segurar();
    b->Est_Campo_Criar("Tabela_Pradex", "Nome TEXT(50)", false);
    // First question: the other process lets go, the user retries.
    msgs->respostas = {vbRetry};
    // When the busy question is shown, the helper lets go, so the retry finds the file free and no
    // second message follows.
    msgs->aoMostrar = [&](const Mensagem&) { soltar(); };
    b->ESTRUTURA_Executar(true);
    ASSERT_GE(msgs->mostradas.size(), 1u);
    EXPECT_EQ(msgs->mostradas[0].texto, "As modificações na base de dados não puderam ser efetuadas pois a base de dados "
                                        "está ocupada!\n\nGostaria de tentar fazer a operação novamente?");
    EXPECT_EQ(msgs->mostradas[0].estilo, vbRetryCancel | vbCritical);
    EXPECT_EQ(msgs->mostradas.size(), 1u) << textosMostrados().join("\n").toStdString();
    EXPECT_TRUE(b->Existe_Campo("Tabela_Pradex", "Nome"));
    EXPECT_TRUE(b->EstruturaCampo.empty());
}

// Cancel produces the busy question and then an error report. The request stays queued and the
// field is not created.
TEST_F(Ocupada, CancelarRelataEDeixaNaFila) {
    segurar();
    b->Est_Campo_Criar("Tabela_Pradex", "Nome TEXT(50)", false);
    msgs->respostas = {vbCancel};
    b->ESTRUTURA_Executar(true);
    ASSERT_EQ(msgs->mostradas.size(), 2u);
    EXPECT_TRUE(msgs->mostradas[1].texto.contains("na ATUALIZAÇÃO da base de dados (Access)"));
    EXPECT_EQ(b->EstruturaCampo.size(), 1u);
    EXPECT_FALSE(b->Est_Campo_Criado(0, "Tabela_Pradex", "Nome TEXT(50)"));
}

} // namespace
} // namespace nerim::teste
