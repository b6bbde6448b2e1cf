// NerimPradex: started by the host ERP with one command line.
#include "platform/area_transferencia.h"
#include "startup/antecipado.h"
#include "screens/janela_base.h"
#include "startup/module.h"
#include "base/registro.h"
#include "ui/estilo.h"

#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstring>

namespace {

// Qt aborts without a display; say it plainly instead.
bool temTela() {
    const QByteArray plataforma = qgetenv("QT_QPA_PLATFORM");
    if (!plataforma.isEmpty() && !plataforma.startsWith("xcb")) return true;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const bool ok = !xcb_connection_has_error(c);
    xcb_disconnect(c);
    return ok;
}

const char* const kUso = "uso: NerimPradex \"BANCO;FUNCIONARIO;CLIENTE;PRODUTO;OPERACAO[;CONEXAO]\"\n"
                         "     OPERACAO: CONSULTA-PRADEX, HISTORICO-PRADEX ou CONFIGURAR-PRADEX\n"
                         "     NerimPradex --help | --version\n"
                         "veja NerimPradex(1)\n";

} // namespace

int main(int argc, char** argv) {
    // The host always passes its ";" line, which never starts with "--"; the
    // options are for people and scripts.
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUso, stdout);
        return 0;
    }
    if (argc >= 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("NerimPradex %d.%d.%d\n", NERIM_VERSAO_MAIOR, NERIM_VERSAO_MENOR, NERIM_VERSAO_REVISAO);
        return 0;
    }
    // Taken for a host line it would only end in a message box about field 5.
    if (argc >= 2 && std::strncmp(argv[1], "--", 2) == 0) {
        std::fprintf(stderr, "NerimPradex: opção desconhecida: %s\n", argv[1]);
        std::fputs(kUso, stderr);
        return 2;
    }
    if (!temTela()) {
        std::fprintf(stderr, "NerimPradex: nenhuma tela disponível (verifique a variável DISPLAY).\n");
        return 2;
    }
    // The host database (its password's slow hash) opens beside Qt's
    // start-up (see antecipado.h).
    QStringList argumentos;
    for (int i = 1; i < argc; ++i) argumentos << QString::fromLocal8Bit(argv[i]);
    nerim::IniciarAberturaAntecipada(argumentos);

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("NerimPradex"));
    app.setQuitOnLastWindowClosed(false);
    // Its boxes too, not only its windows, carry the icon and a visible focus.
    app.setWindowIcon(nerim::IconeDoModulo());
    nerim::ui::InstalarEstiloDoModulo();
    // Every path shows a window or a box: the fonts they need, and the
    // accessibility bridge (a connection to the session bus), are set up
    // now, while the database opens, instead of in the first window's making.
    QFontMetrics(QApplication::font()).height();
    nerim::InstalarAcessibilidade();
    QAccessible::isActive();

    // A text the host never gets must at least leave a trace.
    nerim::plataforma::definirAvisoDeEntregaFalha(
        [](const QString& texto) { nerim::sub_Grava_Log(QStringLiteral("Err"), texto, true, true); });

    argumentos = app.arguments();
    argumentos.removeFirst();
    nerim::Main(nerim::LinhaDeComando(argumentos));
    return app.exec();
}
