#include "revisao/resumo.h"

namespace nerim::revisao {

void FalhasListadas::anotar(const ResultadoProduto& r) {
    if (static_cast<int>(falhas_.size()) < kFalhasListadas) falhas_.emplace_back(r.codigo, r.mensagem);
}

QStringList FalhasListadas::linhas(qsizetype falhas) const {
    QStringList l;
    for (const auto& [codigo, mensagem] : falhas_) l << QStringLiteral("falhou ") + codigo + QStringLiteral(": ") + mensagem;
    if (falhas > static_cast<qsizetype>(falhas_.size()))
        l << QStringLiteral("... e mais %1 falhas (veja o relatório).").arg(falhas - static_cast<qsizetype>(falhas_.size()));
    return l;
}

QString TextoDoResumo(const Contagem& n, bool historico) {
    const auto q = [](qsizetype v, const char* um, const char* varios) {
        return QString::number(v) + u' ' + QString::fromUtf8(v == 1 ? um : varios);
    };
    QString resumo = q(n.total, "produto", "produtos") + QStringLiteral(": ") + q(n.iguais, "igual", "iguais") +
                     QStringLiteral(", ") + QString::number(n.diferentes) + QStringLiteral(" com diferenças, ");
    if (historico)
        resumo += QString::number(n.semProposta) + QStringLiteral(" sem proposta guardada, ") +
                  q(n.aplicadas, "já aplicado", "já aplicados") + QStringLiteral(", ");
    else
        resumo += q(n.naoEncontrados, "não encontrado", "não encontrados") + QStringLiteral(", ");
    resumo += q(n.falhas, "falha", "falhas");
    if (n.naoConsultados > 0) resumo += QStringLiteral(", ") + q(n.naoConsultados, "não revisado", "não revisados");
    return resumo + u'.';
}

} // namespace nerim::revisao
