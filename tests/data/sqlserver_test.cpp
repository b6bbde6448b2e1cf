// SQL Server mode against a real ODBC source: Debian's SQLite3 ODBC driver
// over a plain SQLite file stands in for the server. What reaches the server
// is read from the engine's statement trace. T-SQL itself (SET LANGUAGE,
// SET NOCOUNT, sysobjects ...) cannot run here: no SQL Server on these
// machines, so the server answers those batches with its own error, which
// is what the error paths are tested with. The T-SQL itself runs on the
// stand-in of standin_test.cpp.
#include "apoio.h"

#include <QProcess>

#include <sqlite3.h>

namespace nerim::teste {
namespace {

using namespace plataforma;

// Fixture for SQL Server mode. For each test it builds a SQLite file that plays the server,
// holding two tables. It also creates a shared database file whose TABELA_CONFIG and Tabela_Pro
// are links to that SQLite file through an ODBC connect string. The tests open the shared file and
// check the result against the local copy path kept in copia.
class SQLServer : public Base {
protected:
    // Base::SetUp runs before any path below is built from pasta and perfil.
    void SetUp() override {
        Base::SetUp();
        servidor = pasta + "servidor.sqlite";
        // The server rows give fixed values to check. Codigo 5 has a NULL Descricao and Preco 2.5.
        // Codigo 6 is stored as O'Brien, the SQL quote being doubled here, so seeks on it exercise
        // quoting.
        executarNoServidor({"CREATE TABLE TABELA_CONFIG (VERSAO TEXT, MINHA_UN INTEGER)",
                            "INSERT INTO TABELA_CONFIG VALUES ('9.1', 4)",
                            "CREATE TABLE Tabela_Pro (Codigo INTEGER PRIMARY KEY, Descricao TEXT, Preco REAL)",
                            "INSERT INTO Tabela_Pro VALUES (5, NULL, 2.5)",
                            "INSERT INTO Tabela_Pro VALUES (6, 'O''Brien', 3)"});
        // conexao is the exact connect string the links carry. The first test expects
        // SQL_Servidor, SQL_User, SQL_Base and SQL_Password to be read back from its SERVER, UID,
        // DATABASE and PWD parts.
        conexao = conexaoCom("usuario");
        compartilhado = pasta + "NERIM.MDB";
        // The shared file gets the password quintaxe, which every later direct open passes as
        // ";pwd=quintaxe".
        auto db = MotorDAO().createDatabase(compartilhado, "quintaxe");
        vincular(*db, "TABELA_CONFIG", conexao);
        vincular(*db, "Tabela_Pro", conexao);
        // Closed before any test opens it, so abrir sees both links already written.
        db->close();
        // Expected local copy path: perfil, then /Temp/, then the program's name, then the shared
        // file's name. BancoDados_Local and AcessoTeste::copia are compared against it.
        copia = perfil + "/Temp/" + NomeExecutavel() + "/NERIM.MDB";
    }
    // Only UID varies between calls. A second user gives a second connect string, which the recopy
    // tests use to make the shared file's link differ from the copy's.
    QString conexaoCom(const QString& usuario) const {
        return "ODBC;DRIVER=SQLite3;DATABASE=" + servidor + ";SERVER=srv01;UID=" + usuario + ";PWD=segredo";
    }
    // Links the server table of the same name. dbAttachSavePWD keeps the password inside the
    // stored connect string.
    static void vincular(db::Database& db, const QString& tabela, const QString& con) {
        db.tableDefs().append(db.createTableDef(tabela, db::dbAttachSavePWD, tabela, con));
    }
    // Runs raw SQL on the SQLite file, outside the engine, to set up or change the server's
    // tables. A failing statement is reported with SQLite's message, and the remaining statements
    // still run.
    void executarNoServidor(const QStringList& comandos) {
        sqlite3* s = nullptr;
        // An ASSERT in a void helper returns only from the helper. A failed open therefore skips
        // the statements but does not end the test.
        ASSERT_EQ(sqlite3_open(servidor.toUtf8().constData(), &s), SQLITE_OK);
        for (const QString& c : comandos) {
            char* erro = nullptr;
            EXPECT_EQ(sqlite3_exec(s, c.toUtf8().constData(), nullptr, nullptr, &erro), SQLITE_OK) << (erro ? erro : "");
            // sqlite3_free accepts a null pointer, so this also runs after a successful exec that
            // left erro null.
            sqlite3_free(erro);
        }
        sqlite3_close(s);
    }
    // The configuration read of every opening is T-SQL: it fails here, and
    // its report is not what these tests look at.
    QStringList mensagensSemLeituraDeConfig() const {
        // Both text and title are checked, since the config-read report may name its routine in
        // either. Only the texts are returned.
        QStringList l;
        for (const auto& m : msgs->mostradas)
            if (!m.texto.contains("Outros_Buscar_Dados_CFG") && !m.titulo.contains("Outros_Buscar_Dados_CFG")) l << m.texto;
        return l;
    }
    // Opens the file directly through the engine to see whether a MARCA table, planted by a test,
    // is still there. True means that file was not replaced.
    bool existeMarca(const QString& arquivo) {
        auto db = MotorDAO().openDatabase(arquivo, false, false, ";pwd=quintaxe");
        const bool r = db->tableDefs().contains("MARCA");
        db->close();
        return r;
    }

    // servidor is the SQLite file, conexao the links' connect string, compartilhado the shared
    // file and copia the expected local copy. All are set in SetUp.
    QString servidor;
    QString conexao;
    QString compartilhado;
    QString copia;
};

// The first open of the shared file puts the layer in SQL Server mode (TipoBancoDados 1). It works
// on the local copy, which must exist on disk afterwards.
TEST_F(SQLServer, PrimeiraPartidaCriaACopiaLocalEAbreA) {
    Camada_BaseDados& b = abrir(compartilhado);
    ASSERT_NE(b.BancoDados(), nullptr);
    EXPECT_EQ(b.TipoBancoDados, 1);
    EXPECT_EQ(b.vBancoOriginal_Conexao, conexao);
    EXPECT_EQ(b.SQL_Servidor, "srv01");
    EXPECT_EQ(b.SQL_User, "usuario");
    EXPECT_EQ(b.SQL_Base, servidor);
    EXPECT_EQ(b.SQL_Password, "segredo");
    EXPECT_EQ(b.BancoDados_Local, copia);
    EXPECT_EQ(AcessoTeste::original(b), compartilhado);
    EXPECT_EQ(AcessoTeste::copia(b), copia);
    EXPECT_TRUE(QFileInfo(copia).isFile());
    EXPECT_EQ(b.MinhaMaquina, "99");
    // No password of the server reached a message.
    for (const auto& m : msgs->mostradas) EXPECT_FALSE(m.texto.contains("segredo")) << m.texto.toStdString();
}

// A copy held open by another engine handle is used as it is. The MARCA table created through that
// handle is visible after the layer opens.
TEST_F(SQLServer, CopiaAbertaPorOutroNaoEApagadaNemRecopiada) {
    abrir(compartilhado);
    LiberarBaseDados();
    {
        // Another instance of this user holds the copy open.
        auto outro = MotorDAO().openDatabase(copia, false, false, ";pwd=quintaxe");
        outro->execute("CREATE TABLE MARCA (A LONG)");
        Camada_BaseDados& b = abrir(compartilhado);
        EXPECT_EQ(b.BancoDados_Local, copia);
        EXPECT_TRUE(b.Existe_Tabela("MARCA"));
        LiberarBaseDados();
        outro->close();
    }
    // Nobody holds it now: the next start replaces it.
    abrir(compartilhado);
    EXPECT_FALSE(BaseDados().Existe_Tabela("MARCA"));
    // existeMarca on the shared file confirms that MARCA only ever existed in the copy.
    EXPECT_FALSE(existeMarca(compartilhado));
}

// Relinking TABELA_CONFIG in the shared file with another user's connect string leaves the
// existing copy stale.
TEST_F(SQLServer, ConexaoMudadaRecopiaNaReabertura) {
    abrir(compartilhado);
    LiberarBaseDados();
    const QString nova = conexaoCom("outro");
    {
        auto db = MotorDAO().openDatabase(compartilhado, false, false, ";pwd=quintaxe");
        db->tableDefs().remove("TABELA_CONFIG");
        vincular(*db, "TABELA_CONFIG", nova);
        db->close();
    }
    // Kept as asked (the combo's way), so it still has the old link...
    QString local = compartilhado;
    Camada_BaseDados& b = BaseDados();
    // This flag pattern keeps the existing copy. Its link still holds conexao, while
    // AcessoTeste::esperada already records the new string.
    b.BASE_Definir(local, ";pwd=quintaxe", false, true, false, false, true, false);
    EXPECT_EQ(b.BancoDados()->tableDefs().item("TABELA_CONFIG").connect(), conexao);
    EXPECT_EQ(AcessoTeste::esperada(b), nova);
    // ...until a reopening of the copy that keeps the shared file's data
    // (the way the link refresh reopens) compares it and copies again.
    QString naCopia = copia;
    // Reopening the copy with the third flag set compares esperada with the copy's link. They
    // differ, so the copy is refreshed from the shared file, and SQL_User follows the new UID.
    b.BASE_Definir(naCopia, ";pwd=quintaxe", false, true, true, false, false, false);
    EXPECT_EQ(b.BancoDados_Local, copia);
    EXPECT_EQ(b.BancoDados()->tableDefs().item("TABELA_CONFIG").connect(), nova);
    EXPECT_EQ(b.SQL_User, "outro");
    EXPECT_EQ(AcessoTeste::original(b), compartilhado);
}

// With the last flag set, the passed path is rewritten to the local copy even when it names a
// folder that does not exist. local is changed in place, so BASE_Definir takes it by non-const
// reference.
TEST_F(SQLServer, AberturaForcadaNaCopiaLocal) {
    abrir(compartilhado);
    LiberarBaseDados();
    QString local = "/outro/lugar/NERIM.MDB";
    BaseDados().BASE_Definir(local, ";pwd=quintaxe", false, true, false, false, false, true);
    EXPECT_EQ(local, copia);
    EXPECT_EQ(BaseDados().BancoDados_Local, copia);
    EXPECT_EQ(BaseDados().TipoBancoDados, 1);
}

// A read is sent as one batch that sets the language and the isolation level before the SELECT.
// Here the server refuses that batch, so the recordset comes back empty.
TEST_F(SQLServer, LeituraChegaAoServidorEmTresLinhas) {
    Camada_BaseDados& b = abrir(compartilhado);
    msgs->mostradas.clear();
    MotorDAO().clearTrace();
    auto rs = b.CONSULTA_Carregar("tabela_pro", false, false, 270);
    EXPECT_FALSE(rs);
    const QString enviado = " SET LANGUAGE 'English' \nSET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED\n"
                            "SELECT * FROM tabela_pro";
    // The trace is searched rather than compared, because it also holds the other statements of
    // the open.
    EXPECT_TRUE(textosRastreados().contains(enviado)) << textosRastreados().join("\n---\n").toStdString();

    // The generic ODBC failure is replaced by the server's own first error.
    ASSERT_FALSE(MotorDAO().errors().empty());
    // ErroNumero must not be 3146. It has to equal the number of the first error in the engine's
    // error list.
    EXPECT_NE(b.ErroNumero, 3146);
    EXPECT_EQ(b.ErroNumero, MotorDAO().errors().front().number);
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    const QString texto = msgs->mostradas[0].texto;
    EXPECT_TRUE(texto.startsWith("Ocorreu o erro " + QString::number(b.ErroNumero) + " na base de dados (SQL Server). " +
                                 MotorDAO().errors().front().description))
        << texto.toStdString();
    EXPECT_TRUE(texto.endsWith("(Camada_BaseDados.CONSULTA_Carregar)"));

    // The read query: named after the program, pointing at the server.
    const QString nome = NomeExecutavel() + "ConsultaPadrao";
    // The read query def is named after the executable plus ConsultaPadrao and stores the connect
    // string, the timeout and the full batch.
    EXPECT_EQ(b.cConsultaPadrao, nome);
    db::QueryDef q = b.BancoDados()->queryDefs().item(nome);
    EXPECT_EQ(q.connect(), conexao);
    EXPECT_TRUE(q.returnsRecords());
    EXPECT_EQ(q.odbcTimeout(), 270);
    EXPECT_EQ(q.sql(), enviado);

    // Field sizes come from the server's catalogue; here the batch fails: -1.
    MotorDAO().clearTrace();
    // A quote in a column name is doubled to 'Descri''cao' in the catalogue query. The failed
    // batch makes the size -1.
    EXPECT_EQ(b.CONSULTA_TamanhoCampo("Tabela_Pro", "Descri'cao"), -1);
    EXPECT_TRUE(textosRastreados().contains(
        " SET LANGUAGE 'English' \nSET TRANSACTION ISOLATION LEVEL READ UNCOMMITTED\nSELECT CHARACTER_MAXIMUM_LENGTH "
        "FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'Tabela_Pro' AND COLUMN_NAME = 'Descri''cao'"))
        << textosRastreados().join("\n---\n").toStdString();

    // With EmTransacao set, the same query def gets a timeout of 3 instead of the 270 asked for.
    b.EmTransacao = true;
    b.CONSULTA_Carregar("SELECT 1", false, false, 270);
    EXPECT_EQ(b.BancoDados()->queryDefs().item(nome).odbcTimeout(), 3);
}

// Commands are wrapped in SET NOCOUNT ON before and SELECT @@RowCount after, so the count comes
// back as a row. With the language flag, SET LANGUAGE is put in front as well. sql is passed by
// reference and ends up holding the wrapped batch.
TEST_F(SQLServer, ComandoEmbrulhadoComContagemDoServidor) {
    Camada_BaseDados& b = abrir(compartilhado);
    msgs->mostradas.clear();
    struct {
        bool idioma;
        QString enviado;
    } casos[] = {
        {false, " SET NOCOUNT ON \nUPDATE Tabela_Pro SET Preco = 1\n SELECT @@RowCount AS RegistroAfetados "},
        {true, " SET LANGUAGE 'English' \n SET NOCOUNT ON \nUPDATE Tabela_Pro SET Preco = 1\n SELECT @@RowCount AS "
               "RegistroAfetados "},
    };
    for (const auto& c : casos) {
        MotorDAO().clearTrace();
        QString sql = "UPDATE Tabela_Pro SET Preco = 1";
        b.COMANDO_Executar(sql, false, false, c.idioma, 270);
        EXPECT_EQ(sql, c.enviado);
        EXPECT_TRUE(textosRastreados().contains(c.enviado)) << textosRastreados().join("\n---\n").toStdString();
        // Every batch fails here, so RegistrosAfetados stays 0 in both cases.
        EXPECT_EQ(b.RegistrosAfetados, 0);
    }
    // The reports carry the server's error list.
    ASSERT_EQ(msgs->mostradas.size(), 2u);
    const auto& e = MotorDAO().errors().front();
    // The report ends with the server's errors as number-description in parentheses, after three
    // line breaks.
    EXPECT_TRUE(msgs->mostradas[1].texto.contains("\n\n\n(" + QString::number(e.number) + "-" + e.description + ")"))
        << msgs->mostradas[1].texto.toStdString();
    EXPECT_EQ(b.Func_Get_Error_DAO().left(2), "\n(");
    // ganchoErrosBase returns a callable that yields the same text as Func_Get_Error_DAO.
    EXPECT_EQ(ganchoErrosBase()(), b.Func_Get_Error_DAO());

    // The command query exists with the server's connect string; both go away
    // with CONSULTA_Limpar.
    const QString nome = NomeExecutavel() + "ConsultaExecutar";
    EXPECT_EQ(b.BancoDados()->queryDefs().item(nome).connect(), conexao);
    // CONSULTA_Limpar removes both query defs: the command one and the read one.
    b.CONSULTA_Limpar();
    EXPECT_FALSE(b.BancoDados()->queryDefs().contains(nome));
    EXPECT_FALSE(b.BancoDados()->queryDefs().contains(NomeExecutavel() + "ConsultaPadrao"));
}

// The key an INSERT gives is read in the INSERT's own batch: @@IDENTITY in
// another batch would be the session's last key in any scope (a trigger's).
TEST_F(SQLServer, InsercaoLeSuaChaveNoMesmoLote) {
    Camada_BaseDados& b = abrir(compartilhado);
    msgs->mostradas.clear();
    MotorDAO().clearTrace();
    QString sql = "INSERT INTO Tabela_Pro (Descricao) VALUES ('x')";
    // Set to 7 first, so the test can see it reset to 0 when the batch gives back no key.
    b.UltimaIdentidade = 7;
    b.COMANDO_Executar(sql, false, false, false, 270);
    // The wrapped INSERT reads SCOPE_IDENTITY next to the row count in its own batch.
    EXPECT_EQ(sql, " SET NOCOUNT ON \nINSERT INTO Tabela_Pro (Descricao) VALUES ('x')\n SELECT @@RowCount AS "
                   "RegistroAfetados, SCOPE_IDENTITY() AS Identidade ");
    EXPECT_TRUE(textosRastreados().contains(sql)) << textosRastreados().join("\n---\n").toStdString();
    EXPECT_EQ(b.UltimaIdentidade, 0) << "the stand-in refuses T-SQL: no key";
    for (const QString& t : textosRastreados()) EXPECT_FALSE(t.contains("@@IDENTITY", Qt::CaseInsensitive)) << t.toStdString();
}

// Edits, seeks and Jet-dialect commands go through the linked tables to the SQLite file itself, so
// these paths succeed here.
TEST_F(SQLServer, EdicaoPelasTabelasVinculadasESeek) {
    Camada_BaseDados& b = abrir(compartilhado);
    msgs->mostradas.clear();
    auto rs = b.CONSULTA_Carregar("Tabela_Pro", true, true, 270);
    ASSERT_TRUE(rs);
    // Fields, values and a third list are pipe-separated, one entry per field. The search for 5
    // with a NULL Descricao finds row 5. A found row returns false, as the 99 case below, which
    // returns true, shows.
    EXPECT_FALSE(b.CONSULTA_Seek(rs, "Tabela_Pro", "PrimaryKey", "Codigo|Descricao", "5|NULL", "0|1", true));
    ASSERT_TRUE(rs);
    EXPECT_DOUBLE_EQ(rs->value("Preco").toDouble(), 2.5);
    rs->edit();
    rs->setValue("Preco", db::Value::dbl(7.5));
    rs->update();
    rs->close();

    // With an empty index name and a value containing a quote, the seek still lands on row 6.
    EXPECT_FALSE(b.CONSULTA_Seek(rs, "Tabela_Pro", "", "Descricao", "O'Brien", "1", true));
    EXPECT_EQ(rs->value("Codigo").toInt64(), 6);
    EXPECT_TRUE(b.CONSULTA_Seek(rs, "Tabela_Pro", "", "Codigo", "99", "0", true));

    // A command in Jet's dialect runs through the links.
    QString sql = "UPDATE Tabela_Pro SET Preco = Preco + 1 WHERE Codigo = 6";
    // With the first two flags true, the command is sent in Jet's dialect through the links and
    // reports exactly one row changed.
    b.COMANDO_Executar(sql, true, true, true, 270);
    EXPECT_EQ(b.RegistrosAfetados, 1);

    // Reads the SQLite file directly to confirm that the 7.5 edit reached the server.
    sqlite3* s = nullptr;
    ASSERT_EQ(sqlite3_open(servidor.toUtf8().constData(), &s), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(s, "SELECT Preco FROM Tabela_Pro WHERE Codigo = 5", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_DOUBLE_EQ(sqlite3_column_double(st, 0), 7.5);
    sqlite3_finalize(st);
    sqlite3_close(s);
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
}

// The Est_ calls only queue requests, and ESTRUTURA_Executar sends them. Types are mapped to
// T-SQL: COUNTER becomes INT IDENTITY(1,1) NOT NULL, TEXT(20) becomes NVARCHAR(20), LONG becomes
// INT and Memo becomes NVARCHAR(MAX).
TEST_F(SQLServer, PedidosDeEstruturaEmTSQL) {
    Camada_BaseDados& b = abrir(compartilhado);
    msgs->mostradas.clear();
    MotorDAO().clearTrace();
    // Every batch fails on this server; passing over the errors lets every
    // statement of the queue reach it.
    b.Est_Tabela_Deletar("Tabela_Pradex", true);
    b.Est_Tabela_Criar("Tabela_Pradex_Hist",
                       "Contador COUNTER, Codigo TEXT(20), funcionario LONG, Dia DATE, Atualizado YESNO, XML_Trib Memo, "
                       "MSG Memo",
                       true);
    b.Est_Campo_Criar("Tabela_Pradex_Hist", "Nome TEXT(50)", true);
    b.Est_Campo_AlterarTamanho("Tabela_Pradex_Hist", "Nome", 30, true);
    // A default change becomes three statements: drop the constraint named VP_table_field, add it
    // again with the new value, then fill the existing NULLs.
    b.Est_Campo_AlterarValorPadrao("Tabela_Pradex_Hist", "Nome", "x", true, true);
    // Renames go through SP_RENAME. The later delete drops the default constraint under the new
    // name before DROP COLUMN.
    b.Est_Campo_AlterarNome("Tabela_Pradex_Hist", "Nome", "Nome2", true);
    b.Est_Campo_Deletar("Tabela_Pradex_Hist", "Nome2", true);
    b.Est_Indice_Criar("Tabela_Pradex_Hist", "Contador", "Contador", true, true, true);
    b.Est_Indice_Criar("Tabela_Pradex_Hist", "Dia", "IdxDia", false, false, true);
    b.Est_Indice_AlterarNome("Tabela_Pradex_Hist", "IdxDia", "IdxDia2", true);
    b.Est_Indice_Deletar("Tabela_Pradex_Hist", "IdxDia2", true);
    b.ESTRUTURA_Executar(true);

    const QStringList esperados = {
        "DROP TABLE Tabela_Pradex",
        "CREATE TABLE Tabela_Pradex_Hist(Contador INT IDENTITY(1,1) NOT NULL,Codigo NVARCHAR(20),funcionario INT,"
        "Dia DATETIME,Atualizado BIT,XML_Trib NVARCHAR(MAX),MSG NVARCHAR(MAX))",
        "ALTER TABLE Tabela_Pradex_Hist ADD Nome NVARCHAR(50)",
        "ALTER TABLE Tabela_Pradex_Hist ALTER COLUMN Nome NVARCHAR(30)",
        "ALTER TABLE Tabela_Pradex_Hist DROP CONSTRAINT [VP_Tabela_Pradex_Hist_Nome]",
        "ALTER TABLE Tabela_Pradex_Hist ADD CONSTRAINT [VP_Tabela_Pradex_Hist_Nome] DEFAULT 'x' FOR Nome",
        "UPDATE Tabela_Pradex_Hist SET Nome = 'x' WHERE Nome IS NULL",
        "EXEC SP_RENAME 'Tabela_Pradex_Hist.[Nome]', 'Nome2', 'COLUMN'",
        "ALTER TABLE Tabela_Pradex_Hist DROP CONSTRAINT [VP_Tabela_Pradex_Hist_Nome2]",
        "ALTER TABLE Tabela_Pradex_Hist DROP COLUMN Nome2",
        "CREATE  UNIQUE  CLUSTERED  INDEX Contador ON Tabela_Pradex_Hist (Contador) ON [PRIMARY]",
        "CREATE  INDEX IdxDia ON Tabela_Pradex_Hist (Dia)",
        "EXEC SP_RENAME 'Tabela_Pradex_Hist.[IdxDia]', 'IdxDia2', 'INDEX'",
        "DROP INDEX IdxDia2 ON Tabela_Pradex_Hist",
    };
    // Strips the NOCOUNT prefix and the row-count suffix from each command batch to recover the
    // bare statement. Batches without the prefix, such as reads, are skipped.
    QStringList enviados;
    for (const QString& t : textosRastreados())
        if (t.startsWith(" SET NOCOUNT ON \n"))
            enviados << t.mid(QString(" SET NOCOUNT ON \n").size()).section("\n SELECT @@RowCount", 0, 0);
    EXPECT_EQ(enviados, esperados) << enviados.join("\n").toStdString();

    // The link refresh lists the server's tables with T-SQL too: reported.
    ASSERT_EQ(mensagensSemLeituraDeConfig().size(), 1) << textosMostrados().join("\n").toStdString();
    EXPECT_TRUE(mensagensSemLeituraDeConfig()[0].endsWith("(Camada_BaseDados.Est_Tabela_AtualizarVinculos)"));
    // All three queues are empty after execution, even though every batch failed.
    EXPECT_TRUE(b.EstruturaTabela.empty() && b.EstruturaCampo.empty() && b.EstruturaIndice.empty());
}

// Without the pass-over flag, the failure is reported together with the queued step that caused
// it, and that field request stays queued.
TEST_F(SQLServer, ErroDoServidorParaAExecucaoComODetalhe) {
    Camada_BaseDados& b = abrir(compartilhado);
    msgs->mostradas.clear();
    b.Est_Campo_Criar("Tabela_Pro", "Nome TEXT(50)", false);
    b.ESTRUTURA_Executar(true);
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    const auto& e = MotorDAO().errors().front();
    EXPECT_EQ(b.ErroNumero, e.number);
    EXPECT_EQ(msgs->mostradas[0].texto,
              "Ocorreu o erro " + QString::number(e.number) + " na ATUALIZAÇÃO da base de dados (SQL Server). " +
                  e.description + "\n\n\nCriando Campo\tTabela: Tabela_Pro\n\tCampo: Nome TEXT(50)" +
                  "\n\nA movimentação não foi efetuada. Você deve refazer a operação.\n"
                  "(Camada_BaseDados.ESTRUTURA_Executar)");
    EXPECT_EQ(b.EstruturaCampo.size(), 1u);
}

// A table created on the server after setup gets a new link with the same connect string and
// source name, and its rows can be read through it.
TEST_F(SQLServer, VinculoNovoParaTabelaDoServidor) {
    executarNoServidor({"CREATE TABLE Tabela_Nova (Id INTEGER PRIMARY KEY, Nome TEXT)",
                        "INSERT INTO Tabela_Nova VALUES (1, 'um')"});
    Camada_BaseDados& b = abrir(compartilhado);
    msgs->mostradas.clear();
    EXPECT_FALSE(b.Existe_Tabela("Tabela_Nova"));
    b.Est_Tabela_Vincular("Tabela_Nova");
    EXPECT_TRUE(b.Existe_Tabela("Tabela_Nova"));
    EXPECT_TRUE(b.Existe_Campo("Tabela_Nova", "Nome"));
    const auto td = b.BancoDados()->tableDefs().item("Tabela_Nova");
    EXPECT_EQ(td.connect(), conexao);
    EXPECT_EQ(td.sourceTableName(), "Tabela_Nova");
    auto rs = b.CONSULTA_Carregar("Tabela_Nova", true, true, 270);
    ASSERT_TRUE(rs);
    EXPECT_EQ(rs->value("Nome").toText(), "um");
}

TEST_F(SQLServer, VinculoDeTabelaQueSumiuERemovido) {
    executarNoServidor({"CREATE TABLE Tabela_Velha (Id INTEGER)"});
    {
        auto db = MotorDAO().openDatabase(compartilhado, false, false, ";pwd=quintaxe");
        vincular(*db, "Tabela_Velha", conexao);
        db->execute("CREATE TABLE Tabela_Local (A LONG)");
        db->close();
    }
    executarNoServidor({"DROP TABLE Tabela_Velha"});
    Camada_BaseDados& b = abrir(compartilhado);
    msgs->mostradas.clear();
    // The refresh removes only the link whose server table is gone. The local table and the live
    // link stay.
    b.Est_Tabela_AtualizarVinculos();
    EXPECT_FALSE(b.Existe_Tabela("Tabela_Velha"));
    EXPECT_TRUE(b.Existe_Tabela("Tabela_Local"));   // a local table is never dropped
    EXPECT_TRUE(b.Existe_Tabela("Tabela_Pro"));
}

TEST_F(SQLServer, RecopiaComACopiaAbertaPorOutroProcessoERecusada) {
    abrir(compartilhado);
    LiberarBaseDados();
    {
        auto db = MotorDAO().openDatabase(compartilhado, false, false, ";pwd=quintaxe");
        db->tableDefs().remove("TABELA_CONFIG");
        vincular(*db, "TABELA_CONFIG", conexaoCom("outro"));
        db->close();
    }
    QString local = compartilhado;
    Camada_BaseDados& b = BaseDados();
    // Leaves the copy stale: its link holds conexao, while the shared file's link has UID outro.
    b.BASE_Definir(local, ";pwd=quintaxe", false, true, false, false, true, false);
    LiberarBaseDados();
    {
        auto db = MotorDAO().openDatabase(copia, false, false, ";pwd=quintaxe");
        db->execute("CREATE TABLE MARCA (A LONG)");
        db->close();
    }
    // Another process of this user works on the copy: it is not replaced
    // under it (as the copy over an open file fails on Windows).
    QProcess outro;
    // NERIM_SEGURADOR is the helper program shown above. With "aberto" it keeps the copy open,
    // without a transaction, until its standard input closes.
    outro.setProgram(QStringLiteral(NERIM_SEGURADOR));
    outro.setArguments({copia, "quintaxe", "aberto"});
    outro.start();
    ASSERT_TRUE(outro.waitForStarted(30000));
    // Waiting for its "segurando" line guarantees the copy is open before the reopen below.
    ASSERT_TRUE(outro.waitForReadyRead(60000));
    ASSERT_EQ(outro.readLine().trimmed(), "segurando");
    QString naCopia = copia;
    Camada_BaseDados& c = BaseDados();
    // The original path and the expected connect string are set by hand, so BASE_Definir finds a
    // mismatch and attempts the recopy.
    AcessoTeste::original(c) = compartilhado;
    AcessoTeste::esperada(c) = conexaoCom("outro");
    EXPECT_THROW(c.BASE_Definir(naCopia, ";pwd=quintaxe", false, true, true, false, false, false), FimDoModulo);
    // Closing the helper's input lets it close the copy and exit before the checks that follow.
    outro.closeWriteChannel();
    outro.waitForFinished(60000);
    EXPECT_EQ(c.ErroNumero, 3045);
    const QStringList textos = mensagensSemLeituraDeConfig();
    ASSERT_EQ(textos.size(), 1) << textos.join("\n").toStdString();
    EXPECT_TRUE(textos[0].contains("Ocorreu o erro 3045")) << textos[0].toStdString();
    EXPECT_TRUE(textos[0].contains("Erro na linha: 810")) << textos[0].toStdString();
    LiberarBaseDados();
    // MARCA still being there shows the copy was neither deleted nor overwritten.
    EXPECT_TRUE(existeMarca(copia));
}

TEST_F(SQLServer, RecopiaSemOArquivoCompartilhadoGuardaACopia) {
    abrir(compartilhado);
    LiberarBaseDados();
    {
        auto db = MotorDAO().openDatabase(copia, false, false, ";pwd=quintaxe");
        db->execute("CREATE TABLE MARCA (A LONG)");
        db->close();
    }
    // The shared file is gone (a share that went away): the recopy fails
    // and the copy stays whole.
    ASSERT_TRUE(QFile::rename(compartilhado, compartilhado + ".fora"));
    QString naCopia = copia;
    Camada_BaseDados& c = BaseDados();
    AcessoTeste::original(c) = compartilhado;
    AcessoTeste::esperada(c) = conexaoCom("outro");
    // With the shared file renamed away, the recopy attempt ends the module and leaves ErroNumero
    // 53.
    EXPECT_THROW(c.BASE_Definir(naCopia, ";pwd=quintaxe", false, true, true, false, false, false), FimDoModulo);
    EXPECT_EQ(c.ErroNumero, 53);
    LiberarBaseDados();
    EXPECT_TRUE(existeMarca(copia));
}

TEST_F(SQLServer, SemPastaDoUsuarioAvisaENaoAbreOCompartilhado) {
    // Neither USERPROFILE nor HOME is set, so there is no user folder for the copy. HOME is saved
    // so it can be restored.
    qunsetenv("USERPROFILE");
    const QByteArray home = qgetenv("HOME");
    qunsetenv("HOME");
    // Snapshot of the shared file's bytes, compared at the end to prove the failed open wrote
    // nothing into it.
    const QByteArray antes = [&] {
        QFile f(compartilhado);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    QString local = compartilhado;
    EXPECT_THROW(BaseDados().BASE_Definir(local, ";pwd=quintaxe", false, true, false, false, false, false),
                 FimDoModulo);
    // HOME is restored right after the call; USERPROFILE is not restored.
    qputenv("HOME", home);
    EXPECT_EQ(BaseDados().ErroNumero, 76);
    const QStringList textos = mensagensSemLeituraDeConfig();
    ASSERT_EQ(textos.size(), 1);
    EXPECT_TRUE(textos[0].contains("A pasta do usuário não existe")) << textos[0].toStdString();
    EXPECT_TRUE(textos[0].contains("Erro na linha: 480")) << textos[0].toStdString();
    LiberarBaseDados();
    // Nothing was written into the file every workstation shares.
    QFile f(compartilhado);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), antes);
}

} // namespace
} // namespace nerim::teste
