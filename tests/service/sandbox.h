/*
 * Starts the sandbox program as a child process with its own temporary state folder and port 0,
 * reads the port it picked from the first line it prints, and stops it when the object goes. The
 * accessors build the service URL and the CA file paths inside that folder, and pedidos() parses
 * the request log the sandbox keeps there. A porta still 0 after construction means the start
 * failed or no "PORT" line came, which fixtures assert before any use.
 */
#pragma once
// The sandbox of the tax service, started for a test on 127.0.0.1 with its
// own CA, and the requests it logged.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nerim::teste {

// One logged request: the header lines after the entry's first line, and exactly the body bytes
// the entry declares.
struct PedidoRecebido {
    QStringList cabecalhos;  // "Name: value", as sent
    QByteArray corpo;
};

class Sandbox {
public:
    // `extras`: more options (a generated catalogue, latency, faults);
    // `guardarErros`: its standard error goes to a file read by erros().
    explicit Sandbox(const QStringList& extras = {}, bool guardarErros = false) {
        // The destructor calls parar() in its body, before members are destroyed, so the process
        // is stopped before dir removes its state folder.
        estado = dir.path();
        processo.setProgram(QStringLiteral(NERIM_SANDBOX));
        // Port 0 lets the sandbox choose a free port and report it on its first output line.
        processo.setArguments(QStringList{"--port", "0", "--state-dir", estado} + extras);
        if (guardarErros) processo.setStandardErrorFile(estado + "/stderr.txt");
        else processo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        processo.start();
        if (!processo.waitForStarted(30000)) return;
        QByteArray saida;
        // Generous: the machine may be busy.
        while (!saida.contains('\n') && processo.waitForReadyRead(60000)) saida += processo.readAllStandardOutput();
        const QByteArray linha = saida.left(saida.indexOf('\n')).trimmed();
        // Only a first line "PORT n" sets porta; any other output leaves it 0.
        if (linha.startsWith("PORT ")) porta = linha.mid(5).toInt();
    }
    ~Sandbox() { parar(); }
    void parar() {
        if (processo.state() == QProcess::NotRunning) return;
        processo.terminate();
        // Asks the process to end, and kills it if it has not finished within 30 s.
        if (!processo.waitForFinished(30000)) processo.kill();
    }
    QString erros() const {
        QFile f(estado + "/stderr.txt");
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/webservices/wsProdutos.asmx").arg(porta); }
    QString ca() const { return estado + "/ca.pem"; }
    QString outraCa() const { return estado + "/other-ca.pem"; }

    std::vector<PedidoRecebido> pedidos() const {
        std::vector<PedidoRecebido> l;
        QFile f(estado + "/requests.log");
        if (!f.open(QIODevice::ReadOnly)) return l;
        const QByteArray t = f.readAll();
        qsizetype p = 0;
        const QByteArray marca = "----- request ";
        // Each entry is a marker line whose text after ':' starts with the body length, then lines
        // up to a blank line (the first skipped, the rest headers), then that many body bytes; a
        // marker ending ": 42 ..." reads 42 bytes.
        while ((p = t.indexOf(marca, p)) >= 0) {
            const qsizetype fimLinha = t.indexOf('\n', p);
            const QByteArray cab = t.mid(p + marca.size(), fimLinha - p - marca.size());
            const qsizetype tamanho = cab.mid(cab.indexOf(':') + 1).trimmed().split(' ').first().toLongLong();
            const qsizetype fimCab = t.indexOf("\n\n", fimLinha);
            PedidoRecebido r;
            const QList<QByteArray> linhas = t.mid(fimLinha + 1, fimCab - fimLinha - 1).split('\n');
            for (qsizetype i = 1; i < linhas.size(); ++i) r.cabecalhos << QString::fromUtf8(linhas[i]);
            r.corpo = t.mid(fimCab + 2, tamanho);
            l.push_back(r);
            // The next search starts past the body, so marker text inside a body is never taken
            // for a new entry.
            p = fimCab + 2 + tamanho;
        }
        return l;
    }

    QTemporaryDir dir;
    QString estado;
    QProcess processo;
    int porta = 0;
};

} // namespace nerim::teste
