/*
 * Finds, reads and caches the settings file. escolherInstalacao picks its path, and lerInstalacao
 * turns the INI into an Instalacao, keeping defaults for whatever is missing. instalacao() reads
 * the file once on first use and keeps the result in a process-wide slot until
 * recarregarInstalacao empties it. Instalacao::conta looks up a service account among those read.
 */
#include "startup/instalacao.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace nerim {

namespace {
// The one cached copy, empty until the first instalacao() and again after recarregarInstalacao.
std::optional<Instalacao>& guardada() {
    static std::optional<Instalacao> i;
    return i;
}
} // namespace

// Exact, case-sensitive comparison; when two entries have the same client, the first one read
// wins.
std::optional<ContaServico> Instalacao::conta(const QString& cliente) const {
    for (const auto& c : contas)
        if (c.cliente == cliente) return c;
    return std::nullopt;
}

QString escolherInstalacao(const QString& variavel, const QString& pastaExecutavel, const QString& doSistema) {
    if (!variavel.isEmpty()) return variavel;
    const QString aoLado = QDir(pastaExecutavel).filePath(QStringLiteral("NerimPradex.ini"));
    // The file beside the executable wins when it exists, and also when the system file does not.
    // With neither present, the path beside it is returned and lerInstalacao then yields defaults.
    if (QFileInfo::exists(aoLado) || !QFileInfo::exists(doSistema)) return aoLado;
    return doSistema;
}

QString caminhoInstalacao() {
    // Before the application object exists, the current directory is used in place of the
    // executable's folder.
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return escolherInstalacao(qEnvironmentVariable("NERIMPRADEX_INI"), dir,
                              QStringLiteral("/etc/nerimpradex/NerimPradex.ini"));
}

Instalacao lerInstalacao(const QString& caminho) {
    Instalacao i;
    // Without a file the service values stay empty and the passwords keep
    // their defaults.
    if (!QFileInfo(caminho).isFile()) return i;
    QSettings s(caminho, QSettings::IniFormat);
    i.servicoEndereco = s.value(QStringLiteral("Servico/Endereco")).toString();
    i.servicoNamespace = s.value(QStringLiteral("Servico/Namespace")).toString();
    i.servicoCertificadoCA = s.value(QStringLiteral("Servico/CertificadoCA")).toString();
    const auto segundos = [&](const char* chave, long padrao) {
        bool ok = false;
        // The value is trimmed and parsed: " 30 " gives 30, while "0", "-5" or "abc" keep the
        // default.
        const long v = s.value(QLatin1String(chave)).toString().trimmed().toLong(&ok);
        return ok && v > 0 ? v : padrao;
    };
    i.servicoTempoConexao = segundos("Servico/TempoConexao", i.servicoTempoConexao);
    i.servicoTempoTotal = segundos("Servico/TempoTotal", i.servicoTempoTotal);
    // Only the exact text 1, after trimming, turns it on; "true" does not.
    i.servicoPermitirHttp = s.value(QStringLiteral("Servico/PermitirHttp")).toString().trimmed() == QStringLiteral("1");
    // A missing key keeps the default, but a key present with an empty value yields an empty
    // password.
    i.senhaBancoPadrao = s.value(QStringLiteral("Banco/SenhaPadrao"), i.senhaBancoPadrao).toString();
    i.senhaBancoAnterior1 = s.value(QStringLiteral("Banco/SenhaAnterior1"), i.senhaBancoAnterior1).toString();
    i.senhaBancoAnterior2 = s.value(QStringLiteral("Banco/SenhaAnterior2"), i.senhaBancoAnterior2).toString();
    i.senhaGerentePadrao = s.value(QStringLiteral("Config/SenhaGerentePadrao"), i.senhaGerentePadrao).toString();
    const int n = s.beginReadArray(QStringLiteral("Contas"));
    for (int k = 0; k < n; ++k) {
        s.setArrayIndex(k);
        i.contas.push_back({s.value(QStringLiteral("Cliente")).toString(), s.value(QStringLiteral("Usuario")).toString(),
                            s.value(QStringLiteral("Senha")).toString()});
    }
    s.endArray();
    return i;
}

const Instalacao& instalacao() {
    if (!guardada()) guardada() = lerInstalacao(caminhoInstalacao());
    return *guardada();
}

void recarregarInstalacao() { guardada().reset(); }

} // namespace nerim
