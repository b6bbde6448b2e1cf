#pragma once
// The command bars of the hidden form: the global style a theme loads (file
// and section, as names), the paint style, an optional ribbon, and the frame
// they give each window handed to them. The looks are our own Qt palettes
// that approximate each style; no style file is read.
#include <QColor>
#include <QList>
#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace nerim::ui {

// The ribbon bar the command bars may hold; its one option takes the
// theme's ribbon flag (a themed frame around the ribbon).
struct BarraRibbon {
    bool FrameTemaAtivo = false;
};

// Width in pixels of the themed frame along a window's edges (what a
// control placed at the edge must leave free).
int LarguraDaMoldura(const QWidget* janela);

class BarrasComando : public QObject {
public:
    explicit BarrasComando(QObject* pai = nullptr);

    // Type name of the bar the command bars return ("IRibbonBar" with a
    // ribbon, "ICommandBar" otherwise).
    QString TipoDaBarra() const;
    BarraRibbon* Ribbon() { return ribbon_.get(); }
    void AdicionarRibbon();

    // Styles of the suite (both control libraries share them); empty file:
    // the built-in drawing of the paint style.
    void CarregarEstilos(const QString& arquivo, const QString& secao);
    QString ArquivoEstilo() const { return arquivo_; }
    QString SecaoEstilo() const { return secao_; }

    void PaintStyle(int estilo);
    int PaintStyle() const { return paintStyle_; }

    // Name of the look in use ("Office2007Blue", "Office2003", ...).
    QString Visual() const;
    // Colours of the look for the controls of a framed window; the window
    // background is left to the decoration of the window.
    QPalette PaletaDoFrame(const QPalette& base) const;
    // Frames the window with the current look; a later change of style or
    // paint style reaches every framed window still open.
    void AnexarJanela(QWidget* janela);
    bool Anexada(const QWidget* janela) const;

private:
    void reaplicar();
    void aplicar(QWidget* janela) const;

    std::unique_ptr<BarraRibbon> ribbon_;
    QString arquivo_;
    QString secao_;
    int paintStyle_ = 0;
    QList<QPointer<QWidget>> janelas_;
};

} // namespace nerim::ui
