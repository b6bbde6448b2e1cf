// The batches of history rows through the real engine on a real host file:
// rows reach the file only on commit, the products wait with them, and a
// batch falls due by size or by time.
#include "../data/apoio.h"

#include "revisao/gravacao.h"

#include <QElapsedTimer>

#include <thread>

namespace nerim::teste {
namespace {

using revisao::Desfecho;
using revisao::Lotes;
using revisao::ResultadoProduto;

class Gravacao : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        base = criarBase("NERIM.MDB", {"CREATE TABLE Linhas (Codigo TEXT(20))"});
        abrir(base);
        saida = std::tmpfile();
        ASSERT_NE(saida, nullptr);
        painel = std::make_unique<revisao::Painel>(saida, false);
    }
    void TearDown() override {
        painel.reset();
        if (saida) std::fclose(saida);
        Base::TearDown();
    }
    // Rows of the file as another connection sees them.
    long linhasNoArquivo() {
        auto db = MotorDAO().openDatabase(base, false, true, ";pwd=quintaxe");
        auto rs = db->openRecordset("SELECT Codigo FROM Linhas", db::dbOpenSnapshot);
        long n = 0;
        for (; !rs->eof(); rs->moveNext()) ++n;
        rs->close();
        db->close();
        return n;
    }
    static ResultadoProduto produto(int i) {
        ResultadoProduto r;
        r.ordem = i;
        r.codigo = QString::number(i);
        r.desfecho = Desfecho::Diferente;
        r.linhas = {{"NCM", "1", "2", true}};
        return r;
    }
    QString base;
    std::FILE* saida = nullptr;
    std::unique_ptr<revisao::Painel> painel;
};

TEST_F(Gravacao, LinhasEProdutosChegamJuntosNoCommit) {
    Lotes lotes(*painel);
    lotes.usar(true);
    ASSERT_TRUE(lotes.abrir());
    ASSERT_TRUE(lotes.aberto());
    BaseDados().BancoDados()->execute("INSERT INTO Linhas (Codigo) VALUES ('1')");
    lotes.guardar(produto(1));
    EXPECT_EQ(linhasNoArquivo(), 0) << "not before the commit";

    const Lotes::Confirmacao c = lotes.confirmar();
    EXPECT_FALSE(c.falhou);
    ASSERT_EQ(c.produtos.size(), 1u);
    EXPECT_EQ(c.produtos[0].desfecho, Desfecho::Diferente);
    EXPECT_FALSE(lotes.aberto());
    EXPECT_EQ(linhasNoArquivo(), 1);
    // Nothing open: nothing to commit.
    EXPECT_TRUE(lotes.confirmar().produtos.empty());
}

TEST_F(Gravacao, SemLotesCadaLinhaVaiNaHora) {
    Lotes lotes(*painel);
    ASSERT_TRUE(lotes.abrir());
    EXPECT_FALSE(lotes.aberto());
    BaseDados().BancoDados()->execute("INSERT INTO Linhas (Codigo) VALUES ('1')");
    EXPECT_EQ(linhasNoArquivo(), 1);
    EXPECT_FALSE(lotes.vencido());
}

TEST_F(Gravacao, LoteVencePeloTamanhoOuPeloTempo) {
    Lotes lotes(*painel);
    lotes.usar(true);
    ASSERT_TRUE(lotes.abrir());
    for (int i = 0; i < revisao::kLoteMaximo; ++i) lotes.guardar(produto(i));
    EXPECT_TRUE(lotes.vencido());
    ResultadoProduto f = produto(0);
    f.desfecho = Desfecho::Falhou;
    lotes.guardar(f);
    EXPECT_EQ(lotes.falhasPendentes(), 1);
    EXPECT_EQ(lotes.confirmar().produtos.size(), static_cast<size_t>(revisao::kLoteMaximo + 1));
    EXPECT_FALSE(lotes.vencido()) << "a closed batch is never due";

    ASSERT_TRUE(lotes.abrir());
    lotes.guardar(produto(1));
    QElapsedTimer t;
    t.start();
    while (!lotes.vencido() && t.elapsed() < 30000) std::this_thread::yield();
    EXPECT_TRUE(lotes.vencido());
    lotes.confirmar();
}

// Writes refused in a row: a full disk stops at once; any other failure
// after three in a row, a write that went through starting the count again.
TEST(FalhasDeGravacao, DiscoCheioParaNaHoraOutrasNaTerceiraSeguida) {
    using revisao::FalhasDeGravacao;
    struct Caso {
        const char* nome;
        std::vector<long> erros;  // 0: the write went through
        int paraNa;               // index of the write that stops the run; -1: none
    };
    const std::vector<Caso> casos = {
        {"disco cheio na primeira", {3026}, 0},
        {"disco cheio depois de outras", {3043, 0, 3043, 3026}, 3},
        {"tres seguidas", {3043, 3043, 3043}, 2},
        {"gravacao no meio recomeca a conta", {3043, 3043, 0, 3043, 3043}, -1},
        {"numeros diferentes tambem contam", {3043, 3163, 3051}, 2},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        FalhasDeGravacao f;
        int parou = -1;
        std::optional<QString> motivo;
        for (int i = 0; i < static_cast<int>(c.erros.size()) && parou < 0; ++i) {
            motivo = f.registrar(c.erros[static_cast<size_t>(i)], db::errorDescription(c.erros[static_cast<size_t>(i)]));
            if (motivo) parou = i;
        }
        EXPECT_EQ(parou, c.paraNa);
        if (!motivo) continue;
        const long ultimo = c.erros[static_cast<size_t>(parou)];
        // The common engine errors in Portuguese (the engine's text goes
        // to the log), the others as the engine words them.
        const QString dito = ultimo == 3026 ? QStringLiteral("não há espaço no disco")
                             : ultimo == 3043 ? QStringLiteral("erro de disco ou de rede")
                                              : db::errorDescription(ultimo);
        EXPECT_TRUE(motivo->contains(QStringLiteral("(erro %1: %2)").arg(ultimo).arg(dito))) << motivo->toStdString();
        EXPECT_EQ(motivo->startsWith(QStringLiteral("O disco da base de dados está cheio")), ultimo == 3026)
            << motivo->toStdString();
    }
}

} // namespace
} // namespace nerim::teste
