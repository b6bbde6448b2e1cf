#pragma once
// Which products the review takes: the host's Tabela_Pro, or a list of
// codes (a file or standard input), repeated codes once, and with --desde
// without those consulted since that day.
#include "revisao/opcoes.h"
#include "revisao/painel.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>

namespace nerim::revisao {

// The selection in the order read; false with the reason. `foraDaBase`: the
// codes of a list (case-folded) that are no product of Tabela_Pro.
bool LerSelecao(const Opcoes& o, MensagensNoTerminal& msgs, QStringList& codigos, QSet<QString>& foraDaBase, QString& erro);

// The codes of Tabela_Pro in its order, read `pagina` at a time; throws
// when they cannot be read.
inline constexpr int kPaginaDeCodigos = 5000;
void LerCodigosDosProdutos(QStringList& lidos, int pagina = kPaginaDeCodigos);

// The codes of a list: UTF-8 (a byte order mark allowed), one per line,
// blanks around them dropped, empty lines and "#" comments skipped. False
// when the bytes are not UTF-8.
bool CodigosDaLista(QByteArray bytes, QStringList& codigos);
// Each code once, the first spelling kept: codes are compared without letter
// case, as the database compares them; blank codes are dropped.
QStringList SemRepetidos(const QStringList& codigos);
// Without the codes in `recentes` (case-folded).
QStringList SemOsRecentes(const QStringList& codigos, const QSet<QString>& recentes);

// The product's name in Tabela_Pro (empty when it cannot be read): only the
// lists of the report show it.
QString NomeDoProduto(const QString& codigo);

} // namespace nerim::revisao
