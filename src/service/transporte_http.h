#pragma once
// One HTTPS POST with libcurl: exactly the headers given (besides what HTTP
// itself needs), TLS verified, bounded by the connect and total time-outs.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace nerim {

class MascaraDeSegredos;
struct AnalisePrevia;

// The secrets to mask in what the exchange itself says (libcurl's error, a
// redirect's address). It does not make a request another one.
struct MascaraDaTroca {
    std::shared_ptr<const MascaraDeSegredos> mascara;
    bool operator==(const MascaraDaTroca&) const { return true; }
};

struct PedidoHttp {
    QString url;
    QStringList cabecalhos;      // "Name: value"
    QByteArray corpo;
    QString certificadoCA;       // empty: the system's trust store, below
    // The system's certificates by subject hash: only the issuers a
    // verification needs are read (the whole bundle costs a parse of every
    // certificate at each exchange).
    QString pastaCertificados = QStringLiteral("/etc/ssl/certs");
    long tempoConexao = 15;      // seconds
    long tempoTotal = 60;        // seconds
    bool permitirHttp = false;   // plain http only for a local test service
    qint64 respostaMaxima = 8 * 1024 * 1024;  // bytes of answer read at most
    MascaraDaTroca segredos;

    bool operator==(const PedidoHttp&) const = default;
};

struct RespostaHttp {
    bool concluida = false;      // an HTTP answer arrived (any status)
    long status = 0;
    QByteArray corpo;
    QString tipoConteudo;        // the answer's Content-Type, as sent
    QString redirecionamento;    // where a 3xx answer points (never followed); secrets masked
    QString erro;                // why the exchange failed (never the body); secrets masked
    int codigoCurl = 0;          // libcurl's code of that failure (0: none)
    long conexoesNovas = 0;      // connections this exchange had to open
    // The answer's text and document already checked beside (module_web.h).
    std::shared_ptr<const AnalisePrevia> previa;
};

// Runs the transfer; on the user-interface thread of a running application
// the transfer goes to a worker while the window keeps painting (user input
// waits) and the cursor shows that the module is busy.
RespostaHttp PostarHttp(const PedidoHttp& pedido);

// Starts the transfer of a request already known while the window that will
// post it is still being built: the PostarHttp of the same request takes its
// answer (waiting for it as for its own; the failures are seen there, as
// before). Only one is kept: another one, or a PostarHttp of a different
// request, drops it unseen.
void IniciarPostAntecipado(const PedidoHttp& pedido);
// Stops the transfer started ahead, if it still runs, and joins its thread
// (waiting 3 s at most); done when the process ends.
void EncerrarPostAntecipado();

// A failure that another try may not meet: no connection, a time-out, a
// connection reset or dropped before the whole answer came. A certificate
// that does not verify, or any answer at all, is not one of them.
bool FalhaPassageira(const RespostaHttp& resposta);

// Many posts, each made as PostarHttp makes it, at most `maximo` at a time
// over one pool of connections (kept alive and reused, with their TLS
// sessions resumed when one has to be opened again). The transfers run on a
// thread of their own; the caller posts and collects from its thread.
class PostagensParalelas {
public:
    // `aoConcluir` runs on the transfers' thread for each answer before it
    // is handed back (work that needs no other state, done beside).
    using AoConcluir = std::function<void(const PedidoHttp&, RespostaHttp&)>;
    explicit PostagensParalelas(int maximo, AoConcluir aoConcluir = {});
    // Transfers still under way are abandoned.
    ~PostagensParalelas();
    PostagensParalelas(const PostagensParalelas&) = delete;
    PostagensParalelas& operator=(const PostagensParalelas&) = delete;

    // Queues a post; it starts as soon as fewer than `maximo` are running.
    void postar(std::uint64_t id, PedidoHttp pedido);

    struct Concluida {
        std::uint64_t id;
        RespostaHttp resposta;
    };
    // The posts finished since the last call; waits up to `prazo` for one.
    std::vector<Concluida> aguardar(std::chrono::milliseconds prazo);
    // Removes the posts that have not started yet and returns their ids.
    std::vector<std::uint64_t> desistirDasNaoIniciadas();
    // Posted and not yet handed back by aguardar.
    std::size_t pendentes() const;

private:
    struct Dados;
    std::unique_ptr<Dados> d_;
};

} // namespace nerim
