#pragma once
// The run's last lines on standard error: the failures (the first ones, the
// rest counted), then the counts of each outcome.
#include "revisao/relatorio.h"

#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

namespace nerim::revisao {

inline constexpr int kFalhasListadas = 50;

class FalhasListadas {
public:
    // Kept while fewer than kFalhasListadas are.
    void anotar(const ResultadoProduto& r);
    // "falhou CODE: reason" each, and how many more the report has.
    QStringList linhas(qsizetype falhas) const;

private:
    std::vector<std::pair<QString, QString>> falhas_;
};

// The codes of the list that are no product of the database, `primeiros`
// of `total`: "não cadastrado na base: CODE" each, and how many more.
QStringList LinhasDosNaoCadastrados(const QStringList& primeiros, qsizetype total);

// "N produtos: N iguais, N com diferenças, …, N falhas."
QString TextoDoResumo(const Contagem& n, bool historico);

} // namespace nerim::revisao
