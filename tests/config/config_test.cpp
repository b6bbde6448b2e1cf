// The configuration record and the permissions on real database files,
// through the engine and the data layer.
#include "banco_host.h"

#include <QDir>
#include <QFile>
#include <sqlite3.h>
#include "config/configbase.h"
#include "data/camada_basedados.h"
#include "platform/encerramento.h"
#include "platform/mensagens.h"
#include "platform/relogio.h"
#include "base/instalacao.h"
#include "permissoes/permissoes.h"
#include "startup/module.h"
#include "base/sessao.h"
#include "base/vb.h"

#include <QDir>
#include <QTemporaryDir>

#include <map>

#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace nerim;
using namespace nerim::plataforma;
using db::Value;

namespace {

// Thrown by the fixture's replacement terminator, so a module end unwinds back into the test
// instead of ending the process; codigo is the code that was passed to the terminator.
struct FimDoModulo {
    int codigo;
};

// A host database with the tables the configuration reads.
class Configuracao : public ::testing::Test {
protected:
    // Every test gets a fresh folder and database. The message sink and the terminator are
    // replaced before anything can show a message or stop. The ini variable is set before
    // installation settings are reloaded, and the clock is fixed at 13/12/2026 10:00 so date-based
    // results are predictable.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        caminho = dir.filePath("NERIM.MDB");
        Sessao = {};
        // The trailing slash is kept because the session folder is stored as a prefix.
        Sessao.Pasta = dir.path() + u'/';
        auto m = std::make_unique<MensagensRoteirizadas>();
        msgs = m.get();
        // Ownership of the routed sink moves to definirMensagens; msgs keeps only a raw pointer
        // for the assertions, and the previous sink is held for TearDown.
        antigas = definirMensagens(std::move(m));
        // Any module end now throws FimDoModulo; tests that expect a stop catch it.
        antigoFim = definirEncerrador([](int c) { throw FimDoModulo{c}; });
        // Points the installation ini at a name that is never created in the temporary folder, so
        // no settings file from outside the test is used.
        qputenv("NERIMPRADEX_INI", dir.filePath("ausente.ini").toLocal8Bit());
        recarregarInstalacao();
        definirAgora(QDateTime(QDate(2026, 12, 13), QTime(10, 0, 0)));

        teste::criarBancoHost(caminho);
        // Start-up looks for the default theme's file under the current folder.
        QDir().mkpath(dir.filePath("programa/Dlls"));
        // The marker only has to exist. Opening it for writing creates it empty, and it is closed
        // when marca leaves scope.
        QFile marca(dir.filePath("programa/Dlls/Office2013.dll"));
        ASSERT_TRUE(marca.open(QIODevice::WriteOnly));
        pastaAntes = QDir::currentPath();
        // The old working folder is saved first so TearDown can restore it; start-up resolves the
        // theme file relative to programa.
        QDir::setCurrent(dir.filePath("programa"));
    }
    // Undoes SetUp: the working folder is restored and the data layer's database released before
    // the clock, terminator and message sink are put back. The ini variable is cleared before
    // installation settings are reloaded.
    void TearDown() override {
        QDir::setCurrent(pastaAntes);
        LiberarBaseDados();
        definirAgora(std::nullopt);
        definirEncerrador(std::move(antigoFim));
        definirMensagens(std::move(antigas));
        qunsetenv("NERIMPRADEX_INI");
        recarregarInstalacao();
    }

    // Runs SQL on the file through the engine, outside the data layer.
    void sql(const QString& texto) {
        db::DBEngine motor;
        auto banco = motor.openDatabase(caminho, false, false, QStringLiteral(";pwd=quintaxe"));
        banco->execute(texto);
        banco->close();
    }
    // Reads every row of a query into Values, column by column, on a snapshot through a separate
    // engine connection that is closed before returning, so it sees only what the data layer has
    // committed.
    std::vector<std::vector<Value>> linhas(const QString& texto) {
        db::DBEngine motor;
        auto banco = motor.openDatabase(caminho, false, false, QStringLiteral(";pwd=quintaxe"));
        auto rs = banco->openRecordset(texto, db::dbOpenSnapshot);
        std::vector<std::vector<Value>> r;
        for (; !rs->eof(); rs->moveNext()) {
            std::vector<Value> l;
            for (int i = 0; i < rs->fields().count(); ++i) l.push_back(rs->fields().item(i).value());
            r.push_back(l);
        }
        rs->close();
        banco->close();
        return r;
    }
    // Returns the first column of the first row, or a default Value when the query returns no row;
    // the tests read that default as Null, for example for a switch row that was never written.
    Value um(const QString& texto) {
        auto l = linhas(texto);
        return l.empty() ? Value() : l[0][0];
    }
    void abrir() {
        QString local = caminho;
        BaseDados().BASE_Definir(local, QStringLiteral(";pwd=quintaxe"), true, true, false, false,
                                                       false, false);
    }
    // The configBASE constructor does the whole load (config row, switches, defaults), so the data
    // layer must be open first. With MINHA_UN at zero, the constructor ends the module by throwing
    // FimDoModulo.
    std::unique_ptr<configBASE> carregar() {
        abrir();
        return std::make_unique<configBASE>();
    }
    // extras has the form "columns=values" and is split at the first '='. For example, "UF='SC'"
    // gives INSERT INTO TABELA_CONFIG (MINHA_UN, Senha,UF) VALUES (3, 'x','SC'). A unit of 3 keeps
    // the zero-unit stop away, and a non-empty Senha means the loader has no password to write.
    void linhaPadrao(const QString& extras = {}) {
        sql(QStringLiteral("INSERT INTO TABELA_CONFIG (MINHA_UN, Senha") + (extras.isEmpty() ? QString() : u',' + extras.section(u'=', 0, 0)) +
            QStringLiteral(") VALUES (3, 'x'") + (extras.isEmpty() ? QString() : u',' + extras.section(u'=', 1)) + u')');
    }

    // Removed with its contents when the fixture is destroyed.
    QTemporaryDir dir;
    QString caminho;
    // Not owned; points into the sink that SetUp handed to the message module.
    MensagensRoteirizadas* msgs = nullptr;

private:
    std::unique_ptr<IMensagens> antigas;
    Encerrador antigoFim;
    QString pastaAntes;
};

// With no row at all, the loader first stores a default row and only then meets the zero business
// unit. The row is therefore still present after the stop, and exactly one critical message was
// shown.
TEST_F(Configuracao, AnEmptyTableGetsTheDefaultRowThenStopsOnUnitZero) {
    abrir();
    try {
        configBASE cfg;
        // Reached only if the constructor returns normally, since the stop unwinds by exception.
        FAIL() << "the zero rule did not stop";
    } catch (const FimDoModulo&) {
    }
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_EQ(msgs->mostradas[0].texto, QStringLiteral("A unidade de negócio está com valor zero, não é possível prosseguir!"));
    EXPECT_EQ(msgs->mostradas[0].estilo, vbCritical);
    // Read through a separate connection after the stop, which shows the default row was stored
    // before the zero check ended the module.
    auto l = linhas(QStringLiteral("SELECT UF, Aliquota_ICM_Saida_NE, Base_ICM_Saida_NE, MargemLucro, DescricaoAplicacao, Senha, "
                                   "Coletor_Codigo, Situacao_Tributaria_ICM_Saida_NE, Versao, Margem_Fixa FROM TABELA_CONFIG"));
    ASSERT_EQ(l.size(), 1u);
    EXPECT_EQ(l[0][0].toText(), QStringLiteral("RS"));
    EXPECT_EQ(l[0][1].toDouble(), 17);
    EXPECT_EQ(l[0][2].toDouble(), 100);
    EXPECT_EQ(l[0][3].toDouble(), 60);
    EXPECT_EQ(l[0][4].toText(), QStringLiteral("Aplicação"));
    EXPECT_EQ(l[0][5].toText(), QStringLiteral("ogumr"));
    EXPECT_EQ(l[0][6].toInt64(), 14);
    EXPECT_EQ(l[0][7].toText(), QStringLiteral("00"));
    EXPECT_EQ(l[0][8].toText(), QString());
    EXPECT_TRUE(l[0][9].isNull());
}

TEST_F(Configuracao, MissingSwitchesAreCreatedWithTheirDefaults) {
    // Three switch rows exist before loading: two for employee 0 and one for employee 5, which the
    // load must not count.
    linhaPadrao();
    sql(QStringLiteral("INSERT INTO TABELA_HABILITA VALUES (9089, 0, FALSE)")); // MostrarUnidadeF3F4
    sql(QStringLiteral("INSERT INTO TABELA_HABILITA VALUES (9072, 0, TRUE)"));  // FlagSimplesNacional
    sql(QStringLiteral("INSERT INTO TABELA_HABILITA VALUES (9122, 5, TRUE)"));  // another employee's row
    auto cfg = carregar();
    // 219 rows for employee 0 means 217 missing switches were added next to the 2 stored ones.
    EXPECT_EQ(um(QStringLiteral("SELECT COUNT(*) FROM TABELA_HABILITA WHERE FUNCIONARIO = 0")).toInt64(), 219);
    std::map<long, bool> esperado{
        {9002, true},  // Crediario
        {9004, false}, // PermiteTickets
        {9221, true},  // PermiteDepositoPagamento: the opposite of 9004
        {9140, false}, // Geral: the opposite of FlagSimplesNacional
        {9201, true},  // Soma_Diff_ICMS_FE: FlagSimplesNacional
        {9061, false}, // PDV_CancelarNotaAnterior follows 9037 (false)
        {9171, false}, // MostrarUnidadeF3F4_PDV follows 9089
        {9172, true},  // MostrarLocalizacaoF3F4_PDV follows 9090 (true)
        {9181, true},  // MostrarCustoMargemF3F4_PDV: its own default
        {9141, true},  // Geral_Lucro_Real
        {9212, false},
    };
    // Each code is printed with a failing check so the wrong switch is named.
    for (const auto& [codigo, valor] : esperado)
        EXPECT_EQ(um(QStringLiteral("SELECT HABILITADO FROM TABELA_HABILITA WHERE FUNCIONARIO = 0 AND CODIGO = %1").arg(codigo)).toBool(),
                  valor)
            << codigo;
    // FlagSimplesNacional is stored True and sublimit switch 9122 is absent. SimplesNacional is
    // therefore True and Geral False, its opposite.
    EXPECT_TRUE(cfg->FlagSimplesNacional);
    EXPECT_FALSE(cfg->ExcessoSublimite);
    EXPECT_TRUE(cfg->SimplesNacional);
    EXPECT_FALSE(cfg->Geral);
    // The stored False row for 9089 carries into the PDV switch whose default follows it.
    EXPECT_FALSE(cfg->MostrarUnidadeF3F4_PDV);
    EXPECT_TRUE(cfg->PermiteDepositoPagamento);
    // With 9004 False the ticket caption is "Depósito"; the stored-switch test stores 9004 True
    // and gets "Ticket".
    EXPECT_EQ(cfg->LegendaTicket, QStringLiteral("Depósito"));
    EXPECT_EQ(cfg->Mascara_Preco, QStringLiteral("###,###,##0.00"));
    EXPECT_EQ(cfg->MinhaUN, 3);
    // Here MinhaUNPadrao copies MinhaUN; one of the switches stored True in the stored-switch test
    // turns it into -1.
    EXPECT_EQ(cfg->MinhaUNPadrao, 3);
    EXPECT_EQ(cfg->COLETOR_Separador, QStringLiteral(","));
    // A full load with a valid unit shows no message.
    EXPECT_TRUE(msgs->mostradas.empty());
}

// The load runs in one transaction; a step that fails in the middle is
// rolled back alone and every other step is stored (and committed: read
// here through another connection while the layer keeps the file open).
TEST_F(Configuracao, AFailingStepInTheMiddleLosesOnlyItself) {
    // UF is stored as 'SC' so the config row's own values can be seen to survive the failed switch
    // step.
    linhaPadrao(QStringLiteral("UF='SC'"));
    {
        // A plain sqlite connection adds a trigger the engine does not know about, which aborts
        // any insert of switch 9100. This makes exactly one step of the load fail.
        sqlite3* s = nullptr;
        ASSERT_EQ(sqlite3_open(caminho.toUtf8().constData(), &s), SQLITE_OK);
        char* erro = nullptr;
        EXPECT_EQ(sqlite3_exec(s,
                               "CREATE TRIGGER recusa BEFORE INSERT ON TABELA_HABILITA WHEN NEW.CODIGO = 9100 "
                               "BEGIN SELECT RAISE(ABORT, 'recusado'); END",
                               nullptr, nullptr, &erro),
                  SQLITE_OK)
            << (erro ? erro : "");
        // sqlite3_free accepts null, so this runs whether or not exec set an error message.
        sqlite3_free(erro);
        sqlite3_close(s);
    }
    auto cfg = carregar();
    // 218 is the 219 switches of a full load minus the refused 9100.
    EXPECT_EQ(um(QStringLiteral("SELECT COUNT(*) FROM TABELA_HABILITA WHERE FUNCIONARIO = 0")).toInt64(), 218);
    EXPECT_TRUE(um(QStringLiteral("SELECT HABILITADO FROM TABELA_HABILITA WHERE CODIGO = 9100")).isNull());
    // Switches written both before and after the failing one are present.
    EXPECT_EQ(um(QStringLiteral("SELECT COUNT(*) FROM TABELA_HABILITA WHERE CODIGO IN (9143, 9101, 9240)")).toInt64(), 3);
    EXPECT_FALSE(cfg->UsaIPI);
    EXPECT_TRUE(cfg->FiltrarPorCategoriaF4); // a later switch, default true
    EXPECT_EQ(cfg->UFLocal, QStringLiteral("SC"));
    EXPECT_EQ(cfg->MinhaUN, 3);
    // A second load finds the stored rows and tries the missing one again.
    LiberarBaseDados();
    auto outra = carregar();
    // The trigger still refuses 9100, so the retry fails again and the count stays at 218.
    EXPECT_EQ(um(QStringLiteral("SELECT COUNT(*) FROM TABELA_HABILITA WHERE FUNCIONARIO = 0")).toInt64(), 218);
}

// The switches cost one query, and on a fresh database one statement for
// the missing rows (counted in the engine's trace).
TEST_F(Configuracao, SwitchesAreReadByOneQueryAndWrittenByOneStatement) {
    // Only 9089 is stored, so the first load has 218 switches to create.
    linhaPadrao();
    sql(QStringLiteral("INSERT INTO TABELA_HABILITA VALUES (9089, 0, FALSE)"));
    abrir();
    // Counts the trace entries that mention TABELA_HABILITA in any case, split by a leading SELECT
    // or INSERT. Other statements on the table are not counted.
    auto contar = [] {
        int leituras = 0, escritas = 0;
        for (const auto& e : MotorDAO().trace()) {
            if (!e.text.contains(QStringLiteral("TABELA_HABILITA"), Qt::CaseInsensitive)) continue;
            if (e.text.trimmed().startsWith(QStringLiteral("SELECT"), Qt::CaseInsensitive)) ++leituras;
            else if (e.text.trimmed().startsWith(QStringLiteral("INSERT"), Qt::CaseInsensitive)) ++escritas;
        }
        return std::make_pair(leituras, escritas);
    };
    // Cleared before tracing is enabled, so only the constructor's statements are counted.
    MotorDAO().clearTrace();
    MotorDAO().setTraceEnabled(true);
    auto primeira = std::make_unique<configBASE>();
    // One read and one insert: all 218 missing rows go in a single statement.
    EXPECT_EQ(contar(), std::make_pair(1, 1));
    MotorDAO().clearTrace();
    auto segunda = std::make_unique<configBASE>();
    // The second load finds every row, so it reads once and writes nothing.
    EXPECT_EQ(contar(), std::make_pair(1, 0));
    MotorDAO().setTraceEnabled(false);
    MotorDAO().clearTrace();
    EXPECT_EQ(um(QStringLiteral("SELECT COUNT(*) FROM TABELA_HABILITA WHERE FUNCIONARIO = 0")).toInt64(), 219);
    EXPECT_FALSE(segunda->MostrarUnidadeF3F4);
    EXPECT_FALSE(segunda->MostrarUnidadeF3F4_PDV); // its default followed the stored row
}

// A row that cannot be written loses only its switch (False), and a default
// that follows it sees that False, as when every switch was read on its own.
TEST_F(Configuracao, AnUnwritableSwitchRowLeavesItFalseForTheDefaultsAfterIt) {
    linhaPadrao();
    {
        sqlite3* s = nullptr;
        ASSERT_EQ(sqlite3_open(caminho.toUtf8().constData(), &s), SQLITE_OK);
        // 9089 is the MostrarUnidadeF3F4 row, so its insert is refused.
        EXPECT_EQ(sqlite3_exec(s, "CREATE TRIGGER recusa BEFORE INSERT ON TABELA_HABILITA WHEN NEW.CODIGO = 9089 "
                                  "BEGIN SELECT RAISE(ABORT, 'recusado'); END",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(s);
    }
    auto cfg = carregar();
    EXPECT_FALSE(cfg->MostrarUnidadeF3F4);     // default True, not written
    EXPECT_FALSE(cfg->MostrarUnidadeF3F4_PDV); // follows it
    EXPECT_TRUE(cfg->MostrarLocalizacaoF3F4_PDV);
    // The PDV row that follows 9089 was written, and it took False from the refused switch rather
    // than its True default.
    EXPECT_FALSE(um(QStringLiteral("SELECT HABILITADO FROM TABELA_HABILITA WHERE CODIGO = 9171")).toBool());
    // 219 minus the refused 9089.
    EXPECT_EQ(um(QStringLiteral("SELECT COUNT(*) FROM TABELA_HABILITA WHERE FUNCIONARIO = 0")).toInt64(), 218);
}

// A loading can keep its writes for later (the consultation window writes
// them once its grid is painted): the properties are as if written, the rows
// come when asked for, in one transaction.
TEST_F(Configuracao, ALoadingCanKeepItsWritesForLater) {
    // No Senha is given, so the loader has a password to write; this shows the config row's write
    // is held back too.
    sql(QStringLiteral("INSERT INTO TABELA_CONFIG (MINHA_UN) VALUES (3)"));   // no manager password
    sql(QStringLiteral("INSERT INTO TABELA_HABILITA VALUES (9072, 0, TRUE)"));
    abrir();
    std::unique_ptr<configBASE> cfg;
    {
        // While adiar is in scope, a load keeps its writes; GravarPendentes writes them in one
        // transaction.
        configBASE::Adiamento adiar;
        cfg = std::make_unique<configBASE>();
        // Only the switch stored before loading exists, so nothing has been written yet.
        EXPECT_EQ(um(QStringLiteral("SELECT COUNT(*) FROM TABELA_HABILITA WHERE FUNCIONARIO = 0")).toInt64(), 1);
        EXPECT_TRUE(um(QStringLiteral("SELECT Senha FROM TABELA_CONFIG")).isNull());
        EXPECT_TRUE(cfg->Crediario);          // default True, not written yet
        EXPECT_TRUE(cfg->SimplesNacional);
        configBASE::GravarPendentes();
        EXPECT_EQ(um(QStringLiteral("SELECT COUNT(*) FROM TABELA_HABILITA WHERE FUNCIONARIO = 0")).toInt64(), 219);
        EXPECT_EQ(um(QStringLiteral("SELECT Senha FROM TABELA_CONFIG")).toText(), QStringLiteral("ogumr"));
    }
    // The rows written by GravarPendentes are still there after the deferral scope closes.
    EXPECT_TRUE(um(QStringLiteral("SELECT HABILITADO FROM TABELA_HABILITA WHERE CODIGO = 9002 AND FUNCIONARIO = 0")).toBool());
    EXPECT_TRUE(msgs->mostradas.empty());
}

TEST_F(Configuracao, StoredSwitchesWinOverDefaults) {
    linhaPadrao();
    // These five stored True values override the defaults; 9072 and 9122 together mean Simples
    // Nacional over the sublimit.
    for (long c : {9072L, 9122L, 9004L, 9073L, 9195L}) sql(QStringLiteral("INSERT INTO TABELA_HABILITA VALUES (%1, 0, TRUE)").arg(c));
    auto cfg = carregar();
    EXPECT_FALSE(cfg->SimplesNacional); // Simples Nacional over the sublimit
    EXPECT_EQ(cfg->LegendaTicket, QStringLiteral("Ticket"));
    EXPECT_FALSE(cfg->PermiteDepositoPagamento);
    EXPECT_EQ(cfg->MinhaUNPadrao, -1);
    // The price mask gains two decimal places from one of these stored switches.
    EXPECT_EQ(cfg->Mascara_Preco, QStringLiteral("###,###,##0.0000"));
}

TEST_F(Configuracao, NullBlankAndZeroRules) {
    // Columns before the '=' pair with values after it, in order. Three kinds of input are
    // covered: Null (UF, Legenda_Gerente), blank text (DescricaoAplicacao '   ', SerieNFE ''), and
    // zero (DiasVenceCertificado 0).
    linhaPadrao(QStringLiteral("UF,DescricaoAplicacao,Legenda_Gerente,DiasVenceCertificado,SerieNFE,Tamanho_codigo,"
                               "Coletor_Codigo,Calculo_IPI,Men_nota1,Legenda_Agrupamento,Token,IDToken="
                               "NULL,'   ',NULL,0,'',NULL,NULL,NULL,NULL,'Família',' t ','id'"));
    auto cfg = carregar();
    // A Null UF falls back to RS.
    EXPECT_EQ(cfg->UFLocal, QStringLiteral("RS"));
    EXPECT_EQ(cfg->DescricaoAplicacao, QStringLiteral("Aplicação"));
    EXPECT_EQ(cfg->NomeGerente, QStringLiteral("Gerente"));
    // The certificate days count falls back to 10 when it is stored as 0, not only when it is
    // Null.
    EXPECT_EQ(cfg->DiasVenceCertificado, 10);
    // An empty SerieNFE reads as "0".
    EXPECT_EQ(cfg->SerieNFE, QStringLiteral("0"));
    EXPECT_EQ(cfg->TamanhoCodigo, 4);
    // A Null Coletor_Codigo gives 16 code characters; Coletor_Quantidade is not set at all and
    // gives 4.
    EXPECT_EQ(cfg->COLETOR_CaracteresCodigo, 16);
    EXPECT_EQ(cfg->COLETOR_CaracteresQtd, 4);
    EXPECT_EQ(cfg->CalculoPadraoIPISaida, QStringLiteral("0"));
    EXPECT_EQ(cfg->MensagemNota1, QString());
    EXPECT_EQ(cfg->Versao, QStringLiteral("7.00"));
    EXPECT_EQ(cfg->PadraoPro_CSOSN_Geral_NE, 101);
    EXPECT_EQ(cfg->AgrupamentoPDO, QStringLiteral("Família"));
    // True here, where Token and IDToken are stored; the next test leaves both Null and gets
    // False.
    EXPECT_TRUE(cfg->UtilizaCFE);
    // "As stored" fields with Null lose only their own property.
    EXPECT_EQ(cfg->MargemLucroPadrao, Moeda());
    EXPECT_EQ(cfg->ListaTabela1, 0);
    EXPECT_EQ(cfg->Men_CupomTroca, QString());
    EXPECT_FALSE(cfg->bAplicacao_Familia);
}

TEST_F(Configuracao, FamilyApplicationAndStoredValues) {
    linhaPadrao(QStringLiteral("DescricaoAplicacao,MargemLucro,TabPreco1,Situacao_Tributaria_ICM_Saida_NE,SerieNFE,DiasVenceCertificado="
                               "'FAMÍLIA',45.5,7,'060',' 1 ',30"));
    auto cfg = carregar();
    EXPECT_TRUE(cfg->bAplicacao_Familia);
    // 45.5 is held at four decimal places: 45.5 × 10000 = 455000.
    EXPECT_EQ(cfg->MargemLucroPadrao, Moeda::fromScaled(455000));
    EXPECT_EQ(cfg->ListaTabela1, 7);
    // The tax situation is kept as text, so '060' reads as the number 60.
    EXPECT_EQ(cfg->SituacaoPadraoICMsaidaNE, 60);
    // SerieNFE is read as stored, blanks and all; trimming happens only when saving.
    EXPECT_EQ(cfg->SerieNFE, QStringLiteral(" 1 "));
    EXPECT_EQ(cfg->DiasVenceCertificado, 30);
    EXPECT_FALSE(cfg->UtilizaCFE);
}

TEST_F(Configuracao, DerivedTablesAndFields) {
    linhaPadrao();
    sql(QStringLiteral("INSERT INTO TABELA_GRADE VALUES (1)"));
    sql(QStringLiteral("CREATE TABLE TABELA_SPED_CONTABILISTA (CODIGO LONG)"));
    sql(QStringLiteral("CREATE TABLE TABELA_OS (NUMERONF LONG)"));
    auto cfg = carregar();
    // A single row in TABELA_GRADE is enough for the grid flag, and the mere existence of the SPED
    // and OS tables sets the next two.
    EXPECT_TRUE(cfg->TemProduto_Grade);
    EXPECT_TRUE(cfg->UtilizaSPED);
    EXPECT_TRUE(cfg->TemBaseOS);
    EXPECT_FALSE(cfg->SoClientesDaMinhaUN);
}

// Letters are upper-cased and lose their accents, but the ordinal signs º and ª become lowercase o
// and a, and Ü comes back unchanged. Every output has exactly as many characters as its input.
TEST(SemAcentosTeste, FoldsToUpperCaseKeepingLength) {
    struct Caso {
        const char* de;
        const char* para;
    } casos[] = {{"nº", "No"}, {"ação", "ACAO"}, {"Ü", "Ü"}, {"Família", "FAMILIA"}, {"§1´", "P1'"}, {"1ª", "1a"}};
    for (const auto& c : casos) EXPECT_EQ(configBASE::SemAcentos(QString::fromUtf8(c.de)), QString::fromUtf8(c.para)) << c.de;
}

// The clock is at 13/12/2026 10:00. A period starting today counts, while one ending today does
// not. BA is outside even within the dates, while SP and DF are inside. An empty start or an
// impossible one (31/02) gives False with no message.
TEST_F(Configuracao, DaylightSaving) {
    linhaPadrao();
    auto cfg = carregar();
    struct Caso {
        const char* inicio;
        const char* fim;
        const char* uf;
        bool verao;
    } casos[] = {
        {"13/12/2026", "20/02/2027", "SP", true},  {"01/11/2026", "13/12/2026", "SP", false},
        {"01/11/2026", "20/02/2027", "BA", false}, {"14/12/2026", "20/02/2027", "RS", false},
        {"", "20/02/2027", "RS", false},           {"31/02/2026", "20/02/2027", "RS", false},
        {"01/11/2026", "20/02/2027", "DF", true},
    };
    for (const auto& c : casos) {
        cfg->Hvinicio = QString::fromUtf8(c.inicio);
        cfg->Hvfinal = QString::fromUtf8(c.fim);
        cfg->UFLocal = QString::fromUtf8(c.uf);
        EXPECT_EQ(cfg->Func_Estou_Agora_Em_Horario_Verao(), c.verao) << c.inicio << " " << c.fim << " " << c.uf;
    }
    EXPECT_TRUE(msgs->mostradas.empty());
}

// DataUltimaVenda is the later of today and the newest invoice date. An invoice on 06/12 leaves
// today's 13/12, one on 14/12 wins, and after it is deleted the clock moved to 14/12 still gives
// 14/12.
TEST_F(Configuracao, LastSaleDate) {
    linhaPadrao();
    auto cfg = carregar();
    EXPECT_EQ(cfg->DataUltimaVenda, QStringLiteral("13/12/2026")); // no invoice: today
    sql(QStringLiteral("INSERT INTO Tabela_Nota1 VALUES (1, CVDATE('06/12/2026'))"));
    cfg->Sub_Carregar_Data_Ultima_Nota();
    EXPECT_EQ(cfg->DataUltimaVenda, QStringLiteral("13/12/2026"));
    sql(QStringLiteral("INSERT INTO Tabela_Nota1 VALUES (2, CVDATE('14/12/2026 08:00:00'))"));
    cfg->Sub_Carregar_Data_Ultima_Nota();
    EXPECT_EQ(cfg->DataUltimaVenda, QStringLiteral("14/12/2026"));
    definirAgora(QDateTime(QDate(2026, 12, 14), QTime(23, 59, 0)));
    sql(QStringLiteral("DELETE FROM Tabela_Nota1 WHERE NUMERO = 2"));
    cfg->Sub_Carregar_Data_Ultima_Nota();
    EXPECT_EQ(cfg->DataUltimaVenda, QStringLiteral("14/12/2026"));
}

// With no invoice table, the date stays empty and no message is shown.
TEST_F(Configuracao, WithoutTheInvoiceTableTheLastSaleDateStaysEmpty) {
    linhaPadrao();
    sql(QStringLiteral("DROP TABLE Tabela_Nota1"));
    auto cfg = carregar();
    EXPECT_EQ(cfg->DataUltimaVenda, QString());
    EXPECT_TRUE(msgs->mostradas.empty());
}

TEST_F(Configuracao, WholeRowSaverRules) {
    // The leading blank in BACKUP_Onde shows the whole-row saver leaves that column exactly as
    // stored.
    linhaPadrao(QStringLiteral("BACKUP_Onde,Hvinicio=' /backup','01/11/2026'"));
    auto cfg = carregar();
    struct Caso {
        const char* calculo;
        double aliquota, valor;
    } casos[] = {{"P", 5, 0}, {"V", 0, 2}};
    // Calculation 'P' keeps the rate (5) and stores a value of 0, while 'V' keeps the value (2)
    // and stores a rate of 0; IPI and PIS follow the same rule.
    for (const auto& c : casos) {
        cfg->CalculoPadraoIPISaida = QString::fromUtf8(c.calculo);
        cfg->CalculoPadraoPISSaida = QString::fromUtf8(c.calculo);
        cfg->AliquotaPadraoIPISaida = Moeda::fromDouble(5);
        cfg->ValorPadraoIPISaida = Moeda::fromDouble(2);
        cfg->AliquotaPadraoPISSaida = Moeda::fromDouble(5);
        cfg->ValorPadraoPISSaida = Moeda::fromDouble(2);
        cfg->SerieNFE = QStringLiteral(" 12345 ");
        cfg->Token = QString(40, u'k');
        cfg->IDToken = QStringLiteral("  1234567");
        cfg->NomeGerente = QStringLiteral("  ");
        // Changed on the property only; the column must keep ' /backup', because this saver does
        // not write it.
        cfg->BACKUP_Onde = QStringLiteral("não gravar");
        cfg->Crediario = false;
        cfg->GravacaoGeral();
        auto l = linhas(QStringLiteral("SELECT Aliquota_IPI_Saida, Valor_IPI, Aliquota_PIS, Valor_PIS, SerieNFE, Token, "
                                       "Legenda_Gerente, BACKUP_Onde, Hvinicio, MINHA_UN FROM TABELA_CONFIG"));
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0][0].toDouble(), c.aliquota) << c.calculo;
        EXPECT_EQ(l[0][1].toDouble(), c.valor) << c.calculo;
        EXPECT_EQ(l[0][2].toDouble(), c.aliquota) << c.calculo;
        EXPECT_EQ(l[0][3].toDouble(), c.valor) << c.calculo;
        // " 12345 " is trimmed, then cut to the column's 3 characters: "123".
        EXPECT_EQ(l[0][4].toText(), QStringLiteral("123"));
        // 40 characters are cut to Token's 36.
        EXPECT_EQ(l[0][5].toText(), QString(36, u'k'));
        // A blank manager name is stored as "Gerente".
        EXPECT_EQ(l[0][6].toText(), QStringLiteral("Gerente"));
        EXPECT_EQ(l[0][7].toText(), QStringLiteral(" /backup"));
        EXPECT_EQ(l[0][8].toText(), QStringLiteral("01/11/2026"));
        EXPECT_EQ(l[0][9].toInt64(), 3);
        // "  1234567" is trimmed to 7 digits, then cut to 6.
        EXPECT_EQ(um(QStringLiteral("SELECT IDToken FROM TABELA_CONFIG")).toText(), QStringLiteral("123456"));
        // Only the stored copy is trimmed or replaced; the properties keep what was assigned.
        EXPECT_EQ(cfg->NomeGerente, QStringLiteral("  "));
        EXPECT_EQ(cfg->SerieNFE, QStringLiteral(" 12345 "));
    }
    // Crediario set False is saved to switch 9002 by the same call.
    EXPECT_FALSE(um(QStringLiteral("SELECT HABILITADO FROM TABELA_HABILITA WHERE CODIGO = 9002 AND FUNCIONARIO = 0")).toBool());
}

// The host's columns are exactly as wide as the cut: a short value with
// blanks around it must fit too, and the rest of the row is saved with it.
TEST_F(Configuracao, WholeRowSaverFitsTheHostsNarrowColumns) {
    linhaPadrao();
    auto cfg = carregar();
    struct {
        const char* serie;
        const char* idToken;
        const char* token;
        const char* serieGravada;
        const char* idGravado;
    } casos[] = {
        {" 12 ", " 42 ", " t ", "12", "42"},
        {"1", "123456", "", "1", "123456"},
        {"   ", " 1234567 ", "0123456789012345678901234567890123456789", "", "123456"},
    };
    for (const auto& c : casos) {
        cfg->SerieNFE = QString::fromUtf8(c.serie);
        cfg->IDToken = QString::fromUtf8(c.idToken);
        cfg->Token = QString::fromUtf8(c.token);
        cfg->UFLocal = QStringLiteral("SP");
        // Toggled each round so every save also has a switch value to change.
        cfg->Crediario = !cfg->Crediario;
        ASSERT_NO_THROW(cfg->GravacaoGeral()) << c.serie;
        auto l = linhas(QStringLiteral("SELECT SerieNFE, IDToken, Token, UF FROM TABELA_CONFIG"));
        ASSERT_EQ(l.size(), 1u);
        EXPECT_EQ(l[0][0].toText(), QString::fromUtf8(c.serieGravada)) << c.serie;
        EXPECT_EQ(l[0][1].toText(), QString::fromUtf8(c.idGravado)) << c.idToken;
        // The expected token is computed the way the saver cuts it: trimmed, then at most 36
        // characters.
        EXPECT_EQ(l[0][2].toText(), Trim(QString::fromUtf8(c.token)).left(36)) << c.token;
        EXPECT_EQ(l[0][3].toText(), QStringLiteral("SP"));
        EXPECT_EQ(um(QStringLiteral("SELECT HABILITADO FROM TABELA_HABILITA WHERE CODIGO = 9002 AND FUNCIONARIO = 0")).toBool(),
                  cfg->Crediario);
    }
}

// "Also when 0" holds for a value that reads as 0 in a text column too.
TEST_F(Configuracao, ZeroRuleOnATextColumn) {
    // The table is rebuilt from a copy of the host columns in which only DiasVenceCertificado
    // becomes TEXT(10).
    sql(QStringLiteral("DROP TABLE TABELA_CONFIG"));
    QStringList colunas = teste::colunasConfigHost();
    colunas.replaceInStrings(QStringLiteral("DiasVenceCertificado INTEGER"), QStringLiteral("DiasVenceCertificado TEXT(10)"));
    sql(QStringLiteral("CREATE TABLE TABELA_CONFIG (") + colunas.join(u',') + u')');
    struct {
        const char* guardado;
        int lido;
    } casos[] = {{"'0'", 10}, {"' 0 '", 10}, {"'0,0'", 10}, {"'00'", 10}, {"'7'", 7}, {"' 30'", 30}, {"NULL", 10}};
    for (const auto& c : casos) {
        sql(QStringLiteral("DELETE FROM TABELA_CONFIG"));
        linhaPadrao(QStringLiteral("DiasVenceCertificado=") + QString::fromUtf8(c.guardado));
        auto cfg = carregar();
        EXPECT_EQ(cfg->DiasVenceCertificado, c.lido) << c.guardado;
        // Released so the next round opens the file again and loads the fresh row.
        LiberarBaseDados();
    }
}

TEST_F(Configuracao, SmallSavers) {
    linhaPadrao();
    auto cfg = carregar();
    cfg->UltimoCodigoProduto = 1234;
    cfg->GravacaoUltimoCodigoProduto();
    cfg->TAMANHO_DataAviso = 77;
    cfg->SalvarTamanhoDataAviso();
    cfg->BACKUP_Onde = QStringLiteral("/b");
    cfg->BACKUP_QuandoFoiUltimo = QStringLiteral("hoje");
    cfg->GravacaoBackup();
    cfg->Hvinicio = QStringLiteral("01/12/2026");
    cfg->Hvfinal = QStringLiteral("01/01/2027");
    cfg->UFLocal = QStringLiteral("SP");
    cfg->Gravacao_Horario_Verao();
    // Gravacao_Horario_Verao also recomputes the flag: 13/12 lies within 01/12 to 01/01 for SP.
    EXPECT_TRUE(cfg->Estou_em_HV);
    cfg->Sub_Grava_Contingencia(true);
    EXPECT_TRUE(cfg->Contingencia_FS_DA);
    auto l = linhas(QStringLiteral("SELECT UltimoCodPro, TAMANHO_DataAviso, BACKUP_Onde, BACKUP_QuandoFoiUltimo, Hvinicio, Hvfinal "
                                   "FROM TABELA_CONFIG"));
    EXPECT_EQ(l[0][0].toInt64(), 1234);
    EXPECT_EQ(l[0][1].toInt64(), 77);
    EXPECT_EQ(l[0][2].toText(), QStringLiteral("/b"));
    EXPECT_EQ(l[0][3].toText(), QStringLiteral("hoje"));
    EXPECT_EQ(l[0][4].toText(), QStringLiteral("01/12/2026"));
    EXPECT_EQ(l[0][5].toText(), QStringLiteral("01/01/2027"));
    // Saving contingency also stores switch 9131 as True.
    EXPECT_TRUE(um(QStringLiteral("SELECT HABILITADO FROM TABELA_HABILITA WHERE CODIGO = 9131 AND FUNCIONARIO = 0")).toBool());
    // The small savers need the row.
    sql(QStringLiteral("DELETE FROM TABELA_CONFIG"));
    // With the row deleted, a small saver throws ErroNumerado instead of inserting one.
    EXPECT_THROW(cfg->GravacaoUltimoCodigoProduto(), ErroNumerado);
}

TEST_F(Configuracao, PermissionsCreateMissingRowsAndReadStoredOnes) {
    abrir();
    // The first check creates the missing row with the default passed in (True) and returns it.
    EXPECT_TRUE(Func_Verifica_Habilitacao(9141, 0, false, true));
    EXPECT_TRUE(um(QStringLiteral("SELECT HABILITADO FROM TABELA_HABILITA WHERE CODIGO = 9141 AND FUNCIONARIO = 0")).toBool());
    // After this call the next plain check reads False, though it passes True as its default.
    EXPECT_FALSE(Func_Verifica_Habilitacao(9141, 0, true, false));
    EXPECT_FALSE(Func_Verifica_Habilitacao(9141, 0, false, true));
    // With employee -1 the call returns True without reading the table.
    EXPECT_TRUE(Func_Verifica_Habilitacao(1, -1, false, false)); // employee -1: no read
    // The engine keeps no Null in a yes/no field (Jet's rule); one written by
    // another program, as a server's BIT column can hold, is still refused.
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(caminho).constData(), &raw), SQLITE_OK);
        QStringList regras;
        sqlite3_stmt* st = nullptr;
        // Finds the engine's yes/no triggers by their name prefix so they can be dropped before a
        // Null is stored.
        sqlite3_prepare_v2(raw, "SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'nerim$yesno$%'", -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) regras << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        for (const QString& r : regras) sqlite3_exec(raw, ("DROP TRIGGER \"" + r.toUtf8() + "\"").constData(), nullptr, nullptr, nullptr);
        ASSERT_EQ(sqlite3_exec(raw, "INSERT INTO TABELA_HABILITA VALUES (9500, 0, NULL)", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
    // A stored Null is refused with ErroNumerado rather than read as either value.
    EXPECT_THROW(Func_Verifica_Habilitacao(9500, 0, false, true), ErroNumerado);
}

TEST_F(Configuracao, AllowedBusinessUnits) {
    // Units 1, 2 and 5 exist; the switch code is 7030000 plus the unit code.
    for (int u : {1, 2, 5}) sql(QStringLiteral("INSERT INTO TABELA_UNIDADE_NEGOCIO VALUES (%1, 'u')").arg(u));
    sql(QStringLiteral("INSERT INTO TABELA_HABILITA VALUES (7030001, 12, TRUE)"));
    sql(QStringLiteral("INSERT INTO TABELA_HABILITA VALUES (7030002, 12, FALSE)"));
    abrir();
    // Set after the data layer is open, because the unit switches are read for this employee.
    Sessao.Numero_Funcionario = 12;
    QString lista;
    short quantidade = 0;
    Sub_Carregar_Unidades_Permitidas(lista, quantidade, 3);
    // Unit 1 is allowed by its stored row and unit 2 is refused by its row. Unit 5 has no row, so
    // one is written True, giving "1,5" and a count of 2.
    EXPECT_EQ(lista, QStringLiteral("1,5"));
    EXPECT_EQ(quantidade, 2);
    EXPECT_TRUE(um(QStringLiteral("SELECT HABILITADO FROM TABELA_HABILITA WHERE CODIGO = 7030005 AND FUNCIONARIO = 12")).toBool());
}

// Each start runs Main until it ends by exception and then releases the database, so the next
// start opens the file again.
TEST_F(Configuracao, StartUpReadsTheLucroRealSwitch) {
    auto iniciar = [&] {
        try {
            Main(caminho + QStringLiteral(";1;X;2;CONFIGURAR-PRADEX"));
        } catch (const FimDoModulo&) {
        }
        LiberarBaseDados();
    };
    iniciar();
    // The first start creates 9141 as True and copies it into the session.
    EXPECT_TRUE(Sessao.Usa_Aliquota_Real);
    EXPECT_TRUE(um(QStringLiteral("SELECT HABILITADO FROM TABELA_HABILITA WHERE CODIGO = 9141 AND FUNCIONARIO = 0")).toBool());
    sql(QStringLiteral("UPDATE TABELA_HABILITA SET HABILITADO = FALSE WHERE CODIGO = 9141"));
    iniciar();
    EXPECT_FALSE(Sessao.Usa_Aliquota_Real);
    // Two messages are shown across both starts; the second start, with 9141 False, shows the
    // disabled-function notice.
    ASSERT_EQ(msgs->mostradas.size(), 2u);
    EXPECT_EQ(msgs->mostradas[1].texto, QStringLiteral("Função desabilitada."));
}

} // namespace
