// Makes the benchmarks' host database.
//   nerim_bench_banco FILE BARCODE [--sem-senha]
#include "banco.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    // Only two or three arguments are accepted; anything else prints the usage and returns 2.
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "uso: nerim_bench_banco ARQUIVO CODIGO [--sem-senha]\n");
        return 2;
    }
    try {
        // The password is set unless the fourth argument is exactly --sem-senha.
        nerim::bench::criarBancoHost(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]),
                                      argc < 4 || std::string(argv[3]) != "--sem-senha");
    } catch (const std::exception& e) {
        // A failure while building the file is reported and returns 1.
        std::fprintf(stderr, "nerim_bench_banco: %s\n", e.what());
        return 1;
    }
    return 0;
}
