#pragma once
// The consultation window: the product's current tax fields beside the
// service's proposal, differing rows highlighted, one button that hands the
// proposal to the host.
#include "screens/objetos_inicializar.h"
#include "screens/vida_consulta.h"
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
    // Whose proposal the grid shows (after a search by name, not the
    // product of the boxes above): the code and name the host will get.
    QLabel* lblProposta;
    QLineEdit* txtProposta;
    ui::Grade* Grid_Prod;
    QLabel* lblForaDaVista;   // differing rows above or below what the grid shows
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
    // The code and name of the proposal as Apply hands them to the host.
    void produtoDaProposta(QString& codigo, QString& nome);
    void mostrarProposta();
    void seCancelado();
    void avisarHistoricoBloqueado();
    void aguardarHistorico();
    // Another program holds today's claim of the barcode: its stored answer
    // once it is there (true), or false to ask the service here.
    bool consultaDeOutroPrograma(QString& xml, QString& mensagem, long& linha);

    void atenderPedidoDeFechar();

    VidaDaConsulta vida_;
    // Later activations only trace; the first one's boxes give activation
    // back while it runs.
    bool ativando_ = false;
    // The comparison shown has a differing row (Apply is enabled).
    bool diferencas_ = false;
    std::unique_ptr<Objetos_Inicializar> objetos_;   // from Load to Unload
};

} // namespace nerim
