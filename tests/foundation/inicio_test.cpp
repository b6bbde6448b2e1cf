// The start-up routine driven as the host drives it, with the desktop
// services replaced by scripted ones.
#include "apoio.h"

#include "data/camada_basedados.h"

#include "engine/internal.h"
#include "startup/antecipado.h"
#include "startup/module.h"
#include "startup/rotinas_danfe.h"
#include "base/utilitarios.h"

using namespace nerim;
using namespace nerim::teste;
using namespace nerim::plataforma;

namespace {

class Inicio : public BaseDeInicio {
protected:
    void contas(const QByteArray& corpo) {
        escrever(iniPath, corpo);
        recarregarInstalacao();
    }
};

TEST(LinhaDeComandoTeste, JoinsArgumentsWithSingleSpaces) {
    EXPECT_EQ(LinhaDeComando({}), QString());
    EXPECT_EQ(LinhaDeComando({"/dados/Minha", "Loja/NERIM.MDB;1;X;2;CONSULTA-PRADEX"}),
              QStringLiteral("/dados/Minha Loja/NERIM.MDB;1;X;2;CONSULTA-PRADEX"));
}

TEST(PastaTeste, RemovesOnlyTheHostFileNames) {
    struct Caso {
        const char* caminho;
        const char* pasta;
    } casos[] = {
        {"/dados/Nerim.mdb", "/dados/"},
        {"/Dados/Loja/NerimPJ.mdb", "/Dados/Loja/"},
        {"/dados/NERIM.MDB", "/dados/"},
        {"/x/base.mdb", "/x/base.mdb/"},
        {"/dados/", "/dados/"},
        {"/dados", "/dados/"},
        {"NERIM.MDB", "/"},
    };
    for (const auto& c : casos) EXPECT_EQ(DerivarPasta(QString::fromUtf8(c.caminho)), QString::fromUtf8(c.pasta)) << c.caminho;
}

TEST_F(Inicio, EmptyCommandLineSaysSoAndEnds) {
    EXPECT_EQ(rodar(QString()), 0);
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_EQ(msgs->mostradas[0].texto, QStringLiteral("Não é possível executar o Nerim Pradex. Informações inválidas."));
    EXPECT_EQ(msgs->mostradas[0].estilo, vbCritical);
    EXPECT_EQ(msgs->mostradas[0].titulo, QStringLiteral("NerimPradex"));
    EXPECT_EQ(janelas->chamadas, 0);
}

TEST_F(Inicio, FillsTheSessionFromTheFields) {
    contas("[Contas]\nsize=1\n1\\Cliente=X\n1\\Usuario=u\n1\\Senha=s\n");
    struct Caso {
        const char* linha;
        const char* conexao;
    } casos[] = {
        {"%1NERIM.MDB;12;X;7891;configurar-pradex", ";pwd=quintaxe"},
        {"%1NERIM.MDB;12;X;7891;CONFIGURAR-PRADEX;", ";pwd=quintaxe"},
        {"%1NERIM.MDB;12;X;7891;CONFIGURAR-PRADEX;   ", ";pwd=quintaxe"},
        {"%1NERIM.MDB;12;X;7891;CONFIGURAR-PRADEX;pwd=outra ", ";pwd=outra "},
        {"%1NERIM.MDB;12;X;7891;CONFIGURAR-PRADEX;uid=a;pwd=b", ";uid=a"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.linha);
        msgs->mostradas.clear();
        const QString linha = QString::fromUtf8(c.linha).arg(pasta);
        EXPECT_EQ(rodar(linha), 0);
        EXPECT_EQ(Sessao.Caminho_Base, pasta + "NERIM.MDB");
        EXPECT_EQ(Sessao.Pasta, pasta);
        EXPECT_EQ(Sessao.Funcionario, QStringLiteral("12"));
        EXPECT_EQ(Sessao.Numero_Funcionario, 12);
        EXPECT_EQ(Sessao.Cliente, QStringLiteral("X"));
        EXPECT_EQ(Sessao.Codigo, QStringLiteral("7891"));
        EXPECT_EQ(Sessao.Conexao, QString::fromUtf8(c.conexao));
        EXPECT_EQ(Sessao.Msg_Fechar, QStringLiteral("FECHAR PRADEX:"));
        EXPECT_EQ(Sessao.Msg_Atualizar, QStringLiteral("ATUALIZAR PRADEX:"));
        EXPECT_EQ(Config_Servico.Usuario, QStringLiteral("u"));
        EXPECT_EQ(Config_Servico.Senha, QStringLiteral("s"));
        ASSERT_EQ(msgs->mostradas.size(), 1u);
        EXPECT_EQ(msgs->mostradas[0].texto, QStringLiteral("Função desabilitada."));
        EXPECT_EQ(msgs->mostradas[0].estilo, vbInformation);
    }
}

TEST_F(Inicio, TheDefaultPasswordComesFromTheSettings) {
    contas("[Banco]\nSenhaPadrao=outra\n");
    rodar(pasta + "NERIM.MDB;1;X;2;NADA");
    EXPECT_EQ(Sessao.Conexao, QStringLiteral(";pwd=outra"));
}

// A password holding ";" (or "}") reaches the engine whole, in braces as
// ODBC carries such a value, and opens the file it was set on.
TEST_F(Inicio, APasswordWithASemicolonOpensItsDatabase) {
    {
        auto banco = MotorDAO().openDatabase(pasta + "NERIM.MDB", true, false, QString());
        banco->newPassword(QString(), "ab;c}d");
        banco->close();
    }
    contas("[Banco]\nSenhaPadrao=ab;c}d\n");
    EXPECT_EQ(rodar(pasta + "NERIM.MDB;1;X;2;NADA"), 0);
    EXPECT_EQ(Sessao.Conexao, QStringLiteral(";pwd={ab;c}}d}"));
    EXPECT_TRUE(msgs->mostradas.empty()) << msgs->mostradas.front().texto.toStdString();
    ASSERT_NE(BaseDados().BancoDados(), nullptr);
}

TEST_F(Inicio, AccountLookupIsExactAndTakesTheFirstMatch) {
    contas("[Contas]\nsize=3\n1\\Cliente=abc\n1\\Usuario=minusc\n1\\Senha=1\n"
           "2\\Cliente=ABC\n2\\Usuario=primeiro\n2\\Senha=2\n3\\Cliente=ABC\n3\\Usuario=segundo\n3\\Senha=3\n");
    struct Caso {
        const char* cliente;
        const char* usuario;
        const char* senha;
    } casos[] = {{"ABC", "primeiro", "2"}, {"abc", "minusc", "1"}, {"Abc", "", ""}, {"ABC ", "", ""}};
    for (const auto& c : casos) {
        rodar(pasta + "NERIM.MDB;1;" + c.cliente + ";2;NADA");
        EXPECT_EQ(Config_Servico.Usuario, QString::fromUtf8(c.usuario)) << c.cliente;
        EXPECT_EQ(Config_Servico.Senha, QString::fromUtf8(c.senha)) << c.cliente;
    }
}

TEST_F(Inicio, ConsultationWithoutAccountEndsSilentlyAfterB02) {
    escrever(pasta + "Dlls/Debugar.dll", "");
    contas("[Servico]\nEndereco=https://servico.exemplo\nNamespace=http://exemplo/ns/\n");
    EXPECT_EQ(rodar(pasta + "NERIM.MDB;1;SEMCONTA;2;Consulta-Pradex"), 0);
    EXPECT_TRUE(msgs->mostradas.empty());
    EXPECT_EQ(Config_Servico.URL, QStringLiteral("https://servico.exemplo/webservices/wsProdutos.asmx"));
    EXPECT_EQ(Config_Servico.SOAPAction, QStringLiteral("http://exemplo/ns/retornarInformacoesProdutoV3"));
    const QString trace = ler(pasta + "LOGs/Log_Pradex.txt");
    EXPECT_TRUE(trace.endsWith(QStringLiteral("Sub_Consultar_Pradex 'B02'"))) << trace.toStdString();
    EXPECT_FALSE(trace.contains(QStringLiteral("'B03'")));
}

TEST_F(Inicio, TracingStartsAtA04WhenTheSwitchFileExistsInAnyLetterCase) {
    escrever(pasta + "dlls/DEBUGAR.DLL", "");
    rodar(pasta + "NERIM.MDB;1;X;2;CONFIGURAR-PRADEX");
    const QStringList linhas = ler(pasta + "LOGs/Log_Pradex.txt").split(QStringLiteral("\r\n"));
    ASSERT_GE(linhas.size(), 3);
    EXPECT_EQ(linhas[0], QString());
    EXPECT_EQ(linhas[1], QStringLiteral("2026/12/13 10:11:12 Main 'A04'"));
    EXPECT_EQ(linhas.last(), QStringLiteral("2026/12/13 10:11:12 Main 'A15' FIM"));
}

TEST_F(Inicio, WithoutTheSwitchFileNoLogFolderIsMade) {
    rodar(pasta + "NERIM.MDB;1;X;2;CONFIGURAR-PRADEX");
    EXPECT_FALSE(QFileInfo::exists(pasta + "LOGs"));
}

TEST_F(Inicio, MissingFieldsAndBadEmployeeAreReportedUnderModuleMain) {
    struct Caso {
        const char* linha;
        const char* mensagem;
    } casos[] = {
        {"%1NERIM.MDB;12;X;7891", "Ocorreu o erro 9 - Subscrito fora do intervalo"},
        {"%1NERIM.MDB", "Ocorreu o erro 9 - Subscrito fora do intervalo"},
        {"%1NERIM.MDB;doze;X;7891;CONSULTA-PRADEX", "Ocorreu o erro 13 - Tipos incompatíveis"},
        {"%1NERIM.MDB;99999999999;X;7891;CONSULTA-PRADEX", "Ocorreu o erro 6 - Estouro"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.linha);
        msgs->mostradas.clear();
        QFile::remove(pasta + "LOGs/Log_Err.txt");
        EXPECT_EQ(rodar(QString::fromUtf8(c.linha).arg(pasta)), 0);
        ASSERT_EQ(msgs->mostradas.size(), 1u);
        EXPECT_EQ(msgs->mostradas[0].texto, QString::fromUtf8(c.mensagem) + QStringLiteral("!\n(Module.main)"));
        EXPECT_EQ(msgs->mostradas[0].estilo, vbCritical);
        EXPECT_EQ(ler(pasta + "LOGs/Log_Err.txt"), QStringLiteral("\r\n2026/12/13 10:11:12 ") + QString::fromUtf8(c.mensagem) +
                                                       QStringLiteral("! (foundation_tests:Module.main)"));
    }
}

// The database opened on a worker from the process's start: Main's opening
// takes it (the slow hash once), and a wrong password is told at that step,
// in the opening's own words, as without the worker.
TEST_F(Inicio, ADatabaseOpenedAheadIsToldWhereMainOpensIt) {
    LiberarBaseDados();
    ASSERT_TRUE(QFile::remove(pasta + "NERIM.MDB"));
    {
        auto banco = MotorDAO().createDatabase(pasta + "NERIM.MDB", QStringLiteral("lagoazul"));
        banco->execute("CREATE TABLE TABELA_HABILITA (CODIGO LONG, FUNCIONARIO LONG, HABILITADO YESNO)");
        banco->execute("CREATE TABLE Tabela_Fun (Codigo LONG, Nome TEXT(50), TemaNerim LONG)");
        banco->close();
    }
    struct Caso {
        const char* senha;
        QStringList mensagens;
        int estilo;
        std::uint64_t hashes;
    } casos[] = {
        {"lagoazul", {QStringLiteral("Função desabilitada.")}, vbInformation, 1},
        {"errada", {QStringLiteral("A base de dados do Nerim não se encontra na versão 9! Erro na linha: 310")}, vbCritical, 2},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.senha);
        LiberarBaseDados();
        msgs->mostradas.clear();
        const QString linha = pasta + "NERIM.MDB;12;X;7891;CONFIGURAR-PRADEX;pwd=" + QString::fromUtf8(c.senha);
        const std::uint64_t antes = db::slowHashCount();
        IniciarAberturaAntecipada(linha.split(u' '));
        EXPECT_EQ(rodar(linha), 0);
        EXPECT_EQ(textosMostrados(), c.mensagens);
        EXPECT_EQ(msgs->mostradas.back().estilo, c.estilo);
        EXPECT_EQ(db::slowHashCount() - antes, c.hashes);
    }
}

TEST_F(Inicio, AnotherCopysWindowIsAskedAboutUntilItCloses) {
    const QString pergunta = QStringLiteral(
        "Existe uma operação de NerimPradex ainda em aberto.\nVocê deve fechar a última operação da NerimPradex para "
        "continuar a nova solicitação. Após fechá-la, clique em OK para prosseguir.");
    // Seen twice, then closed by the user.
    janelas->lista = {{7, QStringLiteral("outra")}, {9, QStringLiteral("seleciona produto")}};
    janelas->aoListar = [](JanelasFixas& j) {
        if (j.chamadas > 8) j.lista.resize(1);
    };
    msgs->respostas = {vbOK, vbOK};
    EXPECT_EQ(rodar(pasta + "NERIM.MDB;1;X;2;CONFIGURAR-PRADEX"), 0);
    ASSERT_EQ(msgs->mostradas.size(), 3u);
    EXPECT_EQ(msgs->mostradas[0].texto, pergunta);
    EXPECT_EQ(msgs->mostradas[0].estilo, vbOKCancel | vbQuestion | vbDefaultButton2);
    EXPECT_EQ(msgs->mostradas[1].texto, pergunta);
    EXPECT_EQ(msgs->mostradas[2].texto, QStringLiteral("Função desabilitada."));
    EXPECT_TRUE(area->conteudo.isEmpty());
}

TEST_F(Inicio, CancelLeavesTheCloseMessageOnTheClipboard) {
    janelas->lista = {{5, QStringLiteral("Detalhes do Histórico")}};
    msgs->respostas = {vbCancel};
    EXPECT_EQ(rodar(pasta + "NERIM.MDB;1;X;2;CONSULTA-PRADEX"), 0);
    EXPECT_EQ(area->conteudo, QStringLiteral("FECHAR PRADEX:"));
    EXPECT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_TRUE(Sessao.Funcionario.isEmpty()); // nothing else happened
}

TEST_F(Inicio, WindowSearchComparesWholeUpperCasedTitles) {
    janelas->lista = {{1, QString()},
                      {2, QStringLiteral("Seleciona Produto X")},
                      {3, QStringLiteral("SELECIONA PRODUTO")},
                      {4, QStringLiteral("seleciona produto")}};
    EXPECT_EQ(fProcurarJanela(QStringLiteral("SELECIONA PRODUTO"), 0), 3u);
    EXPECT_EQ(fProcurarJanela(QStringLiteral("SELECIONA PRODUTO"), 3), 4u);
    EXPECT_EQ(fProcurarJanela(QStringLiteral("SELECIONA"), 0), 0u);
    EXPECT_TRUE(fProgramaJaAberto(QStringLiteral("Seleciona Produto"), true, 0));
    EXPECT_FALSE(fProgramaJaAberto(QStringLiteral("Objetos do Pradex"), true, 0));
}

} // namespace

namespace {

// Start-up applies the employee's theme to the hidden form's command bars
// before it dispatches; a missing style file gives the fallback and its
// warning, and the operation still runs.
TEST_F(Inicio, TheEmployeesThemeIsAppliedBeforeTheDispatch) {
    {
        auto banco = MotorDAO().openDatabase(pasta + "NERIM.MDB");
        banco->execute("INSERT INTO Tabela_Fun (Codigo, Nome, TemaNerim) VALUES (12, 'Ana', 2891)");
        banco->close();
    }
    rodar(pasta + "NERIM.MDB;12;X;2;CONFIGURAR-PRADEX");
    EXPECT_EQ(Sessao.TemaAtual, 2902);
    EXPECT_EQ(textosMostrados(),
              QStringList({QStringLiteral("Não foi possível carregar o tema CONFIGURADO [Prata 2007], não foi encontrado o "
                                          "aquivo Office2007.dll na pasta DLLs, foi carregado o tema [Azul 2003] que estava "
                                          "disponível."),
                           QStringLiteral("Função desabilitada.")}));
}

} // namespace
