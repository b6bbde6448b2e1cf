// Wording and judgement of data-layer failures.
#include "apoio.h"

namespace nerim::teste {
namespace {

using namespace plataforma;

// The fixture adds nothing to Base. The message recorder msgs comes from there.
class Erros : public Base {};

// Each case sets a mode, an error number and a description on a fresh layer, scripts at most one
// answer, and then checks what Erro_Tratar returns, shows and leaves in ErroDescricao. For
// example, a busy 3260 shows a Retry/Cancel question and returns the user's answer. Duplicates
// (3022, and 2601 only when duplicado is set) and deadlock 1205 return vbRetry silently. Mode 2
// returns 0 and shows nothing.
TEST_F(Erros, MensagensERespostasPorNumeroEModo) {
    // This is the closing line added when the movement flag is set. The "sem movimentacao" case
    // shows an empty line in its place.
    const QString mov = "\n\nA movimentação não foi efetuada. Você deve refazer a operação.";
    // This prefix is put before the usual text only for busy errors.
    const QString ocupado = "A movimentação não pode ser efetuada pois a base de dados está ocupada!\n\n";
    struct {
        const char* nome;
        int modo;
        int numero;
        bool mostrar, atualizacao, duplicado, movimentacao;
        QString detalhe;
        // A value of 0 means no answer is scripted for the case.
        int respostaRoteirizada;
        int respostaEsperada;
        QString textoMostrado;   // empty: nothing shown
        int estilo;
        // This is checked only when not empty. When nothing is shown, ErroDescricao receives the
        // whole text that would have been shown.
        QString descricaoFinal;
    } casos[] = {
        {"ocupado Access", 0, 3260, true, false, false, true, "", vbCancel, vbCancel,
         ocupado + "Ocorreu o erro 3260 na base de dados (Access). Travado" + mov + "\n(Camada_BaseDados.COMANDO_Executar)",
         vbRetryCancel | vbExclamation, ""},
        {"ocupado SQL Server, Retry", 1, 3218, false, false, false, true, "", vbRetry, vbRetry,
         ocupado + "Ocorreu o erro 3218 na base de dados (SQL Server). Travado" + mov +
             "\n(Camada_BaseDados.COMANDO_Executar)",
         vbRetryCancel | vbExclamation, ""},
        {"comum Access", 0, 3075, true, false, false, true, "", 0, vbCancel,
         "Ocorreu o erro 3075 na base de dados (Access). Travado" + mov + "\n(Camada_BaseDados.COMANDO_Executar)",
         vbCritical, ""},
        {"comum sem mostrar", 0, 3075, false, false, false, true, "", 0, vbCancel, "", 0,
         "Ocorreu o erro 3075 na base de dados (Access). Travado" + mov + "\n(Camada_BaseDados.COMANDO_Executar)"},
        {"duplicado Access", 0, 3022, true, false, true, true, "", 0, vbRetry, "", 0, ""},
        {"2601 sem duplicado", 1, 2601, true, false, false, true, "", 0, vbCancel,
         "Ocorreu o erro 2601 na base de dados (SQL Server). Travado" + mov + "\n(Camada_BaseDados.COMANDO_Executar)",
         vbCritical, ""},
        {"2601 com duplicado", 1, 2601, true, false, true, true, "", 0, vbRetry, "", 0, ""},
        {"deadlock", 1, 1205, true, false, false, true, "", 0, vbRetry, "", 0, ""},
        {"atualizacao com detalhe", 0, 3075, true, true, false, true, "\nCriando Tabela\tTabela: T", 0, vbCancel,
         "Ocorreu o erro 3075 na ATUALIZAÇÃO da base de dados (Access). Travado\n\n\nCriando Tabela\tTabela: T" + mov +
             "\n(Camada_BaseDados.COMANDO_Executar)",
         vbCritical, ""},
        {"sem movimentacao", 0, 3024, true, false, false, false, "linha", 0, vbCancel,
         "Ocorreu o erro 3024 na base de dados (Access). Travado\n\nlinha\n\n(Camada_BaseDados.COMANDO_Executar)",
         vbCritical, ""},
        {"3151 em Access nao encerra", 0, 3151, true, false, false, true, "", 0, vbCancel,
         "Ocorreu o erro 3151 na base de dados (Access). Travado\n\n(Camada_BaseDados.COMANDO_Executar)", vbCritical,
         ""},
        {"outro modo", 2, 3075, true, false, false, true, "", 0, 0, "", 0, ""},
    };
    for (const auto& c : casos) {
        Camada_BaseDados b;
        b.TipoBancoDados = c.modo;
        b.ErroNumero = c.numero;
        b.ErroDescricao = "Travado";
        // Clearing the messages lets each case count only its own messages.
        msgs->mostradas.clear();
        if (c.respostaRoteirizada) msgs->respostas = {c.respostaRoteirizada};
        const int r = b.Erro_Tratar(c.mostrar, "Camada_BaseDados.COMANDO_Executar", c.detalhe, c.atualizacao,
                                    c.duplicado, c.movimentacao, " SQL = X");
        EXPECT_EQ(r, c.respostaEsperada) << c.nome;
        if (c.textoMostrado.isEmpty()) {
            EXPECT_TRUE(msgs->mostradas.empty()) << c.nome;
        } else {
            ASSERT_EQ(msgs->mostradas.size(), 1u) << c.nome;
            EXPECT_EQ(msgs->mostradas[0].texto, c.textoMostrado) << c.nome;
            EXPECT_EQ(msgs->mostradas[0].estilo, c.estilo) << c.nome;
        }
        if (!c.descricaoFinal.isEmpty()) {
            EXPECT_EQ(b.ErroDescricao, c.descricaoFinal) << c.nome;
        }
        // The scripted answers are dropped so that an unused one cannot answer a message in the
        // next case.
        msgs->respostas.clear();
    }
}

// In SQL Server mode, 3151 and 10054 show the connection text with a spaced-out title and then
// throw FimDoModulo, which the test catches.
TEST_F(Erros, ConexaoPerdidaNoSQLServerEncerraOPrograma) {
    for (int numero : {3151, 10054}) {
        Camada_BaseDados b;
        b.TipoBancoDados = 1;
        b.ErroNumero = numero;
        b.ErroDescricao = "Sem rede";
        msgs->mostradas.clear();
        EXPECT_THROW(b.Erro_Tratar(true, "Camada_BaseDados.CONSULTA_Carregar", "", false, false, true, ""), FimDoModulo);
        ASSERT_EQ(msgs->mostradas.size(), 1u);
        EXPECT_EQ(msgs->mostradas[0].texto, "Ocorreu o erro " + QString::number(numero) +
                                                " na base de dados (SQL Server). Sem rede\nNão foi possível se conectar "
                                                "ao SQL Server.\n(Camada_BaseDados.CONSULTA_Carregar)\n\nO programa será "
                                                "encerrado!");
        EXPECT_EQ(msgs->mostradas[0].estilo, vbCritical);
        EXPECT_EQ(msgs->mostradas[0].titulo, "A T E N Ç Ã O");
    }
}

// The password part of the connection string is removed from the shown text, while the rest, such
// as DATABASE=d, stays.
TEST_F(Erros, SenhaNaoApareceNaMensagem) {
    Camada_BaseDados b;
    b.TipoBancoDados = 1;
    b.ErroNumero = 3146;
    b.ErroDescricao = "falhou ODBC;DRIVER=X;UID=u;PWD=segredo;DATABASE=d";
    b.Erro_Tratar(true, "R", "", false, false, false, "");
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_FALSE(msgs->mostradas[0].texto.contains("segredo"));
    EXPECT_TRUE(msgs->mostradas[0].texto.contains("DATABASE=d"));
}

TEST_F(Erros, CarregarCopiaOErroAtualEEsvaziaOsPares) {
    Camada_BaseDados b;
    b.EDITAR_CampoValor("A", db::Value("x"), 0);
    try {
        throw db::EngineError(3075, "Sintaxe");
    } catch (const std::exception&) {
        // Erro_Carregar reads the exception being handled, copies its number and description, and
        // empties the queued pairs.
        b.Erro_Carregar();
    }
    EXPECT_EQ(b.ErroNumero, 3075);
    EXPECT_EQ(b.ErroDescricao, "Sintaxe");
    EXPECT_TRUE(b.EditarCampoValor.empty());
    b.Erro_Limpar();
    EXPECT_EQ(b.ErroNumero, 0);
    EXPECT_EQ(b.ErroDescricao, "");
}

// For 3146 in SQL Server mode, the first server error in the list (2627) replaces the generic one,
// and the second entry is ignored. Access mode keeps 3146.
TEST_F(Erros, Falha3146EmSQLServerTrazOErroDoServidor) {
    Camada_BaseDados b;
    b.TipoBancoDados = 1;
    try {
        throw db::EngineError(3146, "ODBC--call failed.", {{2627, "Violation of PRIMARY KEY", "ODBC"}, {3621, "terminated", "ODBC"}});
    } catch (const std::exception&) {
        b.Erro_Carregar();
    }
    EXPECT_EQ(b.ErroNumero, 2627);
    EXPECT_EQ(b.ErroDescricao, "Violation of PRIMARY KEY");
    b.TipoBancoDados = 0;
    try {
        throw db::EngineError(3146, "ODBC--call failed.", {{2627, "Violation of PRIMARY KEY", "ODBC"}});
    } catch (const std::exception&) {
        b.Erro_Carregar();
    }
    EXPECT_EQ(b.ErroNumero, 3146);
}

TEST_F(Erros, ListaDeErrosODBCVaziaEmAccess) {
    // The mode is set on the shared instance returned by BaseDados(), which the next call uses.
    BaseDados().TipoBancoDados = 0;
    EXPECT_EQ(BaseDados().Func_Get_Error_DAO(), "");
    EXPECT_EQ(ganchoErrosBase()(), "");
}

} // namespace
} // namespace nerim::teste
