// Opens a host file through the shared instance and ends the module the
// way the module ends (no destructors run).
#include "data/camada_basedados.h"
#include "platform/encerramento.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    QString caminho = QString::fromLocal8Bit(argv[1]);
    nerim::BaseDados().BASE_Definir(caminho, QStringLiteral(";pwd=quintaxe"), true, true, false, false, false, false);
    nerim::plataforma::Encerrar(0);
}
