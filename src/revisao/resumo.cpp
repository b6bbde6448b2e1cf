/*
 * Builds the run's closing lines: the kept failures with a count of the rest, the listed codes
 * that are not in the database with a count of the rest, and a one-sentence tally of every
 * outcome. FalhasListadas gathers failures through anotar as products finish, and linhas needs the
 * final failure count to say how many were left out.
 */
#include "revisao/resumo.h"

#include "revisao/painel.h"

namespace nerim::revisao {

void FalhasListadas::anotar(const ResultadoProduto& r) {
    // Only the first kFalhasListadas are kept; later ones are known only through the count later
    // passed to linhas.
    if (static_cast<int>(falhas_.size()) < kFalhasListadas) falhas_.emplace_back(r.codigo, r.mensagem);
}

QStringList FalhasListadas::linhas(qsizetype falhas) const {
    QStringList l;
    for (const auto& [codigo, mensagem] : falhas_) l << QStringLiteral("falhou ") + codigo + QStringLiteral(": ") + mensagem;
    // Example: 53 failures with 50 kept gives "... e mais 3 falhas"; exactly one left out uses the
    // singular literal "1 falha".
    if (falhas > static_cast<qsizetype>(falhas_.size()))
        l << QStringLiteral("... e mais %1 (veja o relatório).")
                 .arg(falhas - static_cast<qsizetype>(falhas_.size()) == 1
                          ? QStringLiteral("1 falha")
                          : Contado(falhas - static_cast<qsizetype>(falhas_.size())) + QStringLiteral(" falhas"));
    return l;
}

QStringList LinhasDosNaoCadastrados(const QStringList& primeiros, qsizetype total) {
    QStringList l;
    for (const QString& codigo : primeiros)
        l << QStringLiteral("não cadastrado na base: ") + codigo + QStringLiteral(" (não foi consultado)");
    // With 60 codes and 50 listed, this adds "... e mais 10 não cadastrados"; when nothing is left
    // out, no extra line.
    const qsizetype mais = total - primeiros.size();
    if (mais > 0)
        l << QStringLiteral("... e mais %1 (veja o relatório).")
                 .arg(Contado(mais) + (mais == 1 ? QStringLiteral(" não cadastrado") : QStringLiteral(" não cadastrados")));
    return l;
}

QString TextoDoResumo(const Contagem& n, bool historico) {
    // The singular is used only for exactly 1, so zero reads plural, as in "0 iguais".
    const auto q = [](qsizetype v, const char* um, const char* varios) {
        return Contado(v) + u' ' + QString::fromUtf8(v == 1 ? um : varios);
    };
    QString resumo = q(n.total, "produto", "produtos") + QStringLiteral(": ") + q(n.iguais, "igual", "iguais") +
                     QStringLiteral(", ") + Contado(n.diferentes) + QStringLiteral(" com diferenças, ");
    // History mode shows no-proposal and already-applied counts instead of not-found. The
    // not-registered and not-reviewed counts appear only when non-zero, and failures always end
    // the sentence.
    if (historico)
        resumo += Contado(n.semProposta) + QStringLiteral(" sem proposta guardada, ") +
                  q(n.aplicadas, "já aplicado", "já aplicados") + QStringLiteral(", ");
    else
        resumo += q(n.naoEncontrados, "não encontrado", "não encontrados") + QStringLiteral(", ");
    if (n.naoCadastrados > 0)
        resumo += q(n.naoCadastrados, "não cadastrado na base", "não cadastrados na base") + QStringLiteral(", ");
    resumo += q(n.falhas, "falha", "falhas");
    if (n.naoConsultados > 0) resumo += QStringLiteral(", ") + q(n.naoConsultados, "não revisado", "não revisados");
    return resumo + u'.';
}

} // namespace nerim::revisao
