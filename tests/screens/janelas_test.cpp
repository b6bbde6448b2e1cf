// The history window on a real host file with stored consultations, under a
// private Xvfb.
#include "../config/banco_host.h"
#include "../data/apoio.h"

#include "base/sessao.h"
#include "screens/comparacao.h"
#include "screens/frm_consultar.h"
#include "screens/linhas.h"
#include "screens/frm_det_historico.h"
#include "screens/frm_historico.h"
#include "screens/frm_selecionar_produto.h"
#include "ui/grade.h"

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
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
    EXPECT_EQ(grade.Valor(2, bm), QStringLiteral("17/099  ATUALIZAR PRADEX: "));
}

} // namespace
} // namespace nerim::teste
