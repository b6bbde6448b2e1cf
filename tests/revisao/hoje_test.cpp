// Today's answers: the two walks over the selection (to ask, already
// answered today) and what is left when the run stops; what a reading of
// today's stored answer means.
#include "revisao/hoje.h"

#include "service/historico.h"

#include <gtest/gtest.h>

namespace nerim::revisao {
namespace {

// Percurso splits the selection, by index, into two walks: codes not in deHoje (new, to ask) and
// codes in it, compared without letter case. Codes in fora belong to neither walk and are never
// left. naoAlcancados lists, in order, the indices neither walk took. With codes 1 to 5 and today
// {2, 4}, taking one of each leaves 2, 3 and 4.
TEST(Hoje, DuasCaminhadasEONaoAlcancado) {
    struct Caso {
        const char* nome;
        QStringList codigos;
        QSet<QString> deHoje;       // case-folded
        // How many each walk may take; 9 exceeds every selection here, so it means walking to the
        // end.
        int novosTomados, deHojeTomados;
        std::vector<qsizetype> novos, deHojeOrdem, restantes;
        QSet<QString> fora = {};     // not products of the database: neither walk, never left
    };
    const std::vector<Caso> casos = {
        {"mixed, all taken", {"A", "b", "C", "d"}, {"b", "c"}, 9, 9, {0, 3}, {1, 2}, {}},
        {"letter case ignored", {"ABC", "x"}, {"abc"}, 9, 9, {1}, {0}, {}},
        {"nothing from today", {"1", "2", "3"}, {}, 9, 9, {0, 1, 2}, {}, {}},
        {"all from today", {"1", "2"}, {"1", "2"}, 9, 9, {}, {0, 1}, {}},
        {"stopped after one of each", {"1", "2", "3", "4", "5"}, {"2", "4"}, 1, 1, {0}, {1}, {2, 3, 4}},
        {"stopped before anything", {"1", "2"}, {"2"}, 0, 0, {}, {}, {0, 1}},
        {"today's walk ahead", {"1", "2", "3", "4"}, {"1", "2"}, 0, 9, {}, {0, 1}, {2, 3}},
        {"empty selection", {}, {"1"}, 9, 9, {}, {}, {}},
        {"not in the database, skipped by both", {"1", "X", "2", "y"}, {"2"}, 9, 9, {0}, {2}, {}, {"x", "y"}},
        {"not in the database, stopped before it", {"1", "X", "3"}, {}, 0, 0, {}, {}, {0, 2}, {"x"}},
        {"only codes not in the database", {"X"}, {}, 9, 9, {}, {}, {}, {"x"}},
    };
    for (const Caso& c : casos) {
        Percurso p(c.codigos, c.deHoje, c.fora);
        std::vector<qsizetype> novos, deHoje;
        // The new walk is drawn before today's. Taking none of the new ones, as in "today's walk
        // ahead", leaves them all unreached.
        for (int i = 0; i < c.novosTomados && p.temNovo(); ++i) novos.push_back(p.proximoNovo());
        for (int i = 0; i < c.deHojeTomados && p.temDeHoje(); ++i) deHoje.push_back(p.proximoDeHoje());
        EXPECT_EQ(novos, c.novos) << c.nome;
        EXPECT_EQ(deHoje, c.deHojeOrdem) << c.nome;
        EXPECT_EQ(p.naoAlcancados(), c.restantes) << c.nome;
    }
}

// For a reading that succeeded, kNaoLocalizado gives NaoEncontrado even beside a document.
// Otherwise a document gives Comparar, a message alone gives NaoEncontrado, and blanks alone give
// Ilegivel. A failed reading is Bloqueio when the last message is empty and Ilegivel when it has
// one.
TEST(Hoje, OQueALeituraDeHojeQuerDizer) {
    using T = RespostaDeHoje::Tipo;
    const QString xml = QStringLiteral("<Produto><ncm>1</ncm></Produto>");
    struct Caso {
        const char* nome;
        bool lido;
        QString xml, mensagem, ultima;
        T esperado;
    };
    const std::vector<Caso> casos = {
        {"an answer", true, xml, "", "", T::Comparar},
        {"not found", true, "", kNaoLocalizado, "", T::NaoEncontrado},
        {"not found wins over a stored text", true, xml, kNaoLocalizado, "", T::NaoEncontrado},
        {"a fault without document", true, "", "Serviço fora do ar", "", T::NaoEncontrado},
        {"a message beside a document", true, xml, "aviso", "", T::Comparar},
        {"quiet failure: the lock", false, "", "", "", T::Bloqueio},
        {"failure with a message", false, "", "", "Erro 3021", T::Ilegivel},
        {"read, nothing in it", true, "  ", " ", "", T::Ilegivel},
    };
    for (const Caso& c : casos) EXPECT_EQ(TipoDaRespostaDeHoje(c.lido, c.xml, c.mensagem, c.ultima), c.esperado) << c.nome;
}

} // namespace
} // namespace nerim::revisao
