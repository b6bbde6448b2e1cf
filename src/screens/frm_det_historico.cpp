#include "screens/frm_det_historico.h"

#include "common/versao.h"
#include "screens/comparacao.h"
#include "screens/janela_base.h"
#include "screens/linhas.h"
#include "startup/registro.h"
#include "startup/sessao.h"
#include "startup/vb.h"

#include <QShortcut>
#include <QTimer>

namespace nerim {

frm_Det_Historico::frm_Det_Historico(QWidget* pai) : QDialog(pai) {
    setObjectName(QStringLiteral("frm_Det_Historico"));
    setWindowTitle(kTitulo);
    PrepararJanela(this, 8055, 6270, true);

    lblCodigo = new QLabel(QStringLiteral("Código"), this);
    txtCodigo = new QLineEdit(this);
    txtCodigo->setMaxLength(20);
    txtCodigo->setEnabled(false);
    lblDescricao = new QLabel(QStringLiteral("Descrição"), this);
    txtNome = new QLineEdit(this);
    txtNome->setMaxLength(50);
    txtNome->setEnabled(false);
    Grid_Prod = new ui::Grade(this);
    Botao_Sair = new QPushButton(QStringLiteral("&Sair"), this);
    Botao_Sair->setAutoDefault(false);
    PosicionarTwips(lblCodigo, 120, 120, 1800, 240);
    PosicionarTwips(txtCodigo, 120, 380, 2000, 330);
    PosicionarTwips(lblDescricao, 2280, 120, 1800, 240);
    PosicionarTwips(txtNome, 2280, 380, 5535, 330);
    PosicionarTwips(Grid_Prod, 120, 900, 7695, 4320);
    PosicionarTwips(Botao_Sair, 6415, 5340, 1400, 420);
    MnuMenu = new QMenu(QStringLiteral("Menu"), this);
    mnuSalvarXML = MnuMenu->addAction(QStringLiteral("Salvar Arquivo XML"));

    lblCodigo->setObjectName(QStringLiteral("lblCodigo"));
    txtCodigo->setObjectName(QStringLiteral("txtCodigo"));
    lblDescricao->setObjectName(QStringLiteral("lblDescricao"));
    txtNome->setObjectName(QStringLiteral("txtNome"));
    Grid_Prod->setObjectName(QStringLiteral("Grid_Prod"));
    Botao_Sair->setObjectName(QStringLiteral("Botao_Sair"));
    txtCodigo->setAccessibleName(QStringLiteral("Código"));
    txtNome->setAccessibleName(QStringLiteral("Descrição"));
    Grid_Prod->setAccessibleName(QStringLiteral("Tributos: valores do Nerim e do Pradex"));
    lblCodigo->setBuddy(txtCodigo);
    lblDescricao->setBuddy(txtNome);
    setTabOrder(Grid_Prod, Botao_Sair);

    Grid_Prod->InitColumnProps = [this] {
        ComRegraDeFalha(QStringLiteral("frm_Det_Historico.Grid_Prod_InitColumnProps"),
                        [&] { ColunasComparacao(*Grid_Prod); });
    };
    Grid_Prod->RowLoaded = [this](int bookmark) {
        ComRegraDeFalha(QStringLiteral("frm_Det_Historico.Grid_Prod_RowLoaded"), [&] {
            if (MarcarSeDiferente(*Grid_Prod, bookmark)) diferencas_ = true;
        });
    };
    Grid_Prod->MouseDown = [this](int botao, int, double x, double y) {
        MostrarMenuDaGrade(*Grid_Prod, *MnuMenu, botao, x, y);
    };
    auto* teclaMenu = new QShortcut(QKeySequence(Qt::Key_Menu), Grid_Prod, nullptr, nullptr, Qt::WidgetShortcut);
    connect(teclaMenu, &QShortcut::activated, this, [this] {
        if (Grid_Prod->Linhas() > 0) MnuMenu->popup(Grid_Prod->mapToGlobal(Grid_Prod->rect().center()));
    });
    connect(mnuSalvarXML, &QAction::triggered, this, [this] {
        ComRegraDeFalha(QStringLiteral("frm_Det_Historico.mnuSalvarXML_Click"),
                        [&] { SalvarXmlConsulta(txtCodigo->text()); });
    });
    connect(Botao_Sair, &QPushButton::clicked, this, [this] { reject(); });

    winId();
    Form_Load();
    CentralizarJanela(this);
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
    if (primeiraAtivacao_) QTimer::singleShot(0, this, [this] { Form_Activate(); });
}

void frm_Det_Historico::Form_Activate() {
    ComRegraDeFalha(QStringLiteral("frm_Det_Historico.Form_Activate"), [&] {
        if (!primeiraAtivacao_) return;
        primeiraAtivacao_ = false;
        Botao_Consultar_Click();
        Grid_Prod->setFocus();
    });
}

void frm_Det_Historico::Botao_Consultar_Click() {
    ComRegraDeFalha(QStringLiteral("frm_Det_Historico.Botao_Consultar_Click"), [&] {
        if (Trim(XML_Consulta).isEmpty()) return;
        std::unique_ptr<ClassLinhas> linhas = Func_Get_Obj_Linha_Grid(XML_Consulta, txtCodigo->text());
        if (!linhas) throw ErroVB(91);
        diferencas_ = false;
        PreencherComparacao(*Grid_Prod, *linhas);
        if (Trim(txtCodigo->text()).isEmpty()) txtCodigo->setText(linhas->Item(2).Pradex);
        if (Trim(txtNome->text()).isEmpty()) txtNome->setText(linhas->Item(1).Pradex);
    });
}

} // namespace nerim
