// Reads, commands and positioning in Access mode, on real files.
#include "apoio.h"

namespace nerim::teste {
namespace {

using namespace plataforma;

// Each test gets a real file: a 9.1 configuration with unit 1, and Tabela_Pro with three rows.
// Tabela_Pro has a primary key on Codigo and an index Nome on Descricao then Codigo. The third row
// has a NULL Descricao.
class Consultas : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        caminho = criarBase("NERIM.MDB",
                            {"CREATE TABLE TABELA_CONFIG (VERSAO TEXT(20), MINHA_UN INTEGER)",
                             "INSERT INTO TABELA_CONFIG (VERSAO, MINHA_UN) VALUES ('9.1', 1)",
                             "CREATE TABLE Tabela_Pro (Codigo LONG, Descricao TEXT(40), Preco CURRENCY)",
                             "CREATE UNIQUE INDEX PrimaryKey ON Tabela_Pro (Codigo) WITH PRIMARY",
                             "CREATE INDEX Nome ON Tabela_Pro (Descricao, Codigo)",
                             "INSERT INTO Tabela_Pro (Codigo, Descricao, Preco) VALUES (1, 'Arroz', 10)",
                             "INSERT INTO Tabela_Pro (Codigo, Descricao, Preco) VALUES (2, 'Feijao', 8)",
                             "INSERT INTO Tabela_Pro (Codigo, Descricao, Preco) VALUES (3, NULL, 5)"});
        // Keeps the reference returned by abrir as a pointer; the instance itself is not owned by
        // the fixture.
        b = &abrir(caminho);
    }
    QString caminho;
    Camada_BaseDados* b = nullptr;
};

// A false second argument gives a read-only result. True with a bare table name gives a table-type
// recordset. True with a SELECT gives one whose edit is written back, as the later read-only query
// confirms.
TEST_F(Consultas, LeituraSomenteLeituraEEditavel) {
    auto rs = b->CONSULTA_Carregar("SELECT * FROM Tabela_Pro ORDER BY Codigo", false, true, 270);
    ASSERT_TRUE(rs);
    EXPECT_FALSE(rs->updatable());
    EXPECT_EQ(rs->value("Descricao").toText(), "Arroz");
    rs->close();

    auto tabela = b->CONSULTA_Carregar("Tabela_Pro", true, true, 270);
    ASSERT_TRUE(tabela);
    EXPECT_EQ(tabela->type(), db::dbOpenTable);
    EXPECT_TRUE(tabela->updatable());
    tabela->close();

    auto dyn = b->CONSULTA_Carregar("SELECT * FROM Tabela_Pro WHERE Codigo = 2", true, true, 270);
    ASSERT_TRUE(dyn);
    dyn->edit();
    dyn->setValue("Descricao", db::Value("Feijão"));
    dyn->update();
    dyn->close();
    auto conf = b->CONSULTA_Carregar("SELECT Descricao FROM Tabela_Pro WHERE Codigo = 2", false, true, 270);
    EXPECT_EQ(conf->value("Descricao").toText(), "Feijão");
}

// With the third argument false a failed read returns nothing, keeps the number and shows one box.
// With true the engine error is thrown and no further box appears, so the count stays 1.
TEST_F(Consultas, ErroDeLeituraRelatadoOuEntregueAoChamador) {
    auto rs = b->CONSULTA_Carregar("SELECT * FROM TabelaQueNaoExiste", false, false, 270);
    EXPECT_FALSE(rs);
    EXPECT_NE(b->ErroNumero, 0);
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_TRUE(msgs->mostradas[0].texto.startsWith("Ocorreu o erro " + QString::number(b->ErroNumero) +
                                                    " na base de dados (Access). "));
    EXPECT_TRUE(msgs->mostradas[0].texto.endsWith(
        "\n\nA movimentação não foi efetuada. Você deve refazer a operação.\n(Camada_BaseDados.CONSULTA_Carregar)"));

    // The next call clears the last error.
    EXPECT_TRUE(b->CONSULTA_Carregar("TABELA_CONFIG", false, false, 270));
    EXPECT_EQ(b->ErroNumero, 0);

    EXPECT_THROW(b->CONSULTA_Carregar("SELECT * FROM TabelaQueNaoExiste", false, true, 270), db::EngineError);
    EXPECT_EQ(msgs->mostradas.size(), 1u);
}

// On an instance with no database every routine returns false or does nothing, and none of them
// throws or shows a box.
TEST_F(Consultas, SemBancoAbertoNadaAcontece) {
    Camada_BaseDados vazio;
    QString sql = "DELETE FROM Tabela_Pro";
    EXPECT_FALSE(vazio.CONSULTA_Carregar("Tabela_Pro", false, false, 270));
    vazio.COMANDO_Executar(sql, false, false, true, 270);
    std::unique_ptr<db::Recordset> rs;
    EXPECT_FALSE(vazio.CONSULTA_Seek(rs, "Tabela_Pro", "PrimaryKey", "Codigo", "1", "0", false));
    EXPECT_FALSE(vazio.Existe_Tabela("Tabela_Pro"));
    vazio.ESTRUTURA_Executar(true);
    EXPECT_TRUE(msgs->mostradas.empty());
}

TEST_F(Consultas, ComandosContamLinhasEInsertVazioEDuplicado) {
    QString sql = "UPDATE Tabela_Pro SET Preco = Preco + 1 WHERE Codigo <= 2";
    // Rows 1 and 2 match, so RegistrosAfetados is 2.
    b->COMANDO_Executar(sql, true, false, true, 270);
    EXPECT_EQ(b->RegistrosAfetados, 2);
    EXPECT_EQ(sql, "UPDATE Tabela_Pro SET Preco = Preco + 1 WHERE Codigo <= 2");   // Access: unchanged

    sql = "UPDATE Tabela_Pro SET Preco = 0 WHERE Codigo = 99";
    b->COMANDO_Executar(sql, true, false, true, 270);
    EXPECT_EQ(b->RegistrosAfetados, 0);
    EXPECT_EQ(b->ErroNumero, 0);

    // The SELECT matches no row, so this insert affects nothing; the layer treats that as a 3022
    // failure.
    const QString vazio = "INSERT INTO Tabela_Pro (Codigo, Descricao) SELECT Codigo + 10, Descricao FROM Tabela_Pro "
                          "WHERE Codigo = 99";
    // A pending field value is queued so the check after the failure can show that the failed
    // command empties the queue.
    b->EDITAR_CampoValor("X", db::Value("1"), 1);
    // The command text is set afresh before each call because it is handed over as a variable and
    // compared after the first call.
    sql = vazio;
    try {
        b->COMANDO_Executar(sql, true, false, true, 270);
        FAIL() << "sem erro";
    } catch (const db::EngineError& e) {
        EXPECT_EQ(e.numero(), 3022);
        // The thrown description adds the affected count and the command text after the engine's
        // duplicate message.
        EXPECT_EQ(e.descricao(), "As alterações solicitadas para a tabela não tiveram êxito porque criariam valores "
                                 "duplicados no índice, chave primária ou relação.\n\nRecordsAffected = 0\nComando: " +
                                     vazio);
    }
    EXPECT_TRUE(b->EditarCampoValor.empty());

    // Reported by the layer: the box, the number kept, no count.
    sql = vazio;
    // Reported by the layer: the count stays 0 and the error number stays set.
    b->COMANDO_Executar(sql, false, false, true, 270);
    EXPECT_EQ(b->ErroNumero, 3022);
    EXPECT_EQ(b->RegistrosAfetados, 0);
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_TRUE(msgs->mostradas[0].texto.startsWith("Ocorreu o erro 3022 na base de dados (Access). As alterações"));
    EXPECT_TRUE(msgs->mostradas[0].texto.endsWith("(Camada_BaseDados.COMANDO_Executar)"));

    // A real duplicate key fails in the engine with the same number.
    sql = "INSERT INTO Tabela_Pro (Codigo) VALUES (1)";
    EXPECT_THROW(b->COMANDO_Executar(sql, true, false, true, 270), db::EngineError);
}

// A true result means nothing was found. Values are separated by "|", and the text NULL seeks a
// null Descricao. The two-column index Nome takes one value for each column.
TEST_F(Consultas, SeekNoIndiceDaTabela) {
    struct {
        const char* indice;
        const char* valores;
        bool semResultado;
        const char* descricao;
    } casos[] = {
        {"PrimaryKey", "2", false, "Feijao"},
        {"PrimaryKey", "7", true, nullptr},
        {"Nome", "Arroz|1", false, "Arroz"},
        {"Nome", "NULL|3", false, nullptr},
    };
    for (const auto& c : casos) {
        auto rs = b->CONSULTA_Carregar("Tabela_Pro", true, true, 270);
        const bool r = b->CONSULTA_Seek(rs, "Tabela_Pro", c.indice, "Codigo", c.valores, "0", true);
        EXPECT_EQ(r, c.semResultado) << c.valores;
        // No current row after a failed seek, so there is nothing to read.
        if (r) continue;
        if (c.descricao) {
            EXPECT_EQ(rs->value("Descricao").toText(), c.descricao) << c.valores;
        } else {
            EXPECT_TRUE(rs->value("Descricao").isNull()) << c.valores;
        }
    }
    // Six values: nothing is sought, the flag is the recordset's own.
    auto rs = b->CONSULTA_Carregar("Tabela_Pro", true, true, 270);
    EXPECT_FALSE(b->CONSULTA_Seek(rs, "Tabela_Pro", "PrimaryKey", "Codigo", "1|2|3|4|5|6", "0", true));
    // No recordset at all: the runtime's error 91, reported.
    std::unique_ptr<db::Recordset> nenhum;
    // An empty recordset pointer is not dereferenced; it gives false with number 91.
    EXPECT_FALSE(b->CONSULTA_Seek(nenhum, "Tabela_Pro", "PrimaryKey", "Codigo", "1", "0", false));
    EXPECT_EQ(b->ErroNumero, 91);
    // The previous call showed a box, so the list is cleared to count only the next one.
    msgs->mostradas.clear();
    // An index that does not exist: reported, false.
    EXPECT_FALSE(b->CONSULTA_Seek(rs, "Tabela_Pro", "NaoExiste", "Codigo", "1", "0", false));
    EXPECT_NE(b->ErroNumero, 0);
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_TRUE(msgs->mostradas[0].texto.endsWith("(Camada_BaseDados.CONSULTA_Seek)"));
}

// With true the refresh fills the count, 3 rows, and leaves the recordset on its first row, Codigo
// 1.
TEST_F(Consultas, RefreshCompletaAContagem) {
    auto rs = b->CONSULTA_Carregar("SELECT * FROM Tabela_Pro ORDER BY Codigo", false, true, 270);
    b->CONSULTA_Refresh(rs.get(), true, false);
    EXPECT_EQ(rs->recordCount(), 3);
    EXPECT_EQ(rs->value("Codigo").toInt64(), 1);   // back on the first row
}

TEST_F(Consultas, TamanhoDeCampoDaInstanciaCompartilhada) {
    // The size 40 comes from the TEXT(40) column even though outra has no database.
    Camada_BaseDados outra;   // no database: the shared instance answers
    EXPECT_EQ(outra.CONSULTA_TamanhoCampo("Tabela_Pro", "Descricao"), 40);
    // An unknown field gives -1 here, while Tipo_Campo_Tabela below gives 0 for one.
    EXPECT_EQ(b->CONSULTA_TamanhoCampo("Tabela_Pro", "NaoExiste"), -1);
    EXPECT_EQ(b->Tamanho_Campo("Tabela_Pro", "Descricao"), 40);
    EXPECT_EQ(b->Tipo_Campo_Tabela("Tabela_Pro", "Preco"), long(db::DataType::Currency));
    EXPECT_EQ(b->Tipo_Campo_Tabela("Tabela_Pro", "Nada"), 0);
}

} // namespace
} // namespace nerim::teste
