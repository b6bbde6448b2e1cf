/*
 * Shows one stored consultation again as a comparison grid in a modal dialog, with no call to the
 * service. The caller puts the XML in XML_Consulta before opening the dialog. The constructor
 * builds the product boxes, the grid, its menu and Sair, runs Form_Load, and then places the
 * dialog offset from its parent's window. The first show schedules Form_Activate through a
 * zero-delay timer. Form_Activate runs Botao_Consultar_Click once, and that method fills the grid
 * and then whichever code and name boxes are still empty.
 */
#include "screens/frm_det_historico.h"

#include "common/versao.h"
#include "screens/comparacao.h"
#include "screens/janela_base.h"
#include "comparacao/linhas.h"
#include "base/registro.h"
#include "base/sessao.h"
#include "base/vb.h"

#include <QScreen>
#include <QTimer>

#include <algorithm>

namespace nerim {

frm_Det_Historico::frm_Det_Historico(QWidget* pai) : QDialog(pai) {
    setObjectName(QStringLiteral("frm_Det_Historico"));
    setWindowTitle(kTitulo);
    // PrepararJanela subtracts 120 and 420 twips from these sizes for the frame and fixes the
    // size; true gives a white background.
    PrepararJanela(this, 8055, 6270, true);

    const CaixasDoProduto caixas = CriarCaixasDoProduto(this, QStringLiteral("lblDescricao"));
    lblCodigo = caixas.lblCodigo;
    txtCodigo = caixas.txtCodigo;
    lblDescricao = caixas.lblNome;
    txtNome = caixas.txtNome;
    const GradeComSair grade = CriarGradeComSair(this, QStringLiteral("Salvar Arquivo XML"));
    Grid_Prod = grade.Grid_Prod;
    Botao_Sair = grade.Botao_Sair;
    MnuMenu = grade.MnuMenu;
    mnuSalvarXML = grade.item;
    // Beside Sair, as in the consultation window.
    lblForaDaVista = new QLabel(this);
    lblForaDaVista->setObjectName(QStringLiteral("lblForaDaVista"));
    PosicionarTwips(lblForaDaVista, 120, 5420, 4600, 260);
    QFont negrito = lblForaDaVista->font();
    negrito.setBold(true);
    lblForaDaVista->setFont(negrito);

    LigarGradeComparacao(*Grid_Prod, *MnuMenu, QStringLiteral("frm_Det_Historico"), diferencas_);
    LigarAvisoForaDaVista(*Grid_Prod, *lblForaDaVista);
    connect(mnuSalvarXML, &QAction::triggered, this, [this] {
        ComRegraDeFalha(QStringLiteral("frm_Det_Historico.mnuSalvarXML_Click"),
                        [&] { SalvarXmlConsulta(txtCodigo->text()); });
    });
    connect(Botao_Sair, &QPushButton::clicked, this, [this] { reject(); });
    EnterPressionaBotoes(this);

    // Creates the native window now, before Form_Load sets the versioned title and before the
    // dialog is placed.
    winId();
    Form_Load();
    CentralizarJanela(this);
    // Over the history window, of the same size, it would look like that
    // window changed: it opens a quarter inch below and to the right.
    if (pai) {
        // 360 twips is a quarter inch at 1440 twips per inch; the last argument converts along the
        // vertical axis.
        const QPoint desvio(ui::TwipsParaPixels(360, this), ui::TwipsParaPixels(360, this, true));
        QRect destino(pai->window()->pos() + desvio, frameGeometry().size());
        if (QScreen* tela = pai->screen()) {
            const QRect area = tela->availableGeometry();
            // Right and bottom are clamped first, then left and top, so a dialog larger than the
            // available area keeps its top-left corner on screen; for example, with area right
            // 1919 and destination right 2000, the dialog moves 81 pixels left.
            destino.moveRight(std::min(destino.right(), area.right()));
            destino.moveBottom(std::min(destino.bottom(), area.bottom()));
            destino.moveLeft(std::max(destino.left(), area.left()));
            destino.moveTop(std::max(destino.top(), area.top()));
        }
        move(destino.topLeft());
    }
}

void frm_Det_Historico::Form_Load() {
    ComRegraDeFalha(QStringLiteral("frm_Det_Historico.Form_Load"), [&] {
        objetos_ = DecorarJanela(this);
        setWindowTitle(TituloComVersao(kTitulo));
        primeiraAtivacao_ = true;
    });
}

void frm_Det_Historico::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Deferred until the show event has returned, so the comparison is filled into a dialog that
    // is already on screen.
    if (primeiraAtivacao_) QTimer::singleShot(0, this, [this] { Form_Activate(); });
}

void frm_Det_Historico::Form_Activate() {
    ComRegraDeFalha(QStringLiteral("frm_Det_Historico.Form_Activate"), [&] {
        // The timer may fire after a second show; only the first activation fills the grid.
        if (!primeiraAtivacao_) return;
        primeiraAtivacao_ = false;
        Botao_Consultar_Click();
        // A selected row would hide the red of a differing one.
        Botao_Sair->setFocus();
    });
}

void frm_Det_Historico::Botao_Consultar_Click() {
    ComRegraDeFalha(QStringLiteral("frm_Det_Historico.Botao_Consultar_Click"), [&] {
        if (Trim(XML_Consulta).isEmpty()) return;
        // Compared with the product the history lists, not with the
        // configuration's defaults (the code box is still empty here).
        std::unique_ptr<ClassLinhas> linhas = Func_Get_Obj_Linha_Grid(XML_Consulta, Sessao.Codigo);
        // A null result is raised as error 91 and handled by the rule ComRegraDeFalha applies for
        // this name.
        if (!linhas) throw ErroVB(91);
        diferencas_ = false;
        PreencherComparacao(*Grid_Prod, *linhas);
        // Item 2 holds the code and item 1 the name in the service's proposal; boxes that already
        // have text keep it.
        if (Trim(txtCodigo->text()).isEmpty()) DefinirTexto(txtCodigo, linhas->Item(2).Pradex);
        if (Trim(txtNome->text()).isEmpty()) DefinirTexto(txtNome, linhas->Item(1).Pradex);
    });
}

} // namespace nerim
