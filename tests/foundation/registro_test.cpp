// The trace and error logs on real files.
#include "apoio.h"
#include "common/senhas.h"

#include "base/utilitarios.h"
#include "base/vb.h"

#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

using namespace nerim;
using namespace nerim::teste;
using namespace nerim::plataforma;

namespace {

class Registro : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        Sessao.Pasta = pasta;
        Sessao.Debugar = true;
    }
    QString trace() { return ler(pasta + "LOGs/Log_Pradex.txt"); }
    void as(int h, int m) { definirAgora(QDateTime(QDate(2026, 12, 13), QTime(h, m, 0))); }
};

TEST_F(Registro, TraceKeepsTheFirstStampUntilAnErrorReport) {
    as(23, 59);
    sub_Grava_Debug(QStringLiteral("um"));
    as(0, 1);
    sub_Grava_Debug(QStringLiteral("dois"));
    QString msg = QStringLiteral("Ocorreu o erro 5 - x");
    Sub_MsgErr_GravaLog(msg, QStringLiteral("Module.teste"));
    as(0, 2);
    sub_Grava_Debug(QStringLiteral("tres"));
    EXPECT_EQ(trace(), QStringLiteral("\r\n2026/12/13 23:59:00 um\r\n2026/12/13 23:59:00 dois\r\n2026/12/13 00:02:00 tres"));
    EXPECT_EQ(ler(pasta + "LOGs/Log_Err.txt"),
              QStringLiteral("\r\n2026/12/13 00:01:00 Ocorreu o erro 5 - x! (foundation_tests:Module.teste)"));
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_EQ(msgs->mostradas[0].texto, QStringLiteral("Ocorreu o erro 5 - x!\n(Module.teste)"));
}

TEST_F(Registro, ErrorReportCarriesTheDatabaseServerErrors) {
    ganchoErrosBase() = [] { return QStringLiteral("\n(2601-duplicada)"); };
    QString msg = QStringLiteral("Ocorreu o erro 3146 - ODBC");
    Sub_MsgErr_GravaLog(msg, QStringLiteral("X.y"));
    ganchoErrosBase() = nullptr;
    EXPECT_EQ(msg, QStringLiteral("Ocorreu o erro 3146 - ODBC\n(2601-duplicada)"));
    EXPECT_EQ(msgs->mostradas[0].texto, QStringLiteral("Ocorreu o erro 3146 - ODBC\n(2601-duplicada)!\n(X.y)"));
}

// Whatever the data layer's hook throws while the report is written, the
// report says so and the failure rule still answers false to its caller.
TEST_F(Registro, TheReportNeverThrows) {
    struct Caso {
        const char* nome;
        std::function<QString()> gancho;
        const char* texto;
    } casos[] = {
        {"numbered", [] () -> QString { throw ErroNumerado(3146, QStringLiteral("ODBC--falhou")); },
         "Ocorreu o erro 3146 - ODBC--falhou! (mod_TratamentoErro.Sub_MsgErr_GravaLog)"},
        {"other", [] () -> QString { throw std::runtime_error("lista"); },
         "Ocorreu o erro 51 - Erro interno: lista! (mod_TratamentoErro.Sub_MsgErr_GravaLog)"},
        {"memory", [] () -> QString { throw std::bad_alloc(); },
         "Ocorreu o erro 7 - Memória insuficiente! (mod_TratamentoErro.Sub_MsgErr_GravaLog)"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        msgs->mostradas.clear();
        ganchoErrosBase() = c.gancho;
        bool resposta = true;
        EXPECT_NO_THROW(resposta = ComRegraDeFalha(QStringLiteral("X.y"), [] { throw ErroVB(13); }));
        EXPECT_FALSE(resposta);
        ASSERT_EQ(msgs->mostradas.size(), 1u);
        EXPECT_EQ(msgs->mostradas[0].texto, QString::fromUtf8(c.texto));
        EXPECT_EQ(msgs->mostradas[0].estilo, vbCritical);
    }
    ganchoErrosBase() = nullptr;
}

TEST_F(Registro, WithoutTracingNothingIsTouched) {
    Sessao.Debugar = false;
    sub_Grava_Debug(QStringLiteral("nada"));
    EXPECT_FALSE(QFileInfo::exists(pasta + "LOGs"));
}

TEST_F(Registro, BlankFolderBecomesTheCurrentDirectory) {
    const QString antes = QDir::currentPath();
    QDir::setCurrent(pasta);
    Sessao.Pasta = QStringLiteral("  ");
    sub_Grava_Log(QStringLiteral("Pradex"), QStringLiteral("x"), false, false);
    QDir::setCurrent(antes);
    EXPECT_EQ(QFileInfo(Sessao.Pasta).canonicalFilePath(), QFileInfo(pasta).canonicalFilePath());
    EXPECT_EQ(ler(pasta + "LOGs/Log_Pradex.txt"), QStringLiteral("\r\nx"));
}

TEST_F(Registro, AnExistingLogFolderInAnotherLetterCaseIsUsed) {
    QDir().mkdir(pasta + "logs");
    escrever(pasta + "logs/LOG_PRADEX.TXT", "\r\nantes");
    sub_Grava_Debug(QStringLiteral("depois"));
    EXPECT_FALSE(QFileInfo::exists(pasta + "LOGs"));
    EXPECT_TRUE(ler(pasta + "logs/LOG_PRADEX.TXT").endsWith(QStringLiteral("depois")));
}

TEST_F(Registro, PasswordsNeverReachALog) {
    struct Caso {
        const char* entrada;
        const char* saida;
    } casos[] = {
        {"abrir /d/NERIM.MDB;pwd=quintaxe", "abrir /d/NERIM.MDB"},
        {"abrir /d/NERIM.MDB;PWD=Segredo;uid=x", "abrir /d/NERIM.MDB;uid=x"},
        {"a;pwd=1;e b;Pwd=2", "a;e b"},
        {"a;pwd=1 e b", "a"},
        {";pwd=", ""},
        // every ODBC form: any letter case, blanks, Password=, values in braces
        {"sem senha; pwd=nao", "sem senha"},
        {"ODBC;DSN=x;Password=segredo;UID=sa", "ODBC;DSN=x;UID=sa"},
        {"ODBC;DSN=x; pwd = segredo ;UID=sa", "ODBC;DSN=x;UID=sa"},
        {"ODBC;DSN=x;PWD={a;b};UID=sa", "ODBC;DSN=x;UID=sa"},
        {"ODBC;DSN=x;PWD={a}};b}", "ODBC;DSN=x"},
        {"ODBC;DSN=x;PWD={a;b", "ODBC;DSN=x"},
        {"PWD=segredo;DSN=x", "DSN=x"},
        {"DSN=x;PWDX=fica;NEWPWD=fica", "DSN=x;PWDX=fica;NEWPWD=fica"},
        {"erro: senha errada", "erro: senha errada"},
    };
    for (const auto& c : casos) EXPECT_EQ(RemoverSenhas(QString::fromUtf8(c.entrada)), QString::fromUtf8(c.saida)) << c.entrada;
    sub_Grava_Debug(QStringLiteral("x;pwd=quintaxe"));
    sub_Grava_Debug(QStringLiteral("ODBC;DSN=x;Password={qu;intaxe}"));
    EXPECT_FALSE(trace().contains(QStringLiteral("quintaxe")));
    EXPECT_FALSE(trace().contains(QStringLiteral("intaxe")));
}

// A password in a connect suffix is carried the way ODBC carries values,
// so one holding ";" or "}" comes back whole; a braced password is also
// masked whole in the logs.
TEST(SenhaNaConexao, VaiEVoltaInteira) {
    struct Caso {
        const char* senha;
        const char* escrita;
    } casos[] = {
        {"quintaxe", "quintaxe"}, {"", ""},          {"ab;cd", "{ab;cd}"},
        {"a}b;", "{a}}b;}"},      {"{x", "{{x}"},    {" com branco ", " com branco "},
    };
    for (const auto& c : casos) {
        const QString senha = QString::fromUtf8(c.senha);
        const QString sufixo = ";pwd=" + nerim::valorDeConexao(senha);
        EXPECT_EQ(nerim::valorDeConexao(senha), QString::fromUtf8(c.escrita)) << c.senha;
        EXPECT_EQ(nerim::itemDeConexao(sufixo, "PWD"), senha) << c.senha;
        EXPECT_EQ(RemoverSenhas("abrir x" + sufixo), "abrir x") << c.senha;
    }
    struct Leitura {
        const char* conexao;
        const char* pwd;
    } leituras[] = {
        {";uid=a;pwd=b", "b"},
        {";uid={x;pwd=y};pwd=z", "z"},
        {"; Pwd =abc;uid=a", "abc"},
        {";pwd={a;b}ignorado;uid=c", "a;b"},
        {";uid=a", ""},
    };
    for (const auto& l : leituras)
        EXPECT_EQ(nerim::itemDeConexao(QString::fromUtf8(l.conexao), "pwd"), QString::fromUtf8(l.pwd)) << l.conexao;
}

// A secret a text from outside repeats becomes the fixed run, in any letter
// case and as XML writes it; a code or word that merely holds it, a secret
// too short to tell from ordinary text, and a document's markup stay.
TEST(MascaraDeSegredos, SoOSegredoInteiroViraAMascara) {
    const QString m = kSegredoMascarado;
    struct Caso {
        QStringList segredos;
        const char* texto;
        QString esperado;
        bool documento = false;
    } casos[] = {
        {{"segredo1"}, "usuario loja0001 senha segredo1 recusada!", "usuario loja0001 senha " + m + " recusada!"},
        {{"segredo1"}, "SEGREDO1/Segredo1", m + "/" + m},
        {{"segredo1"}, "segredo1", m},
        {{"segredo1"}, "xsegredo1 segredo12 segredo1", "xsegredo1 segredo12 " + m},
        {{"a&b<c"}, "senha a&amp;b&lt;c!", "senha " + m + "!"},
        {{"a&b<c"}, "senha a&b<c!", "senha " + m + "!"},
        {{"di\"z'e"}, "senha di&quot;z&apos;e", "senha " + m},
        {{"ção1"}, "SENHA ÇÃO1.", "SENHA " + m + "."},
        // The longer of two secrets that begin alike is masked whole.
        {{"abcd", "abcd efgh"}, "x abcd efgh y abcd", "x " + m + " y " + m},
        // Before or after a blank or a sign, a secret of signs is masked anywhere.
        {{"!@#$%"}, "a!@#$%b", "a" + m + "b"},
        // Too short (blanks aside) or empty: nothing is masked.
        {{"", "abc", "  ab  "}, "abc ab   ab  ", "abc ab   ab  "},
        {{"1234"}, "NCM 12345678, CFOP 1234", "NCM 12345678, CFOP " + m},
        // In a document only the text: a secret that names a tag keeps the tag.
        {{"nome"}, "<nome>nome</nome><x a=\"nome\"/>", "<nome>" + m + "</nome><x a=\"nome\"/>", true},
        {{"a<b>c"}, "<f>a&lt;b&gt;c</f>", "<f>" + m + "</f>", true},
        {{"nome"}, "<nome>nome</nome>", "<" + m + ">" + m + "</" + m + ">"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.texto);
        const MascaraDeSegredos mascara(c.segredos);
        const QString texto = QString::fromUtf8(c.texto);
        EXPECT_EQ(c.documento ? mascara.aplicarNoDocumento(texto) : mascara.aplicar(texto), c.esperado);
    }
    EXPECT_TRUE(MascaraDeSegredos({"", "abc"}).vazia());
}

// Thousands of accounts: every one masked, at the cost of a few.
TEST(MascaraDeSegredos, MilharesDeContas) {
    QStringList segredos;
    for (int i = 0; i < 10000; ++i) segredos << QStringLiteral("senha%1").arg(i, 5, 10, QChar(u'0'));
    const MascaraDeSegredos mascara(segredos);
    QString texto;
    for (int i = 0; i < 2000; ++i) texto += QStringLiteral("<p>loja senha%1 recusada</p>").arg(i * 5, 5, 10, QChar(u'0'));
    const QString r = mascara.aplicarNoDocumento(texto);
    EXPECT_EQ(r.count(kSegredoMascarado), 2000);
    EXPECT_FALSE(r.contains("senha0"));
}

TEST_F(Registro, OnlyTheFirstExistingLogOfTheRunIsMeasured) {
    // Sparse files: 75.00 MiB and 80 MiB without writing them.
    QDir().mkdir(pasta + "LOGs");
    escrever(pasta + "LOGs/Log_Pradex.txt", "velho");
    escrever(pasta + "LOGs/Log_Err.txt", "velho");
    ASSERT_EQ(::truncate(QFile::encodeName(pasta + "LOGs/Log_Pradex.txt").constData(), 75LL * 1048576), 0);
    ASSERT_EQ(::truncate(QFile::encodeName(pasta + "LOGs/Log_Err.txt").constData(), 80LL * 1048576), 0);
    sub_Grava_Debug(QStringLiteral("novo"));
    EXPECT_EQ(trace(), QStringLiteral("\r\n2026/12/13 10:11:12 novo"));
    sub_Grava_Log(QStringLiteral("Err"), QStringLiteral("mais"), true, false);
    EXPECT_GT(QFileInfo(pasta + "LOGs/Log_Err.txt").size(), 80LL * 1048576);
}

TEST_F(Registro, ALogJustUnderTheLimitIsKept) {
    QDir().mkdir(pasta + "LOGs");
    escrever(pasta + "LOGs/Log_Pradex.txt", "velho");
    // 74.99 MiB after rounding to two places.
    ASSERT_EQ(::truncate(QFile::encodeName(pasta + "LOGs/Log_Pradex.txt").constData(), 78633000), 0);
    sub_Grava_Debug(QStringLiteral("novo"));
    EXPECT_GT(QFileInfo(pasta + "LOGs/Log_Pradex.txt").size(), 78633000);
}

TEST_F(Registro, AnUnwritableLogFolderIsReportedWithoutRecursion) {
    if (::geteuid() == 0) {
        // root writes anywhere: make the folder's place a file instead.
        escrever(pasta + "LOGs", "não é pasta");
    } else {
        ::chmod(QFile::encodeName(pasta).constData(), 0500);
    }
    sub_Grava_Debug(QStringLiteral("x"));
    ::chmod(QFile::encodeName(pasta).constData(), 0700);
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_TRUE(msgs->mostradas[0].texto.startsWith(QStringLiteral("Ocorreu o erro ")));
    EXPECT_TRUE(msgs->mostradas[0].texto.endsWith(QStringLiteral("! (mod_TratamentoErro.sub_Grava_Log)")));
    EXPECT_EQ(msgs->mostradas[0].estilo, vbCritical);
}

// They hold whole answers and the account's user name.
TEST_F(Registro, NewLogsAndSavedXmlAreReadableByOwnerAndGroupOnly) {
    const mode_t antes = ::umask(0);
    sub_Grava_Debug(QStringLiteral("rastro"));
    GravarErroSemAviso(QStringLiteral("erro"), QStringLiteral("X.y"));
    sub_Grava_File(pasta + "7891.XML", QStringLiteral("<Produto/>"));
    ::umask(antes);
    for (const QString& f : {pasta + "LOGs/Log_Pradex.txt", pasta + "LOGs/Log_Err.txt", pasta + "7891.XML"}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(f).constData(), &st), 0) << f.toStdString();
        EXPECT_EQ(st.st_mode & 0777, 0660u) << f.toStdString();
    }
    EXPECT_TRUE(msgs->mostradas.empty());
}

TEST_F(Registro, AFullDiskIsSaidAsSuch) {
    ASSERT_TRUE(QDir().mkdir(pasta + "LOGs"));
    ASSERT_TRUE(QFile::link("/dev/full", pasta + "LOGs/Log_Err.txt"));
    ASSERT_TRUE(QFile::link("/dev/full", pasta + "cheio.XML"));
    GravarErroSemAviso(QStringLiteral("x"), QStringLiteral("X.y"));
    sub_Grava_File(pasta + "cheio.XML", QStringLiteral("<a/>"));
    EXPECT_EQ(textosMostrados(), (QStringList{"Ocorreu o erro 61 - Disco cheio! (mod_TratamentoErro.sub_Grava_Log)",
                                              "Ocorreu o erro 61 - Disco cheio! (Module.sub_Grava_File)"}));
}

TEST_F(Registro, FileWriterReplacesAndReportsFailures) {
    sub_Grava_File(pasta + "a.xml", QStringLiteral("<a>ção</a>"));
    sub_Grava_File(pasta + "a.xml", QStringLiteral("<b/>"));
    EXPECT_EQ(ler(pasta + "a.xml"), QStringLiteral("<b/>"));
    sub_Grava_File(pasta + "falta/a.xml", QStringLiteral("x"));
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_EQ(msgs->mostradas[0].texto, QStringLiteral("Ocorreu o erro 76 - Caminho não encontrado! (Module.sub_Grava_File)"));
}

} // namespace
