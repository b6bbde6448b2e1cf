/*
 * Shows each product of Produtos_Resposta in a grid and records which one the user chooses.
 * Form_Load adds one row per answer, with the answer's 1-based position in the hidden Linha
 * column, and resets Produto_Escolhido to -1. Escolher reads that position from the selected row,
 * checks it against the list, stores it in Produto_Escolhido, copies that answer into XML_Consulta
 * and accepts. InstalarJanelaSelecaoProduto sets the hook that runs the dialog modally and records
 * it in a pointer while it runs, which FecharJanelaSelecaoProduto uses to reject it from outside.
 */
#include "screens/frm_selecionar_produto.h"

#include "common/versao.h"
#include "screens/janela_base.h"
#include "service/module_xml.h"
#include "service/produtos_resposta.h"
#include "base/utilitarios.h"
#include "service/selecao_produto.h"
#include "base/registro.h"
#include "base/sessao.h"
#include "base/vb.h"

#include <QMouseEvent>
#include <QScopeGuard>

#include <algorithm>

namespace nerim {

frm_Selecionar_Produto::frm_Selecionar_Produto() {
    setObjectName(QStringLiteral("frm_Selecionar_Produto"));
    setWindowTitle(kTitulo);
    // False gives the base palette background instead of the white one.
    PrepararJanela(this, 8220, 5475, false);

    Grid_Produtos = new ui::Grade(this);
    Grid_Produtos->setObjectName(QStringLiteral("Grid_Produtos"));
    Grid_Produtos->setAccessibleName(QStringLiteral("Produtos encontrados"));
    Botao_OK = new QPushButton(QStringLiteral("&OK"), this);
    Botao_OK->setObjectName(QStringLiteral("Botao_OK"));
    Botao_Sair = new QPushButton(QStringLiteral("&Sair"), this);
    Botao_Sair->setObjectName(QStringLiteral("Botao_Sair"));
    // Enter on the grid chooses through its own event; the buttons never
    // take Enter from it.
    Botao_OK->setAutoDefault(false);
    Botao_Sair->setAutoDefault(false);

    PosicionarTwips(Grid_Produtos, 120, 120, 7860, 4080);
    PosicionarTwips(Botao_OK, 5220, 4320, 1300, 420);
    PosicionarTwips(Botao_Sair, 6680, 4320, 1300, 420);
    setTabOrder(Grid_Produtos, Botao_OK);
    setTabOrder(Botao_OK, Botao_Sair);

    // A double click below the rows chooses nothing.
    Grid_Produtos->viewport()->installEventFilter(this);
    Grid_Produtos->InitColumnProps = [this] { Grid_Produtos_InitColumnProps(); };
    Grid_Produtos->DblClick = [this] { Escolher(QStringLiteral("frm_Selecionar_Produto.Grid_Produtos_DblClick")); };
    Grid_Produtos->KeyPress = [this](int& tecla) {
        if (tecla != 13) return;
        tecla = 0;
        Escolher(QStringLiteral("frm_Selecionar_Produto.Grid_Produtos_KeyPress"));
    };
    connect(Botao_OK, &QPushButton::clicked, this,
            [this] { Escolher(QStringLiteral("frm_Selecionar_Produto.Botao_OK_Click")); });
    connect(Botao_Sair, &QPushButton::clicked, this, [this] { reject(); });
    EnterPressionaBotoes(this);

    winId(); // findable by its title while loaded
    Form_Load();
    CentralizarJanela(this);
}

bool frm_Selecionar_Produto::eventFilter(QObject* alvo, QEvent* e) {
    if (alvo == Grid_Produtos->viewport() && e->type() == QEvent::MouseButtonDblClick &&
        !Grid_Produtos->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint()).isValid())
        return true;
    return QDialog::eventFilter(alvo, e);
}

void frm_Selecionar_Produto::Form_Load() {
    ComRegraDeFalha(QStringLiteral("frm_Selecionar_Produto.Form_Load"), [&] {
        objetos_ = DecorarJanela(this);
        setWindowTitle(TituloComVersao(kTitulo));
        Grid_Produtos->RemoverTodos();
        // i is 1-based, and the Linha cell stores it so Escolher can find the answer the row came
        // from.
        for (qsizetype i = 1; i <= Produtos_Resposta.size(); ++i) {
            const LeituraResposta produto = Func_Ler_Produto(Produtos_Resposta.at(i - 1));
            // As the host would get them: a tab cannot shift a cell.
            Grid_Produtos->AdicionarItem(Func_Valor_Para_Host(produto.valor(QStringLiteral("nome"))) + u'\t' +
                                         Func_Valor_Para_Host(produto.valor(QStringLiteral("ncm"))) + u'\t' +
                                         Func_Valor_Para_Host(produto.valor(QStringLiteral("ean"))) + u'\t' +
                                         QString::number(i));
        }
        // Run after the rows are added, because the widths are measured from their texts.
        ajustarColunas();
        if (Grid_Produtos->Linhas() > 0) Grid_Produtos->selectRow(0);
        Grid_Produtos->setFocus();
        // -1 means nothing chosen, and it stays -1 when the dialog is left with Sair.
        Produto_Escolhido = -1;
    });
}

void frm_Selecionar_Produto::Grid_Produtos_InitColumnProps() {
    ComRegraDeFalha(QStringLiteral("frm_Selecionar_Produto.Grid_Produtos_InitColumnProps"), [&] {
        Grid_Produtos->DefinirColunas(4);
        Grid_Produtos->ColunaCaption(0, QStringLiteral("Nome"));
        Grid_Produtos->ColunaLargura(0, 5800);
        Grid_Produtos->ColunaAlinhamento(0, 0);
        Grid_Produtos->ColunaCaption(1, QStringLiteral("NCM"));
        Grid_Produtos->ColunaLargura(1, 1400);
        Grid_Produtos->ColunaCaption(2, QStringLiteral("EAN"));
        // EAN and Linha are zero width, and so hidden, unless the session is tracing.
        Grid_Produtos->ColunaLargura(2, Sessao.Debugar ? 1440 : 0);
        Grid_Produtos->ColunaCaption(3, QStringLiteral("Linha"));
        Grid_Produtos->ColunaLargura(3, Sessao.Debugar ? 1440 : 0);
    });
}

// The widths in twips were made for a narrower face: NCM and, when shown,
// EAN and Linha take what their texts need (a barcode is read whole); a
// name too long for its column wraps.
void frm_Selecionar_Produto::ajustarColunas() {
    ui::Grade& g = *Grid_Produtos;
    // Column 0, the name, is skipped here and later takes the room the other columns leave.
    for (int c = 1; c < g.Colunas(); ++c) {
        const int p = g.ColunaNaVista(c);
        // A hidden column has a negative view position and is neither measured nor widened.
        if (p < 0) continue;
        int largura = g.LarguraDoCabecalho(c);
        for (int n = 0; n < g.Linhas(); ++n)
            largura = std::max(largura, g.LarguraDoTexto(g.Valor(c, g.BookmarkDaLinha(n))));
        // Only wider: a column wide enough keeps its width in twips.
        if (largura > g.columnWidth(p)) g.ColunaLarguraPixels(c, largura);
    }
    // The name takes the room the others leave, so no blank band stays at
    // the right; wrapped names may then need a scroll bar: once more.
    const auto nomeAteABorda = [&g] {
        int outras = 0;
        for (int c = 1; c < g.Colunas(); ++c)
            if (const int p = g.ColunaNaVista(c); p >= 0) outras += g.columnWidth(p);
        const int nome = g.LarguraDasLinhasAtuais() - outras;
        // The name column is widened only when the room left is at least its 5800 twips; otherwise
        // it keeps that width.
        if (nome >= ui::TwipsParaPixels(5800, &g)) g.ColunaLarguraPixels(0, nome);
        g.AjustarAlturaDasLinhas({0});
    };
    // If wrapping makes the rows taller and a vertical bar appears, or one goes away, the usable
    // width changes, so the name is fitted a second time.
    const bool barra = g.PrecisaDeBarraVertical();
    nomeAteABorda();
    if (g.PrecisaDeBarraVertical() != barra) nomeAteABorda();
}

void frm_Selecionar_Produto::Escolher(const QString& rotulo) {
    ComRegraDeFalha(rotulo, [&] {
        const std::vector<int> selecionados = Grid_Produtos->Selecionados();
        // No selection, or a Linha outside 1 to the list size, raises error 9, and the dialog
        // stays open.
        if (selecionados.empty()) throw ErroVB(9);
        const long linha = CLng(Grid_Produtos->Valor(3, selecionados.front()));
        if (linha < 1 || linha > Produtos_Resposta.size()) throw ErroVB(9);
        Produto_Escolhido = static_cast<short>(linha);
        // Linha is 1-based and the list is 0-based: a Linha of 3 selects the answer at index 2.
        XML_Consulta = Produtos_Resposta.at(linha - 1);
        accept();
    });
}

namespace {
frm_Selecionar_Produto* aberta = nullptr;
}

void InstalarJanelaSelecaoProduto() {
    ganchoJanelaSelecaoProduto() = [] {
        frm_Selecionar_Produto janela;
        // aberta points at the dialog only while exec runs; the scope guard clears it on any exit,
        // including an exception.
        aberta = &janela;
        const auto fim = qScopeGuard([] { aberta = nullptr; });
        janela.exec();
    };
}

bool FecharJanelaSelecaoProduto() {
    if (!aberta) return false;
    // Rejecting leaves Produto_Escolhido at -1, as Sair does.
    aberta->reject();
    return true;
}

} // namespace nerim
