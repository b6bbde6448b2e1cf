/*
 * Builds each product's post from the shared service settings and drives it through a pool of
 * parallel transfers. Pedidos keeps the posts in flight keyed by their order number, and the tries
 * set apart in a multimap ordered by due time. Its calls form a cycle: take a due try with
 * repeticaoVencida, post new or repeated requests, wait prazo() in receber, and for each answer
 * ask repetirDepois whether to try again. FalhasSeguidas reads the same answers and produces the
 * sentence that stops the run; desistir empties both queues.
 */
#include "revisao/pedidos.h"

#include "revisao/textos.h"

#include "base/sessao.h"
#include "base/vb.h"
#include "service/leitura_resposta.h"
#include "service/module_web.h"
#include "service/module_xml.h"

#include <algorithm>

namespace nerim::revisao {

bool PrepararPedido(qsizetype ordem, const QString& codigo, EmVoo& v, QString& erro) {
    v.ordem = ordem;
    v.codigo = codigo;
    v.pedido = Func_Monta_XML_Para_Post_Pradex(Config_Servico.Usuario, Config_Servico.Senha, v.codigo, QString());
    return Func_Preparar_Post_Pradex(Config_Servico.URL, Config_Servico.SOAPAction, v.pedido, v.http, erro);
}

bool Repetir(const RespostaHttp& r) { return FalhaPassageira(r) || ServicoIndisponivel(r); }

// Doubles from 500 ms: after 1 try 500 ms, after 2 tries 1 s, after 3 tries 2 s. tentativas is at
// least 1 because postar counts a try before it is sent.
std::chrono::milliseconds EsperaDaRepeticao(int tentativas) { return kPrimeiraEspera * (1 << (tentativas - 1)); }

QString SemResposta(const RespostaHttp& http) {
    // A finished exchange has a status, so the sentence names it and whether a body came;
    // otherwise the network failure is worded from the curl code and the transport's error text.
    if (http.concluida)
        return QStringLiteral("O serviço respondeu com o status HTTP ") + StatusEmPalavras(http.status) +
               (http.corpo.trimmed().isEmpty() ? QStringLiteral(", sem mensagem") : QStringLiteral(", com uma página de erro"));
    return FalhaDeRede(http.codigoCurl, QStringLiteral("Falha na comunicação com o serviço: ") + http.erro);
}

std::optional<QString> FalhasSeguidas::registrar(const RespostaHttp& http) {
    // A web server answering 5xx pages for a service that is down is no
    // better than a refused connection.
    if (http.concluida && !ServicoIndisponivel(http)) {
        seguidas_ = 0;
        return std::nullopt;
    }
    // The tenth product in a row without an answer returns the stop sentence, and each later one
    // does too until an answer sets the count back to 0.
    if (++seguidas_ < kFalhasDeRedeSeguidas) return std::nullopt;
    QString ultima = SemResposta(http);
    // Lowercased so the sentence reads on after "o último:".
    if (!ultima.isEmpty()) ultima[0] = ultima[0].toLower();
    return QStringLiteral("O serviço não está respondendo: %1 produtos seguidos ficaram sem resposta (o último: %2). A "
                          "revisão parou; rode de novo quando ele voltar: o que já foi consultado hoje não é pedido outra "
                          "vez.")
        .arg(seguidas_)
        .arg(ultima);
}

// The answers are checked and read on the transfers' thread, beside the
// database's.
Pedidos::Pedidos(int paralelo) : rede_(paralelo, Func_Analisar_Ao_Lado), paralelo_(paralelo), fila_(2 * static_cast<qsizetype>(paralelo)) {}

bool Pedidos::aceitaNovos() const {
    // Example with paralelo 4: after 4 failed tries in a row, a new product is taken only while
    // fewer than 4 are in flight or waiting for another try.
    return tentativasFalhas_ < paralelo_ ||
           static_cast<qsizetype>(emVoo_.size() + repeticoes_.size()) < paralelo_;
}

std::optional<EmVoo> Pedidos::repeticaoVencida() {
    if (repeticoes_.empty() || repeticoes_.begin()->first > Relogio::now()) return std::nullopt;
    EmVoo v = std::move(repeticoes_.begin()->second);
    repeticoes_.erase(repeticoes_.begin());
    return v;
}

void Pedidos::postar(EmVoo v) {
    ++v.tentativas;
    // The order doubles as the transfer's id, so it must be unique among the posts in flight;
    // emplace leaves an existing entry in place.
    const auto id = static_cast<std::uint64_t>(v.ordem);
    rede_.postar(id, v.http);
    emVoo_.emplace(id, std::move(v));
}

bool Pedidos::repetirDepois(EmVoo& v, const RespostaHttp& http, bool parando) {
    // Counted before the give-up check, so a product's last failed try still counts for
    // aceitaNovos; any other answer sets the count to 0.
    tentativasFalhas_ = Repetir(http) ? tentativasFalhas_ + 1 : 0;
    // v is moved only when this returns true; on false the caller still holds the product to
    // record its final answer.
    if (v.tentativas >= kTentativas || !Repetir(http) || parando) return false;
    repeticoes_.emplace(Relogio::now() + EsperaDaRepeticao(v.tentativas), std::move(v));
    return true;
}

std::chrono::milliseconds Pedidos::prazo() const {
    if (repeticoes_.empty()) return 200ms;
    // At most 200 ms, and 0 when a try is already due, so receber does not block past it.
    return std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(repeticoes_.begin()->first - Relogio::now()),
                      0ms, 200ms);
}

std::vector<EmVoo> Pedidos::desistir() {
    std::vector<EmVoo> desistidos;
    // Only posts the pool had not started are given up; those already sent stay in emVoo_ and
    // still arrive through receber.
    for (std::uint64_t id : rede_.desistirDasNaoIniciadas()) {
        auto it = emVoo_.find(id);
        desistidos.push_back(std::move(it->second));
        emVoo_.erase(it);
    }
    for (auto& [quando, v] : repeticoes_) desistidos.push_back(std::move(v));
    repeticoes_.clear();
    return desistidos;
}

} // namespace nerim::revisao
