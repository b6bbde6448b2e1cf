// The run's last lines: the counts with their singulars and plurals, each
// mode's own counts, and the failures listed up to a limit.
#include "revisao/resumo.h"

#include <gtest/gtest.h>

namespace nerim::revisao {
namespace {

// Each case pairs a Contagem and the history flag with the exact sentence TextoDoResumo must give.
// Without history the sentence lists "não encontrados"; with history that count is left out and
// "sem proposta guardada" and "já aplicados" are listed instead. "não revisados" and "não
// cadastrados na base" appear only when their count is not zero, while iguais, com diferenças and
// falhas appear even at zero, in the plural.
TEST(Resumo, Contagens) {
    struct Caso {
        Contagem n;
        bool historico;
        const char* esperado;
    };
    Contagem um;
    // With every count at 1, one sentence checks each singular form at once, for example "1 não
    // encontrado" and "1 falha".
    um.total = um.iguais = um.diferentes = um.naoEncontrados = um.falhas = um.naoConsultados = 1;
    um.semProposta = um.aplicadas = 1;
    // varios leaves naoConsultados and naoCadastrados unset, and its expected sentences show
    // neither of them.
    Contagem varios;
    varios.total = 12;
    varios.iguais = 5;
    varios.diferentes = 3;
    varios.naoEncontrados = 2;
    varios.falhas = 2;
    varios.semProposta = 4;
    varios.aplicadas = 2;
    Contagem grande;   // counts as Brazilians write them
    // Thousands are grouped with a dot, so 100000 is written "100.000" and 1460 is written
    // "1.460".
    grande.total = 100000;
    grande.iguais = 34539;
    grande.diferentes = 60001;
    grande.naoEncontrados = 1460;
    grande.falhas = 4000;
    grande.naoConsultados = 1234;
    Contagem foraDaBase = varios;  // codes of the list that are no product
    // The expected sentences place the naoCadastrados part between "não encontrados" and "falhas",
    // in both modes.
    foraDaBase.naoCadastrados = 1;
    Contagem muitosFora = grande;
    muitosFora.naoCadastrados = 2500;
    const std::vector<Caso> casos = {
        {um, false, "1 produto: 1 igual, 1 com diferenças, 1 não encontrado, 1 falha, 1 não revisado."},
        {varios, false, "12 produtos: 5 iguais, 3 com diferenças, 2 não encontrados, 2 falhas."},
        {um, true, "1 produto: 1 igual, 1 com diferenças, 1 sem proposta guardada, 1 já aplicado, 1 falha, 1 não revisado."},
        {varios, true, "12 produtos: 5 iguais, 3 com diferenças, 4 sem proposta guardada, 2 já aplicados, 2 falhas."},
        {Contagem{}, false, "0 produtos: 0 iguais, 0 com diferenças, 0 não encontrados, 0 falhas."},
        {grande, false, "100.000 produtos: 34.539 iguais, 60.001 com diferenças, 1.460 não encontrados, 4.000 falhas, "
                        "1.234 não revisados."},
        {foraDaBase, false, "12 produtos: 5 iguais, 3 com diferenças, 2 não encontrados, 1 não cadastrado na base, 2 falhas."},
        {foraDaBase, true, "12 produtos: 5 iguais, 3 com diferenças, 4 sem proposta guardada, 2 já aplicados, 1 não "
                           "cadastrado na base, 2 falhas."},
        {muitosFora, false, "100.000 produtos: 34.539 iguais, 60.001 com diferenças, 1.460 não encontrados, 2.500 não "
                            "cadastrados na base, 4.000 falhas, 1.234 não revisados."},
    };
    // The expected texts are UTF-8 source literals with accents, so they are read with fromUtf8
    // before comparing.
    for (const Caso& c : casos) EXPECT_EQ(TextoDoResumo(c.n, c.historico), QString::fromUtf8(c.esperado));
}

// Both the code and the message carry i, so a listed line can be checked by its index: falhou(3)
// gives "C3" and "motivo 3".
ResultadoProduto falhou(int i) {
    ResultadoProduto r;
    r.codigo = QStringLiteral("C%1").arg(i);
    r.desfecho = Desfecho::Falhou;
    r.mensagem = QStringLiteral("motivo %1").arg(i);
    return r;
}

// linhas(total) lists the noted failures up to kFalhasListadas and then adds one line for the rest
// of total, whether or not those failures were noted.
TEST(Resumo, FalhasListadasAteOLimite) {
    FalhasListadas f;
    EXPECT_TRUE(f.linhas(0).isEmpty());
    f.anotar(falhou(1));
    EXPECT_EQ(f.linhas(1), QStringList{"falhou C1: motivo 1"});
    // The report may count more than were noted (a batch that failed).
    EXPECT_EQ(f.linhas(3), (QStringList{"falhou C1: motivo 1", "... e mais 2 falhas (veja o relatório)."}));

    // Afterwards kFalhasListadas + 5 failures are noted, five more than the limit lists.
    for (int i = 2; i <= kFalhasListadas + 5; ++i) f.anotar(falhou(i));
    const QStringList l = f.linhas(kFalhasListadas + 5);
    // The lines are the limit plus the single "e mais" line. Index kFalhasListadas - 1 holds
    // failure number kFalhasListadas because the numbering starts at 1.
    ASSERT_EQ(l.size(), kFalhasListadas + 1);
    EXPECT_EQ(l[kFalhasListadas - 1], QStringLiteral("falhou C%1: motivo %1").arg(kFalhasListadas));
    EXPECT_EQ(l.last(), QStringLiteral("... e mais 5 falhas (veja o relatório)."));
}

// LinhasDosNaoCadastrados takes the codes to list and the total count; like the failures, the rest
// is the total minus what was listed.
TEST(Resumo, NaoCadastradosListadosAteOLimite) {
    EXPECT_TRUE(LinhasDosNaoCadastrados({}, 0).isEmpty());
    EXPECT_EQ(LinhasDosNaoCadastrados({"X1"}, 1), QStringList{"não cadastrado na base: X1 (não foi consultado)"});
    EXPECT_EQ(LinhasDosNaoCadastrados({"X1"}, 2),
              (QStringList{"não cadastrado na base: X1 (não foi consultado)", "... e mais 1 não cadastrado (veja o relatório)."}));
    // One code listed out of 1501 leaves 1500, written as "1.500" and in the plural.
    EXPECT_EQ(LinhasDosNaoCadastrados({"X1"}, 1501).last(), QStringLiteral("... e mais 1.500 não cadastrados (veja o relatório)."));
}

} // namespace
} // namespace nerim::revisao
