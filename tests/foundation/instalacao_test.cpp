// The settings file: values come back exactly as written, and a file that
// cannot be trusted is named at start-up.
#include "apoio.h"

#include "data/camada_basedados.h"
#include "base/instalacao.h"
#include "startup/module.h"

#include <QRegularExpression>

using namespace nerim;
using namespace nerim::teste;
using namespace nerim::plataforma;

namespace {

class Configuracoes : public Base {
protected:
    Instalacao lerTexto(const QByteArray& corpo) {
        escrever(iniPath, corpo);
        return lerInstalacao(iniPath);
    }
};

TEST_F(Configuracoes, EveryPrintableValueComesBackAsWritten) {
    const char* valores[] = {
        "segredo,com,virgulas", "com;ponto e virgula", "\"entre aspas\"", "'apostrofos'", "a=b=c",
        "  brancos na frente", "brancos atrás  ", "ação é ótima ÇÃ", "; parece comentário", "# também",
        "barra\\invertida", "[colchetes]", "%25 por cento", "x", "",
    };
    for (const char* v : valores) {
        const QByteArray valor(v);
        SCOPED_TRACE(v);
        const Instalacao i = lerTexto("[Banco]\nSenhaPadrao=" + valor + "\r\nSenhaAnterior1=" + valor +
                                      "\n[Contas]\nsize=1\n1\\Cliente=" + valor + "\n1\\Usuario=" + valor +
                                      "\n1\\Senha=" + valor + "\n[Config]\nSenhaGerentePadrao=" + valor + "\n");
        EXPECT_EQ(i.problema, QString());
        const QString esperado = QString::fromUtf8(valor);
        EXPECT_EQ(i.senhaBancoPadrao, esperado);
        EXPECT_EQ(i.senhaBancoAnterior1, esperado);
        EXPECT_EQ(i.senhaBancoAnterior2, QStringLiteral("pedregal"));
        EXPECT_EQ(i.senhaGerentePadrao, esperado);
        ASSERT_EQ(i.contas.size(), 1u);
        EXPECT_EQ(i.contas[0].cliente, esperado);
        EXPECT_EQ(i.contas[0].usuario, esperado);
        EXPECT_EQ(i.contas[0].senha, esperado);
    }
}

// Every password of the settings and of the session is masked; the mask
// follows a new reading of the file and a new session.
TEST_F(Configuracoes, MascaraCobreTodasAsSenhasDasConfiguracoesEDaSessao) {
    escrever(iniPath, "[Banco]\nSenhaPadrao=bancoA11\nSenhaAnterior1=bancoB22\nSenhaAnterior2=bancoC33\n"
                      "[Contas]\nsize=2\n1\\Cliente=1\n1\\Usuario=u\n1\\Senha=contaUm1\n"
                      "2\\Cliente=2\n2\\Usuario=u\n2\\Senha=contaDois2\n");
    recarregarInstalacao();
    Config_Servico.Senha = "emUso777";
    Sessao.Conexao = ";uid=x;pwd={conexao;9}";
    const QString texto = "bancoA11 bancoB22 bancoC33 contaUm1 contaDois2 emUso777 conexao;9 u";
    const QString m = kSegredoMascarado;
    EXPECT_EQ(Func_Mascarar_Segredos(texto), QStringList(7, m).join(' ') + " u");
    escrever(iniPath, "[Contas]\nsize=1\n1\\Cliente=1\n1\\Usuario=u\n1\\Senha=outra333\n");
    recarregarInstalacao();
    Config_Servico.Senha.clear();
    Sessao.Conexao.clear();
    EXPECT_EQ(Func_Mascarar_Segredos("contaUm1 outra333 quintaxe emUso777"), "contaUm1 " + m + " " + m + " emUso777");
}

TEST_F(Configuracoes, NamesAnyCaseSlashesAndCommentLines) {
    const Instalacao i = lerTexto("\xEF\xBB\xBF; comentário\n# outro\n\n[servico]\n  endereco=https://s.exemplo:8443\n"
                                  "[CONTAS]\nSIZE = 2\n1/Cliente=A\n1/Usuario=u1\n2\\Cliente=B\n2\\Senha=s2\n");
    EXPECT_EQ(i.problema, QString());
    EXPECT_EQ(i.servicoEndereco, QStringLiteral("https://s.exemplo:8443"));
    ASSERT_EQ(i.contas.size(), 2u);
    EXPECT_EQ(i.contas[0].usuario, QStringLiteral("u1"));
    EXPECT_EQ(i.contas[0].senha, QString());
    EXPECT_EQ(i.contas[1].cliente, QStringLiteral("B"));
    EXPECT_EQ(i.contas[1].senha, QStringLiteral("s2"));
}

TEST_F(Configuracoes, AnswerCapAndAccountCountLimits) {
    EXPECT_EQ(lerTexto("").servicoRespostaMaxima, 8 * 1024 * 1024);
    EXPECT_EQ(lerTexto("[Servico]\nRespostaMaximaKB= 16 \n").servicoRespostaMaxima, 16 * 1024);
    EXPECT_EQ(lerTexto("").historicoEsperaMaxima, 120);
    EXPECT_EQ(lerTexto("[historico]\nesperamaxima=5\n").historicoEsperaMaxima, 5);
    const Instalacao muitas = lerTexto("[Contas]\nsize=10000\n10000\\Cliente=Z\n");
    EXPECT_EQ(muitas.problema, QString());
    ASSERT_EQ(muitas.contas.size(), 10000u);
    EXPECT_EQ(muitas.contas.back().cliente, QStringLiteral("Z"));
}

TEST_F(Configuracoes, MalformedOrUnreadableFilesAreNamed) {
    struct Caso {
        const char* corpo;
        const char* trecho;
    } casos[] = {
        {"[Banco]\nSenhaPadrao\n", "linha 2: falta \"=\""},
        {"[Banco\nSenhaPadrao=x\n", "linha 1: cabeçalho de seção sem \"]\""},
        {"[Banco]\nSenhaPadrao=a\nsenhapadrao=b\n", "linha 3: a chave senhapadrao aparece duas vezes"},
        {"[Banco]\n=x\n", "linha 2: chave vazia"},
        {"[Contas]\nsize=dois\n", "Contas/size deve ser o número de contas"},
        // Every account is read at start: a huge count would take minutes and gigabytes.
        {"[Contas]\nsize=20000000\n", "Contas/size deve ser o número de contas, de 0 a 10000."},
        {"[Servico]\nRespostaMaximaKB=0\n", "Servico/RespostaMaximaKB deve ser um número de kilobytes de 1 a 1048576"},
        {"[Servico]\nRespostaMaximaKB=8MB\n", "Servico/RespostaMaximaKB deve ser um número"},
        {"[Servico]\nRespostaMaximaKB=1048577\n", "Servico/RespostaMaximaKB deve ser um número"},
        {"[Servico]\nPermitirHttp=talvez\n", "Servico/PermitirHttp deve ser 0 ou 1"},
        {"[Banco]\nSenhaPadrao=\xC3\x28\n", "não está em UTF-8"},
        {"[Servico]\nTempoConexao=15s\n", "Servico/TempoConexao deve ser um número de segundos maior que zero"},
        {"[Servico]\nTempoTotal=0\n", "Servico/TempoTotal deve ser um número de segundos maior que zero"},
        {"[Servico]\nTempoTotal=-5\n", "Servico/TempoTotal deve ser um número de segundos maior que zero"},
        {"[Historico]\nEsperaMaxima=2min\n", "Historico/EsperaMaxima deve ser um número de segundos maior que zero"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.corpo);
        const Instalacao i = lerTexto(c.corpo);
        EXPECT_TRUE(i.problema.startsWith("O arquivo de configurações " + iniPath)) << i.problema.toStdString();
        EXPECT_TRUE(i.problema.contains(QString::fromUtf8(c.trecho))) << i.problema.toStdString();
    }
    // A folder where the file should be cannot be read.
    const QString pastaNoLugar = pasta + "pasta.ini";
    QDir().mkpath(pastaNoLugar);
    EXPECT_TRUE(lerInstalacao(pastaNoLugar).problema.contains("não pôde ser lido"));
    // No file at all is not a problem: the defaults hold.
    const Instalacao nenhum = lerInstalacao(pasta + "ausente.ini");
    EXPECT_EQ(nenhum.problema, QString());
    EXPECT_EQ(nenhum.senhaBancoPadrao, QStringLiteral("quintaxe"));
}

TEST_F(Configuracoes, TheServiceAddressMustBeACompleteHttpsAddress) {
    struct Caso {
        const char* endereco;
        const char* permitirHttp;
        bool aceito;
    } casos[] = {
        {"https://servico.exemplo.com.br", "", true},
        {"https://127.0.0.1:8443", "0", true},
        {"HTTPS://servico.exemplo", "", true},
        {"", "", true},
        {"http://127.0.0.1:8080", "", false},
        {"http://127.0.0.1:8080", "0", false},
        {"http://127.0.0.1:8080", "1", true},
        {"ftp://servico.exemplo", "1", false},
        {"servico.exemplo.com.br", "", false},
        {"https://", "", false},
        {"https://servico.exemplo/", "", false},
        {"https://servico.exemplo/webservices", "", false},
        {"https://servico.exemplo?x=1", "", false},
        {" https://servico.exemplo", "", false},
        {"https://usuario:senha@servico.exemplo", "", false},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.endereco) + " / " + c.permitirHttp);
        const Instalacao i =
            lerTexto(QByteArray("[Servico]\nEndereco=") + c.endereco + "\nPermitirHttp=" + c.permitirHttp + "\n");
        EXPECT_EQ(i.problema.isEmpty(), c.aceito) << i.problema.toStdString();
        if (!c.aceito) {
            EXPECT_TRUE(i.problema.contains("Servico/Endereco")) << i.problema.toStdString();
        }
    }
}

TEST_F(Configuracoes, TheDocumentedExampleIsValid) {
    QFile doc(QStringLiteral(NERIM_DOCS "/settings.md"));
    ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(doc.readAll());
    const auto m = QRegularExpression(QStringLiteral("```ini\\n(.*?)```"), QRegularExpression::DotMatchesEverythingOption)
                       .match(texto);
    ASSERT_TRUE(m.hasMatch());
    const Instalacao i = lerTexto(m.captured(1).toUtf8());
    EXPECT_EQ(i.problema, QString());
    EXPECT_EQ(i.servicoEndereco, QStringLiteral("https://servico.exemplo.com.br"));
    EXPECT_EQ(i.servicoNamespace, QStringLiteral("http://servico.exemplo.com.br/"));
    EXPECT_EQ(i.senhaBancoPadrao, QStringLiteral("quintaxe"));
    ASSERT_EQ(i.contas.size(), 2u);
    EXPECT_EQ(i.contas[1].usuario, QStringLiteral("loja0002"));
    EXPECT_EQ(i.contas[1].senha, QStringLiteral("segredo2"));
}

// ---- At start-up ----------------------------------------------------------

class InicioComConfiguracoes : public BaseDeInicio {};

TEST_F(InicioComConfiguracoes, AFileThatCannotBeTrustedIsSaidFirst) {
    const struct {
        const char* corpo;
        const char* trecho;
    } casos[] = {
        {"[Banco]\nSenhaPadrao\n", "está malformado, linha 2"},
        {"[Servico]\nEndereco=http://servico.exemplo\n", "não é um endereço completo https://"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.corpo);
        escrever(iniPath, c.corpo);
        recarregarInstalacao();
        msgs->mostradas.clear();
        EXPECT_EQ(rodar(pasta + "NERIM.MDB;1;X;2;CONFIGURAR-PRADEX"), 0);
        ASSERT_EQ(msgs->mostradas.size(), 1u);
        EXPECT_TRUE(msgs->mostradas[0].texto.startsWith("O arquivo de configurações " + iniPath));
        EXPECT_TRUE(msgs->mostradas[0].texto.contains(QString::fromUtf8(c.trecho))) << msgs->mostradas[0].texto.toStdString();
        EXPECT_EQ(msgs->mostradas[0].estilo, vbCritical);
        EXPECT_TRUE(Sessao.Funcionario.isEmpty()); // nothing else ran
    }
}

TEST_F(InicioComConfiguracoes, AConsultationWithoutServiceAddressSaysSo) {
    escrever(iniPath, "[Contas]\nsize=1\n1\\Cliente=X\n1\\Usuario=u\n1\\Senha=s,1\n");
    recarregarInstalacao();
    EXPECT_EQ(rodar(pasta + "NERIM.MDB;1;X;2;CONSULTA-PRADEX"), 0);
    EXPECT_EQ(Config_Servico.Senha, QStringLiteral("s,1"));
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_EQ(msgs->mostradas[0].texto, "O endereço do serviço (Servico/Endereco) não está no arquivo de configurações " +
                                            iniPath + ". A consulta não pode ser feita.");
}

} // namespace
