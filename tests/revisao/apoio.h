#pragma once
// Fixture of the review tests: the data-layer fixture's private folder and
// settings file, host databases made by the real nerim-base-demo from the
// generated catalogue, the real sandbox service, and the real nerim-revisao
// run as a separate process without any display.
#include "../data/apoio.h"
#include "../service/hostil.h"
#include "../service/sandbox.h"

#include "catalogo_gerado.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace nerim::teste {

// A CSV line of the review: code, name, label, current, proposed.
using LinhaCsv = std::array<QString, 5>;

// Reads the review's CSV (";", quotes doubled inside quoted fields, CRLF);
// the first line, the header, goes to `cabecalho`.
inline std::vector<LinhaCsv> lerCsv(const QString& caminho, QString* cabecalho = nullptr) {
    std::vector<LinhaCsv> linhas;
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) return linhas;
    QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "the CSV starts with the UTF-8 mark";
    const QString t = QString::fromUtf8(bytes.mid(3));
    std::vector<QString> campos;
    QString campo;
    bool aspas = false, primeira = true;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (aspas) {
            if (c == u'"' && i + 1 < t.size() && t[i + 1] == u'"') {
                campo += u'"';
                ++i;
            } else if (c == u'"') {
                aspas = false;
            } else {
                campo += c;
            }
        } else if (c == u'"') {
            aspas = true;
        } else if (c == u';') {
            campos.push_back(campo);
            campo.clear();
        } else if (c == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') {
            campos.push_back(campo);
            campo.clear();
            ++i;
            EXPECT_EQ(campos.size(), 5u);
            LinhaCsv l;
            for (size_t k = 0; k < 5 && k < campos.size(); ++k) l[k] = campos[k];
            if (primeira) {
                if (cabecalho) *cabecalho = QStringList(l.begin(), l.end()).join(u';');
                primeira = false;
            } else {
                linhas.push_back(l);
            }
            campos.clear();
        } else {
            campo += c;
        }
    }
    EXPECT_TRUE(campos.empty() && campo.isEmpty()) << "the CSV ends with a line break";
    return linhas;
}

struct Execucao {
    int status = -1;
    QString saida;
    QString erros;
};

class ProgramaRevisao : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        // The program writes with the real clock; so do the checks here.
        plataforma::definirAgora(std::nullopt);
    }

    // A host database of products 1 to n of the generated catalogue, made by
    // the real program.
    QString criarBaseGerada(int n, int semente = 7, const QString& nome = QStringLiteral("NERIM.MDB")) {
        const QString caminho = pasta + nome;
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral(NERIM_BASE_DEMO),
                {caminho, QStringLiteral("--gerado"), QString::number(n), QStringLiteral("--semente"), QString::number(semente)});
        EXPECT_TRUE(p.waitForFinished(300000));
        EXPECT_EQ(p.exitCode(), 0);
        return caminho;
    }

    // The settings file (NERIMPRADEX_INI of the fixture) pointing at `s`;
    // `servico`: more keys of [Servico].
    void escreverIni(const Sandbox& s, const QString& senha = QStringLiteral("segredo1")) { escreverIni(s.porta, s.ca(), senha); }
    void escreverIni(int porta, const QString& ca, const QString& senha, const QString& servico = {}) {
        QFile f(pasta + "NerimPradex.ini");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral("[Servico]\nEndereco=https://127.0.0.1:%1\nNamespace=http://www.pradex.com.br/servicos/\n"
                               "CertificadoCA=%2\n%4[Contas]\nsize=1\n1\\Cliente=0001\n1\\Usuario=loja0001\n1\\Senha=%3\n")
                    .arg(porta)
                    .arg(ca, senha, servico)
                    .toUtf8());
        f.close();
        recarregarInstalacao();
    }

    // The environment of the program: no display at all.
    QProcessEnvironment ambiente() const {
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) e.remove(QString::fromLatin1(v));
        return e;
    }

    void iniciar(QProcess& p, const QStringList& argumentos) {
        p.setProcessEnvironment(ambiente());
        p.setWorkingDirectory(pasta);
        p.start(QStringLiteral(NERIM_REVISAO), argumentos);
        ASSERT_TRUE(p.waitForStarted(60000));
    }

    Execucao terminar(QProcess& p) {
        Execucao r;
        // Generous: the machine may be busy; a hang is a failure, not a wait.
        if (!p.waitForFinished(600000)) {
            p.kill();
            p.waitForFinished();
        }
        r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        r.saida = QString::fromUtf8(p.readAllStandardOutput());
        r.erros = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

    Execucao revisar(const QStringList& argumentos, const QByteArray& entrada = {}) {
        QProcess p;
        iniciar(p, argumentos);
        if (!entrada.isEmpty()) p.write(entrada);
        p.closeWriteChannel();
        return terminar(p);
    }

    // History rows of each code (case kept), read through the engine.
    std::map<QString, std::vector<std::pair<QString, QString>>> historico(const QString& base,
                                                                         const QString& conexao = QStringLiteral(";pwd=quintaxe")) {
        std::map<QString, std::vector<std::pair<QString, QString>>> porCodigo;
        auto db = MotorDAO().openDatabase(base, false, true, conexao);
        if (!db->tableDefs().contains(QStringLiteral("Tabela_Pradex_Hist"))) return porCodigo;
        auto rs = db->openRecordset(QStringLiteral("SELECT Codigo, XML_Trib, MSG FROM Tabela_Pradex_Hist ORDER BY Contador"),
                                    db::dbOpenSnapshot);
        for (; !rs->eof(); rs->moveNext())
            porCodigo[rs->value("Codigo").toText()].emplace_back(
                rs->value("XML_Trib").isNull() ? QString() : rs->value("XML_Trib").toText(),
                rs->value("MSG").isNull() ? QString() : rs->value("MSG").toText());
        rs->close();
        db->close();
        return porCodigo;
    }

    // A product of the host with only a code and a name (the sandbox's
    // special barcodes are no product of a generated database).
    void cadastrar(const QString& base, const QString& codigo) {
        auto db = MotorDAO().openDatabase(base, false, false, QStringLiteral(";pwd=quintaxe"));
        db->execute("INSERT INTO Tabela_Pro (CODIGO, Descricao) VALUES ('" + codigo + "', 'PRODUTO " + codigo + "')");
        db->close();
    }

    // Requests the sandbox logged, per barcode.
    static std::map<QString, int> pedidosPorCodigo(const Sandbox& s) {
        std::map<QString, int> n;
        static const QRegularExpression ean(QStringLiteral("<ean>([^<]*)</ean>"));
        for (const PedidoRecebido& p : s.pedidos()) ++n[ean.match(QString::fromUtf8(p.corpo)).captured(1)];
        return n;
    }

    static QStringList codigosGerados(int n) {
        QStringList l;
        for (int i = 1; i <= n; ++i) l << QString::fromStdString(catalogo_gerado::codigoDe(static_cast<std::uint64_t>(i)));
        return l;
    }

    // A count of the page's summary (-1: no such line); a count with a list
    // must lead to it: a link to an anchor the page has.
    static qsizetype contagemDoResumo(const QString& html, const QString& rotulo) {
        const QRegularExpression linha(QStringLiteral("<tr><th>") + QRegularExpression::escape(rotulo) +
                                       QStringLiteral("</th><td>(?:<a href=\"#([^\"]+)\">)?([0-9.]+)(</a>)?</td></tr>"));
        const QRegularExpressionMatch m = linha.match(html);
        if (!m.hasMatch()) return -1;
        if (!m.captured(1).isEmpty()) {
            EXPECT_TRUE(html.contains(QStringLiteral("id=\"") + m.captured(1) + u'"')) << rotulo.toStdString();
        }
        return QString(m.captured(2)).remove(u'.').toLongLong();
    }

    static QString ler(const QString& caminho) {
        QFile f(caminho);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace nerim::teste
