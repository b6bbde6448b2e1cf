/*
 * Posts HTTP bodies through libcurl in three ways. One is a blocking transfer; on the GUI thread
 * it runs on a worker while an event loop that excludes user input waits. Another is one transfer
 * started ahead on its own thread, which PostarHttp reuses when an equal request comes. The third
 * is PostagensParalelas, a multi handle driven by one worker thread that runs up to a given number
 * of transfers at once. Every easy handle is configured by preparar from a Transferencia whose
 * buffers it points into, and concluir turns the result into a RespostaHttp, dropping any body
 * past respostaMaxima.
 */
#include "service/transporte_http.h"

#include "common/senhas.h"
#include "platform/encerramento.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QCursor>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace nerim {

namespace {

// curl_global_init is not thread safe and must run before any handle is made, so call_once covers
// the blocking, ahead and parallel paths alike.
void iniciarCurl() {
    static std::once_flag iniciado;
    std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State for the write callback: where the body grows, the cap in bytes, and whether the cap
// stopped the transfer, so concluir reports the limit instead of a plain write error.
struct Recepcao {
    QByteArray* corpo;
    qint64 maximo;
    bool excedeu = false;
};

// Stops the transfer as soon as the answer passes the cap: nothing past it is
// kept in memory.
size_t receber(char* dados, size_t tamanho, size_t n, void* destino) {
    auto* r = static_cast<Recepcao*>(destino);
    const size_t bytes = tamanho * n;
    // The chunk is compared with the room left, not with size plus chunk. With maximo 1024 and
    // 1000 bytes held, a 100-byte chunk fails because 100 > 24, and the error return aborts the
    // transfer.
    if (static_cast<qint64>(bytes) > r->maximo - r->corpo->size()) {
        r->excedeu = true;
        return CURL_WRITEFUNC_ERROR;
    }
    r->corpo->append(dados, static_cast<qsizetype>(bytes));
    return bytes;
}

// Integer division: a cap of 1536 bytes is shown as 1 KB.
QString limiteExcedido(qint64 maximo) {
    return QStringLiteral("a resposta passou do limite de %1 KB (Servico/RespostaMaximaKB); nada foi lido além dele")
        .arg(maximo / 1024);
}

// libcurl's texts and a redirect's address may repeat what was sent.
QString mascarar(const PedidoHttp& p, const QString& texto) {
    return p.segredos.mascara ? p.segredos.mascara->aplicar(texto) : texto;
}

// One transfer: the easy handle's settings point into this memory, so it
// lives until the transfer has ended.
struct Transferencia {
    explicit Transferencia(PedidoHttp p) : pedido(std::move(p)) {}
    // Owned here because CURLOPT_POSTFIELDS points into the request's body without copying it.
    PedidoHttp pedido;
    QByteArray url, ca, pasta;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> cabecalhos{nullptr, &curl_slist_free_all};
    // libcurl writes its detailed message here on failure. It starts zeroed, so an empty first
    // byte means nothing was written and concluir falls back to curl_easy_strerror.
    char textoErro[CURL_ERROR_SIZE] = {};
    Recepcao recepcao{nullptr, 0};
    RespostaHttp resposta;
};

void preparar(CURL* h, Transferencia& t) {
    const PedidoHttp& p = t.pedido;
    curl_slist* lista = nullptr;
    for (const QString& c : p.cabecalhos) {
        // "Name:" alone would remove the header; "Name;" sends it empty.
        QByteArray linha = c.toUtf8();
        if (linha.endsWith(':')) linha.back() = ';';
        lista = curl_slist_append(lista, linha.constData());
    }
    // libcurl adds these unless told not to; the service gets only ours.
    lista = curl_slist_append(lista, "Expect:");
    lista = curl_slist_append(lista, "Accept:");
    // libcurl reads the header list until the transfer ends, so the Transferencia owns it and
    // frees it.
    t.cabecalhos.reset(lista);

    t.url = p.url.toUtf8();
    t.ca = p.certificadoCA.toUtf8();
    // Without permitirHttp only https is allowed, for the request and for any redirect.
    const char* protocolos = p.permitirHttp ? "https,http" : "https";
    curl_easy_setopt(h, CURLOPT_URL, t.url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocolos);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocolos);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, p.corpo.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(p.corpo.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, t.cabecalhos.get());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, p.tempoConexao);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, p.tempoTotal);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // Level 2 checks that the certificate names the host, in addition to the peer check above.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    t.pasta = p.pastaCertificados.toUtf8();
    if (!t.ca.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, t.ca.constData());
    } else {
        // CAINFO is cleared so that only the directory in pastaCertificados is trusted.
        curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(h, CURLOPT_CAPATH, t.pasta.constData());
    }
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t.textoErro);
    // These point into t, so t must not move while the handle lives; the parallel path keeps each
    // Transferencia in a unique_ptr, which gives a fixed address.
    t.recepcao = {&t.resposta.corpo, p.respostaMaxima};
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &receber);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t.recepcao);
    // An announced length past the cap fails before any of the body is read.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(p.respostaMaxima));
    // A redirect is the service's answer, never a second request.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
}

void concluir(CURL* h, CURLcode c, Transferencia& t) {
    RespostaHttp& r = t.resposta;
    // Read before the result is checked, so failed transfers also report the connections they
    // opened.
    curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &r.conexoesNovas);
    if (c != CURLE_OK) {
        r.corpo.clear();
        // Either sign of the cap ends up here: the write callback refused a chunk, or the
        // announced length was too large. The body is cleared so a partial answer is never read.
        if (t.recepcao.excedeu || c == CURLE_FILESIZE_EXCEEDED) r.erro = limiteExcedido(t.pedido.respostaMaxima);
        else r.erro = mascarar(t.pedido, QString::fromUtf8(t.textoErro[0] ? t.textoErro : curl_easy_strerror(c)));
        r.codigoCurl = static_cast<int>(c);
        return;
    }
    // Status, content type and redirect target are read only on success. REDIRECT_URL gives a
    // 3xx's target even though following is off.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
    const char* tipo = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &tipo) == CURLE_OK && tipo) r.tipoConteudo = QString::fromUtf8(tipo);
    const char* destino = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &destino) == CURLE_OK && destino)
        r.redirecionamento = mascarar(t.pedido, QString::fromUtf8(destino));
    // Means the exchange reached an HTTP answer, whatever its status; FalhaPassageira relies on
    // it.
    r.concluida = true;
}

// A nonzero return makes libcurl abort the transfer with CURLE_ABORTED_BY_CALLBACK.
int verSeParar(void* parar, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(parar)->load() ? 1 : 0;
}

// `parar`: set, the transfer ends at libcurl's next progress call (at least
// once a second, while it connects too).
RespostaHttp transferir(const PedidoHttp& p, std::atomic<bool>* parar = nullptr) {
    iniciarCurl();
    Transferencia t(p);
    // The handle is freed on every return path, including the early error.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        t.resposta.erro = QStringLiteral("libcurl não iniciou");
        return t.resposta;
    }
    preparar(curl.get(), t);
    if (parar) {
        curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, &verSeParar);
        curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, static_cast<void*>(parar));
    }
    concluir(curl.get(), curl_easy_perform(curl.get()), t);
    // Moved out because t ends with this call.
    return std::move(t.resposta);
}

} // namespace

namespace {

// A transfer started ahead, on a thread of its own: one dropped unseen goes
// on by itself, never holding up the window; the end of the process stops it
// and joins its thread (not left inside libcurl or TLS while the process
// ends).
struct Antecipado {
    PedidoHttp pedido;
    std::atomic<bool> parar{false};
    std::mutex m;
    std::condition_variable terminou;
    // Guarded by m; resposta is only meaningful once this is true.
    bool pronto = false;
    RespostaHttp resposta;
    // Runs on the transfer's thread while m is held.
    std::function<void()> aoTerminar;   // set by the one waiting with an event loop
};

// The ahead transfer waiting for PostarHttp to take it. fioAntecipado holds the same object beside
// its thread, so the thread's data outlives whichever side lets go first.
std::shared_ptr<Antecipado>& antecipado() {
    static std::shared_ptr<Antecipado> a;
    return a;
}

// The last transfer started ahead and its thread, until the end joins it.
struct FioAntecipado {
    std::shared_ptr<Antecipado> transferencia;
    std::thread fio;
    // At static destruction the last thread is stopped and joined, or detached.
    ~FioAntecipado() { EncerrarPostAntecipado(); }
};
FioAntecipado& fioAntecipado() {
    static FioAntecipado f;
    return f;
}

} // namespace

// Sets parar, waits up to three seconds for pronto, then joins. Past that the thread is detached,
// and its own shared_ptr copy keeps its data alive. Does nothing when no thread is held.
void EncerrarPostAntecipado() {
    FioAntecipado& f = fioAntecipado();
    if (!f.fio.joinable()) return;
    const std::shared_ptr<Antecipado> a = std::exchange(f.transferencia, nullptr);
    a->parar = true;
    {
        std::unique_lock trava(a->m);
        // libcurl looks at least once a second; a thread stuck past that
        // (a name lookup) is left to the process's end.
        if (!a->terminou.wait_for(trava, std::chrono::seconds(3), [&] { return a->pronto; })) {
            f.fio.detach();
            return;
        }
    }
    f.fio.join();
}

void IniciarPostAntecipado(const PedidoHttp& pedido) {
    // The end hook is registered only on the first call.
    static const bool registrado = [] {
        plataforma::aoEncerrar([] { EncerrarPostAntecipado(); });
        return true;
    }();
    (void)registrado;
    // Only one ahead transfer exists at a time: the previous one is stopped first and its answer
    // is lost.
    EncerrarPostAntecipado();
    auto a = std::make_shared<Antecipado>();
    a->pedido = pedido;
    FioAntecipado& f = fioAntecipado();
    f.transferencia = a;
    // The lambda holds its own copy of the shared_ptr, so detaching or replacing the thread leaves
    // its data valid.
    f.fio = std::thread([a] {
        RespostaHttp r = transferir(a->pedido, &a->parar);
        std::lock_guard trava(a->m);
        a->resposta = std::move(r);
        a->pronto = true;
        a->terminou.notify_all();
        // Called with m held. PostarHttp clears it under m before its event loop dies, so it never
        // reaches a destroyed loop.
        if (a->aoTerminar) a->aoTerminar();
    });
    antecipado() = std::move(a);
}

RespostaHttp PostarHttp(const PedidoHttp& pedido) {
    // The ahead transfer is taken in every case, so it is used at most once. It is kept only when
    // its request compares equal; otherwise it is dropped and its thread runs on by itself.
    std::shared_ptr<Antecipado> ja = std::exchange(antecipado(), nullptr);
    if (ja && !(ja->pedido == pedido)) ja.reset();
    QCoreApplication* app = QCoreApplication::instance();
    // Off the GUI thread, or with no application, the call simply blocks: on the matching ahead
    // transfer, or on a transfer of its own.
    if (!app || QThread::currentThread() != app->thread()) {
        if (!ja) return transferir(pedido);
        std::unique_lock trava(ja->m);
        ja->terminou.wait(trava, [&] { return ja->pronto; });
        return ja->resposta;
    }

    RespostaHttp resposta;
    QEventLoop laco;
    auto* gui = qobject_cast<QGuiApplication*>(app);
    // The wait cursor is set only when the application has a GUI.
    if (gui) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // Called from another thread, so the quit is queued to the loop's thread. A quit queued before
    // exec starts is still handled once the loop runs.
    const auto terminar = [&laco] { QMetaObject::invokeMethod(&laco, [&laco] { laco.quit(); }, Qt::QueuedConnection); };
    std::thread trabalhador;
    bool esperar = true;
    if (ja) {
        std::lock_guard trava(ja->m);
        // Already finished, so no loop is needed; otherwise the ahead thread's end quits the loop.
        if (ja->pronto) esperar = false;
        else ja->aoTerminar = terminar;
    } else {
        // Captures resposta and terminar by reference; it is joined below, before either goes out
        // of scope.
        trabalhador = std::thread([&] {
            resposta = transferir(pedido);
            terminar();
        });
    }
    // The window keeps repainting, while clicks and keys wait until the transfer ends.
    if (esperar) laco.exec(QEventLoop::ExcludeUserInputEvents);
    if (ja) {
        std::lock_guard trava(ja->m);
        ja->aoTerminar = nullptr;
        // Copied under m, because the ahead object may still be held by its thread.
        resposta = ja->resposta;
    } else {
        trabalhador.join();
    }
    if (gui) QGuiApplication::restoreOverrideCursor();
    return resposta;
}

// True only for network failures before any HTTP answer: no connection, timeout, send or receive
// error, nothing received, partial body, or a failed TLS handshake. Any completed exchange,
// whatever its status, returns false, and so does the size cap (a write or file-size error).
bool FalhaPassageira(const RespostaHttp& r) {
    if (r.concluida) return false;
    switch (static_cast<CURLcode>(r.codigoCurl)) {
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_SSL_CONNECT_ERROR:
        return true;
    default:
        return false;
    }
}

// ---- Many posts at once ------------------------------------------------------

struct PostagensParalelas::Dados {
    struct Entrada {
        std::uint64_t id;
        PedidoHttp pedido;
    };

    int maximo;
    AoConcluir aoConcluir;
    CURLM* multi = nullptr;
    CURLSH* compartilhado = nullptr;
    std::thread trabalhador;

    mutable std::mutex m;
    std::condition_variable pronto;
    std::deque<Entrada> fila;              // posted, not started
    std::vector<Concluida> concluidas;     // finished, not handed back
    std::size_t pendentes = 0;             // posted, not handed back
    bool parar = false;

    // The worker's own: the transfers running.
    std::map<CURL*, std::pair<std::uint64_t, std::unique_ptr<Transferencia>>> ativas;

    // Moves posts from the queue to the multi handle until maximo are running. m is held only for
    // the pop, so postar is not blocked while a handle is being set up.
    void iniciarAte() {
        while (static_cast<int>(ativas.size()) < maximo) {
            Entrada e;
            {
                std::lock_guard<std::mutex> l(m);
                if (fila.empty()) return;
                e = std::move(fila.front());
                fila.pop_front();
            }
            auto t = std::make_unique<Transferencia>(std::move(e.pedido));
            CURL* h = curl_easy_init();
            if (!h) {
                t->resposta.erro = QStringLiteral("libcurl não iniciou");
                // e.id is still valid, since only e.pedido was moved.
                entregar(e.id, std::move(t->resposta));
                continue;
            }
            preparar(h, *t);
            // One TLS session cache for every transfer: a connection opened
            // again resumes its session instead of a full handshake.
            curl_easy_setopt(h, CURLOPT_SHARE, compartilhado);
            curl_multi_add_handle(multi, h);
            // Keyed by the easy handle, so recolher can find a finished transfer's id and buffers.
            ativas.emplace(h, std::make_pair(e.id, std::move(t)));
        }
    }

    void entregar(std::uint64_t id, RespostaHttp r) {
        {
            std::lock_guard<std::mutex> l(m);
            concluidas.push_back({id, std::move(r)});
        }
        pronto.notify_all();
    }

    // For each finished transfer: remove it from the multi handle, fill its answer while the
    // handle still exists, run aoConcluir on the worker thread, hand the answer to aguardar, then
    // free the handle.
    void recolher() {
        int restantes = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &restantes)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* h = msg->easy_handle;
            const CURLcode c = msg->data.result;
            auto it = ativas.find(h);
            curl_multi_remove_handle(multi, h);
            if (it != ativas.end()) {
                Transferencia& t = *it->second.second;
                concluir(h, c, t);
                if (aoConcluir) aoConcluir(t.pedido, t.resposta);
                entregar(it->second.first, std::move(t.resposta));
                ativas.erase(it);
            }
            curl_easy_cleanup(h);
        }
    }

    void laco() {
        for (;;) {
            {
                std::lock_guard<std::mutex> l(m);
                if (parar) return;
            }
            iniciarAte();
            int rodando = 0;
            curl_multi_perform(multi, &rodando);
            recolher();
            // Called again so that slots freed by recolher are refilled before the wait.
            iniciarAte();
            // Woken by curl's own sockets and timers, or by a new post.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
};

PostagensParalelas::PostagensParalelas(int maximo, AoConcluir aoConcluir) : d_(std::make_unique<Dados>()) {
    iniciarCurl();
    // A maximum below 1 becomes 1, so 0 runs one transfer at a time.
    d_->maximo = maximo < 1 ? 1 : maximo;
    d_->aoConcluir = std::move(aoConcluir);
    d_->multi = curl_multi_init();
    d_->compartilhado = curl_share_init();
    // SSL sessions and the DNS cache are shared; only the worker thread drives the handles that
    // use them.
    curl_share_setopt(d_->compartilhado, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(d_->compartilhado, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    // Connections are kept for the next transfers; no more than the
    // transfers that run at once.
    curl_multi_setopt(d_->multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(d_->maximo));
    curl_multi_setopt(d_->multi, CURLMOPT_MAXCONNECTS, static_cast<long>(d_->maximo));
    // The worker starts last, once the multi and share handles exist.
    d_->trabalhador = std::thread([this] { d_->laco(); });
}

PostagensParalelas::~PostagensParalelas() {
    {
        std::lock_guard<std::mutex> l(d_->m);
        d_->parar = true;
    }
    // Wakes the worker's poll at once instead of after up to a second. After the join the worker
    // no longer touches ativas, so transfers still running are freed without their answers being
    // delivered.
    curl_multi_wakeup(d_->multi);
    d_->trabalhador.join();
    for (auto& [h, t] : d_->ativas) {
        curl_multi_remove_handle(d_->multi, h);
        curl_easy_cleanup(h);
    }
    d_->ativas.clear();
    curl_multi_cleanup(d_->multi);
    curl_share_cleanup(d_->compartilhado);
}

// Counts the post as pending, then wakes the worker so it starts without waiting for the poll
// timeout.
void PostagensParalelas::postar(std::uint64_t id, PedidoHttp pedido) {
    {
        std::lock_guard<std::mutex> l(d_->m);
        d_->fila.push_back({id, std::move(pedido)});
        ++d_->pendentes;
    }
    curl_multi_wakeup(d_->multi);
}

// Waits at most prazo for any delivery and returns everything delivered so far, possibly nothing,
// removing those answers from the pending count.
std::vector<PostagensParalelas::Concluida> PostagensParalelas::aguardar(std::chrono::milliseconds prazo) {
    std::unique_lock<std::mutex> l(d_->m);
    d_->pronto.wait_for(l, prazo, [&] { return !d_->concluidas.empty(); });
    std::vector<Concluida> r;
    r.swap(d_->concluidas);
    d_->pendentes -= r.size();
    return r;
}

// Only queued posts are dropped; running ones still finish and come back through aguardar.
std::vector<std::uint64_t> PostagensParalelas::desistirDasNaoIniciadas() {
    std::lock_guard<std::mutex> l(d_->m);
    std::vector<std::uint64_t> ids;
    for (const auto& e : d_->fila) ids.push_back(e.id);
    d_->pendentes -= d_->fila.size();
    d_->fila.clear();
    return ids;
}

// Reaches zero once every post has been returned by aguardar or dropped.
std::size_t PostagensParalelas::pendentes() const {
    std::lock_guard<std::mutex> l(d_->m);
    return d_->pendentes;
}

} // namespace nerim
