#pragma once
// The misbehaving tax service of the tests (tests/hostil), started for one
// kind of bad answer on 127.0.0.1 with its own CA.
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

namespace nerim::teste {

class ServicoHostil {
public:
    // `extras`: more options of the service (--ean EAN).
    explicit ServicoHostil(const QString& caso, qint64 tamanho = 0, const QStringList& extras = {}) {
        QStringList args{"--state-dir", dir.path(), "--caso", caso};
        if (tamanho > 0) args << "--tamanho" << QString::number(tamanho);
        args << extras;
        processo.setProgram(QStringLiteral(NERIM_HOSTIL));
        processo.setArguments(args);
        processo.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        processo.start();
        if (!processo.waitForStarted(30000)) return;
        QByteArray saida;
        while (!saida.contains('\n') && processo.waitForReadyRead(60000)) saida += processo.readAllStandardOutput();
        if (saida.startsWith("PORT ")) porta = saida.mid(5, saida.indexOf('\n') - 5).toInt();
    }
    ~ServicoHostil() {
        processo.kill();
        processo.waitForFinished(30000);
    }
    QString url() const { return QStringLiteral("https://127.0.0.1:%1/webservices/wsProdutos.asmx").arg(porta); }
    QString ca() const { return dir.path() + "/ca.pem"; }
    // The paths of the requests it received, in order.
    QStringList pedidos() const {
        QFile f(dir.path() + "/pedidos.log");
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir dir;
    QProcess processo;
    int porta = 0;
};

} // namespace nerim::teste
