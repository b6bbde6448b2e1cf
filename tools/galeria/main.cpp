// nerim-galeria: the module's user controls on a real host database.
//   nerim-galeria BASE FUNCIONARIO       use BASE as the employee
//   nerim-galeria --exemplo BASE         make a small example BASE first
#include "janela_galeria.h"

#include "config/configbase.h"
#include "data/camada_basedados.h"
#include "base/instalacao.h"
#include "base/sessao.h"
#include "base/utilitarios.h"
#include "base/vb.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv) {
    using namespace nerim;
    if (argc == 3 && QByteArray(argv[1]) == "--exemplo") {
        // No window here: no display needed.
        QCoreApplication nucleo(argc, argv);
        QStringList args = nucleo.arguments();
        args.removeFirst();
        if (fExisteArquivo(args[1])) {
            std::fprintf(stderr, "nerim-galeria: o arquivo %s já existe.\n", qPrintable(args[1]));
            return 2;
        }
        // the folder is made as a user would expect; any other failure is told, not an abort
        QDir().mkpath(QFileInfo(args[1]).absolutePath());
        try {
            galeria::CriarBaseExemplo(args[1], instalacao().senhaBancoPadrao);
        } catch (const ErroNumerado& e) {
            std::fprintf(stderr, "nerim-galeria: não foi possível criar %s: Ocorreu o erro %s\n", qPrintable(args[1]),
                         e.what());
            return 1;
        }
        std::printf("Base de exemplo criada em %s (funcionário 2 com permissões).\n", qPrintable(args[1]));
        return 0;
    }
    if (argc != 3) {
        std::fprintf(stderr, "Uso: nerim-galeria BASE FUNCIONARIO\n       nerim-galeria --exemplo BASE\n");
        return 2;
    }
    // Qt aborts without a display; say it plainly instead.
    const QByteArray plataforma = qgetenv("QT_QPA_PLATFORM");
    if ((plataforma.isEmpty() || plataforma.startsWith("xcb")) && qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "nerim-galeria: nenhuma tela disponível (verifique a variável DISPLAY).\n");
        return 2;
    }
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("NerimPradex"));
    QStringList args = app.arguments();
    args.removeFirst();
    if (!fExisteArquivo(args[0])) {
        std::fprintf(stderr, "nerim-galeria: a base %s não existe.\n", qPrintable(args[0]));
        return 2;
    }
    bool ok = false;
    const long funcionario = args[1].toLong(&ok);
    if (!ok) {
        std::fprintf(stderr, "nerim-galeria: o funcionário deve ser um número (recebido: %s).\n", qPrintable(args[1]));
        return 2;
    }
    Sessao.Caminho_Base = args[0];
    Sessao.Pasta = DerivarPasta(Sessao.Caminho_Base);
    Sessao.Funcionario = args[1];
    Sessao.Numero_Funcionario = funcionario;
    Sessao.Conexao = QStringLiteral(";pwd=") + instalacao().senhaBancoPadrao;
    Sessao.TemaAtual = 2899;
    BaseDados().BASE_Definir(Sessao.Caminho_Base, Sessao.Conexao, false, true, false, false, false, false);
    if (!BaseDados().BancoDados()) return 1;
    ConfigBase();

    galeria::JanelaGaleria janela;
    janela.show();
    return app.exec();
}
