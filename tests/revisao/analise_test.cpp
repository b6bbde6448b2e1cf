// The analysis on its own, without a database: what an exchange means for
// the report, the window's rows as compared rows, and the product taken
// when an answer holds several.
#include "revisao/analise.h"

#include "service/historico.h"

#include <gtest/gtest.h>

namespace nerim::revisao {
namespace {

// Builds a finished exchange (concluida set) from a status, a message, an answer and whether it
// was stored. ultimaMensagem is always "disco cheio", so each not-stored case below expects
// naoGuardou, the sentence ending in that text.
Troca troca(long status, const QString& mensagem, const QString& resposta, bool guardou) {
    Troca t;
    t.concluida = true;
    t.status = status;
    t.mensagem = mensagem;
    t.resposta = resposta;
    t.guardou = guardou;
    t.ultimaMensagem = QStringLiteral("disco cheio");
    return t;
}

// Each case feeds one exchange to AnalisarTroca. The three flags are always checked; the outcome
// and message are checked only for exchanges that are neither compared nor refused for the
// account.
TEST(Analise, OQueCadaTrocaDa) {
    const QString naoGuardou = QStringLiteral("A resposta não pôde ser gravada no histórico: disco cheio");
    const QString doc = QStringLiteral("<Produto><ncm>1</ncm></Produto>");
    // A default exchange, not marked finished, with only a failure text: that text is expected
    // back unchanged as the message.
    Troca semResposta;
    semResposta.falhaDaTroca = QStringLiteral("Tempo esgotado");
    // A finished exchange with a failure text: the expected message gains a closing period, "A
    // resposta veio cortada.".
    Troca cortada = troca(200, "", "", false);
    cortada.falhaDaTroca = QStringLiteral("A resposta veio cortada");
    // An answer holding 3 products where the choice by barcode was refused: the expected message
    // names the count, 3.
    Troca recusada = troca(200, "", "", false);
    recusada.escolhaRecusada = true;
    recusada.produtosNaResposta = 3;

    struct Caso {
        const char* nome;
        Troca t;
        bool contaRecusada, comparar;
        Desfecho desfecho;
        QString mensagem;
        bool aguarda;
    };
    // The account is refused by the kContaRecusada text or by status 401 or 403, stored or not. A
    // stored proposal is compared and waits for the write; one not stored fails. A status 500 text
    // is folded to one line, so "Erro\n  no servidor " gives "Erro no servidor". An answer of only
    // a space counts as no product.
    const std::vector<Caso> casos = {
        {"a proposal, stored", troca(200, "", doc, true), false, true, Desfecho::Falhou, "", true},
        {"a proposal not stored", troca(200, "", doc, false), false, false, Desfecho::Falhou, naoGuardou, false},
        {"account refused by text", troca(200, kContaRecusada, "", true), true, false, Desfecho::NaoConsultado, "", false},
        {"401", troca(401, "", "", false), true, false, Desfecho::NaoConsultado, "", false},
        {"403", troca(403, "", "", false), true, false, Desfecho::NaoConsultado, "", false},
        {"no answer", semResposta, false, false, Desfecho::Falhou, "Tempo esgotado", false},
        {"not found, stored", troca(200, kNaoLocalizado, "", true), false, false, Desfecho::NaoEncontrado, kNaoLocalizado, true},
        {"not found, not stored", troca(200, kNaoLocalizado, "", false), false, false, Desfecho::Falhou, naoGuardou, false},
        {"a fault, one line", troca(500, "Erro\n  no servidor ", "", true), false, false, Desfecho::Falhou, "Erro no servidor", false},
        {"no whole document", cortada, false, false, Desfecho::Falhou, "A resposta veio cortada.", false},
        {"several products, none of this barcode", recusada, false, false, Desfecho::Falhou,
         "O serviço devolveu 3 produtos para este código e nenhum tem este código de barras.", false},
        {"no product, stored", troca(200, "", " ", true), false, false, Desfecho::NaoEncontrado, "O serviço respondeu sem produto.", true},
        {"no product, not stored", troca(200, "", "", false), false, false, Desfecho::Falhou, naoGuardou, false},
    };
    for (const Caso& c : casos) {
        const Analise a = AnalisarTroca(c.t);
        EXPECT_EQ(a.contaRecusada, c.contaRecusada) << c.nome;
        EXPECT_EQ(a.comparar, c.comparar) << c.nome;
        EXPECT_EQ(a.aguardaGravacao, c.aguarda) << c.nome;
        // For compared or account-refused exchanges only the flags are checked; their desfecho and
        // mensagem columns are not.
        if (c.comparar || c.contaRecusada) continue;
        EXPECT_EQ(a.desfecho, c.desfecho) << c.nome;
        EXPECT_EQ(a.mensagem, c.mensagem) << c.nome;
    }
}

// Fills a ClassLinhas through Add, one call per row, in list order.
ClassLinhas linhas(const std::vector<ClassLinha>& l) {
    ClassLinhas r;
    for (const ClassLinha& x : l) r.Add(x);
    return r;
}

TEST(Analise, LinhasComparadasComoAJanelaMostra) {
    struct Caso {
        const char* nome;
        std::vector<ClassLinha> linhas;
        Desfecho desfecho;
        QString nome_;
        std::vector<bool> diferentes;  // of the rows kept
    };
    // The first two rows, NOME and EAN, are never kept and never make a product differ: EAN "789"
    // against "7890" still gives Igual. The name is NOME's current value, or its proposed one when
    // the current is blank. If any later row differs, every later row is kept with its own flag:
    // CEST "" against "1700100" is true, while an equal NCM is false.
    const std::vector<Caso> casos = {
        {"all equal: no rows kept",
         {{"NOME", "ARROZ", "ARROZ 5KG"}, {"EAN", "789", "7890"}, {"NCM", "10063021", "10063021"}},
         Desfecho::Igual, "ARROZ", {}},
        {"one differs: every shown row kept",
         {{"NOME", "ARROZ", ""}, {"EAN", "789", ""}, {"NCM", "10063021", "10063021"}, {"CEST", "", "1700100"}},
         Desfecho::Diferente, "ARROZ", {false, true}},
        {"blank current name: the proposed one", {{"NOME", "  ", "FEIJÃO"}, {"EAN", "1", "1"}}, Desfecho::Igual, "FEIJÃO", {}},
        // Shown alike, yet Apply would rewrite it: it differs.
        {"a tab is shown as a space", {{"NOME", "X", ""}, {"EAN", "", ""}, {"Base legal", "art.\t23", "art. 23"}},
         Desfecho::Diferente, "X", {true}},
        {"letter case counts", {{"NOME", "X", ""}, {"EAN", "", ""}, {"CST", "0a", "0A"}}, Desfecho::Diferente, "X", {true}},
        {"no rows", {}, Desfecho::Igual, "", {}},
    };
    for (const Caso& c : casos) {
        ClassLinhas l = linhas(c.linhas);
        // Order 4, code "789" and the stored flag true are only passed through to the result, and
        // are checked for every case.
        const ResultadoProduto r = CompararLinhas(4, QStringLiteral("789"), l, true);
        EXPECT_EQ(r.ordem, 4) << c.nome;
        EXPECT_EQ(r.codigo, QStringLiteral("789")) << c.nome;
        EXPECT_TRUE(r.guardada) << c.nome;
        EXPECT_EQ(r.desfecho, c.desfecho) << c.nome;
        EXPECT_EQ(r.nome, c.nome_) << c.nome;
        // An ASSERT, so a wrong count ends the case before the loop indexes past c.diferentes.
        ASSERT_EQ(r.linhas.size(), c.diferentes.size()) << c.nome;
        for (size_t i = 0; i < r.linhas.size(); ++i) {
            EXPECT_EQ(r.linhas[i].diferente, c.diferentes[i]) << c.nome << " row " << i;
            // Kept row i is input row i + 2: the rows come out in input order after the first two.
            EXPECT_EQ(r.linhas[i].campo, c.linhas[i + 2].Campo) << c.nome;
        }
    }
}

// The results fit the position, counted from 1, of the first product whose ean equals the code
// once both are trimmed. "789" first matches " 789 " and gives 2, and "111 " gives 1. No match, or
// no products, gives -1.
TEST(Analise, ProdutoEscolhidoPeloCodigoDeBarras) {
    const QStringList produtos = {"<Produto><ean>111</ean></Produto>", "<Produto><ean> 789 </ean></Produto>",
                                  "<Produto><ean>789</ean></Produto>"};
    EXPECT_EQ(EscolherProduto(produtos, QStringLiteral("789")), 2);
    EXPECT_EQ(EscolherProduto(produtos, QStringLiteral("111 ")), 1);
    EXPECT_EQ(EscolherProduto(produtos, QStringLiteral("222")), -1);
    EXPECT_EQ(EscolherProduto({}, QStringLiteral("789")), -1);
}

} // namespace
} // namespace nerim::revisao
