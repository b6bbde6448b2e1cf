#pragma once
// A small window where a person (and the tests) use the module's user
// controls against a real host database: the table combo over Tabela_Fun and
// the business-unit check combo in both of its modes.
#include "ui/atualiza_combo.h"
#include "ui/change.h"
#include "ui/combo_check_un.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include <memory>

namespace nerim {
class Objetos_Inicializar;
}

namespace nerim::galeria {

class JanelaGaleria : public QWidget {
public:
    explicit JanelaGaleria(QWidget* parent = nullptr);
    ~JanelaGaleria() override;

    // The table combo: employees, with "(Todos)" on top.
    ui::AtualizaCombo* cboFuncionarios;
    QLineEdit* txtNome;          // a name typed by the user narrows the list
    QPushButton* botFiltrar;
    QLabel* lblFuncionario;      // the chosen code, value and text

    // The unit combos: several units, and one unit.
    ui::ComboCheckUN* cboUnidades;
    ui::ComboCheckUN* cboUnidade;
    QComboBox* cboTipo;          // the permission kind of the load (2 to 5)
    QCheckBox* chkSemTodas;
    QCheckBox* chkMinhaUN;
    QPushButton* botCarregar;
    QLabel* lblUnidades;         // UNsMarcadas, Value, Text, QuantasMarcadas
    QLabel* lblUnidade;

    // The window's signal to reset the tints of edited controls.
    ui::Change* chgCores;
    QPushButton* botLimparCores;

    // Loads the unit combos with the options on the window.
    void CarregarUnidades();
    // Shows the chosen values on the labels.
    void MostrarEscolhas();

    // The decoration every window of the module takes: theme look, tint of
    // edited controls, the unit lists closed by a click on the window.
    Objetos_Inicializar* Decoracao() const { return decoracao_.get(); }

private:
    std::unique_ptr<Objetos_Inicializar> decoracao_;
};

// A small host database for trying the window: units, employees, the
// configuration row and permissions of employee 2 (kind 3: units 1 and 3).
void CriarBaseExemplo(const QString& caminho, const QString& senha);

} // namespace nerim::galeria
