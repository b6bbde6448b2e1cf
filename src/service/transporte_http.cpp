#include "service/transporte_http.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QCursor>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>

#include <curl/curl.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace nerim {

namespace {

size_t receber(char* dados, size_t tamanho, size_t n, void* destino) {
    static_cast<QByteArray*>(destino)->append(dados, static_cast<qsizetype>(tamanho * n));
    return tamanho * n;
}

RespostaHttp transferir(const PedidoHttp& p) {
    static std::once_flag iniciado;
    std::call_once(iniciado, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    RespostaHttp r;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        r.erro = QStringLiteral("libcurl não iniciou");
        return r;
    }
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
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> cabecalhos(lista, &curl_slist_free_all);

    char textoErro[CURL_ERROR_SIZE] = {};
    const QByteArray url = p.url.toUtf8();
    const QByteArray ca = p.certificadoCA.toUtf8();
    const char* protocolos = p.permitirHttp ? "https,http" : "https";
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocolos);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocolos);
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, p.corpo.constData());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(p.corpo.size()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, cabecalhos.get());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, p.tempoConexao);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, p.tempoTotal);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    const QByteArray pasta = p.pastaCertificados.toUtf8();
    if (!ca.isEmpty()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
    } else {
        curl_easy_setopt(h, CURLOPT_CAINFO, nullptr);
        curl_easy_setopt(h, CURLOPT_CAPATH, pasta.constData());
    }
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, textoErro);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &receber);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &r.corpo);

    const CURLcode c = curl_easy_perform(h);
    if (c != CURLE_OK) {
        r.erro = QString::fromUtf8(textoErro[0] ? textoErro : curl_easy_strerror(c));
        return r;
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &r.status);
    r.concluida = true;
    return r;
}

} // namespace

namespace {

// A transfer started ahead, on a thread of its own that nobody joins: one
// dropped unseen ends by itself (within the time-outs), never holding up the
// window.
struct Antecipado {
    PedidoHttp pedido;
    std::mutex m;
    std::condition_variable terminou;
    bool pronto = false;
    RespostaHttp resposta;
    std::function<void()> aoTerminar;   // set by the one waiting with an event loop
};

std::shared_ptr<Antecipado>& antecipado() {
    static std::shared_ptr<Antecipado> a;
    return a;
}

} // namespace

void IniciarPostAntecipado(const PedidoHttp& pedido) {
    auto a = std::make_shared<Antecipado>();
    a->pedido = pedido;
    std::thread([a] {
        RespostaHttp r = transferir(a->pedido);
        std::lock_guard trava(a->m);
        a->resposta = std::move(r);
        a->pronto = true;
        a->terminou.notify_all();
        if (a->aoTerminar) a->aoTerminar();
    }).detach();
    antecipado() = std::move(a);
}

RespostaHttp PostarHttp(const PedidoHttp& pedido) {
    std::shared_ptr<Antecipado> ja = std::exchange(antecipado(), nullptr);
    if (ja && !(ja->pedido == pedido)) ja.reset();
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        if (!ja) return transferir(pedido);
        std::unique_lock trava(ja->m);
        ja->terminou.wait(trava, [&] { return ja->pronto; });
        return ja->resposta;
    }

    RespostaHttp resposta;
    QEventLoop laco;
    auto* gui = qobject_cast<QGuiApplication*>(app);
    if (gui) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    const auto terminar = [&laco] { QMetaObject::invokeMethod(&laco, [&laco] { laco.quit(); }, Qt::QueuedConnection); };
    std::thread trabalhador;
    bool esperar = true;
    if (ja) {
        std::lock_guard trava(ja->m);
        if (ja->pronto) esperar = false;
        else ja->aoTerminar = terminar;
    } else {
        trabalhador = std::thread([&] {
            resposta = transferir(pedido);
            terminar();
        });
    }
    if (esperar) laco.exec(QEventLoop::ExcludeUserInputEvents);
    if (ja) {
        std::lock_guard trava(ja->m);
        ja->aoTerminar = nullptr;
        resposta = ja->resposta;
    } else {
        trabalhador.join();
    }
    if (gui) QGuiApplication::restoreOverrideCursor();
    return resposta;
}

} // namespace nerim
