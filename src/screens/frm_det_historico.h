#pragma once
// One stored consultation shown again as a comparison; modal over the
// history window, never calls the service.
#include "screens/objetos_inicializar.h"
#include "ui/grade.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

namespace nerim {

class frm_Det_Historico : public QDialog {
public:
    static inline const QString kTitulo = QStringLiteral("Detalhes do Histórico");

    explicit frm_Det_Historico(QWidget* pai = nullptr);

    QLabel* lblCodigo;
    QLineEdit* txtCodigo;
    QLabel* lblDescricao;
    QLineEdit* txtNome;
    ui::Grade* Grid_Prod;
    QLabel* lblForaDaVista;   // differing rows above or below what the grid shows
    QPushButton* Botao_Sair;
    QMenu* MnuMenu;
    QAction* mnuSalvarXML;

    void Botao_Consultar_Click();

protected:
    void showEvent(QShowEvent* e) override;

private:
    void Form_Load();
    void Form_Activate();

    bool primeiraAtivacao_ = false;
    bool diferencas_ = false;
    std::unique_ptr<Objetos_Inicializar> objetos_;   // from Load to Unload
};

} // namespace nerim
