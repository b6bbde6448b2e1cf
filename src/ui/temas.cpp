/*
 * Keeps a fixed table of themes and some process-wide presentation state: the odd-row colour, the
 * font name and size, the custom-font switch, and the module's command bars with their form.
 * Sub_Aplicar_Tema reads the employee's stored theme code, puts it in Sessao.TemaAtual and calls
 * aplicarTemaAtual. That loads the theme's style file into the bars, or falls back to kTemaReserva
 * when the file is found in neither folder, and then sets corImpar. Sub_Decorar_Formulario later
 * reads Sessao.TemaAtual through CorFundoTema and ValoresDoTema and hands each control to
 * decorarControle, which branches on the kind string from tipoDoControle. Grids decorated before
 * any theme is applied get kAzul, the initial value of corImpar.
 */
#include "ui/temas.h"

#include "data/camada_basedados.h"
#include "platform/mensagens.h"
#include "base/sessao.h"
#include "base/utilitarios.h"
#include "base/vb.h"
#include "ui/controle_observavel.h"
#include "ui/controles.h"
#include "ui/grade.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeView>

namespace nerim::temas {

namespace {

// Colours are in the 0xBBGGRR order of Tema::corImpar and are turned into Qt colours only by
// ui::CorVB at the point of use.
constexpr unsigned long kAzul = 0xFCEADC;
constexpr unsigned long kPrata = 0xEEECEA;
constexpr unsigned long kPreto = 0xE5E5E5;
constexpr unsigned long kBranco = 0xFFFFFF;
// Used as they stand, both as a window background and as the grid bevel colours; CorFundoTema
// gives kFaceBotao for every theme except kTemaPadrao.
constexpr unsigned long kFaceBotao = 0x8000000F;
constexpr unsigned long kSombraBotao = 0x80000010;

// TemaDoCodigo searches this table linearly and returns the last row for any code it does not
// find, so the code-0 row must stay last. Rows with an empty arquivo load no style file, so they
// can never trigger the fallback in aplicarTemaAtual.
const Tema kTemas[] = {
    {2890, "Azul 2007", "Dlls/Office2007.dll", "Office2007Blue.ini", 6, false, kAzul},
    {2891, "Prata 2007", "Dlls/Office2007.dll", "Office2007Silver.ini", 6, false, kPrata},
    {2892, "Preto 2007", "Dlls/Office2007.dll", "Office2007Black.ini", 6, false, kPreto},
    {2893, "Aqua 2007", "Dlls/Office2007.dll", "Office2007Aqua.ini", 6, false, kPrata},
    {2895, "Azul 2010", "Dlls/Office2010.dll", "Office2010Blue.ini", 6, true, kAzul},
    {2896, "Prata 2010", "Dlls/Office2010.dll", "Office2010Silver.ini", 6, true, kPrata},
    {2897, "Preto 2010", "Dlls/Office2010.dll", "Office2010Black.ini", 6, true, kPreto},
    {2899, "Branco 2013", "Dlls/Office2013.dll", "Office2013White.ini", 12, true, kPrata},
    {2900, "", "", "", 3, true, kAzul},
    {2901, "", "", "", 0, true, kAzul},
    {2902, "Azul 2003", "", "", 1, true, kAzul},
    {2903, "Azul 2003", "", "", 2, true, kAzul},
    {0, "", "", "", 2, false, kAzul},   // any other code
};

// Overwritten on each aplicarTemaAtual with the colour of the theme actually loaded;
// CorLinhaImparGrades and the grid branch of decorarControle read it.
unsigned long corImpar = kAzul;
// Stays empty until the first aplicarTemaAtual fills in the default family.
QString fonteNome;
int fonteTamanho = 0;
// In the code shown, only ModoFontePersonalizada(bool) changes this. While it is false,
// decorarControle and Sub_Decorar_Formulario touch no fonts.
bool fontePersonalizada = false;
// QPointer becomes null when the bars or the form are destroyed, so the test in
// Sub_Decorar_Formulario stops attaching windows to bars that no longer exist.
QPointer<ui::BarrasComando> barrasModulo;
QPointer<QWidget> formBarras;

// Applies Sessao.TemaAtual to the command bars; a missing style file turns
// it into 2902.
void aplicarTemaAtual(ui::BarrasComando& barras) {
    // The type name is compared in upper case. Any bar type other than IRIBBONBAR leaves ribbon
    // null, so the FrameTemaAtivo step is skipped.
    ui::BarraRibbon* ribbon =
        UCase(barras.TipoDaBarra()) == QStringLiteral("IRIBBONBAR") ? barras.Ribbon() : nullptr;
    // pedido refers into the static table, so it stays valid after Sessao.TemaAtual is changed
    // below.
    const Tema& pedido = TemaDoCodigo(Sessao.TemaAtual);
    QString arquivo = pedido.arquivo;
    QString secao = pedido.secao;
    int paintStyle = pedido.paintStyle;
    // Example: TemaAtual 2895 with Dlls/Office2010.dll missing from both folders. The file and
    // section are cleared, TemaAtual becomes 2902 and the paint style becomes 1. The ribbon flag
    // (true) is still taken from row 2895.
    if (!arquivo.isEmpty() && !ExisteArquivoDeEstilo(arquivo)) {
        arquivo.clear();
        secao.clear();
        Sessao.TemaAtual = kTemaReserva;
        paintStyle = 1;   // the ribbon keeps the flag of the theme asked for
    }
    if (ribbon) ribbon->FrameTemaAtivo = pedido.ribbon;
    // Without a style file the bars draw with the paint style's own look.
    barras.CarregarEstilos(arquivo, secao);
    // Read after the possible fallback, so a fallback from 2899 gives the 2902 row's kAzul and not
    // the kPrata of 2899.
    corImpar = TemaDoCodigo(Sessao.TemaAtual).corImpar;
    // Filled only while still empty or zero, so later calls keep whatever name and size are
    // already set.
    if (fonteNome.isEmpty()) fonteNome = QStringLiteral("Segoe UI");
    if (fonteTamanho == 0) fonteTamanho = 8;
    // Uses the local paintStyle, which is the fallback's 1 when the file was missing.
    barras.PaintStyle(paintStyle);
}

// The order of the checks matters. A control's own TipoControle answer wins, then a dynamic
// "TipoControle" property, then Grade, then the Qt classes. The Frame test matches the exact
// QFrame class only, so QFrame subclasses fall through to their own names.
QString tipoDoControle(QWidget* w) {
    if (auto* o = dynamic_cast<ui::ControleObservavel*>(w)) return o->TipoControle();
    const QVariant dado = w->property("TipoControle");
    if (dado.isValid()) return dado.toString();
    if (dynamic_cast<ui::Grade*>(w)) return QStringLiteral("SSDBGrid");
    if (qobject_cast<QPushButton*>(w)) return QStringLiteral("PushButton");
    if (qobject_cast<QGroupBox*>(w)) return QStringLiteral("GroupBox");
    if (qobject_cast<QCheckBox*>(w)) return QStringLiteral("CheckBox");
    if (qobject_cast<QRadioButton*>(w)) return QStringLiteral("OptionButton");
    if (qobject_cast<QLabel*>(w)) return QStringLiteral("Label");
    if (qobject_cast<QProgressBar*>(w)) return QStringLiteral("ProgressBar");
    if (qobject_cast<QTabWidget*>(w)) return QStringLiteral("TabControl");
    if (w->metaObject() == &QFrame::staticMetaObject) return QStringLiteral("Frame");
    // The class name without its namespace: "nerim::ui::Painel" gives "Painel"; a name with no ':'
    // gives -1 + 1 = 0 and is kept whole.
    QString nome = QString::fromLatin1(w->metaObject()->className());
    nome = nome.mid(nome.lastIndexOf(u':') + 1);
    return nome;
}

void fundo(QWidget* w, unsigned long cor) { ui::DefinirCorDeFundo(w, ui::CorVB(cor)); }

// A kind may match several blocks; for example, GROUPBOX gets the background and the Appearance
// property. The label, progress bar, grid, check box and tree blocks test the widget's class
// rather than the kind string, so they also apply when a "TipoControle" property names something
// else.
void decorarControle(QWidget* w, unsigned long fundoTema, const ValoresEstilo& estilo, bool vNaoAlterarGrids,
                     bool vNaoMudarFontSize) {
    const QString tipo = UCase(tipoDoControle(w));
    auto eh = [&](std::initializer_list<const char*> nomes) {
        for (const char* n : nomes)
            if (tipo == QLatin1String(n)) return true;
        return false;
    };
    // The family always follows fonteNome; the size follows fonteTamanho unless vNaoMudarFontSize
    // is set.
    if (fontePersonalizada) {
        QFont f = w->font();
        f.setFamily(fonteNome);
        if (!vNaoMudarFontSize) f.setPointSize(fonteTamanho);
        w->setFont(f);
    }
    if (eh({"PAGTOBAIXA", "GROUPBOX", "CFOP", "CURVAABC", "CBSELECAO", "ENDERECO", "PARCELASPAGAMENTO",
            "DIASSEMANA", "CHECKBOX", "OPTIONBUTTON", "FRAME"}))
        fundo(w, fundoTema);
    if (eh({"ATUALIZACOMBO"})) w->setProperty("BackColorImage", ui::CorVB(fundoTema));
    if (eh({"JUROS", "CTLCOMPETENCIA"})) w->setProperty("CorFundo", ui::CorVB(fundoTema));
    if (eh({"PUSHBUTTON", "GROUPBOX"})) w->setProperty("Appearance", estilo.appearance);
    // A tab control draws with Qt's style; its two style values are told to
    // whoever places one that reads them.
    if (eh({"TABCONTROL"})) {
        w->setProperty("EstiloA", estilo.estiloA);
        w->setProperty("EstiloB", estilo.estiloB);
    }
    if (eh({"PICTUREBOX"})) {
        w->setProperty("Appearance", 0);
        fundo(w, fundoTema);
    }
    if (eh({"FLATEDIT"})) {
        w->setProperty("Appearance", estilo.appearance);
        fundo(w, fundoTema);
    }
    if (eh({"SSPANEL"})) fundo(w, fundoTema);
    if (auto* rotulo = qobject_cast<QLabel*>(w)) rotulo->setAutoFillBackground(false);   // transparent
    if (auto* barra = qobject_cast<QProgressBar*>(w)) {
        QPalette p = barra->palette();
        p.setColor(QPalette::Highlight, ui::CorVB(0xCF9365));
        barra->setPalette(p);
        barra->setProperty("Appearance", estilo.appearance);
        barra->setProperty("Scrolling", 1);
    }
    // Skipped entirely when vNaoAlterarGrids is set. The odd-row colour is whatever the last
    // aplicarTemaAtual left in corImpar.
    if (auto* grade = dynamic_cast<ui::Grade*>(w); grade && !vNaoAlterarGrids) {
        grade->CorLinhaImpar(corImpar);
        grade->CoresBisel(kFaceBotao, kSombraBotao, kBranco, kFaceBotao);
        grade->Divisores(2, 1);
        grade->AlturaLinha(269.8583);
        grade->EstiloSelecaoLinha(0);
        grade->PermitirArrastar(false);
        grade->ContagemExata(true);
        // The header font gets fonteTamanho even when vNaoMudarFontSize is set, because that flag
        // is not consulted here.
        if (fontePersonalizada) {
            QFont f = grade->horizontalHeader()->font();
            f.setFamily(fonteNome);
            f.setPointSize(fonteTamanho);
            grade->horizontalHeader()->setFont(f);
        }
    }
    // Only in custom-font mode and only for a box with a parent. The width is the text's advance
    // in the parent's font plus 450 twips converted to pixels for this box.
    if (auto* caixa = qobject_cast<QCheckBox*>(w); caixa && fontePersonalizada && caixa->parentWidget())
        caixa->setFixedWidth(caixa->parentWidget()->fontMetrics().horizontalAdvance(caixa->text()) +
                             ui::TwipsParaPixels(450, caixa));
    if (auto* arvore = qobject_cast<QTreeView*>(w)) {
        arvore->setIndentation(ui::TwipsParaPixels(56.69292, arvore));
        arvore->setRootIsDecorated(true);   // lines at the root
        arvore->setProperty("Appearance", 0);
    }
    // indexOfMethod needs the normalized signature, so the call is made only for a HOSTCONTAINER
    // whose meta-object declares SetTemaAtual(int). The session's theme code is passed as an int.
    if (eh({"HOSTCONTAINER"}) && w->metaObject()->indexOfMethod("SetTemaAtual(int)") >= 0)
        QMetaObject::invokeMethod(w, "SetTemaAtual", Q_ARG(int, int(Sessao.TemaAtual)));
    if (eh({"GRAPH"})) {
        for (const char* p : {"AutoInc", "BorderStyle", "FontFamily", "YAxisMax"}) w->setProperty(p, 0);
        w->setProperty("Background", 15);
    }
}

} // namespace

// Linear search. Example: 2898 is not listed, so it gets the code-0 row (paint style 2, no style
// file, kAzul). Code 0 itself also lands on that row.
const Tema& TemaDoCodigo(long codigo) {
    for (const Tema& t : kTemas)
        if (t.codigo == codigo) return t;
    return kTemas[std::size(kTemas) - 1];
}

// "Dlls/Office2010.dll" gives "Office2010.dll". A name with no '/' gives -1 + 1 = 0 and comes back
// whole; an empty name stays empty.
QString NomeDoArquivo(const Tema& t) { return t.arquivo.mid(t.arquivo.lastIndexOf(u'/') + 1); }

// The process's working directory, with a trailing '/' so a relative name like "Dlls/..." can be
// appended.
QString PastaDosEstilos() { return QDir::currentPath() + u'/'; }

// The working folder is tried first. applicationDirPath needs a QCoreApplication, so without an
// instance only the working folder counts.
bool ExisteArquivoDeEstilo(const QString& arquivo) {
    if (fExisteArquivo(CaminhoInstalacao(PastaDosEstilos(), arquivo))) return true;
    // An installed module keeps its theme files beside the executable, so the
    // folder the host starts it in does not matter.
    const QCoreApplication* app = QCoreApplication::instance();
    return app && fExisteArquivo(CaminhoInstalacao(QCoreApplication::applicationDirPath() + u'/', arquivo));
}

unsigned long CorLinhaImparGrades() { return corImpar; }
QString FonteNome() { return fonteNome; }
int FonteTamanho() { return fonteTamanho; }
bool ModoFontePersonalizada() { return fontePersonalizada; }
void ModoFontePersonalizada(bool sim) { fontePersonalizada = sim; }

ui::BarrasComando* BarrasDoModulo() { return barrasModulo.data(); }

// The form given here is the one Sub_Decorar_Formulario never attaches to the bars.
void DefinirBarrasDoModulo(ui::BarrasComando* barras, QWidget* formulario) {
    barrasModulo = barras;
    formBarras = formulario;
}

void Sub_Aplicar_Tema(ui::BarrasComando& barras) {
    // The employee number is appended as a number, so the statement needs no quoting.
    const QString sql =
        QStringLiteral("SELECT TemaNerim FROM Tabela_Fun WHERE Codigo = ") + QString::number(Sessao.Numero_Funcionario);
    long guardado = 0;
    {
        auto rs = BaseDados().CONSULTA_Carregar(sql, false, true, 270);
        // A recordset that could not be obtained is raised to the caller as error 91 rather than
        // treated as "no theme".
        if (!rs) throw ErroVB(91);
        // No row, a null field or an empty text all leave guardado at 0, which means the default
        // theme. Text is converted with CLng.
        if (!rs->eof()) {
            const db::Value v = rs->value(QStringLiteral("TemaNerim"));
            if (!v.isNull() && !v.toText().isEmpty())
                guardado = v.isNumeric() ? static_cast<long>(v.toInt64()) : CLng(v.toText());
        }
    }
    // padrao is decided before the fallback, so the message below says PADRÃO or CONFIGURADO
    // according to what was asked for.
    const bool padrao = guardado == 0;
    const long escolhido = padrao ? kTemaPadrao : guardado;
    // Nothing is reloaded when the chosen theme is already current, or when the stored code is
    // negative.
    if (escolhido == Sessao.TemaAtual || escolhido <= 0) return;
    Sessao.TemaAtual = escolhido;
    aplicarTemaAtual(barras);
    // aplicarTemaAtual changes Sessao.TemaAtual only on a fallback, so an unchanged code means the
    // requested style file loaded.
    if (Sessao.TemaAtual == escolhido) return;
    const Tema& pedido = TemaDoCodigo(escolhido);
    // Example: stored 0, Office2013.dll missing. The text names the PADRÃO theme "Branco 2013",
    // the file "Office2013.dll" and the loaded theme "Azul 2003".
    plataforma::MsgBox(QStringLiteral("Não foi possível carregar o tema ") +
                           (padrao ? QStringLiteral("PADRÃO") : QStringLiteral("CONFIGURADO")) + QStringLiteral(" [") +
                           pedido.nome + QStringLiteral("], não foi encontrado o aquivo ") + NomeDoArquivo(pedido) +
                           QStringLiteral(" na pasta DLLs, foi carregado o tema [") +
                           TemaDoCodigo(Sessao.TemaAtual).nome + QStringLiteral("] que estava disponível."),
                       plataforma::vbExclamation | plataforma::vbOKOnly);
}

// Only the current code counts: after a fallback from 2899 to 2902 the background is kFaceBotao.
unsigned long CorFundoTema() { return Sessao.TemaAtual == kTemaPadrao ? kBranco : kFaceBotao; }

ValoresEstilo ValoresDoTema(long tema) {
    // Codes 2894 and 2898 lie outside both ranges, so, like 2900, 2901 and any unlisted code, they
    // get the last return.
    if ((tema >= 2890 && tema <= 2893) || (tema >= 2895 && tema <= 2897)) return {6, 12, -1};
    if (tema == 2899) return {12, 14, 2048};
    if (tema == 2902) return {4, 0, 1};
    if (tema == 2903) return {5, 0, -1};
    return {1, 0, 1};
}

// When a form is given, its controls come from ui::ControlesDoFormulario and
// vListaDeControls.controles is ignored.
void Sub_Decorar_Formulario(const ListaDeControles& vListaDeControls, bool vNaoTrocarFundoForm,
                            bool vNaoAlterarGrids, bool vSemJanela, bool vNaoMudarFontSize) {
    QWidget* form = vListaDeControls.form;
    const QList<QWidget*> controles = form ? ui::ControlesDoFormulario(form) : vListaDeControls.controles;
    const unsigned long fundoTema = CorFundoTema();
    if (form) {
        // The form named exactly "frm_Favoritos" keeps its own background and font, as does any
        // form when vNaoTrocarFundoForm is set.
        if (form->objectName() != QStringLiteral("frm_Favoritos") && !vNaoTrocarFundoForm) {
            form->setBackgroundRole(QPalette::Window);
            fundo(form, fundoTema);
            if (fontePersonalizada) {
                QFont f = form->font();
                f.setFamily(fonteNome);
                if (!vNaoMudarFontSize) f.setPointSize(fonteTamanho);
                form->setFont(f);
            }
        }
        const bool semBorda = form->windowFlags().testFlag(Qt::FramelessWindowHint);
        // A form is framed only when bars are set, it is not the bars' own form, it has a frame,
        // it is top-level and vSemJanela is false.
        if (barrasModulo && form != formBarras && !semBorda && form->isWindow() && !vSemJanela)
            barrasModulo->AnexarJanela(form);
    }
    const ValoresEstilo estilo = ValoresDoTema(Sessao.TemaAtual);
    for (QWidget* w : controles) decorarControle(w, fundoTema, estilo, vNaoAlterarGrids, vNaoMudarFontSize);
    // Runs after the controls are decorated. Forms whose name starts with "FRM_DLL_" in any case,
    // and that declare TrocarTema(), get a last call to adjust themselves.
    if (form && UCase(form->objectName().left(8)) == QStringLiteral("FRM_DLL_") &&
        form->metaObject()->indexOfMethod("TrocarTema()") >= 0)
        QMetaObject::invokeMethod(form, "TrocarTema");
}

} // namespace nerim::temas
