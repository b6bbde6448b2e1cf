#include "startup/antecipado.h"

#include "base/instalacao.h"
#include "data/camada_basedados.h"
#include "platform/encerramento.h"
#include "startup/module.h"

#include <QFileInfo>
#include <QThread>

namespace nerim {

void IniciarAberturaAntecipada(const QStringList& argumentos) {
    const QStringList campos = LinhaDeComando(argumentos).split(u';');
    if (campos.size() < 5) return;
    const QString executavel = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    const Instalacao ini = lerInstalacao(escolherInstalacao(qEnvironmentVariable("NERIMPRADEX_INI"),
                                                            QFileInfo(executavel).absolutePath(),
                                                            QStringLiteral("/etc/nerimpradex/NerimPradex.ini")));
    if (!ini.problema.isEmpty()) return;
    // Qt takes the first thread that asks for its thread data as the main
    // one; the opening's thread makes QObjects (files), so this one asks first.
    QThread::currentThread();
    // The tables whose fields the start asks about first (the host's
    // settings, its service orders, the history): described there, not on
    // the window's thread.
    MotorDAO().openDatabaseAhead(campos[0], false, false, ConexaoDosCampos(campos, ini.senhaBancoPadrao),
                                 {QStringLiteral("TABELA_CONFIG"), QStringLiteral("TABELA_OS"),
                                  QStringLiteral("Tabela_Pradex_Hist")});
    // An ending before Main's opening took it (Cancel at the already-open
    // question) closes it, so its lock file goes too.
    plataforma::aoEncerrar([] { MotorDAO().discardAhead(); });
}

} // namespace nerim
