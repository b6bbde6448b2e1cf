#pragma once
// The consultation window: the product's current tax fields beside the
// service's proposal, differing rows highlighted, one button that hands the
// proposal to the host.
#include "screens/objetos_inicializar.h"
#include "ui/grade.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

namespace nerim {

class frm_Consultar : public QWidget {
public:
    static inline const QString kTitulo = QStringLiteral("Consultar da Tributação do Produto");

    frm_Consultar();

    QGroupBox* GroupBoxBuscar;
    QLabel* Label;
    QLineEdit* txtBusca;
    QPushButton* Botao_Consultar;
    QLabel* lblCodigo;
    QLineEdit* txtCodigo;
    QLabel* lblDescricao;
    QLineEdit* txtNome;
    ui::Grade* Grid_Prod;
    QLabel* lblConsultasDia;
    QPushButton* Botao_Atualizar;
    QPushButton* Botao_Sair;
    QTimer* Timer1;
    QMenu* MnuMenu;
    QAction* mnuSalvarXML;

    void Botao_Consultar_Click();
    QString Func_Get_Inf_Produto_Pradex();
    QString func_Tira_Senha(const QString& xml);
    void Sub_Atualiza_Num_Consultas();

protected:
    void showEvent(QShowEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* alvo, QEvent* e) override;

private:
    void Form_Load();
    void Form_Activate();
    void Botao_Atualizar_Click();
    void mnuSalvarXML_Click();
    void Timer1_Timer();
    void modoNome(bool sim);
    void seCancelado();
    void avisarHistoricoBloqueado();
    void aguardarHistorico();

    void atenderPedidoDeFechar();

    bool primeiraAtivacao_ = false;
    bool ativando_ = false;
    bool diferencas_ = false;
    bool pedidoDeFechar_ = false;
    // The host's close request waits while the service is asked: the
    // answer is stored first.
    bool postando_ = false;
    bool pedidoRetido_ = false;
    // This run handed the proposal to the host: closing must not overwrite it.
    bool aplicado_ = false;
    bool avisoBloqueio_ = false;       // the user was told this consultation's row waits for a lock
    bool aguardandoHistorico_ = false; // the module waits for the lock before it ends
    bool historicoTravado_ = false;    // the day's count last met another program's lock
    std::unique_ptr<Objetos_Inicializar> objetos_;   // from Load to Unload
};

} // namespace nerim
