#pragma once
// The decoration of a window: the theme's look (through the themes), the
// light-yellow tint of a control whose value changes, the reset of those
// tints when the window's Change control signals, and the closing of the
// business-unit combos' lists when the window is clicked or resized. A
// window keeps its object from Load to Unload.
#include "ui/temas.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <vector>

namespace nerim {

// Watches one control.
class Objetos_Controle {
public:
    // Which member holds the control, by kind, in the order they are tested.
    enum class Membro {
        Nenhum,
        cCSComboBox,
        cAtualizaCombo,
        cComboBox,
        cComboCheckUN,
        cTextBox,
        cSidbEdit,
        cSidtEdit,
        cSicrEdit,
        cSilgEdit,
        cSitxEdit,
        cCommandButton,
        cCheckBox,
        cChange,
        cTabControl,
        cXProgressBar,
    };

    Objetos_Controle();
    ~Objetos_Controle();
    Objetos_Controle(const Objetos_Controle&) = delete;
    Objetos_Controle& operator=(const Objetos_Controle&) = delete;

    void Inicializar(QWidget* controle);

    Membro membro() const { return membro_; }
    QWidget* controle() const { return controle_; }
    QWidget* cForm() const { return cForm_; }

private:
    void tingir();
    void redefinirCores();

    QPointer<QWidget> controle_;
    QPointer<QWidget> cForm_;
    Membro membro_ = Membro::Nenhum;
    std::unique_ptr<QObject> contexto_;    // ends the Qt connections with the object
    std::shared_ptr<bool> vivo_;           // ends the user controls' callbacks with it
};

const char* NomeDoMembro(Objetos_Controle::Membro m);

class Objetos_Inicializar {
public:
    Objetos_Inicializar();
    ~Objetos_Inicializar();
    Objetos_Inicializar(const Objetos_Inicializar&) = delete;
    Objetos_Inicializar& operator=(const Objetos_Inicializar&) = delete;

    void Inicializar(const temas::ListaDeControles& vListaDeControls, bool vMostrarEditaveis, bool vSemJanela,
                     bool vNaoAlterarGrids, bool vNaoTrocarFundoForm, bool vNaoMudarFontSize);

    const std::vector<std::unique_ptr<Objetos_Controle>>& observadores() const { return observadores_; }
    QWidget* cForm() const { return cForm_; }
    QWidget* cFrameSelecao() const { return cFrameSelecao_; }

private:
    class Filtro;
    void fecharListas();

    std::vector<std::unique_ptr<Objetos_Controle>> observadores_;
    QPointer<QWidget> cForm_;
    QPointer<QWidget> cFrameSelecao_;
    std::unique_ptr<Filtro> filtro_;
};

// Every window of the module at the start of its Load: its own controls,
// editable ones watched, the four other options off.
std::unique_ptr<Objetos_Inicializar> DecorarJanela(QWidget* janela);

} // namespace nerim
