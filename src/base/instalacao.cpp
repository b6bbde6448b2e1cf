/*
 * Turns the installation's INI text into an Instalacao, keeps it in memory, and builds from its
 * passwords the mask that hides secrets in text. caminhoInstalacao picks the file. lerInstalacao
 * decodes it as UTF-8 and parses it with ArquivoIni, then checks each number, the address and the
 * account count; it stops at the first fault and stores a Portuguese message in problema.
 * instalacao() reads the file once and keeps the result, a failed one included, until
 * recarregarInstalacao() clears it. mascaraDosSegredos reuses its mask until a password or the
 * connection string changes.
 */
#include "base/instalacao.h"

#include "base/sessao.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>

#include <map>

namespace nerim {

namespace {
// Function-local static, created on first use; empty means the file has not been read since start
// or since the last recarregarInstalacao().
std::optional<Instalacao>& guardada() {
    static std::optional<Instalacao> i;
    return i;
}

// The file's keys: (section, key) in lower case, "N/Chave" and "N\Chave"
// alike, mapped to the value exactly as written after the first "=".
// QSettings is not used: its INI format reads a value with "," as a list and
// cuts one at ";", and passwords must reach the service as they are.
class ArquivoIni {
public:
    // Empty when the text is well formed, else what is wrong with it.
    QString ler(const QString& texto) {
        // Starts empty, so keys written before any header belong to section "".
        QString secao;
        const QStringList linhas = texto.split(u'\n');
        for (qsizetype n = 0; n < linhas.size(); ++n) {
            QString linha = linhas[n];
            // Drops the carriage return, so a file with CRLF line ends reads the same as one with
            // LF.
            if (linha.endsWith(u'\r')) linha.chop(1);
            const QString limpa = linha.trimmed();
            // A line is a comment only when ";" or "#" is its first non-blank character; a ";"
            // further along stays part of the value.
            if (limpa.isEmpty() || limpa.startsWith(u';') || limpa.startsWith(u'#')) continue;
            const QString onde = QStringLiteral("linha ") + QString::number(n + 1) + QStringLiteral(": ");
            if (limpa.startsWith(u'[')) {
                // "[]" has size 2 and is refused, while "[a]" is accepted.
                if (!limpa.endsWith(u']') || limpa.size() < 3)
                    return onde + QStringLiteral("cabeçalho de seção sem \"]\" (") + limpa + u')';
                // The section name is trimmed and lower-cased: "[ Servico ]" becomes "servico".
                secao = limpa.mid(1, limpa.size() - 2).trimmed().toLower();
                continue;
            }
            // Only the first "=" splits the line: "Senha=a=b" gives key "senha" and value "a=b".
            const qsizetype igual = linha.indexOf(u'=');
            if (igual < 0) return onde + QStringLiteral("falta \"=\" entre a chave e o valor (") + limpa + u')';
            // With "\" turned into "/", "1\Cliente" and "1/Cliente" are the same key, which the
            // lookups below always write with "/".
            const QString chave = linha.left(igual).trimmed().toLower().replace(u'\\', u'/');
            if (chave.isEmpty()) return onde + QStringLiteral("chave vazia");
            const auto k = std::make_pair(secao, chave);
            // A key repeated in the same section is an error rather than a silent override.
            if (valores_.count(k))
                return onde + QStringLiteral("a chave ") + linha.left(igual).trimmed() + QStringLiteral(" aparece duas vezes");
            // The value is neither trimmed nor unquoted: "Senha = x" stores " x". The numeric
            // readers trim, but passwords reach callers exactly as written.
            valores_[k] = linha.mid(igual + 1);
        }
        return {};
    }
    std::optional<QString> valor(const QString& secao, const QString& chave) const {
        const auto it = valores_.find(std::make_pair(secao.toLower(), chave.toLower()));
        if (it == valores_.end()) return std::nullopt;
        return it->second;
    }
    QString valor(const QString& secao, const QString& chave, const QString& padrao) const {
        return valor(secao, chave).value_or(padrao);
    }

private:
    std::map<std::pair<QString, QString>, QString> valores_;
};

// "1", "sim", "true" / "0", "nao", "não", "false" or empty.
std::optional<bool> lerSimNao(const QString& v) {
    // Trimmed and lower-cased, so " SIM " is true. An unknown word such as "2" gives nullopt,
    // which the caller reports as malformed, while an empty value means false.
    const QString t = v.trimmed().toLower();
    if (t == QStringLiteral("1") || t == QStringLiteral("sim") || t == QStringLiteral("true")) return true;
    if (t.isEmpty() || t == QStringLiteral("0") || t == QStringLiteral("nao") || t == QStringLiteral("não") ||
        t == QStringLiteral("false"))
        return false;
    return std::nullopt;
}

bool enderecoValido(const QString& endereco, bool permitirHttp) {
    const QUrl u(endereco, QUrl::StrictMode);
    if (!u.isValid() || u.host().isEmpty() || !u.userInfo().isEmpty() || u.hasQuery() || u.hasFragment())
        return false;
    if (!u.path().isEmpty()) return false;
    const QString esquema = u.scheme().toLower();
    return esquema == QStringLiteral("https") || (permitirHttp && esquema == QStringLiteral("http"));
}

} // namespace

std::optional<ContaServico> Instalacao::conta(const QString& cliente) const {
    for (const auto& c : contas)
        if (c.cliente == cliente) return c;
    return std::nullopt;
}

QString escolherInstalacao(const QString& variavel, const QString& pastaExecutavel, const QString& doSistema) {
    // A set variable wins even when its file does not exist; lerInstalacao then returns the
    // defaults.
    if (!variavel.isEmpty()) return variavel;
    const QString aoLado = QDir(pastaExecutavel).filePath(QStringLiteral("NerimPradex.ini"));
    // The file beside the executable is chosen when it exists, or when the system file is also
    // missing. If neither exists, the result is the path beside the executable.
    if (QFileInfo::exists(aoLado) || !QFileInfo::exists(doSistema)) return aoLado;
    return doSistema;
}

QString caminhoInstalacao() {
    // Without an application object there is no executable folder to ask for, so the current
    // directory stands in.
    const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
    return escolherInstalacao(qEnvironmentVariable("NERIMPRADEX_INI"), dir,
                              QStringLiteral("/etc/nerimpradex/NerimPradex.ini"));
}

Instalacao lerInstalacao(const QString& caminho) {
    Instalacao i;
    // Without a file the service values stay empty and the passwords keep
    // their defaults.
    if (!QFileInfo::exists(caminho)) return i;
    const QString inicio = QStringLiteral("O arquivo de configurações ") + caminho;
    QFile f(caminho);
    if (QFileInfo(caminho).isDir() || !f.open(QIODevice::ReadOnly)) {
        i.problema = inicio + QStringLiteral(" não pôde ser lido") +
                     (f.errorString().isEmpty() ? QString() : QStringLiteral(" (") + f.errorString() + u')') + u'.';
        return i;
    }
    QByteArray bytes = f.readAll();
    // Removes a UTF-8 byte order mark, which would otherwise become part of the first key.
    if (bytes.startsWith("\xEF\xBB\xBF")) bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString texto = utf8.decode(bytes);
    // A stateless decoder reports invalid bytes through hasError(), so a file in another encoding
    // is refused instead of being read with replacement characters.
    if (utf8.hasError()) {
        i.problema = inicio + QStringLiteral(" não está em UTF-8.");
        return i;
    }
    ArquivoIni ini;
    if (const QString erro = ini.ler(texto); !erro.isEmpty()) {
        i.problema = inicio + QStringLiteral(" está malformado, ") + erro + u'.';
        return i;
    }

    i.servicoEndereco = ini.valor(QStringLiteral("Servico"), QStringLiteral("Endereco"), QString());
    i.servicoNamespace = ini.valor(QStringLiteral("Servico"), QStringLiteral("Namespace"), QString());
    i.servicoCertificadoCA = ini.valor(QStringLiteral("Servico"), QStringLiteral("CertificadoCA"), QString());
    // A key left out keeps the default already in the Instalacao. A present key must hold a whole
    // number above zero: toLong() rejects "1.5" and "10s".
    for (auto [chave, destino] : {std::pair{"TempoConexao", &i.servicoTempoConexao}, std::pair{"TempoTotal", &i.servicoTempoTotal}}) {
        const QString texto = ini.valor(QStringLiteral("Servico"), QLatin1String(chave), QString()).trimmed();
        if (texto.isEmpty()) continue;
        bool ok = false;
        const long segundos = texto.toLong(&ok);
        if (!ok || segundos <= 0) {
            i.problema = inicio + QStringLiteral(" está malformado: Servico/") + QLatin1String(chave) +
                         QStringLiteral(" deve ser um número de segundos maior que zero.");
            return i;
        }
        *destino = segundos;
    }
    {
        const QString texto = ini.valor(QStringLiteral("Servico"), QStringLiteral("RespostaMaximaKB"), QString()).trimmed();
        if (!texto.isEmpty()) {
            bool ok = false;
            const qint64 kb = texto.toLongLong(&ok);
            // Up to 1 GB: past that a QByteArray cannot hold the answer anyway.
            if (!ok || kb <= 0 || kb > 1024 * 1024) {
                i.problema = inicio + QStringLiteral(" está malformado: Servico/RespostaMaximaKB deve ser um número de "
                                                     "kilobytes de 1 a 1048576.");
                return i;
            }
            // For example, "2048" KB becomes 2097152 bytes. The 1048576 KB cap keeps this product
            // well inside qint64.
            i.servicoRespostaMaxima = kb * 1024;
        }
    }
    if (const QString texto = ini.valor(QStringLiteral("Historico"), QStringLiteral("EsperaMaxima"), QString()).trimmed();
        !texto.isEmpty()) {
        bool ok = false;
        const long segundos = texto.toLong(&ok);
        if (!ok || segundos <= 0) {
            i.problema = inicio + QStringLiteral(" está malformado: Historico/EsperaMaxima deve ser um número de "
                                                 "segundos maior que zero.");
            return i;
        }
        i.historicoEsperaMaxima = segundos;
    }
    if (const QString paralelo = ini.valor(QStringLiteral("Revisao"), QStringLiteral("Paralelo"), QString()).trimmed();
        !paralelo.isEmpty()) {
        bool ok = false;
        const int n = paralelo.toInt(&ok);
        if (!ok || n < 1 || n > kMaximoParalelo) {
            i.problema = inicio + QStringLiteral(" está malformado: Revisao/Paralelo deve ser um número de 1 a ") +
                         QString::number(kMaximoParalelo) + u'.';
            return i;
        }
        i.revisaoParalelo = n;
    }
    // A missing key keeps the built-in password; a present one is taken untrimmed, even when it is
    // empty.
    i.senhaBancoPadrao = ini.valor(QStringLiteral("Banco"), QStringLiteral("SenhaPadrao"), i.senhaBancoPadrao);
    i.senhaBancoAnterior1 = ini.valor(QStringLiteral("Banco"), QStringLiteral("SenhaAnterior1"), i.senhaBancoAnterior1);
    i.senhaBancoAnterior2 = ini.valor(QStringLiteral("Banco"), QStringLiteral("SenhaAnterior2"), i.senhaBancoAnterior2);
    i.senhaGerentePadrao = ini.valor(QStringLiteral("Config"), QStringLiteral("SenhaGerentePadrao"), i.senhaGerentePadrao);

    // A missing key reads as empty and so as false: only https is then allowed.
    const auto http = lerSimNao(ini.valor(QStringLiteral("Servico"), QStringLiteral("PermitirHttp"), QString()));
    if (!http) {
        i.problema = inicio + QStringLiteral(" está malformado: Servico/PermitirHttp deve ser 0 ou 1.");
        return i;
    }
    i.permitirHttp = *http;
    // The address is checked only after permitirHttp is known, because whether http is allowed
    // depends on it. An empty address is not checked at all.
    if (!i.servicoEndereco.isEmpty() && !enderecoValido(i.servicoEndereco, i.permitirHttp)) {
        i.problema = inicio + QStringLiteral(": o endereço do serviço (Servico/Endereco) \"") + i.servicoEndereco +
                     QStringLiteral("\" não é um endereço completo https://servidor[:porta], sem caminho") +
                     (i.permitirHttp ? QStringLiteral(" (ou http://)") : QString()) + u'.';
        return i;
    }

    // Accounts are read from keys "1/Cliente" to "n/Senha" of section Contas. A missing key gives
    // an empty string, not an error.
    const QString tamanho = ini.valor(QStringLiteral("Contas"), QStringLiteral("size"), QStringLiteral("0")).trimmed();
    bool numero = false;
    const int n = tamanho.toInt(&numero);
    if (!numero || n < 0 || n > kMaximoContas) {
        i.problema = inicio + QStringLiteral(" está malformado: Contas/size deve ser o número de contas, de 0 a ") +
                     QString::number(kMaximoContas) + u'.';
        return i;
    }
    for (int k = 1; k <= n; ++k) {
        const QString p = QString::number(k) + u'/';
        // The braces fill ContaServico in the order client, user, password, so they must match its
        // member order.
        i.contas.push_back({ini.valor(QStringLiteral("Contas"), p + QStringLiteral("Cliente"), QString()),
                            ini.valor(QStringLiteral("Contas"), p + QStringLiteral("Usuario"), QString()),
                            ini.valor(QStringLiteral("Contas"), p + QStringLiteral("Senha"), QString())});
    }
    return i;
}

const Instalacao& instalacao() {
    // Whatever lerInstalacao returns is kept, a problema included, so a file fixed later is not
    // seen until recarregarInstalacao().
    if (!guardada()) guardada() = lerInstalacao(caminhoInstalacao());
    return *guardada();
}

void recarregarInstalacao() { guardada().reset(); }

std::shared_ptr<const MascaraDeSegredos> mascaraDosSegredos() {
    struct Guardada {
        Instalacao de;  // the settings it was built from (by their passwords)
        QString senhaConta, conexao;
        std::shared_ptr<const MascaraDeSegredos> mascara;
    };
    static std::optional<Guardada> g;
    const Instalacao& i = instalacao();
    // Compares only the passwords and the account count, so a change of address or time limit
    // alone reuses the old mask.
    const auto mesmasSenhas = [](const Instalacao& a, const Instalacao& b) {
        if (a.senhaBancoPadrao != b.senhaBancoPadrao || a.senhaBancoAnterior1 != b.senhaBancoAnterior1 ||
            a.senhaBancoAnterior2 != b.senhaBancoAnterior2 || a.contas.size() != b.contas.size())
            return false;
        for (size_t n = 0; n < a.contas.size(); ++n)
            if (a.contas[n].senha != b.contas[n].senha) return false;
        return true;
    };
    // The mask is rebuilt when the service password or the connection string differs from the
    // cached ones, or when the Instalacao's passwords differ.
    if (g && g->senhaConta == Config_Servico.Senha && g->conexao == Sessao.Conexao && mesmasSenhas(g->de, i))
        return g->mascara;
    // The connection string may give its password under "pwd" or "password", so both items are
    // masked.
    QStringList segredos{i.senhaBancoPadrao, i.senhaBancoAnterior1, i.senhaBancoAnterior2, Config_Servico.Senha,
                         itemDeConexao(Sessao.Conexao, QStringLiteral("pwd")),
                         itemDeConexao(Sessao.Conexao, QStringLiteral("password"))};
    for (const ContaServico& c : i.contas) segredos << c.senha;
    g = Guardada{i, Config_Servico.Senha, Sessao.Conexao, std::make_shared<const MascaraDeSegredos>(segredos)};
    return g->mascara;
}

QString Func_Mascarar_Segredos(const QString& texto, bool documento) {
    const auto m = mascaraDosSegredos();
    return documento ? m->aplicarNoDocumento(texto) : m->aplicar(texto);
}

} // namespace nerim
