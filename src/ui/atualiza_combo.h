#pragma once
// Table combo shared with the host's windows: a drop-down filled from a host
// table (a display column and a code column), an optional first line with
// code -1, and a small refresh button beside it. The SELECT is built from
// properties the host's developers set at design time; a value a user types
// or picks that a window puts into `Tabela` goes through
// nerim::dados::EntreAspas (see CondicaoTexto).
#include "ui/controle_observavel.h"

#include <QComboBox>
#include <QLabel>
#include <QString>
#include <QVariantMap>
#include <QWidget>

#include <functional>

namespace nerim::ui {

// What pCarregarCombo needs from a list: any multi-column list that keeps a
// display column and a code column.
class ListaColunas {
public:
    virtual ~ListaColunas() = default;
    virtual void Clear() = 0;
    // One line: the display text, then ColDelim() and the code when there is one.
    virtual void AddItem(const QString& linha) = 0;
    virtual QString ColDelim() const = 0;
    virtual void ListIndex(int indice) = 0;
    // Off: the list keeps the order of addition.
    virtual void Sorted(bool ordenar) = 0;
};

// The combo of the control: rows of text + code; the bound value is the code
// of the selected row.
class ComboColunas : public QComboBox, public ListaColunas {
public:
    explicit ComboColunas(QWidget* parent = nullptr);

    void Clear() override;
    // Split at the last delimiter, so a delimiter inside the text stays text.
    void AddItem(const QString& linha) override;
    QString ColDelim() const override { return delimitador_; }
    void ColDelim(const QString& d) { delimitador_ = d; }
    void ListIndex(int indice) override;
    int ListIndex() const { return currentIndex(); }
    void Sorted(bool ordenar) override;
    bool Sorted() const { return ordenar_; }

    QString Texto(int indice) const;     // column 1
    QString Codigo(int indice) const;    // column 2 ("" when the row has none)
    // The code of the selected row; "" when none is selected.
    QString BoundText() const;
    // Selects the row with this code; a code not in the list clears the selection.
    void BoundText(const QString& codigo);
    // Selects the row with this display text; none found clears the selection.
    void SelecionarPorTexto(const QString& texto);

    std::function<void()> AoGanharFoco;
    std::function<void()> AntesDeAbrir;
    std::function<void(int& keyCode, int shift)> AoTeclaBaixo;
    std::function<void(int& keyCode, int shift)> AoTeclaCima;

    void showPopup() override;

protected:
    void focusInEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    QString delimitador_ = QStringLiteral("\t");
    bool ordenar_ = false;
};

// The refresh button: a picture that acts as a button.
class BotaoAtualizar : public QWidget {
public:
    explicit BotaoAtualizar(QWidget* parent = nullptr);
    std::function<void()> Clique;
    std::function<void()> AoPassarMouse;
    unsigned long CorFundo = 0xFFFFFF;   // 0xBBGGRR, system colours allowed

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
};

// Host key code and shift state of a key event (Enter 13, F4 115, Down 40;
// shift 1, ctrl 2, alt 4).
int CodigoTeclaVB(const QKeyEvent* e);
int EstadoShiftVB(Qt::KeyboardModifiers m);

class AtualizaCombo : public QWidget, public ControleObservavel {
public:
    explicit AtualizaCombo(QWidget* parent = nullptr);
    ~AtualizaCombo() override;

    QString TipoControle() const override { return QStringLiteral("AtualizaCombo"); }

    // ---- design-time properties (plain values; changing them does not reload)
    QString Tabela;
    QString Campo1;
    QString Campo2;
    QString Mensagem;
    QString PrimeiraLinha;
    bool BotaoEsquerda = false;
    bool CarregarAoInciar = true;
    bool CarregarNoGotFocus = true;
    bool MostrarBotao = true;
    bool ZerarAoAtualizar = false;
    bool FormatarStandart = false;
    bool PrimeiraLinhaRecebidaSemParenteses = false;

    // The property bag: every property under its own name. Reading takes
    // each absent name's default, sets the theme background, passes the
    // combo's properties on and then loads (CarregarAoInciar) or puts the
    // first line alone. Writing takes the combo's properties as they are.
    void LerPropriedades(const QVariantMap& bag);
    QVariantMap GravarPropriedades() const;
    // One property of the bag by its name, without loading. setProperty()
    // with such a name (a dynamic property) comes here too, so code that
    // only knows QWidget can set "BackColorImage" or "BackColor".
    bool DefinirPropriedade(const QString& nome, const QVariant& valor);

    // ---- run-time properties
    // -1 with no row selected or a row without a numeric code.
    long Codigo() const;
    void Codigo(long codigo);
    // The code as text, "-1" with no row selected; writing raises Click.
    QString Value() const;
    void Value(const QString& codigo);
    QString Text() const;
    void Text(const QString& texto);
    int ListIndex() const;
    void ListIndex(int indice);
    int ListCount() const;
    bool DataChanged() const { return dataChanged_; }
    void DataChanged(bool v) { dataChanged_ = v; }
    QString DataField() const { return dataField_; }
    void DataField(const QString& v) { dataField_ = v; }
    bool Enabled() const;
    void Enabled(bool v);
    unsigned long BackColor() const { return backColor_; }
    void BackColor(unsigned long bgr);
    QString FontName() const;
    void FontName(const QString& nome);
    short FontSize() const;
    void FontSize(short tamanho);
    unsigned long BackColorImage() const;
    void BackColorImage(unsigned long bgr);

    // ---- methods
    void Atualizar();   // as a click on the refresh button
    void pCarregar();
    // Fills any list with the query's rows; vCampo1 takes the trade-name rule.
    void pCarregarCombo(ListaColunas& vObjeto, const QString& vTabela, QString& vCampo1, const QString& vCampo2,
                        const QString& vMensagem, const QString& vPadrao, bool vFormatarStandart,
                        bool vPrimeiraSemParenteses);

    // "campo = 'valor'" with the value quoted by the data layer: the form for
    // a value a user types or picks that a window puts into Tabela.
    static QString CondicaoTexto(const QString& campo, const QString& valorDoUsuario);

    // ---- events
    std::function<void()> Click;
    std::function<void(int& keyCode, int shift)> KeyDown;
    std::function<void(int& keyCode, int shift)> KeyUp;
    // Declared for the host's windows; the control never raises it.
    std::function<void(int button, int shift, double x, double y)> MouseDown;

    // ---- inside state, for the windows and the tests
    ComboColunas* cboAtualiza() const { return cbo_; }
    BotaoAtualizar* botAtualiza() const { return bot_; }
    bool Carregado() const { return carregado_; }
    QString UltimoSQL() const { return ultimoSQL_; }

protected:
    void resizeEvent(QResizeEvent* e) override;
    // The control's background role is Base, the combo's field: a colour
    // given to the control from outside reaches the combo.
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    void layout();
    void clicar();
    QString textoPrimeiraLinha(const QString& padrao, bool formatar, bool semParenteses) const;

    ComboColunas* cbo_;
    BotaoAtualizar* bot_;
    QLabel* lblTamanhoLetra_;
    bool carregado_ = false;
    bool dataChanged_ = false;
    bool ajustando_ = false;
    QString ultimoSQL_;
    QString dataField_;
    unsigned long backColor_ = 0xFFFFFF;
};

// A colour as 0xBBGGRR; a QVariant holding a QColor or a number.
unsigned long BgrDaCor(const QColor& c);
bool BgrDoValor(const QVariant& v, unsigned long& bgr);

} // namespace nerim::ui
