#pragma once
// Business-unit check combo shared with the host's windows: a closed face
// that shows the marked units, an arrow that opens a list of the units (all,
// or those the employee may use), check boxes and an "(Todas)" line when
// several may be marked. The marked codes come back as "1,2".
//
// The list lives inside the control, above or below the face; the control's
// mask covers only what is shown, so the window under the empty part stays
// clickable.
#include "ui/controle_observavel.h"

#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>
#include <QVariantMap>
#include <QWidget>

#include <functional>

namespace nerim::ui {

class ComboCheckUN : public QWidget, public ControleObservavel {
public:
    explicit ComboCheckUN(QWidget* parent = nullptr);
    ~ComboCheckUN() override;

    QString TipoControle() const override { return QStringLiteral("ComboCheckUN"); }

    // ---- property bag (same names; absent names take their defaults)
    void LerPropriedades(const QVariantMap& bag);
    QVariantMap GravarPropriedades() const;
    // One property of the bag by its name; setProperty() with such a name
    // (a dynamic property) comes here too.
    bool DefinirPropriedade(const QString& nome, const QVariant& valor);

    // ---- design-time / plain properties
    bool MultiplaSelecao = true;
    short ItensNaLista = 8;
    bool Nao_Mostrar_Concentradora = false;
    bool ListaParaBaixo() const { return listaParaBaixo_; }
    void ListaParaBaixo(bool v);   // lays the control out again
    bool Enabled() const;
    void Enabled(bool v);          // face, arrow and label
    unsigned long BackColor() const { return backColor_; }
    void BackColor(unsigned long bgr);   // face and label
    QString FontName() const;
    void FontName(const QString& nome);  // face, label and both lists
    short FontSize() const;
    void FontSize(short tamanho);

    // ---- run-time properties
    // The marked codes ("1,2"), "-1" when none is shown.
    QString UNsMarcadas() const;
    // Empty: the initial units. Otherwise exactly the listed codes that are in
    // the list; a text naming none of them keeps the marks as they are.
    void UNsMarcadas(const QString& codigos);
    // -1 with every unit marked (multiple selection), else the first marked code.
    short Value() const;
    void Value(short codigo);
    QString Text() const;
    bool TodasMarcadas() const;
    void TodasMarcadas(bool marcar);
    short QuantasMarcadas() const;

    // ---- methods
    void pCarregaCboUnidadeNegocio(long vTipoPermissao, bool vSemTodas, bool vMinhaUN);
    void MarcarUNInicial();
    void pFecharLista(bool vFechar) override;

    // ---- event
    std::function<void()> Change;

    // ---- inside parts, for the decoration and the tests
    QFrame* picCombo() const { return face_; }
    QToolButton* Seta() const { return seta_; }
    QLabel* lblMarcadas() const { return lbl_; }
    QString Tag() const { return tag_; }
    QListWidget* lstSelecionadas() const { return lstSel_; }
    QListWidget* lstMarcadas() const { return lstMarc_; }
    QListWidget* ListaEmUso() const { return lista_; }
    bool ListaAberta() const;
    // Opens a closed list, closes an open one (the arrow, clicks and keys on the face).
    void AbrirFecharLista();
    // Height of the list when open, in twips.
    double AlturaDaLista() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* alvo, QEvent* e) override;
    // The face and the label take the control's background (its Window
    // colour), also when it is given from outside.
    void changeEvent(QEvent* e) override;
    bool event(QEvent* e) override;

private:
    void layout();
    void atualizarMascara();
    void escolherLista();
    int itemDoCodigo(long codigo) const;
    long codigoDoItem(int i) const;
    bool marcado(int i) const;
    // Changes a mark; outside a bulk update this runs the display update.
    void marcar(int i, bool m);
    void marcarSemAviso(int i, bool m);
    void limparMarcas();
    void atualizarExibicao(int indice);
    int primeiraUnidade() const { return MultiplaSelecao ? 1 : 0; }
    void focoDoRosto(bool tem);
    void habilitarRosto(bool v);   // face and arrow, and whether the control takes the focus
    void esconderLista();

    QFrame* face_;
    QToolButton* seta_;
    QLabel* lbl_;
    QListWidget* lstSel_;
    QListWidget* lstMarc_;
    QListWidget* lista_;
    QString tag_;
    bool semTodas_ = false;
    bool minhaUN_ = false;
    bool emMassa_ = false;
    bool mudandoPorCodigo_ = false;
    bool listaParaBaixo_ = false;
    bool desabilitadoPorListaVazia_ = false;
    bool ajustando_ = false;
    bool duploClique_ = false;
    unsigned long backColor_ = 0xFFFFFF;
    QMetaObject::Connection focoDaAplicacao_;
};

} // namespace nerim::ui
