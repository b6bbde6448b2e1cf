#pragma once
// Deployment values of the installation, read from NerimPradex.ini beside
// the executable (or the file named by NERIMPRADEX_INI). A missing file or
// key gives the empty value, or the documented default. Each value is the
// text after the first "=" of its line exactly as written (docs/settings.md).
#include "common/senhas.h"

#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace nerim {

// More accounts than this are refused at start-up (each one is read at start).
inline constexpr int kMaximoContas = 10000;

struct ContaServico {
    QString cliente;
    QString usuario;
    QString senha;
};

// The most requests the catalogue review may make at once.
inline constexpr int kMaximoParalelo = 32;

struct Instalacao {
    QString servicoEndereco;   // HTTPS address of the service host
    QString servicoNamespace;  // namespace URI, ending in "/"
    QString servicoCertificadoCA;  // CA bundle that verifies the service (empty: the system's)
    long servicoTempoConexao = 15; // seconds to connect
    long servicoTempoTotal = 60;   // seconds for the whole exchange
    // Bytes of an answer read at most: a larger answer is a failed exchange.
    // A real answer of 100 products is about 100 KB.
    qint64 servicoRespostaMaxima = 8 * 1024 * 1024;
    std::vector<ContaServico> contas;
    QString senhaBancoPadrao = QStringLiteral("quintaxe");
    QString senhaBancoAnterior1 = QStringLiteral("lagoazul");
    QString senhaBancoAnterior2 = QStringLiteral("pedregal");
    // Scrambled form of the manager password written into a new TABELA_CONFIG row.
    QString senhaGerentePadrao = QStringLiteral("ogumr");
    // Plain http:// service addresses (a local test service) only when set.
    bool permitirHttp = false;
    // Requests the catalogue review makes at once (1 to kMaximoParalelo).
    int revisaoParalelo = 4;
    // Seconds the module's end waits for a history another program locks.
    long historicoEsperaMaxima = 120;
    // Why the file cannot be used (unreadable, malformed, a bad service
    // address), as shown to the user at start-up; empty when it is fine.
    QString problema;

    // First account whose customer code equals `cliente` exactly.
    std::optional<ContaServico> conta(const QString& cliente) const;
};

// Path of the settings file in use.
QString caminhoInstalacao();
// The lookup order: the variable NERIMPRADEX_INI, then NerimPradex.ini beside
// the executable, then the system's file (/etc/nerimpradex, the package's).
// With neither file, the one beside the executable (read as missing).
QString escolherInstalacao(const QString& variavel, const QString& pastaExecutavel, const QString& doSistema);
// The settings, read once per process.
const Instalacao& instalacao();
// Reads the file again (tests change it).
void recarregarInstalacao();
Instalacao lerInstalacao(const QString& caminho);

// The mask of every secret the module knows: the passwords of the settings
// (every account's, the database's three) and of the session (the account's
// in use, the connection's). Texts from outside (the service's answer, its
// faults and error pages, libcurl's errors) pass through it before anything
// shows, logs, stores or reports them. Built again when one of them changes.
std::shared_ptr<const MascaraDeSegredos> mascaraDosSegredos();
// `texto` through that mask; `documento`: an XML or HTML answer, masked in
// its text only.
QString Func_Mascarar_Segredos(const QString& texto, bool documento = false);

} // namespace nerim
