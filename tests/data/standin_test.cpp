// The data layer's T-SQL against the T-SQL stand-in (tests/tsql/standin), a
// test-only ODBC driver through the real unixODBC driver manager: a mock of
// SQL Server, which cannot run here. What it answers is checked as the
// server would answer it; what it does not understand must fail, never run
// as something else.
#include "apoio.h"
#include "../tsql/standin.h"

#include <sqlite3.h>

namespace nerim::teste {
namespace {

class Standin : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        servidor = pasta + "servidor.sqlite";
        sqlite3* s = nullptr;
        ASSERT_EQ(sqlite3_open(servidor.toUtf8().constData(), &s), SQLITE_OK);
        for (const char* c : {"CREATE TABLE TABELA_CONFIG (VERSAO NVARCHAR(10), MINHA_UN INT)",
                              "INSERT INTO TABELA_CONFIG VALUES ('9.1', 4)",
                              "CREATE TABLE Tabela_Pro (Codigo INT, Descricao NVARCHAR(50), Preco MONEY, Dia DATETIME)",
                              "INSERT INTO Tabela_Pro VALUES (5, NULL, 2.5, '2026-12-13 09:05:00')",
                              "INSERT INTO Tabela_Pro VALUES (6, 'O''Brien', 3, '2026-12-14 00:00:00')",
                              "CREATE TABLE Contados (Contador INTEGER PRIMARY KEY AUTOINCREMENT, Nome NVARCHAR(20))"})
            ASSERT_EQ(sqlite3_exec(s, c, nullptr, nullptr, nullptr), SQLITE_OK) << c;
        sqlite3_close(s);
        const QString conexao = conexaoStandin(servidor);
        ASSERT_FALSE(conexao.isEmpty());
        compartilhado = pasta + "NERIM.MDB";
        auto db = MotorDAO().createDatabase(compartilhado, "quintaxe");
        for (const char* t : {"TABELA_CONFIG", "Tabela_Pro", "Contados"})
            db->tableDefs().append(db->createTableDef(t, db::dbAttachSavePWD, t, conexao));
        db->close();
        Camada_BaseDados& b = abrir(compartilhado);
        ASSERT_EQ(b.TipoBancoDados, 1);
        EXPECT_TRUE(msgs->mostradas.empty()) << "the configuration read is answered";
    }
    // The first column of the first row, as text ("<null>" for Null).
    QString primeiro(const QString& sql) {
        auto rs = BaseDados().CONSULTA_Carregar(sql, false, true, 30);
        if (!rs || rs->eof()) return QStringLiteral("<no row>");
        const db::Value v = rs->fields().item(0).value();
        rs->close();
        return v.isNull() ? QStringLiteral("<null>") : v.toText();
    }
    QString servidor;
    QString compartilhado;
};

TEST_F(Standin, LeiturasRespondidasComoOServidor) {
    struct Caso {
        const char* sql;
        const char* esperado;
    };
    const Caso casos[] = {
        {"SELECT TOP 1 Codigo FROM Tabela_Pro ORDER BY Codigo DESC", "6"},
        {"SELECT Descricao FROM Tabela_Pro WHERE Descricao = N'O''Brien'", "O'Brien"},
        {"SELECT CONVERT(VARCHAR,Dia, 103) AS x FROM Tabela_Pro WHERE Codigo = 5", "13/12/2026"},
        {"SELECT CONVERT(VARCHAR,Dia, 111) AS x FROM Tabela_Pro WHERE Codigo = 5", "2026/12/13"},
        {"SELECT CONVERT(VARCHAR,Dia, 108) AS x FROM Tabela_Pro WHERE Codigo = 5", "09:05:00"},
        // a text is no datetime: the style does not apply
        {"SELECT CONVERT(VARCHAR,'13/12/2026', 103) AS x", "13/12/2026"},
        // without a length VARCHAR is 30 characters
        {"SELECT CONVERT(VARCHAR, '123456789012345678901234567890XYZ') AS x", "123456789012345678901234567890"},
        {"SELECT CONVERT(INT, ' 42 ') AS x", "42"},
        {"SELECT Codigo FROM Tabela_Pro WHERE Dia = '2026/12/13 09:05:00'", "5"},
        {"SELECT Codigo FROM Tabela_Pro WHERE Dia >= '2026/12/14'", "6"},
        {"SELECT Codigo FROM Tabela_Pro WHERE Dia = {ts '2026-12-13 09:05:00'}", "5"},
        {"SELECT SUBSTRING('abcdef', 0, 3) AS x", "ab"},
        {"SELECT LEN('ab  ') AS x", "2"},
        {"SELECT CHARINDEX('C', 'abc') AS x", "3"},
        {"SELECT ISNULL(Descricao, 'sem') AS x FROM Tabela_Pro WHERE Codigo = 5", "sem"},
        {"SELECT  LTrim(RTrim( SUBSTRING(N'  Água ✓ ',1,64) ))  AS x", "Água ✓"},
        {"SELECT name FROM sysobjects WHERE xtype='U' AND name = 'Contados'", "Contados"},
        {"SELECT CHARACTER_MAXIMUM_LENGTH FROM INFORMATION_SCHEMA.COLUMNS WHERE TABLE_NAME = 'Tabela_Pro' AND "
         "COLUMN_NAME = 'Descricao'", "50"},
        {"SELECT count(*) AS n FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_NAME = 'Tabela_Pro'", "1"},
    };
    for (const Caso& c : casos) EXPECT_EQ(primeiro(QString::fromUtf8(c.sql)), QString::fromUtf8(c.esperado)) << c.sql;
    EXPECT_EQ(BaseDados().CONSULTA_TamanhoCampo("Tabela_Pro", "Descricao"), 50);
}

// The counts and keys the data layer reads in a command's own batch.
TEST_F(Standin, LinhasAfetadasEIdentidadeDoProprioLote) {
    Camada_BaseDados& b = BaseDados();
    struct Caso {
        const char* sql;
        int afetados;
        long long identidade;   // 0: none (SCOPE_IDENTITY() is Null)
    };
    const Caso casos[] = {
        {"INSERT INTO Contados (Nome) VALUES (N'a')", 1, 1},
        {"INSERT INTO Contados (Nome) VALUES (N'b')", 1, 2},
        // no identity column: no key, though SQLite numbers every row
        {"INSERT INTO Tabela_Pro (Codigo) VALUES (7)", 1, 0},
        {"UPDATE Tabela_Pro SET Preco = 1 WHERE Codigo >= 6", 2, 0},
        {"UPDATE Tabela_Pro SET Preco = 1 WHERE Codigo = 99", 0, 0},
        {"DELETE FROM Contados WHERE Nome = N'a'", 1, 0},
    };
    for (const Caso& c : casos) {
        QString sql = QString::fromUtf8(c.sql);
        b.COMANDO_Executar(sql, true, false, true, 30);
        EXPECT_EQ(b.RegistrosAfetados, c.afetados) << c.sql;
        EXPECT_EQ(b.UltimaIdentidade, c.identidade) << c.sql;
    }
}

// Forms the stand-in does not understand, Jet's and SQLite's among them:
// each fails with SQLSTATE 42000, and nothing of its batch runs.
TEST_F(Standin, FormasNaoEntendidasFalhamSemExecutarOLote) {
    const char* const casos[] = {
        "SELECT IIF(Codigo = 5, 1, 0) FROM Tabela_Pro",
        "SELECT Descricao & 'x' FROM Tabela_Pro",
        "SELECT Descricao + 'x' FROM Tabela_Pro",
        "SELECT Descricao || 'x' FROM Tabela_Pro",
        "SELECT Codigo FROM Tabela_Pro WHERE TRUE",
        "SELECT Codigo FROM Tabela_Pro LIMIT 1",
        "SELECT CDBL(CVDATE('13/12/2026'))",
        "SELECT ~ Codigo FROM Tabela_Pro",
        "SELECT @x",
        "SET DATEFORMAT dmy",
        "SET LANGUAGE 'Português'",
        "EXEC SP_RENAME 'Tabela_Pro.[Preco]', 'Valor', 'COLUMN'",
        "ALTER TABLE Tabela_Pro ALTER COLUMN Descricao NVARCHAR(60)",
        "ALTER TABLE Tabela_Pro DROP CONSTRAINT [VP_Tabela_Pro_Preco]",
    };
    for (const char* c : casos) {
        QString sql = QStringLiteral("UPDATE Tabela_Pro SET Preco = 9\n") + QString::fromUtf8(c);
        try {
            BaseDados().COMANDO_Executar(sql, true, false, false, 30);
            ADD_FAILURE() << "ran: " << c;
        } catch (const db::EngineError& e) {
            ASSERT_FALSE(e.errors().empty());
            EXPECT_EQ(e.errors().front().source, "ODBC.42000") << c;
            EXPECT_TRUE(e.errors().front().description.contains("[T-SQL stand-in]")) << c;
        }
    }
    EXPECT_EQ(primeiro("SELECT count(*) AS n FROM Tabela_Pro WHERE Preco = 9"), "0");
}

// Tables the module makes on the server are linked in the shared file too,
// not only in this start's copy, also after the copy was reopened (as the
// history's check does between its table and the claims'): the next start
// has them and makes nothing again.
TEST_F(Standin, TabelasFeitasNoServidorVinculadasNoArquivoCompartilhado) {
    const QStringList tabelas = {"Tabela_Nova", "Tabela_Outra"};
    for (const QString& t : tabelas) {
        Camada_BaseDados& b = BaseDados();
        b.Est_Tabela_Criar(t, "Codigo TEXT(20), Nome TEXT(50)", false);
        b.ESTRUTURA_Executar(true);
        EXPECT_TRUE(b.Existe_Tabela(t));
        b.BASE_Refresh();
    }
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
    LiberarBaseDados();
    {
        auto db = MotorDAO().openDatabase(compartilhado, false, true, ";pwd=quintaxe");
        for (const QString& t : tabelas) EXPECT_TRUE(db->tableDefs().contains(t)) << t.toStdString();
        db->close();
    }
    Camada_BaseDados& b = abrir(compartilhado);
    for (const QString& t : tabelas) EXPECT_TRUE(b.Existe_Tabela(t)) << t.toStdString();
}

// The command query of this program's name found without its connection,
// as a second program of the same name on the same file found it while the
// first was making it (its commands then ran on the local file, error 3075):
// the command still goes to the server, and the query is mended.
TEST_F(Standin, ConsultaDeComandoSemConexaoVaiAoServidorEEhConsertada) {
    Camada_BaseDados& b = BaseDados();
    QString sql = QStringLiteral("INSERT INTO Contados (Nome) VALUES (N'a')");
    b.COMANDO_Executar(sql, true, false, true, 30);
    ASSERT_EQ(b.RegistrosAfetados, 1);
    const QString nome = NomeExecutavel() + QStringLiteral("ConsultaExecutar");
    ASSERT_TRUE(b.BancoDados()->queryDefs().contains(nome));
    b.BancoDados()->queryDefs().item(nome).setConnect({});
    sql = QStringLiteral("INSERT INTO Contados (Nome) VALUES (N'b')");
    b.COMANDO_Executar(sql, true, false, true, 30);
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
    EXPECT_EQ(b.RegistrosAfetados, 1);
    EXPECT_EQ(b.UltimaIdentidade, 2);
    EXPECT_EQ(primeiro("SELECT count(*) AS n FROM Contados"), "2");
    EXPECT_FALSE(b.BancoDados()->queryDefs().item(nome).connect().isEmpty());
}

} // namespace
} // namespace nerim::teste
