#pragma once
// Data grid in add-item mode: the program adds rows as tab-separated texts,
// columns keep their data even when zero wide, named style sets colour single
// cells. Geometry is in twips (1/1440 inch) through the screen's logical DPI,
// so windows keep their proportions on HiDPI screens.
//
// The rows live in the grid's own model, one compact record per row; the
// view is shown only the columns that have a width, so hidden data never
// reaches the screen or a screen reader.
#include <QColor>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTableView>
#include <functional>
#include <memory>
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
    // What a screen reader is told about a cell of this style (its
    // description); empty: nothing.
    QString descricao = {};
};

// Colour from a 0xBBGGRR value. The system colours 0x80000000 + index
// (button face 15, button shadow 16, button highlight 20, window 5, window
// text 8, highlight 13, highlight text 14, button text 18, grey text 17) come
// from the application palette.
QColor CorVB(unsigned long bgr);

class ModeloGrade;
class MedidorTextos;
class EstiloNerim;

class Grade : public QTableView {
public:
    explicit Grade(QWidget* parent = nullptr);
    ~Grade() override;

    // --- columns. Setting a property of a column past the last one adds
    // columns up to it; a negative column is ignored.
    int Colunas() const;
    void DefinirColunas(int n);                         // count
    void ColunaCaption(int col, const QString& caption);
    QString ColunaCaption(int col) const;
    void ColunaLargura(int col, double twips);          // 0 hides, data kept
    double ColunaLargura(int col) const;                // twips
    void ColunaAlinhamento(int col, int alinhamento);   // 0 left, 1 right, 2 centre
    int ColunaAlinhamento(int col) const;
    // Column of the view (and of model()) that shows the grid's column, -1
    // while it is hidden.
    int ColunaNaVista(int col) const;
    // Value of a cell in the current row (empty when there is none) / in the
    // row given by its bookmark.
    QString Valor(int col) const;
    QString Valor(int col, int bookmark) const;
    // Changes the text of a cell (a value kept out of the grid until asked for).
    void DefinirValor(int col, int bookmark, const QString& texto);

    // --- rows. A bookmark is stable for the life of the row (its position
    // of addition, from 0; RemoverTodos starts again at 0), whatever sorting
    // or selection does. A row with fewer cells than columns leaves the rest
    // empty; one with more adds unnamed columns, so no cell is lost.
    void AdicionarItem(const QString& linhaComTabs);
    void RemoverTodos();
    int Linhas() const;
    int LinhaAtual() const;                 // bookmark of the current row, -1 none
    int BookmarkDaLinha(int n) const;       // n from 0, in display order; -1 out of range
    std::vector<int> Selecionados() const;  // bookmarks, first selected first

    // Rows added while a Carga lives reach the view together when it ends
    // (RowLoaded still runs for each, with its cells in place).
    class Carga {
    public:
        explicit Carga(Grade& g);
        ~Carga();
        Carga(const Carga&) = delete;
        Carga& operator=(const Carga&) = delete;

    private:
        Grade& g_;
    };

    // --- style sets
    void AdicionarEstilo(const QString& nome, const EstiloGrade& estilo);
    // Gives the cell (col, bookmark) the named style set; unknown name: nothing.
    void EstiloCelula(int col, int bookmark, const QString& nome);
    QString EstiloDaCelula(int col, int bookmark) const;   // "" when none

    // --- appearance set by the themes (colours as 0xBBGGRR)
    void CorLinhaImpar(unsigned long bgr);     // BackColorOdd: rows 1, 3, 5... counted from 0
    unsigned long CorLinhaImpar() const;
    // Header colours: face = button, frame = dark, highlight = light, shadow = mid.
    void CoresBisel(unsigned long face, unsigned long frame, unsigned long highlight, unsigned long shadow);
    // Drawn with the table's own grid lines: style 0 or type 0 hides them,
    // style 1 solid black, any other style a solid dark grey line.
    void Divisores(int estilo, int tipo);      // DividerStyle, DividerType
    void AlturaLinha(double twips);            // RowHeight
    double AlturaLinha() const;
    void EstiloSelecaoLinha(int estilo);       // RowSelectionStyle (kept; whole rows are always selected)
    int EstiloSelecaoLinha() const;
    void PermitirArrastar(bool sim);           // AllowDragDrop (drag out only; nothing is dropped in)
    void ContagemExata(bool sim);              // UseExactRowCount (the count is always exact)
    bool ContagemExata() const;

    // --- fitting the text (the widths in twips were made for a narrower face)
    // Pixels a cell of the column needs to show the text on one line, in the
    // grid's font made bold and italic as asked.
    int LarguraDoTexto(const QString& texto, bool negrito = false, bool italico = false) const;
    // Pixels the column's header needs for its caption.
    int LarguraDoCabecalho(int col) const;
    // Width the view offers its columns without a horizontal scroll bar,
    // room for the vertical one kept.
    int LarguraUtil() const;
    // The same for the rows in the grid at their present heights: room for
    // the vertical scroll bar only when they need it (an empty grid's
    // columns then reach its right edge).
    int LarguraDasLinhasAtuais() const;
    bool PrecisaDeBarraVertical() const;
    void ColunaLarguraPixels(int col, int pixels);
    // Texts too long for their cell wrap at word boundaries, shown from the
    // left and the top, and their row grows to show every line (never below
    // the row height, never above the view's height less a row). `colunas`
    // limits the check to those grid columns (all when empty).
    void AjustarAlturaDasLinhas(const QList<int>& colunas = {});
    // Shortens the grid so that, at the top, its last row shows whole
    // (the height it was placed with is the most it takes).
    void AjustarAlturaAsLinhasInteiras();

    // --- events (set by the window; all optional)
    // Once, before the first row: at the first show that finds it set, or
    // else at the first AdicionarItem. Set after the first row, it never runs.
    std::function<void()> InitColumnProps;
    std::function<void(int bookmark)> RowLoaded;       // per row as it is added, cells in place
    std::function<void()> DblClick;                    // left button
    // Keys that type a character (Enter is 13, Esc 27, Backspace 8); set 0
    // to swallow. With a handler, Enter stays in the grid (does not reach a
    // dialog's default button); arrows and paging keys do not come here.
    std::function<void(int& keyAscii)> KeyPress;
    // button: 1 left, 2 right, 4 middle; shift: 1 shift, 2 ctrl, 4 alt; x, y in twips.
    // Runs after the press has moved the current row and the selection.
    std::function<void(int button, int shift, double x, double y)> MouseDown;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    // Home/End go to the first/last row: cells are not selected one by one.
    QModelIndex moveCursor(CursorAction acao, Qt::KeyboardModifiers mods) override;
    void currentChanged(const QModelIndex& atual, const QModelIndex& anterior) override;
    // Scrolled to the end, the last rows show whole from the top (Qt would
    // put the last row on the bottom edge and cut the first one shown).
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;

private:
    friend class ModeloGrade;
    void iniciarColunas();
    void garantirColunas(int n);
    void aplicarLargura(int col);
    void aplicarLarguras();
    void selecaoMudou(const QItemSelection& novos, const QItemSelection& saidos);
    void topoInteiro();
    void anunciarCelulaAtual();   // to a screen reader, when the grid has the focus
    std::vector<int> linhasSelecionadas() const;   // display order
    int larguraDaVista(int col) const;             // pixels of the column in the view, -1 when hidden
    int folgaDaCelula() const;                     // pixels a cell takes beside its text
    int alturaDasLinhasVisiveis() const;           // the rows' room at the height the grid was placed with

    ModeloGrade* modelo_;
    std::unique_ptr<MedidorTextos> medidor_;   // texts measured in this grid's fonts
    EstiloNerim* estilo_ = nullptr;   // own style, made when the dividers are coloured
    bool colunasIniciadas_ = false;
    std::vector<double> larguras_;     // twips as set, per column
    std::vector<int> larguraPixels_;   // pixels as applied, per column (-1: never)
    std::vector<int> ordemSelecao_;    // bookmarks in the order they were selected
    unsigned long corImpar_ = 0;
    double alturaTwips_ = -1;          // -1: the style's own height
    int alturaOriginal_ = -1;          // height before AjustarAlturaAsLinhasInteiras
    int estiloSelecao_ = 0;
    bool contagemExata_ = true;
    int cargas_ = 0;
};

} // namespace nerim::ui
