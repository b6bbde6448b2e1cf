// Time to create the configuration record on a fresh host database (every
// switch row inserted) and on a filled one, against the plain sqlite3 API
// running the same statements (the engine's own trace of each load) in one
// transaction on a copy of the same file. Prints milliseconds per load.
//   build-bench/bench/config/nerim_config_bench [repetitions]
#include "../../tests/config/banco_host.h"
#include "config/configbase.h"
#include "data/camada_basedados.h"
#include "platform/encerramento.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace nerim;

namespace {

struct Carga {
    double ms;
    std::vector<std::string> comandos; // what reached SQLite, in order
};

// With `rastrear` the statements are recorded (the trace costs time: such a
// load is not timed).
Carga carregarUmaVez(const QString& caminho, bool rastrear) {
    QString local = caminho;
    BaseDados().BASE_Definir(local, QStringLiteral(";pwd=quintaxe"), true, true, false, false, false, false);
    MotorDAO().clearTrace();
    MotorDAO().setTraceEnabled(rastrear);
    QElapsedTimer t;
    t.start();
    { configBASE cfg; }
    Carga c{static_cast<double>(t.nsecsElapsed()) / 1e6, {}};
    MotorDAO().setTraceEnabled(false);
    for (const auto& e : MotorDAO().trace()) {
        if (e.target != QStringLiteral("sqlite")) continue;
        const QString s = e.text.trimmed().toUpper();
        // The baseline has its own single transaction.
        if (s == QStringLiteral("BEGIN") || s == QStringLiteral("COMMIT") || s == QStringLiteral("ROLLBACK") ||
            s.startsWith(QStringLiteral("SAVEPOINT")) || s.startsWith(QStringLiteral("RELEASE")) ||
            s.startsWith(QStringLiteral("ROLLBACK TO")))
            continue;
        c.comandos.push_back(e.text.toStdString());
    }
    MotorDAO().clearTrace();
    LiberarBaseDados();
    return c;
}

// The same statements through sqlite3 alone: prepared once each (as the
// engine caches them), stepped to the end, one transaction, one sync.
double direto(const QString& caminho, const std::vector<std::string>& comandos) {
    sqlite3* db = nullptr;
    sqlite3_open(caminho.toUtf8().constData(), &db);
    QElapsedTimer t;
    t.start();
    std::map<std::string, sqlite3_stmt*> preparados;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (const std::string& c : comandos) {
        sqlite3_stmt*& st = preparados[c];
        if (!st && sqlite3_prepare_v2(db, c.c_str(), int(c.size()), &st, nullptr) != SQLITE_OK) continue;
        while (sqlite3_step(st) == SQLITE_ROW) {
        }
        sqlite3_reset(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    for (auto& [texto, st] : preparados) sqlite3_finalize(st);
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    sqlite3_close(db);
    return ms;
}

double mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void linha(const char* nome, const std::vector<double>& motor, const std::vector<double>& base, size_t comandos) {
    std::printf("%s: configBASE median %.2f ms (min %.2f); sqlite3 alone median %.2f ms (min %.2f); ratio %.2fx; "
                "%zu statements\n",
                nome, mediana(motor), *std::min_element(motor.begin(), motor.end()), mediana(base),
                *std::min_element(base.begin(), base.end()), mediana(motor) / mediana(base), comandos);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, atoi(argv[1])) : 15;
    std::vector<double> nova, cheia, novaDireta, cheiaDireta;
    size_t comandosNova = 0, comandosCheia = 0;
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
        const QString antes = dir.filePath(QStringLiteral("ANTES.MDB"));
        const QString rastro = dir.filePath(QStringLiteral("RASTRO.MDB"));
        QFile::copy(caminho, antes);
        QFile::copy(caminho, rastro);
        const Carga ra = carregarUmaVez(rastro, true);
        nova.push_back(carregarUmaVez(caminho, false).ms); // inserts the 219 switch rows
        comandosNova = ra.comandos.size();
        novaDireta.push_back(direto(antes, ra.comandos));

        const QString depois = dir.filePath(QStringLiteral("DEPOIS.MDB"));
        QFile::copy(caminho, depois);
        const Carga rb = carregarUmaVez(rastro, true);
        cheia.push_back(carregarUmaVez(caminho, false).ms); // reads them
        comandosCheia = rb.comandos.size();
        cheiaDireta.push_back(direto(depois, rb.comandos));
    }
    std::printf("%d runs each\n", n);
    linha("fresh database", nova, novaDireta, comandosNova);
    linha("filled database", cheia, cheiaDireta, comandosCheia);
    plataforma::Encerrar(0);
}
