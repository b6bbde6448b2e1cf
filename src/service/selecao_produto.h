#pragma once
// An answer of the service cut into one fragment per product, and the choice
// among several (the window is the screens' business: they install it).
#include <QString>
#include <QStringList>
#include <functional>

namespace nerim {

// Fragments "<Produto>...</Produto>" of the last answer cut, in order
// (index 0 is position 1).
extern QStringList Produtos_Resposta;
// Position (from 1) chosen in the choice window; -1 when it closed without one.
extern short Produto_Escolhido;

// Shows the product choice window modally and returns when it closed. The
// window sets Produto_Escolhido (and XML_Consulta on a choice).
std::function<void()>& ganchoJanelaSelecaoProduto();

// The answer's only product fragment, the one the user picks when there are
// two or more, or empty (none, or the user cancelled: `cancelado` set).
QString Func_Seleciona_Produto(const QString& resposta, bool& cancelado);

} // namespace nerim
