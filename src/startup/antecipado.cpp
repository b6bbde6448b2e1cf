#include "startup/antecipado.h"

#include "base/instalacao.h"
#include "engine/engine.h"
#include "startup/module.h"

#include <QDir>
#include <QFileInfo>

namespace nerim {

std::thread IniciarVerificacaoAntecipada(const QStringList& argumentos) {
    return std::thread([argumentos] {
        const QStringList campos = LinhaDeComando(argumentos).split(u';');
        if (campos.size() < 5) return;
        // The settings file as Main will find it, read here without keeping
        // it (the application that Main's lookup asks is not made yet).
        const QString executavel = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        const Instalacao ini = lerInstalacao(escolherInstalacao(qEnvironmentVariable("NERIMPRADEX_INI"),
                                                                QFileInfo(executavel).absolutePath(),
                                                                QStringLiteral("/etc/nerimpradex/NerimPradex.ini")));
        if (!ini.problema.isEmpty()) return;
        db::verifyPasswordAhead(campos[0], ConexaoDosCampos(campos, ini.senhaBancoPadrao));
    });
}

} // namespace nerim
