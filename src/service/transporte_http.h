#pragma once
// One HTTPS POST with libcurl: exactly the headers given (besides what HTTP
// itself needs), TLS verified, bounded by the connect and total time-outs.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace nerim {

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

    bool operator==(const PedidoHttp&) const = default;
};

struct RespostaHttp {
    bool concluida = false;      // an HTTP answer arrived (any status)
    long status = 0;
    QByteArray corpo;
    QString erro;                // why the exchange failed (never the body)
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

} // namespace nerim
