// Time to create the configuration record on a fresh host database (every
// switch row inserted) and on a filled one. Prints milliseconds per load.
//   build-bench/bench/config/nerim_config_bench [repetitions]
#include "../../tests/config/banco_host.h"
#include "config/configbase.h"
#include "data/camada_basedados.h"
#include "platform/encerramento.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace nerim;

namespace {

double carregarUmaVez(const QString& caminho) {
    QString local = caminho;
    BaseDados().BASE_Definir(local, QStringLiteral(";pwd=quintaxe"), true, true, false, false, false, false);
    QElapsedTimer t;
    t.start();
    { configBASE cfg; }
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    LiberarBaseDados();
    return ms;
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    std::vector<double> nova, cheia;
    for (int i = 0; i < n; ++i) {
        QTemporaryDir dir;
        const QString caminho = dir.filePath(QStringLiteral("NERIM.MDB"));
        teste::criarBancoHost(caminho);
        {
            db::DBEngine motor;
            auto banco = motor.openDatabase(caminho);
            banco->execute(QStringLiteral("INSERT INTO TABELA_CONFIG (MINHA_UN, Senha, UF) VALUES (1, 'x', 'RS')"));
            banco->close();
        }
        nova.push_back(carregarUmaVez(caminho));  // inserts the 219 switch rows
        cheia.push_back(carregarUmaVez(caminho)); // reads them
    }
    std::printf("configBASE fresh database: median %.2f ms (min %.2f, %d runs)\n", mediana(nova),
                *std::min_element(nova.begin(), nova.end()), n);
    std::printf("configBASE filled database: median %.2f ms (min %.2f, %d runs)\n", mediana(cheia),
                *std::min_element(cheia.begin(), cheia.end()), n);
    plataforma::Encerrar(0);
}
