// The command line of nerim-revisao: what it accepts and the Portuguese
// reason for what it refuses (the program then ends with status 2).
#include "revisao/opcoes.h"
#include "revisao/revisao.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nerim::revisao {
namespace {

// A call that LerOpcoes must refuse, with a piece that its error text must contain.
struct CasoErrado {
    QStringList argumentos;
    const char* trechoDoErro;
};

// An output never overwrites what the review reads, nor the other output:
// paths are compared as the file system has them (a link, "..").
TEST(Opcoes, SaidaSobreUmaEntradaEhRecusada) {
    // The base sits in g/ so that "g/../g/NERIM.MDB" reaches it through a dot-dot path.
    QTemporaryDir d;
    ASSERT_TRUE(d.isValid());
    const QString base = d.filePath("g/NERIM.MDB"), lista = d.filePath("codigos.txt"), ini = d.filePath("NerimPradex.ini");
    ASSERT_TRUE(QDir().mkpath(d.filePath("g")));
    // The base, the code list and the settings file exist as empty files; each QFile closes when
    // its pass of the loop ends.
    for (const QString& f : {base, lista, ini}) {
        QFile arquivo(f);
        ASSERT_TRUE(arquivo.open(QIODevice::WriteOnly));
    }
    // atalho.html is a link to the base, so a report written there would overwrite the base.
    ASSERT_TRUE(QFile::link(base, d.filePath("atalho.html")));
    struct Caso {
        QString relatorio, csv, codigos;
        const char* trecho;  // empty: accepted
        QString planilha = {};
    };
    // Refused: any output on the base (directly, through "..", or through the link), on the code
    // list or on the settings file, and any two outputs that resolve to one file, such as
    // "./r.csv" and r.csv. Accepted: distinct new files, and a report in a folder not yet made,
    // "novo".
    const Caso casos[] = {
        {base, {}, {}, "o relatório (--relatorio) seria escrito sobre a base de dados: "},
        {d.filePath("g/../g/NERIM.MDB"), {}, {}, "seria escrito sobre a base de dados"},
        {d.filePath("atalho.html"), {}, {}, "seria escrito sobre a base de dados"},
        {{}, base, {}, "o CSV (--csv) seria escrito sobre a base de dados"},
        {{}, lista, lista, "o CSV (--csv) seria escrito sobre a lista de códigos (--codigos)"},
        {ini, {}, {}, "seria escrito sobre o arquivo de configurações"},
        {d.filePath("r.html"), d.filePath("g/../r.html"), {}, "o CSV (--csv) e o relatório (--relatorio) seriam o mesmo arquivo"},
        {d.filePath("r.html"), d.filePath("r.csv"), lista, ""},
        {d.filePath("novo/r.html"), {}, {}, ""},
        {{}, {}, lista, "a planilha (--planilha) seria escrita sobre a lista de códigos (--codigos)", lista},
        {d.filePath("r.html"), d.filePath("r.csv"), {}, "a planilha (--planilha) e o CSV (--csv) seriam o mesmo arquivo",
         d.filePath("./r.csv")},
        {d.filePath("r.html"), d.filePath("r.csv"), lista, "", d.filePath("r.xlsx")},
    };
    for (const Caso& c : casos) {
        Opcoes o;
        o.base = base;
        o.relatorio = c.relatorio;
        o.csv = c.csv;
        o.codigos = c.codigos;
        o.planilha = c.planilha;
        // The settings file's path is passed apart from the options. An empty result means
        // accepted; otherwise the result is the Portuguese reason.
        const QString erro = SaidaSobreEntrada(o, ini);
        SCOPED_TRACE((c.relatorio + " " + c.csv + " " + c.planilha).toStdString());
        if (*c.trecho == '\0') {
            EXPECT_EQ(erro, "");
        } else {
            EXPECT_TRUE(erro.contains(QString::fromUtf8(c.trecho))) << erro.toStdString();
            // Each refusal names the path involved, so the message holds the temporary folder's
            // path.
            EXPECT_TRUE(erro.contains(d.path())) << "the path is named: " << erro.toStdString();
        }
    }
}

// --paralelo takes 1 to 32, and --desde refuses a day that does not exist. --historico takes no
// value and refuses --desde. An empty value after "=" counts as missing, and after "--" the text
// "--csv" is read as a second base.
TEST(Opcoes, ChamadasErradasDizemPorQue) {
    const std::vector<CasoErrado> casos = {
        {{}, "informe a base"},
        {{"--cliente", "0001"}, "informe a base"},
        {{"NERIM.MDB"}, "informe o cliente (--cliente)"},
        {{"A.MDB", "B.MDB", "--cliente", "1"}, "só uma base por vez"},
        {{"NERIM.MDB", "--cliente"}, "falta o valor de --cliente"},
        {{"NERIM.MDB", "--cliente", "1", "--paralelo", "0"}, "--paralelo espera um número de 1 a 32"},
        {{"NERIM.MDB", "--cliente", "1", "--paralelo", "33"}, "--paralelo espera um número de 1 a 32"},
        {{"NERIM.MDB", "--cliente", "1", "--paralelo", "quatro"}, "--paralelo espera"},
        {{"NERIM.MDB", "--cliente", "1", "--desde", "31/02/2026"}, "--desde espera uma data"},
        {{"NERIM.MDB", "--cliente", "1", "--funcionario", "-3"}, "--funcionario espera"},
        {{"NERIM.MDB", "--cliente", "1", "--tudo"}, "opção desconhecida: --tudo"},
        {{"NERIM.MDB", "--historico", "--desde", "01/12/2026"}, "com --historico nada é consultado"},
        {{"NERIM.MDB", "--historico=sim"}, "--historico não leva valor"},
        {{"NERIM.MDB", "--cliente=1", "--paralelo="}, "--paralelo espera um número"},
        {{"NERIM.MDB", "--cliente", "1", "--", "--csv"}, "só uma base por vez"},
    };
    for (const CasoErrado& c : casos) {
        QString erro;
        // Only the error text is checked; the options returned are ignored.
        LerOpcoes(c.argumentos, erro);
        EXPECT_TRUE(erro.contains(QString::fromUtf8(c.trechoDoErro))) << c.argumentos.join(' ').toStdString() << " -> "
                                                                      << erro.toStdString();
    }
}

TEST(Opcoes, ChamadaCompleta) {
    QString erro;
    // Every option that takes a value, with "-" as the code list and --desde in the form
    // year-month-day.
    const Opcoes o = LerOpcoes({"/dados/NERIM.MDB", "--cliente", "0001", "--funcionario", "12", "--codigos", "-",
                                "--desde", "2026-12-01", "--paralelo", "8", "--relatorio", "r.html", "--csv", "r.csv",
                                "--conexao", "pwd=outra"},
                               erro);
    EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
    EXPECT_EQ(o.base, QStringLiteral("/dados/NERIM.MDB"));
    EXPECT_EQ(o.cliente, QStringLiteral("0001"));
    EXPECT_EQ(o.funcionario, 12);
    EXPECT_EQ(o.codigos, QStringLiteral("-"));
    EXPECT_EQ(o.desde, QDate(2026, 12, 1));
    EXPECT_EQ(o.paralelo, 8);
    EXPECT_EQ(o.relatorio, QStringLiteral("r.html"));
    EXPECT_EQ(o.csv, QStringLiteral("r.csv"));
    EXPECT_EQ(o.conexao, QStringLiteral("pwd=outra"));
    EXPECT_FALSE(o.historico);

    // "--opcao=valor", options after the base, and "--" before a base named like an option.
    const Opcoes igual = LerOpcoes({"--cliente=0001", "--paralelo=8", "--csv=a=b.csv", "--", "-x.MDB"}, erro);
    // The value is split at the first "=" only, so "--csv=a=b.csv" keeps "a=b.csv". Options may
    // come before the base, and "--" lets "-x.MDB" be the base.
    EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
    EXPECT_EQ(igual.base, QStringLiteral("-x.MDB"));
    EXPECT_EQ(igual.cliente, QStringLiteral("0001"));
    EXPECT_EQ(igual.paralelo, 8);
    EXPECT_EQ(igual.csv, QStringLiteral("a=b.csv"));

    // The stored proposals need no account.
    const Opcoes h = LerOpcoes({"NERIM.MDB", "--historico"}, erro);
    EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
    EXPECT_TRUE(h.historico);
    EXPECT_EQ(h.paralelo, 0) << "the settings' value then";
    // LerData trims the surrounding spaces and reads the day/month/year form.
    EXPECT_EQ(LerData(" 31/12/2026 "), QDate(2026, 12, 31));
}

// Messages carry the service's texts: only their line breaks reach the
// terminal, no other control character (an escape sequence could rewrite it).
TEST(Painel, MensagemSoComQuebrasDeLinha) {
    // The panel writes to a temporary file, which is read back after rewinding.
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    // Each control character except the newline becomes a space: the escape, the bell, the
    // carriage return and the tab. A final line break is added, so "b\r\nc\td" becomes "b \nc
    // d\n".
    Painel(f, false).mensagem(QStringLiteral("falhou 1: a\x1b]0;x\x07" "b\r\nc\td"));
    std::rewind(f);
    // Zeroed, with one byte kept spare; the expected text is far shorter than 127 bytes.
    char texto[128] = {};
    const size_t n = std::fread(texto, 1, sizeof texto - 1, f);
    std::fclose(f);
    EXPECT_EQ(std::string(texto, n), "falhou 1: a ]0;x b \nc d\n");
}

} // namespace
} // namespace nerim::revisao
