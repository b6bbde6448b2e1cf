// The start-up routine driven as the host drives it, with the desktop
// services replaced by scripted ones.
#include "apoio.h"

#include "data/camada_basedados.h"

#include "engine/internal.h"
#include "startup/antecipado.h"
#include "startup/module.h"
#include "startup/rotinas_danfe.h"
#include "base/utilitarios.h"

#include <QScopeGuard>

#include <sqlite3.h>

#include <functional>
#include <memory>

using namespace nerim;
using namespace nerim::teste;
using namespace nerim::plataforma;

namespace {

// Adds only a way to replace the settings file between runs of Main.
class Inicio : public BaseDeInicio {
protected:
    // Writes the whole settings text over the fixture's file and reloads it, so the next run reads
    // only what this body holds.
    void contas(const QByteArray& corpo) {
        escrever(iniPath, corpo);
        recarregarInstalacao();
    }
};

// An empty list gives a null QString; arguments are joined with one space, so a path split at its
// space is rebuilt whole.
TEST(LinhaDeComandoTeste, JoinsArgumentsWithSingleSpaces) {
    EXPECT_EQ(LinhaDeComando({}), QString());
    EXPECT_EQ(LinhaDeComando({"/dados/Minha", "Loja/NERIM.MDB;1;X;2;CONSULTA-PRADEX"}),
              QStringLiteral("/dados/Minha Loja/NERIM.MDB;1;X;2;CONSULTA-PRADEX"));
}

// Only the host file names are stripped, in any letter case; any other file name is kept as a
// folder, a missing trailing slash is added, and a bare host file name gives "/".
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

// With no fields, Main shows one critical box, ends with code 0 and never lists windows, so this
// check comes before the search for another copy.
TEST_F(Inicio, EmptyCommandLineSaysSoAndEnds) {
    EXPECT_EQ(rodar(QString()), 0);
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_EQ(msgs->mostradas[0].texto, QStringLiteral("Não é possível executar o Nerim Pradex. Informações inválidas."));
    EXPECT_EQ(msgs->mostradas[0].estilo, vbCritical);
    EXPECT_EQ(msgs->mostradas[0].titulo, QStringLiteral("NerimPradex"));
    EXPECT_EQ(janelas->chamadas, 0);
}

TEST_F(Inicio, FillsTheSessionFromTheFields) {
    // One account for client X, so each case also loads its user and password.
    contas("[Contas]\nsize=1\n1\\Cliente=X\n1\\Usuario=u\n1\\Senha=s\n");
    // The operation name matches in any letter case. An empty or all-blank sixth field gives the
    // built-in default connection; a given one is kept with its trailing space, but only up to the
    // next semicolon, so "uid=a;pwd=b" keeps ";uid=a".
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
        // %1 takes the fixture folder, which already ends in a slash.
        const QString linha = QString::fromUtf8(c.linha).arg(pasta);
        EXPECT_EQ(rodar(linha), 0);
        EXPECT_EQ(Sessao.Caminho_Base, pasta + "NERIM.MDB");
        EXPECT_EQ(Sessao.Pasta, pasta);
        EXPECT_EQ(Sessao.Funcionario, QStringLiteral("12"));
        // The employee field is kept both as text and as its number.
        EXPECT_EQ(Sessao.Numero_Funcionario, 12);
        EXPECT_EQ(Sessao.Cliente, QStringLiteral("X"));
        EXPECT_EQ(Sessao.Codigo, QStringLiteral("7891"));
        EXPECT_EQ(Sessao.Conexao, QString::fromUtf8(c.conexao));
        EXPECT_EQ(Sessao.Msg_Fechar, QStringLiteral("FECHAR PRADEX:"));
        EXPECT_EQ(Sessao.Msg_Atualizar, QStringLiteral("ATUALIZAR PRADEX:"));
        EXPECT_EQ(Config_Servico.Usuario, QStringLiteral("u"));
        EXPECT_EQ(Config_Servico.Senha, QStringLiteral("s"));
        ASSERT_EQ(msgs->mostradas.size(), 1u);
        // The configuration operation ends with this single information box.
        EXPECT_EQ(msgs->mostradas[0].texto, QStringLiteral("Função desabilitada."));
        EXPECT_EQ(msgs->mostradas[0].estilo, vbInformation);
    }
}

TEST_F(Inicio, TheDefaultPasswordComesFromTheSettings) {
    // SenhaPadrao under [Banco] replaces the built-in default password when the line has no sixth
    // field.
    contas("[Banco]\nSenhaPadrao=outra\n");
    rodar(pasta + "NERIM.MDB;1;X;2;NADA");
    EXPECT_EQ(Sessao.Conexao, QStringLiteral(";pwd=outra"));
}

// A password holding ";" (or "}") reaches the engine whole, in braces as
// ODBC carries such a value, and opens the file it was set on.
TEST_F(Inicio, APasswordWithASemicolonOpensItsDatabase) {
    {
        auto banco = MotorDAO().openDatabase(pasta + "NERIM.MDB", true, false, QString());
        // Sets on the host file a password holding both ';' and '}'.
        banco->newPassword(QString(), "ab;c}d");
        banco->close();
    }
    contas("[Banco]\nSenhaPadrao=ab;c}d\n");
    EXPECT_EQ(rodar(pasta + "NERIM.MDB;1;X;2;NADA"), 0);
    // The value is wrapped in braces and its '}' doubled: ab;c}d becomes {ab;c}}d}.
    EXPECT_EQ(Sessao.Conexao, QStringLiteral(";pwd={ab;c}}d}"));
    // front() is read only when the check fails, that is, when a box exists.
    EXPECT_TRUE(msgs->mostradas.empty()) << msgs->mostradas.front().texto.toStdString();
    ASSERT_NE(BaseDados().BancoDados(), nullptr);
}

TEST_F(Inicio, AccountLookupIsExactAndTakesTheFirstMatch) {
    // Client names differ only in case, and ABC appears twice with different users.
    contas("[Contas]\nsize=3\n1\\Cliente=abc\n1\\Usuario=minusc\n1\\Senha=1\n"
           "2\\Cliente=ABC\n2\\Usuario=primeiro\n2\\Senha=2\n3\\Cliente=ABC\n3\\Usuario=segundo\n3\\Senha=3\n");
    struct Caso {
        const char* cliente;
        const char* usuario;
        const char* senha;
    } casos[] = {{"ABC", "primeiro", "2"}, {"abc", "minusc", "1"}, {"Abc", "", ""}, {"ABC ", "", ""}};
    // Matching is exact: "Abc" and "ABC " match no account and leave user and password empty, and
    // the first ABC entry wins over the third.
    for (const auto& c : casos) {
        rodar(pasta + "NERIM.MDB;1;" + c.cliente + ";2;NADA");
        EXPECT_EQ(Config_Servico.Usuario, QString::fromUtf8(c.usuario)) << c.cliente;
        EXPECT_EQ(Config_Servico.Senha, QString::fromUtf8(c.senha)) << c.cliente;
    }
}

TEST_F(Inicio, ConsultationWithoutAccountEndsSilentlyAfterB02) {
    // The switch file turns tracing on, so the log shows how far the consultation got.
    escrever(pasta + "Dlls/Debugar.dll", "");
    // There is no [Contas] section, so client SEMCONTA has no account.
    contas("[Servico]\nEndereco=https://servico.exemplo\nNamespace=http://exemplo/ns/\n");
    EXPECT_EQ(rodar(pasta + "NERIM.MDB;1;SEMCONTA;2;Consulta-Pradex"), 0);
    EXPECT_TRUE(msgs->mostradas.empty());
    // The URL is the address with "/webservices/wsProdutos.asmx" appended, and the SOAP action is
    // the namespace followed by the method name.
    EXPECT_EQ(Config_Servico.URL, QStringLiteral("https://servico.exemplo/webservices/wsProdutos.asmx"));
    EXPECT_EQ(Config_Servico.SOAPAction, QStringLiteral("http://exemplo/ns/retornarInformacoesProdutoV3"));
    const QString trace = ler(pasta + "LOGs/Log_Pradex.txt");
    // The last trace entry is B02 and B03 never appears, so the consultation stopped there without
    // showing anything.
    EXPECT_TRUE(trace.endsWith(QStringLiteral("Sub_Consultar_Pradex 'B02'"))) << trace.toStdString();
    EXPECT_FALSE(trace.contains(QStringLiteral("'B03'")));
}

TEST_F(Inicio, TracingStartsAtA04WhenTheSwitchFileExistsInAnyLetterCase) {
    // The folder and the file are written in other letter cases than in the fixture, and tracing
    // still starts.
    escrever(pasta + "dlls/DEBUGAR.DLL", "");
    rodar(pasta + "NERIM.MDB;1;X;2;CONFIGURAR-PRADEX");
    // Each entry starts with CRLF, so splitting gives an empty first element; the timestamps come
    // from the fixture's fixed clock.
    const QStringList linhas = ler(pasta + "LOGs/Log_Pradex.txt").split(QStringLiteral("\r\n"));
    ASSERT_GE(linhas.size(), 3);
    EXPECT_EQ(linhas[0], QString());
    EXPECT_EQ(linhas[1], QStringLiteral("2026/12/13 10:11:12 Main 'A04'"));
    EXPECT_EQ(linhas.last(), QStringLiteral("2026/12/13 10:11:12 Main 'A15' FIM"));
}

TEST_F(Inicio, WithoutTheSwitchFileNoLogFolderIsMade) {
    rodar(pasta + "NERIM.MDB;1;X;2;CONFIGURAR-PRADEX");
    // Checked on the folder, not the log file, so nothing at all may be written under LOGs.
    EXPECT_FALSE(QFileInfo::exists(pasta + "LOGs"));
}

TEST_F(Inicio, MissingFieldsAndBadEmployeeAreReportedUnderModuleMain) {
    // Fewer than five fields gives error 9, a non-numeric employee gives error 13, and an employee
    // number too large to hold gives error 6; each is shown and logged under Module.main.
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
        // The error log is removed before each case so the check reads only that case's entry.
        QFile::remove(pasta + "LOGs/Log_Err.txt");
        EXPECT_EQ(rodar(QString::fromUtf8(c.linha).arg(pasta)), 0);
        ASSERT_EQ(msgs->mostradas.size(), 1u);
        // The box adds "!" and a line naming Module.main; the log puts it on the same line,
        // prefixed by foundation_tests:.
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
    // The fixture's file has no password, so it is remade with one.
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
        // hashes counts the slow password hashes a run makes: a right password is hashed once, by
        // the opening ahead, which Main then takes; a wrong one is hashed ahead and again by
        // Main's own opening.
        std::uint64_t hashes;
    } casos[] = {
        {"lagoazul", {QStringLiteral("Função desabilitada.")}, vbInformation, 1},
        {"errada", {QStringLiteral("A base de dados do Nerim não se encontra na versão 9! Erro na linha: 310")}, vbCritical, 2},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.senha);
        // Released in each case so Main opens the file again rather than reuse the last opening.
        LiberarBaseDados();
        msgs->mostradas.clear();
        const QString linha = pasta + "NERIM.MDB;12;X;7891;CONFIGURAR-PRADEX;pwd=" + QString::fromUtf8(c.senha);
        const std::uint64_t antes = db::slowHashCount();
        // Started with the same text split at spaces, as the process's arguments would arrive.
        IniciarAberturaAntecipada(linha.split(u' '));
        EXPECT_EQ(rodar(linha), 0);
        EXPECT_EQ(textosMostrados(), c.mensagens);
        EXPECT_EQ(msgs->mostradas.back().estilo, c.estilo);
        // A difference is taken because the hash count grows over the whole process.
        EXPECT_EQ(db::slowHashCount() - antes, c.hashes);
    }
}

// Whatever the opening ahead meets is met again, and told, by Main's own
// opening: the same boxes, in the same words, as a run without it, and
// nothing left behind (no file made, no lock file kept). Each case runs
// both ways.
TEST_F(Inicio, AFailureMetAheadIsToldAsWithoutIt) {
    const QString arquivo = pasta + "NERIM.MDB";
    struct Caso {
        const char* nome;
        QString linha;
        QByteArray ini;                                   // settings, when not the fixture's
        std::function<std::function<void()>()> preparar;  // holds something; answers its release
        bool abre;                                        // Main's opening succeeds
        int hashesAdiante = -1;                           // password checks of the run with it
    };
    // A preparation that holds nothing, with a release that does nothing.
    const auto nada = [] { return std::function<void()>([] {}); };
    // Puts password s on the host file, for the cases that need one.
    const auto senha = [&](const QString& s) {
        auto banco = MotorDAO().openDatabase(arquivo, true, false, QString());
        banco->newPassword(QString(), s);
        banco->close();
    };
    const Caso casos[] = {
        {"right password", arquivo + ";12;X;7891;CONFIGURAR-PRADEX", {}, nada, true},
        {"wrong password", arquivo + ";12;X;7891;CONFIGURAR-PRADEX;pwd=errada", {},
         [&] { senha("certa"); return std::function<void()>([] {}); }, false},
        {"default password holding ; and }", arquivo + ";12;X;7891;CONFIGURAR-PRADEX",
         "[Banco]\nSenhaPadrao=ab;c}d\n", [&] { senha("ab;c}d"); return std::function<void()>([] {}); }, true, 1},
        {"missing file", pasta + "nada/NERIM.MDB;12;X;7891;CONFIGURAR-PRADEX", {}, nada, false},
        {"held exclusively by another opening", arquivo + ";12;X;7891;CONFIGURAR-PRADEX", {},
         [&] {
             // A second engine instance keeps the file open; the release lambda holds both shared
             // pointers so neither goes away before it runs.
             auto outro = std::make_shared<db::DBEngine>();
             std::shared_ptr<db::Database> banco = outro->openDatabase(arquivo, true, false, QString());
             return std::function<void()>([outro, banco] { banco->close(); });
         },
         false},
        {"locked by another program's write", arquivo + ";12;X;7891;CONFIGURAR-PRADEX", {},
         [&] {
             // A raw SQLite connection takes an exclusive transaction, which blocks other openings
             // until the release commits and closes.
             sqlite3* outro = nullptr;
             sqlite3_open_v2(arquivo.toUtf8().constData(), &outro, SQLITE_OPEN_READWRITE, nullptr);
             EXPECT_EQ(sqlite3_exec(outro, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
             return std::function<void()>([outro] {
                 sqlite3_exec(outro, "COMMIT", nullptr, nullptr, nullptr);
                 sqlite3_close(outro);
             });
         },
         false},
    };
    // A lock is waited for at each opening; short here.
    const int espera = MotorDAO().busyTimeout();
    MotorDAO().setBusyTimeout(200);
    // The guard restores the engine's wait when the test ends, even when an assertion returns
    // early.
    const auto restaurar = qScopeGuard([&] { MotorDAO().setBusyTimeout(espera); });
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // each case on a new host file without a password
        LiberarBaseDados();
        // The removal must succeed; the release just above lets go of the file first.
        ASSERT_TRUE(QFile::remove(arquivo));
        {
            auto banco = MotorDAO().createDatabase(arquivo);
            banco->execute("CREATE TABLE TABELA_HABILITA (CODIGO LONG, FUNCIONARIO LONG, HABILITADO YESNO)");
            banco->execute("CREATE TABLE Tabela_Fun (Codigo LONG, Nome TEXT(50), TemaNerim LONG)");
            banco->close();
        }
        // The settings are rewritten for each case, or removed when the case brings none, and then
        // reloaded.
        QFile::remove(iniPath);
        if (!c.ini.isEmpty()) escrever(iniPath, c.ini);
        recarregarInstalacao();
        // Prepared once, before both runs, so the run with the opening ahead and the one without
        // meet the same obstacle.
        const std::function<void()> liberar = c.preparar();
        struct Rodada {
            int fim;
            QStringList textos;
            std::vector<int> estilos;
            bool aberta;
            std::uint64_t hashes;
        } rodadas[2];
        // With the opening ahead first: a right password is hashed once per
        // process, and that one must be the opening ahead's.
        for (int adiante = 1; adiante >= 0; --adiante) {
            LiberarBaseDados();
            msgs->mostradas.clear();
            const QString linha = c.linha;
            const std::uint64_t antes = db::slowHashCount();
            if (adiante) IniciarAberturaAntecipada(linha.split(u' '));
            // rodadas[1] holds the run with the opening ahead, and rodadas[0] the one without.
            Rodada& r = rodadas[adiante];
            r.fim = rodar(linha);
            r.hashes = db::slowHashCount() - antes;
            r.textos = textosMostrados();
            for (const auto& m : msgs->mostradas) r.estilos.push_back(m.estilo);
            // Counted as opened only when the global database object exists and holds an engine
            // database.
            r.aberta = BaseDadosCriada() && BaseDados().BancoDados() != nullptr;
            // no opening ahead left over for a later one to take
            MotorDAO().discardAhead();
        }
        EXPECT_EQ(rodadas[1].fim, rodadas[0].fim);
        EXPECT_EQ(rodadas[1].textos, rodadas[0].textos);
        EXPECT_EQ(rodadas[1].estilos, rodadas[0].estilos);
        EXPECT_EQ(rodadas[0].aberta, c.abre);
        EXPECT_EQ(rodadas[1].aberta, c.abre);
        // A hashesAdiante of -1 skips this check; for the braced default password the first run
        // hashes once and the second, in the same process, none.
        if (c.hashesAdiante >= 0) {
            EXPECT_EQ(rodadas[1].hashes, std::uint64_t(c.hashesAdiante));
            EXPECT_EQ(rodadas[0].hashes, 0u);
        }
        // A failed opening must be told by at least one box.
        if (!c.abre) {
            EXPECT_FALSE(rodadas[1].textos.isEmpty());
        }
        LiberarBaseDados();
        liberar();
        // No file appears in the missing folder, and no lock file remains once everything is
        // released.
        EXPECT_FALSE(QFile::exists(pasta + "nada/NERIM.MDB"));
        EXPECT_FALSE(QFile::exists(db::lockFilePath(arquivo)));
    }
}

TEST_F(Inicio, AnotherCopysWindowIsAskedAboutUntilItCloses) {
    // The boxes must show this text word for word each time another copy's window is still open.
    const QString pergunta = QStringLiteral(
        "Existe uma operação de NerimPradex ainda em aberto.\nVocê deve fechar a última operação da NerimPradex para "
        "continuar a nova solicitação. Após fechá-la, clique em OK para prosseguir.");
    // Seen twice, then closed by the user.
    janelas->lista = {{7, QStringLiteral("outra")}, {9, QStringLiteral("seleciona produto")}};
    // After eight listings the list keeps only the unrelated window, so the searched title is
    // gone.
    janelas->aoListar = [](JanelasFixas& j) {
        if (j.chamadas > 8) j.lista.resize(1);
    };
    // Two scripted OKs are used by the two questions, and then the operation shows its own box.
    msgs->respostas = {vbOK, vbOK};
    EXPECT_EQ(rodar(pasta + "NERIM.MDB;1;X;2;CONFIGURAR-PRADEX"), 0);
    ASSERT_EQ(msgs->mostradas.size(), 3u);
    EXPECT_EQ(msgs->mostradas[0].texto, pergunta);
    // OK and Cancel with a question icon, and Cancel as the default button.
    EXPECT_EQ(msgs->mostradas[0].estilo, vbOKCancel | vbQuestion | vbDefaultButton2);
    EXPECT_EQ(msgs->mostradas[1].texto, pergunta);
    EXPECT_EQ(msgs->mostradas[2].texto, QStringLiteral("Função desabilitada."));
    // Answering OK leaves the clipboard untouched.
    EXPECT_TRUE(area->conteudo.isEmpty());
}

TEST_F(Inicio, CancelLeavesTheCloseMessageOnTheClipboard) {
    // The window title is one the search matches, and the single scripted answer is Cancel.
    janelas->lista = {{5, QStringLiteral("Detalhes do Histórico")}};
    msgs->respostas = {vbCancel};
    EXPECT_EQ(rodar(pasta + "NERIM.MDB;1;X;2;CONSULTA-PRADEX"), 0);
    // Cancel puts the close message on the clipboard, and Main ends with code 0 after a single
    // box.
    EXPECT_EQ(area->conteudo, QStringLiteral("FECHAR PRADEX:"));
    EXPECT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_TRUE(Sessao.Funcionario.isEmpty()); // nothing else happened
}

TEST_F(Inicio, WindowSearchComparesWholeUpperCasedTitles) {
    // An untitled window, one whose title only starts with the searched text, and two whose titles
    // match once upper-cased.
    janelas->lista = {{1, QString()},
                      {2, QStringLiteral("Seleciona Produto X")},
                      {3, QStringLiteral("SELECIONA PRODUTO")},
                      {4, QStringLiteral("seleciona produto")}};
    // The second argument is the window after which searching resumes: from 0 the search finds 3,
    // and from 3 it finds 4.
    EXPECT_EQ(fProcurarJanela(QStringLiteral("SELECIONA PRODUTO"), 0), 3u);
    EXPECT_EQ(fProcurarJanela(QStringLiteral("SELECIONA PRODUTO"), 3), 4u);
    // A prefix alone does not match.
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
        // Employee 12 gets a stored theme whose style file the fixture does not write, so start-up
        // must fall back.
        auto banco = MotorDAO().openDatabase(pasta + "NERIM.MDB");
        banco->execute("INSERT INTO Tabela_Fun (Codigo, Nome, TemaNerim) VALUES (12, 'Ana', 2891)");
        banco->close();
    }
    rodar(pasta + "NERIM.MDB;12;X;2;CONFIGURAR-PRADEX");
    // The session ends on theme 2902, the fallback, and the warning box comes before the
    // operation's box.
    EXPECT_EQ(Sessao.TemaAtual, 2902);
    EXPECT_EQ(textosMostrados(),
              QStringList({QStringLiteral("Não foi possível carregar o tema CONFIGURADO [Prata 2007], não foi encontrado o "
                                          "aquivo Office2007.dll na pasta DLLs, foi carregado o tema [Azul 2003] que estava "
                                          "disponível."),
                           QStringLiteral("Função desabilitada.")}));
}

} // namespace
