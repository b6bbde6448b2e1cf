#pragma once
// The modal window where the user picks one product of an answer that
// described several.
#include "screens/objetos_inicializar.h"
#include "ui/grade.h"

#include <QDialog>
#include <QPushButton>

namespace nerim {

class frm_Selecionar_Produto : public QDialog {
public:
    static inline const QString kTitulo = QStringLiteral("Seleciona Produto");

    frm_Selecionar_Produto();

    ui::Grade* Grid_Produtos;
    QPushButton* Botao_OK;
    QPushButton* Botao_Sair;

protected:
    bool eventFilter(QObject* alvo, QEvent* e) override;

private:
    void Form_Load();
    void Grid_Produtos_InitColumnProps();
    void Escolher(const QString& rotulo);
    void ajustarColunas();
    std::unique_ptr<Objetos_Inicializar> objetos_;   // from Load to Unload
};

// Makes the choice of the service client open this window.
void InstalarJanelaSelecaoProduto();

// Closes the open choice window without a choice, as its Sair does; false
// when none is open.
bool FecharJanelaSelecaoProduto();

} // namespace nerim
