#pragma once
// The requests: many posts at once on one pool of connections, a passing
// failure tried again after a wait, and the run of products without any
// answer that takes the service for gone.
#include "service/transporte_http.h"

#include <QString>

#include <chrono>
#include <map>
#include <optional>
#include <unordered_map>
#include <vector>

namespace nerim::revisao {

using namespace std::chrono_literals;
using Relogio = std::chrono::steady_clock;

inline constexpr int kTentativas = 4;                     // the first and three more
inline constexpr auto kPrimeiraEspera = 500ms;            // doubled at each try
inline constexpr int kFalhasDeRedeSeguidas = 10;          // then the service is taken for gone

// A product's request, from its first try to its answer.
struct EmVoo {
    qsizetype ordem = 0;
    QString codigo;
    QString pedido;          // the request document
    PedidoHttp http;
    int tentativas = 0;
};

// The product's request as the window posts it; false with the reason.
bool PrepararPedido(qsizetype ordem, const QString& codigo, EmVoo& v, QString& erro);

// Worth another try: no answer (a time-out, a connection refused or cut), or
// a server error without the service's own fault (a 503 page, an empty 500).
bool Repetir(const RespostaHttp& r);
// The wait before the next try, after `tentativas` tries.
std::chrono::milliseconds EsperaDaRepeticao(int tentativas);

// Why an exchange brought no answer, as a sentence.
QString SemResposta(const RespostaHttp& http);

// Products in a row with no answer at all, or only the web server's 5xx
// pages in place of the service's.
class FalhasSeguidas {
public:
    // Why the run stops, once this answer makes the run too long.
    std::optional<QString> registrar(const RespostaHttp& http);

private:
    int seguidas_ = 0;
};

class Pedidos {
public:
    explicit Pedidos(int paralelo);

    // A few wait behind the running ones, keeping the connections busy while
    // this thread stores and compares.
    bool cheia() const { return static_cast<qsizetype>(emVoo_.size()) >= fila_; }
    bool vazia() const { return emVoo_.empty(); }
    bool semRepeticoes() const { return repeticoes_.empty(); }
    // Once as many tries in a row as there are connections failed, no more
    // than that many products are worked on at once until an answer comes:
    // a service that is down is not asked for the whole catalogue, three
    // times over, before the run can tell it is gone.
    bool aceitaNovos() const;
    // A try whose wait is over, taken from those waiting.
    std::optional<EmVoo> repeticaoVencida();
    void postar(EmVoo v);
    // Sets another try apart when it is worth it (not while the run stops);
    // false: the answer is the product's last.
    bool repetirDepois(EmVoo& v, const RespostaHttp& http, bool parando);
    // How long to wait for answers: a while, less when a try falls due.
    std::chrono::milliseconds prazo() const;
    // The answers that arrive within `prazo`, each handed to `tratar`.
    template <typename F>
    void receber(std::chrono::milliseconds prazo, F&& tratar) {
        for (PostagensParalelas::Concluida& c : rede_.aguardar(prazo)) {
            auto it = emVoo_.find(c.id);
            if (it == emVoo_.end()) continue;
            EmVoo v = std::move(it->second);
            emVoo_.erase(it);
            tratar(v, c.resposta);
        }
    }
    // The posts not started yet, then the tries set apart: all given up.
    std::vector<EmVoo> desistir();

private:
    PostagensParalelas rede_;
    qsizetype paralelo_;
    qsizetype fila_;
    qsizetype tentativasFalhas_ = 0;
    std::unordered_map<std::uint64_t, EmVoo> emVoo_;
    std::multimap<Relogio::time_point, EmVoo> repeticoes_;
};

} // namespace nerim::revisao
