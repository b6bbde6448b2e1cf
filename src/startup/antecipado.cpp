#include "startup/antecipado.h"

#include "base/instalacao.h"
#include "engine/engine.h"
#include "startup/module.h"

#include <QDir>
#include <QFileInfo>

namespace nerim {

std::thread IniciarVerificacaoAntecipada(const QStringList& argumentos) {
    const QStringList campos = LinhaDeComando(argumentos).split(u';');
    if (campos.size() < 5) return {};
    const QString executavel = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const Instalacao ini = lerInstalacao(escolherInstalacao(qEnvironmentVariable("NERIMPRADEX_INI"),
                                                            QFileInfo(executavel).absolutePath(),
                                                            QStringLiteral("/etc/nerimpradex/NerimPradex.ini")));
    if (!ini.problema.isEmpty()) return {};
    return std::thread([caminho = campos[0], conexao = ConexaoDosCampos(campos, ini.senhaBancoPadrao)] {
        db::verifyPasswordAhead(caminho, conexao);
    });
}

} // namespace nerim
