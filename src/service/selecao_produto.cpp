/*
 * Cuts an answer into product fragments, keeps them in Produtos_Resposta and, when there are two
 * or more, runs the installed window hook, which sets Produto_Escolhido; the fragment at that
 * position, counted from 1, is returned.
 */
#include "service/selecao_produto.h"

#include "service/produtos_resposta.h"
#include "base/registro.h"
#include "base/vb.h"

namespace nerim {

QStringList Produtos_Resposta;
short Produto_Escolhido = 0;

std::function<void()>& ganchoJanelaSelecaoProduto() {
    static std::function<void()> g;
    return g;
}

QString Func_Seleciona_Produto(const QString& resposta, bool& cancelado) {
    QString resultado;
    ComRegraDeFalha(QStringLiteral("Module_XML.Func_Seleciona_Produto"), [&] {
        Produtos_Resposta = Func_Fragmentos_Produto(resposta);
        if (Produtos_Resposta.size() < 2) {
            // One fragment is returned as it is, and no fragment gives an empty result.
            if (!Produtos_Resposta.isEmpty()) resultado = Produtos_Resposta.last();
            return;
        }
        // -1 stands for no choice, so a window that closes without setting it counts as cancelled.
        Produto_Escolhido = -1;
        if (!ganchoJanelaSelecaoProduto()) throw ErroVB(91);
        ganchoJanelaSelecaoProduto()();
        if (Produto_Escolhido == -1) {
            cancelado = true;
            return;
        }
        // A position outside 1 to the fragment count raises error 9 rather than indexing.
        if (Produto_Escolhido < 1 || Produto_Escolhido > Produtos_Resposta.size()) throw ErroVB(9);
        resultado = Produtos_Resposta.at(Produto_Escolhido - 1);
    });
    return resultado;
}

} // namespace nerim
