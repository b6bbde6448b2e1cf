// The history window on a real host file with stored consultations, under a
// private Xvfb.
#include "../data/apoio.h"

#include "base/sessao.h"
#include "screens/frm_historico.h"

#include <QApplication>
#include <QTimer>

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

} // namespace
} // namespace nerim::teste
