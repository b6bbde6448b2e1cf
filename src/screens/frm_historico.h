#pragma once
// The history window: every stored consultation of the product, oldest
// first; any one opens in the detail window.
#include "screens/objetos_inicializar.h"
#include "ui/grade.h"

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QWidget>

#include <vector>

namespace nerim {

class frm_Historico : public QWidget {
public:
    static inline const QString kTitulo = QStringLiteral("Histórico da Tributação do Produto");

    frm_Historico();

    QLabel* lblCodigo;
    QLineEdit* txtCodigo;
    QLabel* lblNome;
    QLineEdit* txtNome;
    ui::Grade* Grid_Prod;
    QPushButton* Botao_Sair;
    QMenu* MnuMenu;
    QAction* mnuDetalheXML;

    void Sub_Carregar_Historico_Produto();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void Form_Load();
    void AbrirDetalhes(const QString& rotulo);
    void menu(int botao, double x, double y);   // x < 0: from the keyboard
    void ajustarColunas();
    // The stored XML of a row, read when first asked for (then kept in the
    // grid's XML column). Raises on a database failure.
    QString xmlDaLinha(int bookmark);

    bool primeiraAtivacao_ = false;
    std::vector<long> contadores_;   // Contador of each row, by bookmark
    std::vector<bool> xmlLido_;      // by bookmark
    std::unique_ptr<Objetos_Inicializar> objetos_;   // from Load to Unload
};

} // namespace nerim
