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
    // Any answer at all, even an error, breaks the run.
    EXPECT_FALSE(f.registrar(resposta(500)));
    for (int i = 1; i < kFalhasDeRedeSeguidas; ++i) EXPECT_FALSE(f.registrar(semResposta(kSemConexao))) << i;
    const std::optional<QString> motivo = f.registrar(semResposta(kSemConexao));
    ASSERT_TRUE(motivo);
    EXPECT_TRUE(motivo->startsWith(QStringLiteral("O serviço não responde (10 produtos seguidos sem resposta: falhou)")))
        << motivo->toStdString();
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
