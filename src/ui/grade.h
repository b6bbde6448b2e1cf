#pragma once
// Data grid in add-item mode: the program adds rows as tab-separated texts,
// columns keep their data even when zero wide, named style sets colour single
// cells. Geometry is in twips (1/1440 inch) through the screen's logical DPI,
// so windows keep their proportions on HiDPI screens.
#include <QColor>
#include <QString>
#include <QStringList>
#include <QTableWidget>
#include <functional>
#include <vector>

namespace nerim::ui {

// Twips <-> pixels at the logical DPI of the screen the widget is on (or the
// primary screen when it has none yet).
int TwipsParaPixels(double twips, const QWidget* w = nullptr, bool vertical = false);
double PixelsParaTwips(int pixels, const QWidget* w = nullptr, bool vertical = false);

struct EstiloGrade {
    QColor cor;          // text colour (0xBBGGRR 255 = red)
    bool negrito = false;
    bool italico = false;
};

// Colour from a 0xBBGGRR value.
QColor CorVB(unsigned long bgr);

class Grade : public QTableWidget {
public:
    explicit Grade(QWidget* parent = nullptr);

    // --- columns
    int Colunas() const;
    void DefinirColunas(int n);                         // count
    void ColunaCaption(int col, const QString& caption);
    QString ColunaCaption(int col) const;
    void ColunaLargura(int col, double twips);          // 0 hides, data kept
    double ColunaLargura(int col) const;                // twips
    void ColunaAlinhamento(int col, int alinhamento);   // 0 left, 1 right
    int ColunaAlinhamento(int col) const;
    // Value of a cell in the current row (empty when there is none) / in the
    // row given by its bookmark.
    QString Valor(int col) const;
    QString Valor(int col, int bookmark) const;

    // --- rows. A bookmark is stable for the life of the row (its position
    // of addition, from 0), whatever sorting or selection does.
    void AdicionarItem(const QString& linhaComTabs);
    void RemoverTodos();
    int Linhas() const;
    int LinhaAtual() const;                 // bookmark of the current row, -1 none
    int BookmarkDaLinha(int n) const;       // n from 0, in display order
    std::vector<int> Selecionados() const;  // bookmarks, first selected first

    // --- style sets
    void AdicionarEstilo(const QString& nome, const EstiloGrade& estilo);
    // Gives the cell (col, bookmark) the named style set; unknown name: nothing.
    void EstiloCelula(int col, int bookmark, const QString& nome);
    QString EstiloDaCelula(int col, int bookmark) const;   // "" when none

    // --- appearance set by the themes (colours as 0xBBGGRR)
    void CorLinhaImpar(unsigned long bgr);     // BackColorOdd
    unsigned long CorLinhaImpar() const;
    void CoresBisel(unsigned long face, unsigned long frame, unsigned long highlight, unsigned long shadow);
    void Divisores(int estilo, int tipo);      // DividerStyle, DividerType
    void AlturaLinha(double twips);            // RowHeight
    double AlturaLinha() const;
    void EstiloSelecaoLinha(int estilo);       // RowSelectionStyle
    void PermitirArrastar(bool sim);           // AllowDragDrop
    void ContagemExata(bool sim);              // UseExactRowCount

    // --- events (set by the window; all optional)
    std::function<void()> InitColumnProps;             // once, before the first row
    std::function<void(int bookmark)> RowLoaded;       // per row as it is added
    std::function<void()> DblClick;
    std::function<void(int& keyAscii)> KeyPress;       // Enter is 13; set 0 to swallow
    // button: 1 left, 2 right, 4 middle; shift: 1 shift, 2 ctrl, 4 alt; x, y in twips
    std::function<void(int button, int shift, double x, double y)> MouseDown;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;

private:
    bool colunasIniciadas_ = false;
    // ... implementation details are the implementer's
};

} // namespace nerim::ui
