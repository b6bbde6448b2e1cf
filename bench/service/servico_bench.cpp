// One consultation's cost: Func_Post_WebService (request built, posted over
// verified HTTPS to the sandbox, answer stored in the history of a real host
// file) against a plain curl POST of the same body with the same two headers,
// and its parts: the transport alone, libcurl in process (a new handle each
// time, as the module does, and one kept handle whose connection is reused),
// the history INSERT alone; the TLS trust store (the system's whole CA
// bundle against its folder of hashed certificates: both fail to verify the
// sandbox, whose CA is not the system's, so the difference is the store's
// loading); and, for the start-up, the password's hash and opening the host
// file through the engine (a password already checked by this process, and
// none). Medians over N runs after one warm-up.
//   build-bench/bench/service/nerim_service_bench [N=30] [FOLDER]
// FOLDER (default: a new temporary one) holds the host file; put it on the
// disk the shop would use.
#include "servico_local.h"

#include "data/camada_basedados.h"
#include "platform/mensagens.h"
#include "service/historico.h"
#include "service/module_web.h"
#include "service/transporte_http.h"
#include "base/instalacao.h"
#include "startup/module.h"
#include "base/sessao.h"
#include "engine/internal.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

// The process environment, passed to posix_spawnp so curl runs with the same PATH and variables.
extern char** environ;

namespace {

using nerim::plataforma::Mensagem;

// Prints any message box to stderr and returns the default answer for its style, so nothing
// blocks.
class MensagensImpressas : public nerim::plataforma::IMensagens {
public:
    int mostrar(const Mensagem& m) override {
        std::fprintf(stderr, "caixa: %s\n", qPrintable(m.texto));
        return nerim::plataforma::respostaPadrao(m.estilo);
    }
};

// Takes the samples by value so sorting leaves the series in run order; odd sizes return the
// middle value, even ones the mean of the two middles, e.g. 30 runs average sorted indices 14 and
// 15.
double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A label and its per-run times in milliseconds, printed together at the end.
struct Serie {
    const char* nome;
    std::vector<double> ms;
};

// Returns every timed sample so callers can take median, min and max; the warm-up call is not
// recorded, though its side effects still happen.
std::vector<double> medir(int n, const std::function<void()>& f) {
    f(); // warm-up
    std::vector<double> v;
    QElapsedTimer t;
    for (int i = 0; i < n; ++i) {
        t.start();
        f();
        v.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
    }
    return v;
}

// libcurl write callback: appends each chunk to the QByteArray passed as WRITEDATA; returning
// exactly t*n tells libcurl all was taken, any other value would end the transfer with an error.
size_t receber(char* d, size_t t, size_t n, void* destino) {
    static_cast<QByteArray*>(destino)->append(d, static_cast<qsizetype>(t * n));
    return t * n;
}

// Connect time, TLS handshake and total, all in milliseconds.
struct Tempos {
    double conexao = 0, tls = 0, total = 0;
};

// The module's libcurl options; `h` null: a new handle (new connection).
QByteArray postarLibcurl(CURL* reutilizado, const QByteArray& url, const QByteArray& ca, const QByteArray& corpo,
                         const QByteArray& acao, Tempos* tempos = nullptr) {
    // A null `reutilizado` makes a new handle per call, so each call connects and handshakes anew;
    // a kept handle lets libcurl reuse its open connection.
    QByteArray resposta;
    CURL* h = reutilizado ? reutilizado : curl_easy_init();
    curl_slist* cab = curl_slist_append(nullptr, "Content-Type: text/xml; charset=utf-8");
    cab = curl_slist_append(cab, ("SOAPAction: " + acao).constData());
    // An empty "Expect:" and "Accept:" stop libcurl from adding its own versions of those headers,
    // so only the two headers of the curl program comparison are sent.
    cab = curl_slist_append(cab, "Expect:");
    cab = curl_slist_append(cab, "Accept:");
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, corpo.constData());
    // The size is given explicitly so libcurl does not measure the body with strlen; libcurl reads
    // from `corpo` during perform, so it must outlive this call.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corpo.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, cab);
    // A path ending in '/' is taken as a folder of hashed certificates; clearing CAINFO drops the
    // built-in bundle so only that folder is used.
    if (ca.endsWith('/')) {
        curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(h, CURLOPT_CAPATH, ca.constData());
    } else {
        curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
    }
    // Keeps libcurl from using signals, which a multithreaded Qt process needs.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &receber);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &resposta);
    // Any transfer or verification failure yields an empty answer; the two trust-store series rely
    // on this, since they always fail against the sandbox.
    if (curl_easy_perform(h) != CURLE_OK) resposta.clear();
    if (tempos) {
        curl_off_t c = 0, a = 0, t = 0;
        // The *_TIME_T values are microseconds from the start of the transfer; TLS time is the
        // handshake end minus the connect end.
        curl_easy_getinfo(h, CURLINFO_CONNECT_TIME_T, &c);
        curl_easy_getinfo(h, CURLINFO_APPCONNECT_TIME_T, &a);
        curl_easy_getinfo(h, CURLINFO_TOTAL_TIME_T, &t);
        tempos->conexao = static_cast<double>(c) / 1e3;
        tempos->tls = static_cast<double>(a - c) / 1e3;
        tempos->total = static_cast<double>(t) / 1e3;
    }
    // A kept handle is left open, with its connection cached for the next call.
    if (!reutilizado) curl_easy_cleanup(h);
    curl_slist_free_all(cab);
    return resposta;
}

// The curl program, started and waited for as a shell would.
void curlProcesso(const std::vector<std::string>& args) {
    // The argv pointers point into `args`, which must stay alive until the spawn returns.
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    // curl's stdout goes to /dev/null inside the child, so output writing does not affect the
    // timing.
    posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    if (posix_spawnp(&pid, "curl", &acoes, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&acoes);
    int estado = 0;
    // A failed curl is only reported; its time still enters the series.
    waitpid(pid, &estado, 0);
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) std::fprintf(stderr, "curl falhou\n");
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // N runs per series, 30 by default; an optional second argument sets the folder for the host
    // file.
    const int n = argc > 1 ? std::atoi(argv[1]) : 30;
    QTemporaryDir temp(argc > 2 ? QString::fromLocal8Bit(argv[2]) + "/bench-XXXXXX" : QDir::tempPath() + "/bench-XXXXXX");
    const QString pasta = temp.path() + u'/';
    nerim::plataforma::definirMensagens(std::make_unique<MensagensImpressas>());

    // The sandbox, on its own state folder.
    QProcess sandbox;
    // Port 0 lets the sandbox choose a free port, which iniciarServico reads from its "PORT <n>"
    // line.
    const QString porta = nerim::bench::iniciarServico(sandbox, QStringLiteral(NERIM_SANDBOX),
                                                       {"--port", "0", "--state-dir", pasta + "sandbox"});
    if (porta.isEmpty()) {
        std::fprintf(stderr, "the sandbox did not start\n");
        return 1;
    }
    const QString ca = pasta + "sandbox/ca.pem";
    const QString codigo = QStringLiteral("7891000100011");
    const QString caminho = nerim::bench::prepararModulo(pasta, codigo, porta, ca);
    const auto& cfg = nerim::Config_Servico;

    // The request is built once so the libcurl and curl program series post exactly the bytes the
    // module would; the file feeds curl's --data-binary, which sends it unchanged.
    const QString pedido = nerim::Func_Monta_XML_Para_Post_Pradex(cfg.Usuario, cfg.Senha, codigo, {});
    const QByteArray corpo = pedido.toUtf8();
    const QByteArray url = cfg.URL.toUtf8(), acao = cfg.SOAPAction.toUtf8(), caBytes = ca.toUtf8();
    QFile arquivoCorpo(pasta + "corpo.xml");
    arquivoCorpo.open(QIODevice::WriteOnly);
    arquivoCorpo.write(corpo);
    arquivoCorpo.close();

    // The one consultation as the window makes it.
    QString resposta200;
    std::vector<Serie> series;
    // series[0]: the whole module path, building its own request each run as the window does.
    series.push_back({"Func_Post_WebService (module, history INSERT)", medir(n, [&] {
                          QString m;
                          const QString x = nerim::Func_Monta_XML_Para_Post_Pradex(cfg.Usuario, cfg.Senha, codigo, {});
                          resposta200 = nerim::Func_Post_WebService(cfg.URL, cfg.SOAPAction, x, m);
                          if (resposta200.isEmpty()) std::fprintf(stderr, "empty answer\n");
                      })});
    nerim::PedidoHttp p;
    p.url = cfg.URL;
    // The same two headers as libcurl and the curl program send.
    p.cabecalhos = {QStringLiteral("Content-Type: text/xml; charset=utf-8"), QStringLiteral("SOAPAction: ") + cfg.SOAPAction};
    p.corpo = corpo;
    p.certificadoCA = ca;
    QByteArray corpo200;
    // corpo200 keeps the last answer body; the history INSERT series below stores that body.
    series.push_back({"PostarHttp (module transport: worker + event loop)", medir(n, [&] {
                          corpo200 = nerim::PostarHttp(p).corpo;
                      })});
    // libcurl's global setup, needed before this file's own easy handles are created.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    std::vector<Tempos> tempos;
    // Each call, warm-up included, appends its Tempos, so `tempos` ends with n+1 entries.
    series.push_back({"libcurl in process, new handle", medir(n, [&] {
                          Tempos t;
                          postarLibcurl(nullptr, url, caBytes, corpo, acao, &t);
                          tempos.push_back(t);
                      })});
    // After the warm-up opens the connection, the timed runs reuse it and skip the TLS handshake.
    CURL* mantido = curl_easy_init();
    series.push_back({"libcurl in process, kept handle (no handshake)", medir(n, [&] {
                          postarLibcurl(mantido, url, caBytes, corpo, acao);
                      })});
    curl_easy_cleanup(mantido);
    // The sandbox's CA is in neither system store, so both posts fail verification; their
    // difference is the time to load each store.
    series.push_back({"TLS trust: system CA bundle (fails on the sandbox)", medir(n, [&] {
                          postarLibcurl(nullptr, url, "/etc/ssl/certs/ca-certificates.crt", corpo, acao);
                      })});
    series.push_back({"TLS trust: system hashed folder (fails on the sandbox)", medir(n, [&] {
                          postarLibcurl(nullptr, url, "/etc/ssl/certs/", corpo, acao);
                      })});
    series.push_back({"history INSERT alone (Sub_Incluir_Historico_Pradex)", medir(n, [&] {
                          QString r = QString::fromUtf8(corpo200), m;
                          nerim::Sub_Incluir_Historico_Pradex(r, m);
                      })});
    // The same URL, CA file, headers and body as the module's post, run as a separate program.
    const std::vector<std::string> args = {"curl", "-sS", "-o", "/dev/null", "--cacert", ca.toStdString(),
                                           "-H", "Content-Type: text/xml; charset=utf-8",
                                           "-H", ("SOAPAction: " + cfg.SOAPAction).toStdString(),
                                           "--data-binary", ("@" + pasta + "corpo.xml").toStdString(),
                                           cfg.URL.toStdString()};
    series.push_back({"curl program (spawn + wait)", medir(n, [&] { curlProcesso(args); })});
    // Only process start and exit, to separate spawn cost from the POST in the series above.
    series.push_back({"curl --version (process start alone)", medir(n, [&] {
                          curlProcesso({"curl", "--version"});
                      })});

    // Opening the host file (a second connection, as a new process does).
    const QString semSenha = pasta + "SEMSENHA.MDB";
    // A second host file created with `false`, for the open without a password below.
    nerim::bench::criarBancoHost(semSenha, codigo, false);
    // 60 000 iterations with a fixed 16-byte salt of 'x', to time the hashing cost alone.
    series.push_back({"password hash alone (PBKDF2-HMAC-SHA256, 60 000 iterations)", medir(n, [&] {
                          nerim::db::passwordHash(QStringLiteral("quintaxe"), QByteArray(16, 'x'), 60000);
                      })});
    // A new engine per run, so nothing is kept from one open to the next inside the engine object.
    series.push_back({"open host file, password checked before (engine)", medir(n, [&] {
                          nerim::db::DBEngine motor;
                          motor.openDatabase(caminho, false, false, QStringLiteral(";pwd=quintaxe"))->close();
                      })});
    series.push_back({"open host file without password (engine)", medir(n, [&] {
                          nerim::db::DBEngine motor;
                          motor.openDatabase(semSenha, false, false, QStringLiteral(";pwd=quintaxe"))->close();
                      })});

    std::printf("runs: %d, host file %s\n", n, qPrintable(caminho));
    // Name, then median, minimum and maximum over the N runs of each series.
    for (const Serie& s : series) std::printf("%-55s median %7.2f ms  min %7.2f  max %7.2f\n", s.nome, mediana(s.ms),
                                              *std::min_element(s.ms.begin(), s.ms.end()),
                                              *std::max_element(s.ms.begin(), s.ms.end()));
    std::vector<double> c, t, tot;
    // Starts at 1 to skip the warm-up entry recorded in `tempos`.
    for (size_t i = 1; i < tempos.size(); ++i) {
        c.push_back(tempos[i].conexao);
        t.push_back(tempos[i].tls);
        tot.push_back(tempos[i].total);
    }
    std::printf("libcurl new handle, parts: connect %.2f ms, TLS handshake %.2f ms, total %.2f ms\n", mediana(c),
                mediana(t), mediana(tot));
    // Index 7 is the curl program series and index 2 libcurl with a new handle, by the push order
    // above.
    const double mod = mediana(series[0].ms);
    std::printf("ratio module / curl program:      %.2f (goal <= 1.2)\n", mod / mediana(series[7].ms));
    std::printf("ratio module / libcurl in process: %.2f\n", mod / mediana(series[2].ms));
    nerim::LiberarBaseDados();
    // The sandbox is asked to stop, then given up to 30 seconds to exit.
    sandbox.terminate();
    sandbox.waitForFinished(30000);
    return 0;
}
