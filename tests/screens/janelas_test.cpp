// The module's windows on real host files, under a private Xvfb: the
// history with stored consultations, and every window filled with the
// longest texts it shows, read as a user and a screen reader would.
#include "../config/banco_host.h"
#include "../data/apoio.h"

#include "base/sessao.h"
#include "config/configbase.h"
#include "screens/comparacao.h"
#include "screens/frm_consultar.h"
#include "screens/frm_det_historico.h"
#include "screens/frm_historico.h"
#include "screens/frm_selecionar_produto.h"
#include "comparacao/linhas.h"
#include "service/module_xml.h"
#include "service/selecao_produto.h"
#include "ui/estilo.h"
#include "ui/grade.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <memory>

namespace nerim::teste {
namespace {

class JanelaHistorico : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        const QString caminho = criarBase(
            "NERIM.MDB",
            {"CREATE TABLE Tabela_Fun (Codigo INTEGER, Nome TEXT(50), TemaNerim INTEGER)",
             "INSERT INTO Tabela_Fun (Codigo, Nome) VALUES (12, 'Ana Souza')",
             "CREATE TABLE Tabela_Pro (CODIGO TEXT(30), Descricao TEXT(80))",
             "INSERT INTO Tabela_Pro (CODIGO, Descricao) VALUES ('7891000100011', 'Arroz Tipo 1 5kg')",
             "INSERT INTO Tabela_Pro (CODIGO, Descricao) VALUES ('CX-7891000100011-0012-A', "
             "'Arroz Tipo 1 5kg caixa com 12 pacotes, embalagem de transporte')",
             "CREATE TABLE Tabela_Pradex_Hist (Contador COUNTER, Codigo TEXT(20), funcionario LONG, Dia DATETIME, "
             "Atualizado YESNO, XML_Trib MEMO, MSG MEMO, Nome TEXT(50))",
             // stored out of order; one by an employee the table does not know,
             // one that only holds the service's message, one of another product
             "INSERT INTO Tabela_Pradex_Hist (Codigo, funcionario, Dia, Atualizado, XML_Trib) "
             "VALUES ('7891000100011', 12, #12/13/2026 09:00:00#, TRUE, '<produto><ncm>10063021</ncm></produto>')",
             "INSERT INTO Tabela_Pradex_Hist (Codigo, funcionario, Dia, Atualizado, XML_Trib) "
             "VALUES ('7891000100011', 99, #12/01/2026 08:00:00#, FALSE, '<produto><ncm>10063011</ncm></produto>')",
             "INSERT INTO Tabela_Pradex_Hist (Codigo, funcionario, Dia, Atualizado, MSG) "
             "VALUES ('7891000100011', 12, #12/05/2026 10:30:00#, FALSE, 'Produto não localizado')",
             "INSERT INTO Tabela_Pradex_Hist (Codigo, funcionario, Dia, Atualizado, XML_Trib) "
             "VALUES ('7891000100028', 12, #12/02/2026#, TRUE, '<produto/>')"});
        abrir(caminho);
        Sessao.Caminho_Base = caminho;
        Sessao.Codigo = "7891000100011";
    }

    // Runs the action; reports the title of a modal window it opened (closed
    // at once), or nothing.
    static QString janelaModalAberta(const std::function<void()>& acao) {
        QString titulo;
        QTimer vigia;
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            if (QWidget* m = QApplication::activeModalWidget()) {
                titulo = m->windowTitle();
                m->close();
            }
        });
        vigia.start(20);
        acao();
        return titulo;
    }
};

TEST_F(JanelaHistorico, ConsultasDoProdutoDaMaisAntigaParaAMaisNova) {
    auto* h = new frm_Historico;   // deleted without closing: closing ends the module
    EXPECT_EQ(h->txtCodigo->text(), "7891000100011");
    EXPECT_EQ(h->txtNome->text(), "Arroz Tipo 1 5kg");
    h->Sub_Carregar_Historico_Produto();
    const QStringList esperadas = {"01/12/2026 08:00:00\t\tNão", "05/12/2026 10:30:00\tAna Souza\tNão",
                                   "13/12/2026 09:00:00\tAna Souza\tSim"};
    QStringList lidas;
    for (int r = 0; r < h->Grid_Prod->Linhas(); ++r)
        lidas << h->Grid_Prod->Valor(0, r) + "\t" + h->Grid_Prod->Valor(1, r) + "\t" + h->Grid_Prod->Valor(2, r);
    EXPECT_EQ(lidas, esperadas);
    EXPECT_EQ(h->Grid_Prod->Selecionados(), std::vector<int>{0});
    // No row's XML is in the grid before the row is opened.
    for (int r = 0; r < h->Grid_Prod->Linhas(); ++r) EXPECT_EQ(h->Grid_Prod->Valor(3, r), "") << r;

    // The row holding only a message: its menu entry is off and opening it
    // does nothing; the others open the detail window.
    for (int r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        h->Grid_Prod->selectRow(r);
        h->Grid_Prod->MouseDown(2, 0, 300, 300);
        EXPECT_EQ(h->mnuDetalheXML->isEnabled(), r != 1);
        h->MnuMenu->hide();
        const QString aberta = janelaModalAberta([&] { h->Grid_Prod->DblClick(); });
        if (r == 1)
            EXPECT_EQ(aberta, QString());
        else
            EXPECT_TRUE(aberta.startsWith("Detalhes do Histórico")) << aberta.toStdString();
    }
    delete h;
}

// A database where no consultation was ever made has no history table: the
// list is empty, and no error is shown.
TEST_F(JanelaHistorico, SemNenhumaConsultaAListaFicaVazia) {
    BaseDados().BancoDados()->execute("DROP TABLE Tabela_Pradex_Hist");
    BaseDados().BASE_Refresh();
    auto* h = new frm_Historico;
    msgs->mostradas.clear();
    h->Sub_Carregar_Historico_Produto();
    EXPECT_EQ(h->Grid_Prod->Linhas(), 0);
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
    delete h;
}

// The boxes' lengths bound typing only: a longer code or name from the host
// is shown whole, not cut (a cut code would be looked up and saved wrongly).
TEST_F(JanelaHistorico, CodigoENomeLongosNaoSaoCortados) {
    Sessao.Codigo = "CX-7891000100011-0012-A";
    auto* h = new frm_Historico;
    EXPECT_EQ(h->txtCodigo->text(), "CX-7891000100011-0012-A");
    EXPECT_EQ(h->txtNome->text(), "Arroz Tipo 1 5kg caixa com 12 pacotes, embalagem de transporte");
    delete h;
}

// At the run's DPI (96, and 192 in janelas_dpi192) every window keeps its
// size in inches, every control lies inside its parent and shows its whole
// caption, and every control a user can reach has a name a screen reader
// speaks.
TEST_F(JanelaHistorico, CabemNaTelaEFalamAoLeitorDeTela) {
    struct Caso {
        const char* nome;
        double larguraTwips, alturaTwips;  // outer size less the frame
        std::function<QWidget*()> criar;
    };
    const Caso casos[] = {
        {"frm_Consultar", 8055 - 120, 6720 - 420, [] { return new frm_Consultar; }},
        {"frm_Historico", 8055 - 120, 6270 - 420, [] { return new frm_Historico; }},
        {"frm_Det_Historico", 8055 - 120, 6270 - 420, [] { return new frm_Det_Historico; }},
        {"frm_Selecionar_Produto", 8220 - 120, 5475 - 420, [] { return new frm_Selecionar_Produto; }},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        std::unique_ptr<QWidget> janela(c.criar());   // deleted without closing: closing ends the module
        const double dpiX = janela->logicalDpiX(), dpiY = janela->logicalDpiY();
        const QByteArray esperado = qgetenv("NERIM_UI_DPI");
        if (!esperado.isEmpty()) {
            EXPECT_EQ(std::lround(dpiX), esperado.toLong());
        }
        EXPECT_NEAR(janela->width(), c.larguraTwips * dpiX / 1440, 1.0);
        EXPECT_NEAR(janela->height(), c.alturaTwips * dpiY / 1440, 1.0);

        QList<QWidget*> controles;
        for (QWidget* w : janela->findChildren<QWidget*>()) {
            bool interno = false;   // parts of a grid (scroll bars, header) are the grid's own
            for (QWidget* p = w->parentWidget(); p && p != janela.get(); p = p->parentWidget())
                if (dynamic_cast<ui::Grade*>(p)) interno = true;
            if (!interno && (qobject_cast<QLabel*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QPushButton*>(w) ||
                             qobject_cast<QGroupBox*>(w) || dynamic_cast<ui::Grade*>(w)))
                controles << w;
        }
        ASSERT_FALSE(controles.isEmpty());
        for (QWidget* w : controles) {
            SCOPED_TRACE(w->objectName().toStdString());
            EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()))
                << "geometry " << w->x() << "," << w->y() << " " << w->width() << "x" << w->height();
            QString legenda;
            int folga = 0;
            if (auto* l = qobject_cast<QLabel*>(w)) legenda = l->text();
            if (auto* b = qobject_cast<QPushButton*>(w)) legenda = b->text(), folga = 8;
            legenda.remove(u'&');
            if (!legenda.isEmpty()) {
                EXPECT_LE(w->fontMetrics().horizontalAdvance(legenda) + folga, w->contentsRect().width())
                    << legenda.toStdString();
            }
            if (w->focusPolicy() != Qt::NoFocus) {
                QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
                ASSERT_NE(a, nullptr);
                EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty());
            }
        }
    }
}


// ---- every window with the longest texts it shows

// The one QTableView option a cell is drawn with (a protected member, named
// through a class derived from the view).
struct OpcaoDaCelula : QTableView {
    static QStyleOptionViewItem de(const QTableView* v, const QModelIndex& i) {
        QStyleOptionViewItem o;
        const auto iniciar = &OpcaoDaCelula::initViewItemOption;
        (v->*iniciar)(&o);
        o.rect = v->visualRect(i);
        return o;
    }
};

const QString kBaseLegalLonga = QStringLiteral(
    "Redução da base de cálculo: RICMS/RS, Livro I, art. 23, XV (cesta básica de alimentos), carga tributária de "
    "7%, conforme o Decreto 37.699/97 e as alterações posteriores");

// A proposal that differs from the product in every row (every row drawn
// bold and italic), with the longest values the service sends.
QString xmlLongo() {
    QString x = QStringLiteral("<Pradex><Produto>");
    const std::pair<const char*, QString> tags[] = {
        {"nome", QStringLiteral("ACHOCOLATADO EM PO SABOR CHOCOLATE COM LEITE E VITAMINAS 400G")},
        {"ean", QStringLiteral("7891000100011")}, {"ncm", QStringLiteral("18069000")}, {"cest", QStringLiteral("1700500")},
        {"cst_icms", QStringLiteral("20")}, {"base_icms", QStringLiteral("41.1765")}, {"aliquota_icms", QStringLiteral("17")},
        {"base_icms_varejo", QStringLiteral("41.1765")}, {"aliquota_icms_varejo", QStringLiteral("17")},
        {"perc_mva_rs", QStringLiteral("135.55")}, {"perc_mva_outros", QStringLiteral("142.48")},
        {"cst_pis", QStringLiteral("73")}, {"cst_cofins", QStringLiteral("06")}, {"base_pis_cofins", QStringLiteral("100")},
        {"aliquota_pis_real", QStringLiteral("0")}, {"aliquota_cofins_real", QStringLiteral("0")},
        {"aliquota_pis_presumido", QStringLiteral("0")}, {"aliquota_cofins_presumido", QStringLiteral("0")},
        {"base_legal_icms", kBaseLegalLonga}, {"natureza_operacao", QStringLiteral("105")},
        {"cbenef", QStringLiteral("RS020015")}, {"csosn_icms", QStringLiteral("102")},
    };
    for (const auto& [t, v] : tags) x += u'<' + QString::fromLatin1(t) + u'>' + v + QStringLiteral("</") + QString::fromLatin1(t) + u'>';
    return x + QStringLiteral("</Produto></Pradex>");
}

class JanelasCheias : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        const QString caminho = pasta + "NERIM.MDB";
        criarBancoHost(caminho);
        {
            db::DBEngine motor;
            auto banco = motor.openDatabase(caminho);
            for (const char* c : {
                     "CREATE TABLE Tabela_Pro (CODIGO TEXT(20), Descricao TEXT(50), NCM TEXT(10), CEST TEXT(9), "
                     "Situacao_Tributaria_ICM_Saida_NE TEXT(3), Base_ICM_Saida_NE DOUBLE, Aliquota_ICM_Saida_NE CURRENCY, "
                     "Margem_Valor_Agregado CURRENCY, Margem_Valor_Agregado_FE CURRENCY, "
                     "Situacao_Tributaria_PIS_Entrada TEXT(3), Base_PIS_Entrada CURRENCY, Aliquota_PIS_Entrada DOUBLE, "
                     "Aliquota_Cofins_Entrada DOUBLE, Situacao_Tributaria_PIS TEXT(3), Base_PIS CURRENCY, "
                     "Aliquota_PIS DOUBLE, Aliquota_Cofins DOUBLE, Observacao_nf MEMO, "
                     "Codigo_Natureza_Receita_PIS_Cofins TEXT(10), Cod_Beneficio_Fiscal TEXT(10), CSOSN_Simples_NE TEXT(3))",
                     "INSERT INTO TABELA_CONFIG (MINHA_UN, Senha, Situacao_Tributaria_ICM_Saida_NE, Base_ICM_Saida_NE, "
                     "Aliquota_ICM_Saida_NE, NCM) VALUES (3, 'x', '00', 100, 17, '99999999')",
                     "INSERT INTO Tabela_Pro VALUES ('7891000100011', 'Achocolatado 400g', '18063210', '1700400', '060', "
                     "100, 18, 35.5, 40.25, '50', 90, 1.65, 7.6, '01', 90, 1.65, 7.6, "
                     "'Substituição tributária: RICMS/RS, Livro III, art. 102 e seguintes, Apêndice II, Seção III, "
                     "item XXXI (produtos alimentícios)', '999', 'RS052001', '500')",
                     "INSERT INTO Tabela_Fun VALUES (12, 'MARIA APARECIDA DOS SANTOS DE OLIVEIRA FERNANDES', 0)",
                     "CREATE TABLE Tabela_Pradex_Hist (Contador COUNTER, Codigo TEXT(20), funcionario LONG, "
                     "Dia DATETIME, Atualizado YESNO, XML_Trib MEMO, MSG MEMO, Nome TEXT(50))",
                 })
                banco->execute(QString::fromUtf8(c));
            for (int i = 0; i < 30; ++i)
                banco->execute(QStringLiteral("INSERT INTO Tabela_Pradex_Hist (Codigo, funcionario, Dia, Atualizado, "
                                              "XML_Trib) VALUES ('7891000100011', %1, #12/%2/2026 23:58:59#, %3, '<x/>')")
                                   .arg(i % 3 ? 12 : 99)
                                   .arg(i % 28 + 1)
                                   .arg(i % 2 ? "TRUE" : "FALSE"));
            banco->close();
        }
        abrir(caminho);
        Sessao.Caminho_Base = caminho;
        Sessao.Codigo = "7891000100011";
        ConfigBase().SimplesNacional = true;   // 21 rows: CSOSN too
    }
    void TearDown() override {
        if (BaseDados().BancoDados()) ConfigBase().SimplesNacional = false;
        Sessao.Debugar = false;
        Produtos_Resposta.clear();
        XML_Consulta.clear();
        Base::TearDown();
    }

    // The consultation window on the screen, its first consultation done
    // (the product was consulted today: "No" takes the stored answer, no
    // post), then filled with the long proposal.
    frm_Consultar* consultaMostrada() {
        auto* j = new frm_Consultar;   // deleted without closing: closing ends the module
        j->Timer1->stop();
        msgs->respostas = {plataforma::vbNo};
        mostrar(j);
        [&] { QTRY_VERIFY(j->Grid_Prod->Linhas() > 0); }();
        std::unique_ptr<ClassLinhas> linhas = Func_Get_Obj_Linha_Grid(xmlLongo(), Sessao.Codigo);
        [&] { ASSERT_TRUE(linhas); }();
        if (linhas) PreencherComparacao(*j->Grid_Prod, *linhas);
        return j;
    }

    // The history's detail of the long proposal, on the screen.
    std::unique_ptr<frm_Det_Historico> detalheMostrado() {
        XML_Consulta = xmlLongo();
        auto d = std::make_unique<frm_Det_Historico>();
        d->Botao_Consultar_Click();
        mostrar(d.get());
        return d;
    }

    static void mostrar(QWidget* janela) {
        janela->show();
        janela->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(janela, 10000));
    }

    // Every cell and header of the grid shows its whole text: the style's
    // own measure of what the text needs fits the cell it is drawn in.
    // `semRolagem`: every column shows without scrolling sideways.
    // `linhasInteiras`: at the top no row is cut by the grid's bottom edge.
    static void nadaCortado(ui::Grade* g, bool semRolagem, bool linhasInteiras) {
        QAbstractItemModel* m = g->model();
        ASSERT_GT(m->rowCount(), 0);
        for (int c = 0; c < m->columnCount(); ++c) {
            SCOPED_TRACE("cabeçalho " + m->headerData(c, Qt::Horizontal).toString().toStdString());
            EXPECT_LE(g->horizontalHeader()->sectionSizeHint(c), g->horizontalHeader()->sectionSize(c));
        }
        if (semRolagem) {
            EXPECT_EQ(g->horizontalScrollBar()->maximum(), 0);
        }
        const QRect vista = g->viewport()->rect();
        for (int r = 0; r < m->rowCount(); ++r)
            for (int c = 0; c < m->columnCount(); ++c) {
                const QModelIndex i = m->index(r, c);
                g->scrollTo(i);
                const QStyleOptionViewItem o = OpcaoDaCelula::de(g, i);
                const QSize precisa = g->itemDelegateForIndex(i)->sizeHint(o, i);
                SCOPED_TRACE(QString("linha %1, coluna %2: \"%3\"").arg(r).arg(c).arg(i.data().toString()).toStdString());
                EXPECT_LE(precisa.width(), o.rect.width());
                EXPECT_LE(precisa.height(), o.rect.height());
                EXPECT_TRUE(vista.contains(o.rect)) << o.rect.x() << "," << o.rect.y() << " " << o.rect.width() << "x"
                                                    << o.rect.height() << " in " << vista.width() << "x" << vista.height();
            }
        if (linhasInteiras) {
            // Scrolled to the end the rows shown are whole too, the first as the last.
            g->scrollToBottom();
            for (int r = 0; r < m->rowCount(); ++r) {
                const QRect l = g->visualRect(m->index(r, 0));
                if (l.bottom() < 0 || l.top() >= vista.height()) continue;
                EXPECT_GE(l.top(), 0) << "row " << r << " cut at the top, scrolled to the end";
                EXPECT_LE(l.bottom() + 1, vista.height()) << "row " << r << " cut at the bottom, scrolled to the end";
            }
            g->scrollToTop();
            for (int r = 0; r < m->rowCount(); ++r) {
                const QRect l = g->visualRect(m->index(r, 0));
                if (l.top() >= vista.height()) break;
                EXPECT_LE(l.bottom() + 1, vista.height()) << "row " << r << " cut at the bottom";
            }
        }
        g->scrollToTop();
        g->horizontalScrollBar()->setValue(0);
    }
};

// At the run's DPI (96, and 192 in janelas_dpi192) and with the fonts the
// package depends on (the run's font configuration holds only those), the
// longest texts every window shows are whole: the labels of the comparison
// in bold italic, the legal basis, a day with its time, a long employee name,
// a 13-digit barcode, the captions.
TEST_F(JanelasCheias, NadaCortadoCabemNaTela) {
    if (qEnvironmentVariableIsSet("NERIM_FONTES_DO_PACOTE")) {
        EXPECT_EQ(QFontInfo(QApplication::font()).family(), "DejaVu Sans");
    }
    {
        SCOPED_TRACE("frm_Consultar");
        frm_Consultar* j = consultaMostrada();
        ASSERT_EQ(j->Grid_Prod->Linhas(), 19);   // rows 3 to 21
        for (int n = 0; n < j->Grid_Prod->Linhas(); ++n)
            ASSERT_EQ(j->Grid_Prod->EstiloDaCelula(0, n), "Reg_Diferente") << n;
        nadaCortado(j->Grid_Prod, true, true);
        EXPECT_LE(j->txtCodigo->fontMetrics().horizontalAdvance(j->txtCodigo->text()),
                  j->txtCodigo->contentsRect().width());
        delete j;
    }
    {
        SCOPED_TRACE("frm_Det_Historico");
        const auto d = detalheMostrado();
        nadaCortado(d->Grid_Prod, true, true);
        EXPECT_EQ(d->txtCodigo->text(), "7891000100011");
    }
    for (bool debugar : {false, true}) {
        SCOPED_TRACE(debugar ? "frm_Historico, com rastro" : "frm_Historico");
        Sessao.Debugar = debugar;
        auto* h = new frm_Historico;
        mostrar(h);
        QTRY_COMPARE(h->Grid_Prod->Linhas(), 30);
        EXPECT_EQ(h->Grid_Prod->model()->columnCount(), debugar ? 5 : 3);
        nadaCortado(h->Grid_Prod, !debugar, false);
        delete h;
    }
    for (bool debugar : {false, true}) {
        SCOPED_TRACE(debugar ? "frm_Selecionar_Produto, com rastro" : "frm_Selecionar_Produto");
        Sessao.Debugar = debugar;
        Produtos_Resposta = {
            QStringLiteral("<Produto><nome>ACHOCOLATADO EM PO SABOR CHOCOLATE COM LEITE E VITAMINAS EMBALAGEM "
                           "ECONOMICA 400G</nome><ncm>18069000</ncm><ean>7891000100011</ean></Produto>"),
            QStringLiteral("<Produto><nome>LEITE</nome><ncm>04011010</ncm><ean>17891000400029</ean></Produto>"),
        };
        frm_Selecionar_Produto e;
        mostrar(&e);
        nadaCortado(e.Grid_Produtos, !debugar, false);
    }
}

// The code and name boxes are read-only, not disabled: their text is drawn
// in the box's own colours, a screen reader is not told they are editable,
// and the user can select and copy the code.
TEST_F(JanelasCheias, CaixasSomenteLeituraSeLeemESeCopiam) {
    auto* h = new frm_Historico;
    mostrar(h);
    ASSERT_TRUE(QTest::qWaitForWindowActive(h, 10000));
    for (QLineEdit* caixa : {h->txtCodigo, h->txtNome}) {
        SCOPED_TRACE(caixa->objectName().toStdString());
        EXPECT_TRUE(caixa->isEnabled());
        EXPECT_TRUE(caixa->isReadOnly());
        EXPECT_NE(caixa->focusPolicy() & Qt::TabFocus, 0);
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(caixa);
        ASSERT_NE(a, nullptr);
        EXPECT_FALSE(a->state().editable);
        EXPECT_TRUE(a->state().readOnly);
        ASSERT_NE(a->textInterface(), nullptr);
        EXPECT_EQ(a->textInterface()->text(0, a->textInterface()->characterCount()), caixa->text());
        const QPalette p = caixa->palette();
        for (auto grupo : {QPalette::Active, QPalette::Inactive})
            EXPECT_GE(ui::Contraste(p.color(grupo, QPalette::Text), p.color(grupo, QPalette::Base)), 4.5);
    }
    h->txtCodigo->setFocus(Qt::TabFocusReason);
    h->txtCodigo->selectAll();
    h->txtCodigo->copy();
    QTRY_COMPARE(QApplication::clipboard()->text(), QStringLiteral("7891000100011"));
    delete h;
}

// Pixels a focus mark changes, and how many of them stand out 3:1 from
// what was there without the focus.
int pixelsDoFoco(const QImage& sem, const QImage& com) {
    int n = 0;
    for (int y = 0; y < std::min(sem.height(), com.height()); ++y)
        for (int x = 0; x < std::min(sem.width(), com.width()); ++x)
            if (ui::Contraste(sem.pixelColor(x, y), com.pixelColor(x, y)) >= 3.0) ++n;
    return n;
}

// The focus is seen on every kind of control the keyboard reaches: a mark
// that stands out 3:1 from the control without it, around its whole edge
// (at least its width plus its height in such pixels).
TEST_F(JanelasCheias, FocoVisivel) {
    frm_Consultar* j = consultaMostrada();
    j->Botao_Atualizar->setEnabled(true);
    ASSERT_TRUE(QTest::qWaitForWindowActive(j, 10000));
    j->Grid_Prod->selectRow(0);
    QWidget* controles[] = {j->Botao_Atualizar, j->Botao_Sair, j->txtCodigo, j->Grid_Prod};
    for (QWidget* w : controles) {
        SCOPED_TRACE(w->objectName().toStdString());
        QWidget* outro = w == j->Botao_Sair ? static_cast<QWidget*>(j->Botao_Atualizar) : j->Botao_Sair;
        QWidget* alvo = w == j->Grid_Prod ? j->Grid_Prod->viewport() : w;
        outro->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(outro->hasFocus());
        const QImage sem = alvo->grab().toImage();
        w->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(w->hasFocus());
        const QImage com = alvo->grab().toImage();
        // The grid marks its current row.
        const QSize t = w == j->Grid_Prod ? QSize(j->Grid_Prod->viewport()->width(), j->Grid_Prod->rowHeight(0))
                                          : w->size();
        EXPECT_GE(pixelsDoFoco(sem, com), (t.width() + t.height()) * com.devicePixelRatio());
    }
    delete j;
}

// Enter on a focused button presses it, in every window; Enter on the
// detail window's grid stays a key of the grid.
TEST_F(JanelasCheias, EnterNoBotaoFocado) {
    Produtos_Resposta = {QStringLiteral("<Produto><nome>A</nome></Produto>"), QStringLiteral("<Produto><nome>B</nome></Produto>")};
    frm_Consultar* j = consultaMostrada();
    j->Botao_Atualizar->setEnabled(true);
    j->GroupBoxBuscar->show();
    j->Botao_Consultar->setEnabled(true);
    auto* h = new frm_Historico;
    auto* d = new frm_Det_Historico(h);
    auto* e = new frm_Selecionar_Produto;
    const std::pair<QWidget*, std::vector<QPushButton*>> janelas[] = {
        {j, {j->Botao_Consultar, j->Botao_Atualizar, j->Botao_Sair}},
        {h, {h->Botao_Sair}},
        {d, {d->Botao_Sair}},
        {e, {e->Botao_OK, e->Botao_Sair}},
    };
    for (const auto& [janela, botoes] : janelas) {
        SCOPED_TRACE(janela->objectName().toStdString());
        mostrar(janela);
        ASSERT_TRUE(QTest::qWaitForWindowActive(janela, 10000));
        for (QPushButton* b : botoes) {
            SCOPED_TRACE(b->objectName().toStdString());
            QObject::disconnect(b, &QPushButton::clicked, nullptr, nullptr);   // what it does is not the point here
            QSignalSpy cliques(b, &QPushButton::clicked);
            b->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(b->hasFocus());
            QTest::keyClick(b, Qt::Key_Return);
            QTest::keyClick(b, Qt::Key_Enter, Qt::KeypadModifier);
            EXPECT_EQ(cliques.count(), 2);
        }
        janela->hide();
    }
    // The detail's grid: Enter does not reach a button, nothing closes.
    mostrar(d);
    XML_Consulta = xmlLongo();
    d->Botao_Consultar_Click();
    d->Grid_Prod->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(d->Grid_Prod->hasFocus());
    QSignalSpy saida(d->Botao_Sair, &QPushButton::clicked);
    QTest::keyClick(d->Grid_Prod, Qt::Key_Return);
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(saida.count(), 0);
    delete e;
    delete d;
    delete h;
    delete j;
}

// The detail window does not open exactly over the history window: a
// quarter inch below and to the right, on the screen; every window carries
// the module's icon.
// Differing rows the grid does not show whole are counted under it, where
// the eye leaves the grid: below at the top, above at the end, both between;
// nothing is said when every one is in view. In the consultation and in the
// history's detail alike.
TEST_F(JanelasCheias, DiferencasForaDaVistaSaoContadas) {
    const auto verificar = [](ui::Grade* g, QLabel* aviso, QWidget* botao) {
        const auto contar = [&](int& acima, int& abaixo) {
            acima = abaixo = 0;
            for (int r = 0; r < g->model()->rowCount(); ++r) {
                const QRect l = g->visualRect(g->model()->index(r, 0));
                if (l.top() < 0) ++acima;
                else if (l.bottom() >= g->viewport()->height()) ++abaixo;
            }
        };
        int acima = 0, abaixo = 0;
        const struct {
            const char* nome;
            std::function<void()> rolar;
        } casos[] = {
            {"no início", [&] { g->scrollToTop(); }},
            {"no meio", [&] { g->verticalScrollBar()->setValue(g->verticalScrollBar()->maximum() / 2); }},
            {"no fim", [&] { g->scrollToBottom(); }},
        };
        for (const auto& c : casos) {
            SCOPED_TRACE(c.nome);
            c.rolar();
            contar(acima, abaixo);
            ASSERT_GT(acima + abaixo, 0);
            QTRY_COMPARE(aviso->text(), TextoForaDaVista(acima, abaixo));
            EXPECT_TRUE(aviso->isVisible());
            EXPECT_TRUE(aviso->text().contains(abaixo ? "↓" : "↑"));
        }
        // The longest it says fits beside the buttons (21 rows at most).
        const QString maisLongo = TextoForaDaVista(18, 18);
        EXPECT_LE(aviso->fontMetrics().horizontalAdvance(maisLongo), aviso->contentsRect().width())
            << maisLongo.toStdString();
        EXPECT_LE(aviso->geometry().right(), botao->geometry().left());
        EXPECT_TRUE(aviso->font().bold());

        // Few rows, all in view: nothing said.
        g->RemoverTodos();
        g->AdicionarItem("NCM\t10063021\t10063029");
        g->AdicionarItem("CEST\t\t");
        ASSERT_EQ(g->EstiloDaCelula(0, 0), "Reg_Diferente");
        QTRY_VERIFY(!aviso->isVisible());
    };
    {
        SCOPED_TRACE("frm_Consultar");
        frm_Consultar* j = consultaMostrada();
        verificar(j->Grid_Prod, j->lblForaDaVista, j->Botao_Atualizar);
        delete j;
    }
    {
        SCOPED_TRACE("frm_Det_Historico");
        const auto d = detalheMostrado();
        verificar(d->Grid_Prod, d->lblForaDaVista, d->Botao_Sair);
    }
    EXPECT_EQ(TextoForaDaVista(0, 3), "↓ 3 linhas diferentes abaixo");
    EXPECT_EQ(TextoForaDaVista(1, 2), "↑ 1 linha diferente acima, ↓ 2 abaixo");
    EXPECT_EQ(TextoForaDaVista(12, 0), "↑ 12 linhas diferentes acima");
}

// A legal basis of about 390 characters: its row never outgrows the view
// (scrolled by rows it could never be read whole), its text reads from the
// left and the top while short values keep their alignment, and F2 shows the
// row whole in a read-only box.
TEST_F(JanelasCheias, BaseLegalLongaLidaInteira) {
    QString longa = kBaseLegalLonga;
    while (longa.size() < 390) longa += u' ' + kBaseLegalLonga;
    longa = longa.left(390).trimmed();
    frm_Consultar* j = consultaMostrada();
    ui::Grade* g = j->Grid_Prod;
    std::unique_ptr<ClassLinhas> linhas = Func_Get_Obj_Linha_Grid(QString(xmlLongo()).replace(kBaseLegalLonga, longa),
                                                                  Sessao.Codigo);
    ASSERT_TRUE(linhas);
    PreencherComparacao(*g, *linhas);
    int base = -1, ncm = -1;
    for (int r = 0; r < g->Linhas(); ++r) {
        if (g->Valor(0, r).startsWith("Base legal")) base = r;
        if (g->Valor(0, r) == "NCM") ncm = r;
    }
    ASSERT_GE(base, 0);
    ASSERT_GE(ncm, 0);
    ASSERT_EQ(g->Valor(2, base), longa);
    EXPECT_GT(g->rowHeight(base), g->verticalHeader()->defaultSectionSize());
    EXPECT_LE(g->rowHeight(base), g->viewport()->height());
    const int pradex = g->ColunaNaVista(2);
    EXPECT_EQ(g->model()->index(base, pradex).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignLeft | Qt::AlignTop));
    EXPECT_EQ(g->model()->index(ncm, pradex).data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
              int(Qt::AlignRight));

    ASSERT_TRUE(QTest::qWaitForWindowActive(j, 10000));
    g->selectRow(base);
    g->setFocus();
    QTRY_VERIFY(g->hasFocus());
    QString lido, titulo;
    bool somenteLeitura = false;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        QWidget* m = QApplication::activeModalWidget();
        if (!m) return;
        titulo = m->windowTitle();
        if (auto* t = m->findChild<QPlainTextEdit*>()) lido = t->toPlainText(), somenteLeitura = t->isReadOnly();
        m->close();
    });
    vigia.start(20);
    QTest::keyClick(g, Qt::Key_F2);
    QTRY_VERIFY(!titulo.isEmpty());
    EXPECT_TRUE(titulo.startsWith("Linha Inteira")) << titulo.toStdString();
    EXPECT_TRUE(somenteLeitura);
    EXPECT_TRUE(lido.contains("Pradex: " + longa)) << lido.toStdString();
    EXPECT_TRUE(lido.startsWith("Tributos: Base legal")) << lido.toStdString();
    delete j;
}

// A code and a name at the boxes' full lengths (20 and 50 characters) are
// wider than their boxes at the run's DPI (96, and 192 in janelas_dpi192):
// every window shows their start, also once Tab has selected them whole;
// the whole text is still there to select and for a screen reader.
TEST_F(JanelasCheias, CaixasCheiasMostramOInicio) {
    const QString codigo = QStringLiteral("78910001000110000012");
    const QString nome = QStringLiteral("MAMADEIRA MAM WIDE MOMENTS 270ML ROSA MENINA 2M+ X");
    ASSERT_EQ(codigo.size(), 20);
    ASSERT_EQ(nome.size(), 50);
    const QString xml = "<Pradex><Produto><nome>" + nome + "</nome><ean>" + codigo +
                        "</ean><ncm>18069000</ncm></Produto></Pradex>";
    db::Database& banco = *BaseDados().BancoDados();
    banco.execute("INSERT INTO Tabela_Pro (CODIGO, Descricao) VALUES ('" + codigo + "', '" + nome + "')");
    // Consulted today: the consultation window shows the stored answer.
    banco.execute("INSERT INTO Tabela_Pradex_Hist (Codigo, funcionario, Dia, Atualizado, XML_Trib) VALUES ('" + codigo +
                  "', 12, Now(), FALSE, '" + xml + "')");
    Sessao.Codigo = codigo;

    const auto inicioVisivel = [&](QWidget* janela, QLineEdit* caixa, const QString& esperado) {
        SCOPED_TRACE(janela->objectName().toStdString() + " " + caixa->objectName().toStdString());
        ASSERT_EQ(caixa->text(), esperado);
        EXPECT_GT(caixa->fontMetrics().horizontalAdvance(esperado), caixa->contentsRect().width())
            << "fits: the case shows nothing";
        // The cursor, at the text's start, lies at the box's left: nothing
        // before the start is scrolled away.
        const auto noInicio = [&] {
            caixa->repaint();
            EXPECT_EQ(caixa->cursorPosition(), 0);
            const QRect cursor = caixa->inputMethodQuery(Qt::ImCursorRectangle).toRect();
            EXPECT_LT(cursor.center().x(), caixa->width() / 4) << cursor.x();
        };
        noInicio();
        janela->activateWindow();
        [&] { ASSERT_TRUE(QTest::qWaitForWindowActive(janela, 10000)); }();
        caixa->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(caixa->hasFocus());
        EXPECT_EQ(caixa->selectedText(), esperado);
        noInicio();
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(caixa);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a->textInterface(), nullptr);
        EXPECT_EQ(a->textInterface()->text(0, a->textInterface()->characterCount()), esperado);
    };

    msgs->respostas = {plataforma::vbNo};   // already consulted: the stored answer
    auto* j = new frm_Consultar;             // deleted without closing: closing ends the module
    j->Timer1->stop();
    mostrar(j);
    QTRY_VERIFY(j->Grid_Prod->Linhas() > 0);
    inicioVisivel(j, j->txtCodigo, codigo);
    inicioVisivel(j, j->txtNome, nome);
    delete j;

    auto* h = new frm_Historico;
    mostrar(h);
    inicioVisivel(h, h->txtCodigo, codigo);
    inicioVisivel(h, h->txtNome, nome);

    XML_Consulta = xml;
    auto* d = new frm_Det_Historico(h);
    mostrar(d);
    QTRY_VERIFY(d->Grid_Prod->Linhas() > 0);
    inicioVisivel(d, d->txtCodigo, codigo);
    inicioVisivel(d, d->txtNome, nome);
    delete d;
    delete h;
}

TEST_F(JanelasCheias, DetalheDeslocadoEIcone) {
    auto* h = new frm_Historico;
    mostrar(h);
    auto* d = new frm_Det_Historico(h);
    mostrar(d);
    const QPoint desvio = d->pos() - h->pos();
    EXPECT_EQ(desvio, QPoint(ui::TwipsParaPixels(360, d), ui::TwipsParaPixels(360, d, true)));
    EXPECT_TRUE(d->screen()->availableGeometry().contains(d->frameGeometry()));
    frm_Selecionar_Produto e;
    auto* j = new frm_Consultar;
    j->Timer1->stop();
    for (QWidget* w : {static_cast<QWidget*>(j), static_cast<QWidget*>(h), static_cast<QWidget*>(d), static_cast<QWidget*>(&e)}) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_FALSE(w->windowIcon().isNull());
        for (int t : {16, 32, 48}) EXPECT_TRUE(w->windowIcon().availableSizes().contains(QSize(t, t))) << t;
    }
    delete j;
    delete d;
    delete h;
}

} // namespace
// The detail window compares the stored proposal with the product the
// history lists (not with the configuration's defaults); its boxes show the
// barcode and name of the stored XML.
class JanelaDetalhe : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        const QString caminho = pasta + "NERIM.MDB";
        criarBancoHost(caminho);
        {
            auto banco = MotorDAO().openDatabase(caminho, false, false, QString());
            banco->execute(kTabelaProHost);
            banco->execute("INSERT INTO TABELA_CONFIG (MINHA_UN, Senha, NCM, Situacao_Tributaria_ICM_Saida_NE) "
                           "VALUES (3, 'x', '99999999', '00')");
            banco->execute("INSERT INTO Tabela_Pro (CODIGO, Descricao, NCM, CEST, Situacao_Tributaria_ICM_Saida_NE) "
                           "VALUES ('7891000100103', 'Refrigerante Cola 2L', '22021000', '0300700', '60')");
            banco->close();
        }
        abrir(caminho);
        Sessao.Caminho_Base = caminho;
        Sessao.Codigo = "7891000100103";
        XML_Consulta = "<Pradex><Produto><ean>7891000100110</ean><nome>COLA ZERO 2L</nome><ncm>22021000</ncm>"
                       "<cest>300700</cest><cst_icms>60</cst_icms></Produto></Pradex>";
    }
    void TearDown() override {
        XML_Consulta.clear();
        Base::TearDown();
    }
};

TEST_F(JanelaDetalhe, ComparaComOProdutoDoHistorico) {
    auto d = std::make_unique<frm_Det_Historico>();
    d->Botao_Consultar_Click();
    ASSERT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
    EXPECT_EQ(d->txtCodigo->text(), "7891000100110");
    EXPECT_EQ(d->txtNome->text(), "COLA ZERO 2L");
    ui::Grade& g = *d->Grid_Prod;
    ASSERT_GE(g.Linhas(), 3);
    const struct {
        int linha;   // grid rows begin at the comparison's third
        const char* campo;
        const char* nerim;
        bool diferente;
    } esperadas[] = {
        {0, "NCM", "22021000", false},
        {1, "CEST", "0300700", false},
        {2, "ICM - Situação Tributária no estado", "60", false},
    };
    for (const auto& e : esperadas) {
        const int bm = g.BookmarkDaLinha(e.linha);
        SCOPED_TRACE(e.campo);
        EXPECT_EQ(g.Valor(0, bm), QString::fromUtf8(e.campo));
        EXPECT_EQ(g.Valor(1, bm), QString::fromUtf8(e.nerim));
        EXPECT_EQ(g.EstiloDaCelula(1, bm) == "Reg_Diferente", e.diferente);
    }
}

// The grid is filled from tab-separated texts: a tab in a value would cut it
// and add a cell. Values show as the host gets them.
TEST(GradeDeComparacao, ValoresComControlesOuBarraFicamNaSuaCelula) {
    ui::Grade grade;
    ColunasComparacao(grade);
    ClassLinhas linhas;
    linhas.Add({QStringLiteral("Descrição"), QString(), QStringLiteral("ARROZ")});
    linhas.Add({QStringLiteral("Código"), QString(), QStringLiteral("7891")});
    linhas.Add({QStringLiteral("CEST"), QStringLiteral("17\t099"), QStringLiteral("17|099\r\nATUALIZAR PRADEX:\u0085")});
    PreencherComparacao(grade, linhas);
    ASSERT_EQ(grade.Linhas(), 1);
    EXPECT_EQ(grade.Colunas(), 3);
    const int bm = grade.BookmarkDaLinha(0);
    EXPECT_EQ(grade.Valor(0, bm), QStringLiteral("CEST"));
    EXPECT_EQ(grade.Valor(1, bm), QStringLiteral("17 099"));
    EXPECT_EQ(grade.Valor(2, bm), QStringLiteral("17/099  ATUALIZAR PRADEX; "));
}

// A row differs on the values as read: a current "A" + line break + "B" shows
// as the proposed "A B" does, yet Apply would rewrite it, so it is red.
TEST(GradeDeComparacao, DiferencaDecididaNosValoresLidos) {
    ui::Grade grade;
    ColunasComparacao(grade);
    bool diferencas = false;
    grade.RowLoaded = [&](int bm) { diferencas = MarcarSeDiferente(grade, bm) || diferencas; };
    ClassLinhas linhas;
    linhas.Add({QStringLiteral("NOME"), QString(), QStringLiteral("ARROZ")});
    linhas.Add({QStringLiteral("EAN"), QString(), QStringLiteral("7891")});
    linhas.Add({QStringLiteral("Base legal"), QStringLiteral("art.\n23"), QStringLiteral("art. 23")});
    linhas.Add({QStringLiteral("NCM"), QStringLiteral("10063021"), QStringLiteral("10063021")});
    PreencherComparacao(grade, linhas);
    ASSERT_EQ(grade.Linhas(), 2);
    const int base = grade.BookmarkDaLinha(0), ncm = grade.BookmarkDaLinha(1);
    EXPECT_EQ(grade.Valor(1, base), grade.Valor(2, base)) << "shown alike";
    EXPECT_EQ(grade.EstiloDaCelula(1, base), "Reg_Diferente");
    EXPECT_NE(grade.EstiloDaCelula(1, ncm), "Reg_Diferente");
    EXPECT_TRUE(diferencas);
}

} // namespace nerim::teste
