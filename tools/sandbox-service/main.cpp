// nerim-sandbox-service: a local HTTPS stand-in for the tax web service, for
// the tests and the demo. See README.md beside this file.
#include "certificados.h"
#include "servico.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <csignal>
#include <sys/socket.h>
#include <pthread.h>

#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace {

using namespace sandbox;

constexpr const char *kPrograma = "nerim-sandbox-service";
// Used only when no --account is given; it is split by conta like any other.
constexpr const char *kContaPadrao = "loja0001:segredo1";

const char *const kUso =
    "usage: nerim-sandbox-service [options]\n"
    "  --port N             port on 127.0.0.1 (0, the default: any free port)\n"
    "  --bind 127.0.0.1     the only address served\n"
    "  --catalogue FILE     products answered (default: the shipped catalogo.xml)\n"
    "  --state-dir DIR      where ca.pem, the server's certificate and key and\n"
    "                       requests.log are written (default: ./sandbox-state)\n"
    "  --account USER:PASS  an accepted account; repeatable (default loja0001:segredo1)\n"
    "  --namespace URI      service namespace (default http://www.pradex.com.br/servicos/)\n"
    "  --delay-ms N         wait N ms before each answer\n"
    "  --generate N         add products 1 to N of the generated catalogue\n"
    "  --seed S             seed of the generated catalogue and of --fail-rate (default 1)\n"
    "  --fail-rate P        answer this share of requests (0 to 1) with a fault:\n"
    "                       503 page, dropped connection or empty 500, in turn\n"
    "  --fail-first N       the first N requests for each barcode get those faults\n"
    "Once listening it prints one line \"PORT <n>\" on standard output.\n";

// Parsed command line. The defaults here are the ones kUso lists.
struct Opcoes {
    int porta = 0;
    std::string endereco = "127.0.0.1";
    std::filesystem::path catalogo = NERIM_SANDBOX_CATALOGO;
    std::filesystem::path pastaEstado = "sandbox-state";
    std::vector<Conta> contas;
    std::string namespaceServico = kNamespaceServico;
    int atrasoMs = 0;
    std::uint64_t gerados = 0;
    std::uint64_t semente = 1;
    double taxaFalhas = 0;
    int falhasPrimeiras = 0;
};

// Status 2 marks usage and startup errors, and main passes 1 when the server ends by itself.
// std::exit skips unwinding, and every call in main happens either before the signal thread starts
// or after it is joined.
[[noreturn]] void sair(const std::string &mensagem, int codigo = 2) {
    std::cerr << kPrograma << ": " << mensagem << "\n";
    std::exit(codigo);
}

// strtod must consume the whole text. The negated range test also refuses NaN, since every
// comparison with NaN is false. "0.25" gives 0.25, while "1.5" or "0.5x" exits.
double fracao(const std::string &opcao, const std::string &texto) {
    char *fim = nullptr;
    const double v = std::strtod(texto.c_str(), &fim);
    if (texto.empty() || *fim != '\0' || !(v >= 0 && v <= 1))
        sair(opcao + " wants a number from 0 to 1, not \"" + texto + "\"");
    return v;
}

// p != fim refuses trailing text, so "10ms" stops at 'm' and exits. A value beyond int gives
// result_out_of_range and is refused by the same test.
int numero(const std::string &opcao, const std::string &texto, int minimo, int maximo) {
    int n = 0;
    const char *fim = texto.data() + texto.size();
    const auto [p, erro] = std::from_chars(texto.data(), fim, n);
    if (erro != std::errc() || p != fim || n < minimo || n > maximo)
        sair(opcao + " wants a whole number from " + std::to_string(minimo) + " to " + std::to_string(maximo) +
             ", not \"" + texto + "\"");
    return n;
}

// Splits at the first colon, so a password may hold colons: "a:b:c" gives user "a" and password
// "b:c". An empty user is refused; an empty password is not.
Conta conta(const std::string &texto) {
    const size_t p = texto.find(':');
    if (p == std::string::npos || p == 0) sair("--account wants USER:PASSWORD");
    return {texto.substr(0, p), texto.substr(p + 1)};
}

// Every option except --help takes exactly one value, so a last option without one is reported
// with the usage text. A repeated option overwrites the earlier value, except --account, which
// accumulates.
Opcoes lerOpcoes(int argc, char **argv) {
    Opcoes o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << kUso;
            std::exit(0);
        }
        if (i + 1 >= argc) sair("unknown option or missing value: " + a + "\n" + kUso);
        const std::string v = argv[++i];
        if (a == "--port") o.porta = numero(a, v, 0, 65535);
        else if (a == "--bind") o.endereco = v;
        else if (a == "--catalogue") o.catalogo = v;
        else if (a == "--state-dir") o.pastaEstado = v;
        else if (a == "--account") o.contas.push_back(conta(v));
        else if (a == "--namespace") o.namespaceServico = v;
        else if (a == "--delay-ms") o.atrasoMs = numero(a, v, 0, 3600 * 1000);
        else if (a == "--generate") o.gerados = static_cast<std::uint64_t>(numero(a, v, 0, 10000000));
        else if (a == "--seed") o.semente = static_cast<std::uint64_t>(numero(a, v, 0, 2147483647));
        else if (a == "--fail-rate") o.taxaFalhas = fracao(a, v);
        else if (a == "--fail-first") o.falhasPrimeiras = numero(a, v, 0, 1000);
        else sair("unknown option: " + a + "\n" + kUso);
    }
    // Loopback only: this is a test double holding made-up accounts.
    if (o.endereco != "127.0.0.1") sair("serves 127.0.0.1 only, not " + o.endereco);
    // The default is added only when no account was given, so any --account replaces it.
    if (o.contas.empty()) o.contas.push_back(conta(kContaPadrao));
    return o;
}

// Parada: set once on SIGTERM/SIGINT; handlers that wait watch it.
class Parada {
public:
    // The flag is set under the mutex, so a waiter cannot miss the change between testing its
    // predicate and sleeping. notify_all wakes every waiting handler.
    void pedir() {
        {
            std::lock_guard<std::mutex> l(m_);
            pedida_ = true;
        }
        cv_.notify_all();
    }
    bool pedida() {
        std::lock_guard<std::mutex> l(m_);
        return pedida_;
    }
    // Waits `ms` milliseconds (forever when negative) or until a stop is asked.
    void esperar(int ms) {
        // Both waits test the predicate, so a stop asked before the call returns at once and
        // spurious wakeups do not end the wait early.
        std::unique_lock<std::mutex> l(m_);
        if (ms < 0) cv_.wait(l, [&] { return pedida_; });
        else cv_.wait_for(l, std::chrono::milliseconds(ms), [&] { return pedida_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool pedida_ = false;
};

// requests.log: per request a line "----- request <n>: <bytes> body bytes", the
// request line, the headers (alphabetical, names as sent), an empty line, the
// body byte for byte and a line feed.
class RegistroPedidos {
public:
    // Truncates any log from an earlier run. It is built in main before the server starts, so a
    // failure to open it simply exits.
    explicit RegistroPedidos(const std::filesystem::path &arquivo)
        : arquivo_(arquivo), saida_(arquivo, std::ios::binary | std::ios::trunc) {
        if (!saida_) sair("cannot write " + arquivo.string());
        // It holds the passwords of the requests: owner only.
        std::error_code ec;
        // An error here goes to ec and is ignored, so the log still works where modes cannot be
        // set.
        std::filesystem::permissions(arquivo, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                     ec);
    }
    // The mutex serialises the server's worker threads, so records never interleave, and the
    // counter numbers them in arrival order. The body length is in the first line, so a reader can
    // skip bodies that hold line breaks.
    void gravar(const httplib::Request &req) {
        std::lock_guard<std::mutex> l(m_);
        saida_ << "----- request " << ++contador_ << ": " << req.body.size() << " body bytes\n"
               << req.method << " " << req.target << " " << req.version << "\n";
        for (const auto &[nome, valor] : req.headers) {
            // Added by the HTTP library, not sent by the client.
            if (nome == "REMOTE_ADDR" || nome == "REMOTE_PORT" || nome == "LOCAL_ADDR" || nome == "LOCAL_PORT")
                continue;
            saida_ << nome << ": " << valor << "\n";
        }
        saida_ << "\n";
        saida_.write(req.body.data(), static_cast<std::streamsize>(req.body.size()));
        saida_ << "\n";
        saida_.flush();
        // A write error is only reported; the request is still answered.
        if (!saida_) std::cerr << kPrograma << ": cannot write " << arquivo_ << "\n";
    }

private:
    std::filesystem::path arquivo_;
    std::ofstream saida_;
    std::mutex m_;
    unsigned long contador_ = 0;
};

// Injected faults, so clients can be tried against a service that fails now
// and then: a share of all requests (drawn from the seed, the same sequence
// every run), or each barcode's first requests.
enum class Falha { Nenhuma, Pagina503, Queda, Vazio500 };

class Falhas {
public:
    Falhas(double taxa, int primeiras, std::uint64_t semente)
        : taxa_(taxa), primeiras_(primeiras), semente_(semente) {}

    // Per-barcode faults come first. With --fail-first 2, the first two requests for a barcode get
    // kinds 0 and 1 (503 page, then dropped connection), and later ones fall through to the rate.
    // Requests with no readable barcode share the empty-string counter.
    Falha decidir(const std::string &corpo) {
        std::lock_guard<std::mutex> l(m_);
        // Counted before any check, so the rate draw for request n depends only on the seed and n.
        ++pedidos_;
        if (primeiras_ > 0) {
            int &vezes = porCodigo_[ean(corpo)];
            if (vezes < primeiras_) return tipo(static_cast<std::uint64_t>(vezes++));
        }
        if (taxa_ <= 0) return Falha::Nenhuma;
        // Seed and request count are mixed into 64 bits, and the value modulo 1000000 is compared
        // with the rate scaled by a million. With rate 0.25, values 0 to 249999 fault. The fault
        // kind comes from the high 32 bits.
        const std::uint64_t sorte = misturar(semente_ * 0x9E3779B97F4A7C15ull + pedidos_);
        if (static_cast<double>(sorte % 1000000) >= taxa_ * 1000000) return Falha::Nenhuma;
        return tipo(sorte >> 32);
    }

private:
    // Picks the fault by n modulo 3: 0 gives the 503 page, 1 the dropped connection and 2 the
    // empty 500.
    static Falha tipo(std::uint64_t n) {
        switch (n % 3) {
        case 0: return Falha::Pagina503;
        case 1: return Falha::Queda;
        default: return Falha::Vazio500;
        }
    }
    // A fixed xor-shift and multiply mix: the same x always gives the same value, which makes a
    // seed's fault sequence repeat across runs.
    static std::uint64_t misturar(std::uint64_t x) {
        x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
        x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
        return x ^ (x >> 31);
    }
    // The barcode as sent, found as text: a request too broken to read has none.
    static std::string ean(const std::string &corpo) {
        // Takes the text between the first <ean> and the first </ean>, untrimmed, so " 789 "
        // counts apart from "789". A prefixed tag such as <p:ean> is not matched.
        const size_t a = corpo.find("<ean>");
        const size_t f = corpo.find("</ean>");
        return a == std::string::npos || f == std::string::npos || f < a + 5 ? std::string() : corpo.substr(a + 5, f - a - 5);
    }

    double taxa_;
    int primeiras_;
    std::uint64_t semente_;
    std::mutex m_;
    std::uint64_t pedidos_ = 0;
    // Faults given per barcode text. With primeiras_ above zero, every distinct barcode seen gets
    // an entry.
    std::map<std::string, int> porCodigo_;
};

} // namespace

// Runs in order: options, the signal mask before any thread exists, catalogue, state folder,
// credentials, log, then the server. The listen loop runs on this thread, while a helper thread
// turns SIGTERM or SIGINT into stop().
int main(int argc, char **argv) {
    const Opcoes opcoes = lerOpcoes(argc, argv);

    // Signals are taken by one thread with sigwait; every other thread,
    // the server's included, inherits this mask.
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGTERM);
    sigaddset(&sinais, SIGINT);
    // Blocked before any thread starts, so the server's threads inherit the mask, and the signals
    // stay pending for sigtimedwait.
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
    // A client closing mid-answer would otherwise end the process on the next write; with SIGPIPE
    // ignored, that write fails instead.
    std::signal(SIGPIPE, SIG_IGN);

    Catalogo catalogo;
    try {
        // Generated products are appended after the file's, and a generated barcode repeating one
        // from the file aborts startup with status 2.
        catalogo = Catalogo::carregar(opcoes.catalogo);
        if (opcoes.gerados > 0) catalogo.gerar(opcoes.gerados, opcoes.semente);
    } catch (const std::exception &e) {
        sair(e.what());
    }

    std::error_code ec;
    std::filesystem::create_directories(opcoes.pastaEstado, ec);
    if (ec) sair("cannot create " + opcoes.pastaEstado.string() + ": " + ec.message());

    Credenciais credenciais;
    try {
        // Runs on every start, so certificates left in the folder by a previous run are replaced.
        credenciais = criarCredenciais(opcoes.pastaEstado);
    } catch (const std::exception &e) {
        sair(e.what());
    }

    Configuracao config;
    config.namespaceServico = opcoes.namespaceServico;
    config.contas = opcoes.contas;

    RegistroPedidos registro(opcoes.pastaEstado / "requests.log");
    Parada parada;
    Falhas falhas(opcoes.taxaFalhas, opcoes.falhasPrimeiras, opcoes.semente);

    // credenciais is declared earlier, so it is destroyed after the server.
    httplib::SSLServer servidor(credenciais.certificadoServidor.get(), credenciais.chaveServidor.get());
    if (!servidor.is_valid()) sair("could not set up TLS with the server certificate");
    // Requests that never get an answer hold a thread each until the stop.
    servidor.new_task_queue = [] { return new httplib::ThreadPool(32); };
    // An idle kept-alive connection is closed after 2 seconds.
    servidor.set_keep_alive_timeout(2);
    // A web server keeps a client's connection for many requests (the
    // library's default closes it after 5).
    servidor.set_keep_alive_max_count(1000);
    // Headers and body go out in separate writes: without this each answer
    // waits for the client's delayed acknowledgement (about 40 ms).
    servidor.set_tcp_nodelay(true);
    // The library's default adds SO_REUSEPORT, which would let a second
    // sandbox share a fixed --port unnoticed.
    servidor.set_socket_options([](int s) {
        const int sim = 1;
        setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    });

    // Runs on pool threads with registro, parada, falhas and catalogo shared by reference.
    // registro and falhas lock internally; catalogo and config are only read.
    servidor.Post(R"(/.*)", [&](const httplib::Request &req, httplib::Response &res) {
        registro.gravar(req);
        // The wait goes through parada, so a stop cuts a delay of up to an hour short.
        if (opcoes.atrasoMs > 0) parada.esperar(opcoes.atrasoMs);

        // Decided after logging, so requests.log holds faulted requests too, and before atender,
        // so even malformed or unauthenticated requests can be faulted.
        switch (falhas.decidir(req.body)) {
        case Falha::Nenhuma: break;
        case Falha::Pagina503: {
            const Resposta r = paginaIndisponivel();
            res.status = r.status;
            res.set_content(r.corpo, r.tipo.c_str());
            return;
        }
        case Falha::Queda:
            // Headers promise a body that never comes: the connection closes.
            res.status = 200;
            // 4096 is the Content-Length announced. The provider returns false on its first call,
            // and that return is what cuts the response off.
            res.set_content_provider(
                4096, "text/xml; charset=utf-8", [](size_t, size_t, httplib::DataSink &) { return false; });
            return;
        // No content is set, so the 500 goes out with an empty body.
        case Falha::Vazio500: res.status = 500; return;
        }

        Pedido pedido;
        pedido.contentType = req.get_header_value("Content-Type");
        // soapAction stays unset only when the header is absent. A present but empty header
        // arrives as an empty string, and atender answers the two cases with different faults.
        if (req.has_header("SOAPAction")) pedido.soapAction = req.get_header_value("SOAPAction");
        pedido.corpo = req.body;
        Resposta resposta = atender(catalogo, config, pedido);

        // The worker is held until shutdown. This 503 with Connection: close is written only after
        // the stop wakes it.
        if (resposta.semResposta) {
            parada.esperar(-1);
            res.status = 503;
            res.set_header("Connection", "close");
            return;
        }
        res.status = resposta.status;
        res.set_header("Cache-Control", "private");
        // A response with no body, such as 400, 415 or the empty 500, goes out without content or
        // content type.
        if (!resposta.corpo.empty()) res.set_content(resposta.corpo, resposta.tipo.c_str());
    });

    int porta = opcoes.porta;
    if (porta == 0) {
        // Port 0 lets the kernel choose. The chosen port is returned and printed below for the
        // caller.
        porta = servidor.bind_to_any_port(opcoes.endereco);
        if (porta <= 0) sair("cannot listen on " + opcoes.endereco);
    } else if (!servidor.bind_to_port(opcoes.endereco.c_str(), porta)) {
        sair("cannot listen on " + opcoes.endereco + ":" + std::to_string(porta));
    }

    std::atomic<bool> terminou{false};
    // sigtimedwait wakes every 100 ms, so the thread sees terminou and exits even when no signal
    // comes, for instance when the loop ends by itself.
    std::thread sinalizador([&] {
        const timespec passo{0, 100 * 1000 * 1000};
        while (!terminou) {
            const int s = sigtimedwait(&sinais, nullptr, &passo);
            if (s == SIGTERM || s == SIGINT) {
                std::cerr << kPrograma << ": stopping on " << (s == SIGTERM ? "SIGTERM" : "SIGINT") << "\n";
                parada.pedir();
                break;
            }
        }
        // stop() is a no-op until the listen loop runs: repeat until it ends.
        while (!terminou) {
            servidor.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    std::cerr << kPrograma << ": https://127.0.0.1:" << porta << kCaminho << " (any path answers), CA "
              << (opcoes.pastaEstado / "ca.pem").string() << ", " << catalogo.produtos().size() << " products\n";
    // Flushed explicitly, since stdout to a pipe is fully buffered and a caller waiting for the
    // PORT line would otherwise block.
    std::printf("PORT %d\n", porta);
    std::fflush(stdout);

    // Blocks until stop() or a failure, and a false result counts as a failure only when no stop
    // was asked.
    const bool ok = servidor.listen_after_bind();
    // Read before the pedir call below, so it separates a signal-driven stop from the loop ending
    // by itself.
    const bool pedida = parada.pedida();
    if (SSL_CTX *ctx = servidor.ssl_context())
        std::cerr << kPrograma << ": tls: " << SSL_CTX_sess_accept_good(ctx) << " handshakes, "
                  << SSL_CTX_sess_hits(ctx) << " resumed\n";
    // terminou ends both loops of the signal thread, and pedir wakes any handler still waiting in
    // parada so the pool can finish.
    terminou = true;
    parada.pedir();
    sinalizador.join();
    // Status 1 marks a server that ended without a signal; a stop on SIGTERM or SIGINT returns 0.
    if (!ok && !pedida) sair("the server stopped unexpectedly", 1);
    return 0;
}
