#pragma once
// The employee's theme: the table of themes, its application to the command
// bars at start-up (with the fallback when a style file is missing) and the
// look each window and its controls take when the window is decorated.
#include "ui/barras_comando.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

namespace nerim::temas {

struct Tema {
    long codigo;
    QString nome;          // shown to the user; empty for the codes without one
    QString arquivo;       // style file under Dlls ("Dlls/Office2007.dll"), empty: none
    QString secao;         // section inside the style file
    int paintStyle;
    bool ribbon;
    unsigned long corImpar;   // odd grid rows, 0xBBGGRR
};

inline constexpr long kTemaPadrao = 2899;    // "Branco 2013"
inline constexpr long kTemaReserva = 2902;   // "Azul 2003", when a style file is missing

// The row of the table for a code (any code not listed: the last row).
const Tema& TemaDoCodigo(long codigo);
// The style file without its folder ("Office2010.dll"), empty when none.
QString NomeDoArquivo(const Tema& t);
// Where the style files are looked for: the current folder.
QString PastaDosEstilos();
// The theme's style file ("Dlls/...") in the current folder, or else beside
// the executable (where the package installs it).
bool ExisteArquivoDeEstilo(const QString& arquivo);

// Process-wide presentation state set while a theme is applied.
unsigned long CorLinhaImparGrades();
QString FonteNome();
int FonteTamanho();
// Custom-font mode; this module never switches it on.
bool ModoFontePersonalizada();
void ModoFontePersonalizada(bool sim);

// The command bars that frame the module's windows (those of the hidden
// form); set once when that form loads.
ui::BarrasComando* BarrasDoModulo();
void DefinirBarrasDoModulo(ui::BarrasComando* barras, QWidget* formulario);

// Reads the employee's theme (Sessao.Numero_Funcionario), loads it into the
// command bars, falls back to 2902 with a warning when its style file is
// missing; updates Sessao.TemaAtual and the odd-row colour. Errors go to
// the caller.
void Sub_Aplicar_Tema(ui::BarrasComando& barras);

// White under 2899, the button-face colour otherwise.
unsigned long CorFundoTema();

// A form (its controls) or a plain collection of controls.
struct ListaDeControles {
    QWidget* form = nullptr;
    QList<QWidget*> controles;
};

// Gives the window the theme's background and frame and adjusts each
// control by its kind; anything a control does not have is skipped.
void Sub_Decorar_Formulario(const ListaDeControles& vListaDeControls, bool vNaoTrocarFundoForm,
                            bool vNaoAlterarGrids, bool vSemJanela, bool vNaoMudarFontSize);

// The three values derived from the theme in use.
struct ValoresEstilo {
    int appearance;
    int estiloA;
    int estiloB;
};
ValoresEstilo ValoresDoTema(long tema);

} // namespace nerim::temas
