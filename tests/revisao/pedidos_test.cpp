// The requests' own rules: which failures are worth another try and when it
// comes, and the run of products without any answer that stops the review.
#include "revisao/pedidos.h"

#include <gtest/gtest.h>

#include <thread>

namespace nerim::revisao {
namespace {

// libcurl's codes of the failures below.
constexpr int kSemConexao = 7;        // CURLE_COULDNT_CONNECT
constexpr int kTempoEsgotado = 28;    // CURLE_OPERATION_TIMEDOUT
constexpr int kNadaRecebido = 52;     // CURLE_GOT_NOTHING
constexpr int kCertificado = 60;      // CURLE_PEER_FAILED_VERIFICATION
constexpr int kPassouDoLimite = 63;   // CURLE_FILESIZE_EXCEEDED

RespostaHttp semResposta(int codigoCurl) {
    RespostaHttp r;
    r.codigoCurl = codigoCurl;
    r.erro = QStringLiteral("falhou");
    return r;
}

RespostaHttp resposta(long status, const QByteArray& corpo = {}, const QString& tipo = QStringLiteral("text/xml; charset=utf-8")) {
    RespostaHttp r;
    r.concluida = true;
    r.status = status;
    r.corpo = corpo;
    r.tipoConteudo = tipo;
    return r;
}

const QByteArray kFalhaSoap =
    "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
    "<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Erro interno</faultstring></soap:Fault>"
    "</soap:Body></soap:Envelope>";

TEST(Pedidos, QuaisFalhasValemOutraTentativa) {
    struct Caso {
        const char* nome;
        RespostaHttp r;
        bool repetir;
    };
    const std::vector<Caso> casos = {
        {"connection refused", semResposta(kSemConexao), true},
        {"time-out", semResposta(kTempoEsgotado), true},
        {"connection cut", semResposta(kNadaRecebido), true},
        {"certificate not verified", semResposta(kCertificado), false},
        {"answer past the cap", semResposta(kPassouDoLimite), false},
        {"503 page", resposta(503, "<html>Service Unavailable</html>", "text/html"), true},
        {"empty 500", resposta(500), true},
        {"500 with the service's fault", resposta(500, kFalhaSoap), false},
        {"500 with an empty fault text", resposta(500, "<soap:Fault><faultstring> </faultstring></soap:Fault>"), true},
        {"404", resposta(404), false},
        {"200", resposta(200, "<ok/>"), false},
    };
    for (const Caso& c : casos) EXPECT_EQ(Repetir(c.r), c.repetir) << c.nome;
}

TEST(Pedidos, EsperaDobraACadaTentativa) {
    EXPECT_EQ(EsperaDaRepeticao(1), 500ms);
    EXPECT_EQ(EsperaDaRepeticao(2), 1000ms);
    EXPECT_EQ(EsperaDaRepeticao(3), 2000ms);
}

TEST(Pedidos, DezProdutosSeguidosSemRespostaParamARevisao) {
    FalhasSeguidas f;
    for (int i = 1; i < kFalhasDeRedeSeguidas; ++i) EXPECT_FALSE(f.registrar(semResposta(kTempoEsgotado))) << i;
    // An answer of the service itself, even its fault, breaks the run.
    EXPECT_FALSE(f.registrar(resposta(500, kFalhaSoap)));
    for (int i = 1; i < kFalhasDeRedeSeguidas; ++i) EXPECT_FALSE(f.registrar(semResposta(kSemConexao))) << i;
    const std::optional<QString> motivo = f.registrar(semResposta(kSemConexao));
    ASSERT_TRUE(motivo);
    EXPECT_TRUE(motivo->startsWith(QStringLiteral("O serviço não está respondendo: 10 produtos seguidos ficaram sem resposta "
                                                  "(o último: o serviço recusou a conexão")))
        << motivo->toStdString();
}

// The web server's 5xx pages in place of the service count as no answer;
// any other answer (a 404, the service's fault) breaks the run.
TEST(Pedidos, PaginasDeErroSeguidasTambemParamARevisao) {
    struct Caso {
        const char* nome;
        RespostaHttp r;
        const char* ultimo;  // nullptr: the run goes on
    };
    const std::vector<Caso> casos = {
        {"503 page", resposta(503, "<h2>Service Unavailable</h2>", "text/html"),
         "o último: o serviço respondeu com o status HTTP 503 (serviço indisponível), com uma página de erro)"},
        {"empty 500", resposta(500), "o último: o serviço respondeu com o status HTTP 500 (erro interno do servidor), sem mensagem)"},
        {"cut answer", semResposta(18), "o último: a conexão caiu no meio da resposta do serviço)"},
        {"404", resposta(404), nullptr},
        {"the service's fault", resposta(502, kFalhaSoap), nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        FalhasSeguidas f;
        std::optional<QString> motivo;
        for (int i = 0; i < kFalhasDeRedeSeguidas; ++i) motivo = f.registrar(c.r);
        EXPECT_EQ(motivo.has_value(), c.ultimo != nullptr);
        if (motivo && c.ultimo) {
            EXPECT_TRUE(motivo->contains(QString::fromUtf8(c.ultimo))) << motivo->toStdString();
        }
    }
}

// While as many tries in a row as there are connections fail, new products
// wait until fewer are under way; one answer opens the way again.
TEST(Pedidos, FalhasSeguidasSeguramOsProdutosNovos) {
    Pedidos p(2);
    const RespostaHttp falha = resposta(503, "<h2>Service Unavailable</h2>", "text/html");
    EmVoo a, b;
    a.ordem = 0;
    a.tentativas = 1;  // each posted once
    b.ordem = 1;
    b.tentativas = 1;
    EXPECT_TRUE(p.aceitaNovos());
    ASSERT_TRUE(p.repetirDepois(a, falha, false));
    EXPECT_TRUE(p.aceitaNovos()) << "one failed try is not a run";
    ASSERT_TRUE(p.repetirDepois(b, falha, false));
    EXPECT_FALSE(p.aceitaNovos()) << "two waiting for their retry";
    // One retry taken out (due after its wait): fewer than two under way.
    std::optional<EmVoo> vencida;
    while (!(vencida = p.repeticaoVencida())) std::this_thread::yield();
    EXPECT_TRUE(p.aceitaNovos());
    EmVoo c;
    EXPECT_FALSE(p.repetirDepois(c, resposta(200, "<ok/>"), false));
    EXPECT_TRUE(p.aceitaNovos());
}

TEST(Pedidos, RepeticaoSoDepoisDaEsperaEAteAQuartaTentativa) {
    Pedidos p(1);
    EmVoo v;
    v.codigo = QStringLiteral("789");
    const RespostaHttp tempo = semResposta(kTempoEsgotado);

    struct Caso {
        const char* nome;
        int tentativas;
        RespostaHttp r;
        bool parando;
        bool repetida;
    };
    const std::vector<Caso> recusadas = {
        {"after the fourth try", kTentativas, tempo, false, false},
        {"while the run stops", 1, tempo, true, false},
        {"a final answer", 1, resposta(404), false, false},
    };
    for (const Caso& c : recusadas) {
        v.tentativas = c.tentativas;
        EXPECT_FALSE(p.repetirDepois(v, c.r, c.parando)) << c.nome;
    }
    EXPECT_TRUE(p.semRepeticoes());
    EXPECT_EQ(p.prazo(), 200ms);

    v.tentativas = 1;
    const auto antes = Relogio::now();
    ASSERT_TRUE(p.repetirDepois(v, tempo, false));
    EXPECT_FALSE(p.semRepeticoes());
    EXPECT_LE(p.prazo(), 200ms);
    std::optional<EmVoo> vencida;
    while (!vencida && Relogio::now() - antes < 30s) {
        vencida = p.repeticaoVencida();
        if (!vencida) std::this_thread::yield();
    }
    ASSERT_TRUE(vencida);
    EXPECT_GE(Relogio::now() - antes, EsperaDaRepeticao(1));
    EXPECT_EQ(vencida->codigo, QStringLiteral("789"));
    EXPECT_TRUE(p.semRepeticoes());

    // A run that stops gives up the tries set apart.
    ASSERT_TRUE(p.repetirDepois(*vencida, tempo, false));
    const std::vector<EmVoo> desistidos = p.desistir();
    ASSERT_EQ(desistidos.size(), 1u);
    EXPECT_EQ(desistidos[0].tentativas, 1);
    EXPECT_TRUE(p.semRepeticoes());
}

} // namespace
} // namespace nerim::revisao
