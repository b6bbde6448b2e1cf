#pragma once
// What the service benchmarks share: a local HTTPS service started and
// waited for, and the module's session, settings and host file as the
// start-up leaves them.
#include "../modulo/banco.h"

#include "data/camada_basedados.h"
#include "base/instalacao.h"
#include "base/sessao.h"
#include "startup/module.h"

#include <QFile>
#include <QProcess>

namespace nerim::bench {

// The port once the service prints "PORT <n>"; empty when it did not start.
inline QString iniciarServico(QProcess& servico, const QString& programa, const QStringList& argumentos) {
    servico.setProgram(programa);
    servico.setArguments(argumentos);
    servico.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    servico.start();
    QByteArray saida;
    while (!saida.contains('\n') && servico.waitForReadyRead(60000)) saida += servico.readAllStandardOutput();
    if (!saida.startsWith("PORT ")) return {};
    return QString::fromLatin1(saida.mid(5).trimmed());
}

// NERIM.MDB in `pasta` (one product, `codigo`), the settings naming the
// service at `porta` trusted through `ca`, the sandbox's account; the session
// of employee 12 for that product, the data layer open, the service's
// address set. Returns the host file's path.
inline QString prepararModulo(const QString& pasta, const QString& codigo, const QString& porta, const QString& ca) {
    const QString caminho = pasta + "NERIM.MDB";
    criarBancoHost(caminho, codigo);
    {
        QFile ini(pasta + "NerimPradex.ini");
        ini.open(QIODevice::WriteOnly);
        ini.write(("[Servico]\nEndereco=https://127.0.0.1:" + porta + "\nNamespace=http://www.pradex.com.br/servicos/\n"
                   "CertificadoCA=" + ca + "\n[Contas]\nsize=1\n1\\Cliente=0001\n1\\Usuario=loja0001\n1\\Senha=segredo1\n")
                      .toUtf8());
    }
    qputenv("NERIMPRADEX_INI", (pasta + "NerimPradex.ini").toLocal8Bit());
    recarregarInstalacao();
    Sessao.Pasta = pasta;
    Sessao.Caminho_Base = caminho;
    Sessao.Codigo = codigo;
    Sessao.Funcionario = QStringLiteral("12");
    Sessao.Numero_Funcionario = 12;
    Sessao.Cliente = QStringLiteral("0001");
    QString conexao = QStringLiteral(";pwd=quintaxe");
    BaseDados().BASE_Definir(Sessao.Caminho_Base, conexao, false, true, false, false, false, false);
    const auto conta = instalacao().conta(Sessao.Cliente);
    Config_Servico.Usuario = conta->usuario;
    Config_Servico.Senha = conta->senha;
    Sub_Verificar_Config();
    return caminho;
}

} // namespace nerim::bench
