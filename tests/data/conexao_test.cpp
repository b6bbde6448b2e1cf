// Opening the host database in Access mode, its failures, the password
// change and the hand-over to the conversion program.
#include "apoio.h"

#include "base/utilitarios.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include <sys/stat.h>

#include <chrono>
#include <future>
#include <thread>

namespace nerim::teste {
namespace {

using namespace plataforma;

class Conexao : public Base {
protected:
    // The fatal assertion returns only from this helper; the caller continues even when the open
    // failed.
    void escrever(const QString& caminho, const QByteArray& dados) {
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dados);
    }
};

// Each case gives VERSAO as an SQL literal, quoted or NULL, and MINHA_UN. The base version is the
// part before the first dot: "9.1.3" gives "9" and "10.02" gives "10". A NULL leaves both version
// fields empty.
TEST_F(Conexao, ArquivoAccessAbreNoLugarELeAInstalacao) {
    struct {
        const char* versao;
        int un;
        const char* completa;
        const char* base;
        int minhaUN;
    } casos[] = {
        {"'9.1.3'", 3, "9.1.3", "9", 3},
        {"'10.02'", 7, "10.02", "10", 7},
        {"NULL", 2, "", "", 2},
    };
    int n = 0;
    for (const auto& c : casos) {
        // n++ names the files BASE0.MDB, BASE1.MDB and BASE2.MDB, so each case opens a fresh file.
        const QString caminho = criarBaseAccess(QString("BASE%1.MDB").arg(n++), c.versao, c.un);
        Camada_BaseDados& b = abrir(caminho);
        ASSERT_NE(b.BancoDados(), nullptr);
        // Type 0 is the Access mode, the same value the dialect tests use for Access.
        EXPECT_EQ(b.TipoBancoDados, 0);
        EXPECT_EQ(b.BancoDados_Local, caminho);
        EXPECT_EQ(b.BancoDados_Senha, ";pwd=quintaxe");
        EXPECT_EQ(b.VersaoCompletaBase, c.completa);
        EXPECT_EQ(b.VersaoBase, c.base);
        EXPECT_EQ(b.MinhaUN, c.minhaUN);
        EXPECT_EQ(b.MinhaMaquina, "99");
        // Released before the next case, so the next abrir sets up a new instance instead of
        // reusing this one.
        LiberarBaseDados();
    }
    EXPECT_TRUE(msgs->mostradas.empty());
    // Nothing is copied in Access mode.
    EXPECT_FALSE(QFileInfo::exists(perfil + "/Temp"));
}

// A database without TABELA_CONFIG still opens in Access mode. The unit falls back to 1 and the
// version stays empty, with no message box.
TEST_F(Conexao, SemTabelaConfigEModoAccessComUN1) {
    const QString caminho = criarBase("SIMPLES.MDB", {"CREATE TABLE Tabela_Pro (Codigo LONG)"});
    Camada_BaseDados& b = abrir(caminho);
    EXPECT_EQ(b.TipoBancoDados, 0);
    EXPECT_EQ(b.MinhaUN, 1);
    EXPECT_EQ(b.VersaoBase, "");
    EXPECT_TRUE(msgs->mostradas.empty());
}

// With the third argument false the layer reports the error itself. It shows exactly one critical
// box and then throws FimDoModulo.
TEST_F(Conexao, ArquivoAusenteMostraTextoComCaminhoERotinaEEncerra) {
    QString caminho = pasta + "NAOEXISTE.MDB";
    EXPECT_THROW(BaseDados().BASE_Definir(caminho, ";pwd=quintaxe", false, true, false, false, false, false),
                 FimDoModulo);
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_EQ(msgs->mostradas[0].texto,
              "Ocorreu o erro 3024 na base de dados (Access). " + db::errorDescription(3024, {caminho}) +
                  "\n\nO programa não encontrou a base de dados. Para instalá-la use o CD original do Nerim. Erro na "
                  "linha: 310\n(Base de dados = " + caminho + ")\n\n(Camada_BaseDados.BASE_Definir)");
    EXPECT_EQ(msgs->mostradas[0].estilo, vbCritical);
    // The error number is still kept on the instance after the box.
    EXPECT_EQ(BaseDados().ErroNumero, 3024);
}

// Files with garbage and with nothing in them both get the "must be repaired" text. A file held
// exclusively elsewhere has no text of its own and gets only the generic advice.
TEST_F(Conexao, TextoDaFalhaPorNumero) {
    escrever(pasta + "ESTRAGADA.MDB", "isto nao e um banco de dados, so texto qualquer");
    escrever(pasta + "VAZIA.MDB", "");
    struct {
        QString caminho;
        QString texto;
    } casos[] = {
        {pasta + "ESTRAGADA.MDB", "A Base de dados precisa ser reparada."},
        {pasta + "VAZIA.MDB", "A Base de dados precisa ser reparada."},
        {pasta + "EXCLUSIVA.MDB", ". Entre em contato com seu fornecedor, informe o número do erro para "
                                  "solucionar este problema. Erro na linha: 310"},
    };
    // Held exclusively by someone else: a number without a text of its own.
    const QString exclusiva = criarBaseAccess("EXCLUSIVA.MDB");
    // Opened exclusively, with the second argument true, and kept open for the whole loop, so the
    // third case meets a file in use.
    auto dono = MotorDAO().openDatabase(exclusiva, true, false, ";pwd=quintaxe");
    for (const auto& c : casos) {
        // Cleared per case, so the size check counts only this case's box.
        msgs->mostradas.clear();
        QString local = c.caminho;
        EXPECT_THROW(BaseDados().BASE_Definir(local, ";pwd=quintaxe", false, true, false, false, false, false),
                     FimDoModulo);
        ASSERT_EQ(msgs->mostradas.size(), 1u);
        EXPECT_TRUE(msgs->mostradas[0].texto.contains(c.texto)) << msgs->mostradas[0].texto.toStdString();
        EXPECT_TRUE(msgs->mostradas[0].texto.contains("\n(Base de dados = " + c.caminho + ")\n"));
        EXPECT_TRUE(msgs->mostradas[0].texto.endsWith("(Camada_BaseDados.BASE_Definir)"));
        LiberarBaseDados();
    }
    // a file that is not a database is never made into one
    EXPECT_EQ(QFileInfo(pasta + "VAZIA.MDB").size(), 0);
    // 47 is the length of the text written above, so neither damaged file was rewritten or turned
    // into a database by the failed open.
    EXPECT_EQ(QFileInfo(pasta + "ESTRAGADA.MDB").size(), 47);
}

// A wrong password shows only the version message with the line marker. There is no engine number
// and no path.
TEST_F(Conexao, SenhaErradaMostraSoOTextoDaVersao) {
    const QString caminho = criarBaseAccess();
    QString c = caminho;
    EXPECT_THROW(BaseDados().BASE_Definir(c, ";pwd=errada", false, true, false, false, false, false), FimDoModulo);
    ASSERT_EQ(msgs->mostradas.size(), 1u);
    EXPECT_EQ(msgs->mostradas[0].texto, "A base de dados do Nerim não se encontra na versão 9! Erro na linha: 310");
    EXPECT_EQ(msgs->mostradas[0].estilo, vbCritical);
}

// With the third argument true, the engine error reaches the caller untouched and no box is shown.
TEST_F(Conexao, ComTratamentoDoChamadorOErroChegaAoChamador) {
    QString c = pasta + "NAOEXISTE.MDB";
    try {
        BaseDados().BASE_Definir(c, ";pwd=quintaxe", true, true, false, false, false, false);
        FAIL() << "sem erro";
    } catch (const db::EngineError& e) {
        EXPECT_EQ(e.numero(), 3024);
    }
    EXPECT_TRUE(msgs->mostradas.empty());
}

// The configuration is changed through the open connection. The refresh must reopen the same file
// and read MINHA_UN again, giving 5.
TEST_F(Conexao, RefreshReabreOMesmoArquivo) {
    const QString caminho = criarBaseAccess();
    Camada_BaseDados& b = abrir(caminho);
    b.BancoDados()->execute("UPDATE TABELA_CONFIG SET MINHA_UN = 5");
    b.BASE_Refresh();
    ASSERT_NE(b.BancoDados(), nullptr);
    EXPECT_EQ(b.BancoDados_Local, caminho);
    EXPECT_EQ(b.MinhaUN, 5);
}

// A separate program opens the file and ends through FimDoModulo. Exit code 0 and no lock file in
// either spelling show the file was closed and the lock removed. Standard error is printed if the
// exit code differs.
TEST_F(Conexao, FimDoModuloFechaOArquivoEApagaATrava) {
    const QString caminho = criarBaseAccess();
    QProcess p;
    p.start(QStringLiteral(NERIM_ENCERRAR), {caminho});
    ASSERT_TRUE(p.waitForFinished(20000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(pasta + "NERIM.ldb"));
    EXPECT_FALSE(QFileInfo::exists(pasta + "NERIM.LDB"));
}

TEST_F(Conexao, RotinasDeArquivo) {
    Camada_BaseDados b;
    // The last path component is taken after either "/" or "\"; a bare name comes back whole.
    EXPECT_EQ(b.Outros_Arquivos_RetornaBanco("/dados/loja/NERIM.MDB"), "NERIM.MDB");
    EXPECT_EQ(b.Outros_Arquivos_RetornaBanco("C:\\Nerim\\NERIM.MDB"), "NERIM.MDB");
    EXPECT_EQ(b.Outros_Arquivos_RetornaBanco("NERIM.MDB"), "NERIM.MDB");
    EXPECT_EQ(b.Outros_BuscarNumeroMaquinas(), "99");

    const QString arquivo = criarBase("A.MDB", {});
    EXPECT_TRUE(b.Outros_Arquivos_ExisteArquivo(arquivo));
    EXPECT_FALSE(b.Outros_Arquivos_ExisteArquivo(pasta + "B.MDB"));
    // Only regular files count: a missing path and a folder both give false.
    EXPECT_FALSE(b.Outros_Arquivos_ExisteArquivo(pasta));
    // A FIFO is no file to copy over; asking must not wait for a writer, so
    // it is asked on a thread of its own with a generous bound.
    const QString fila = pasta + "FILA.MDB";
    // A named pipe stands at the path of a database file; opening it for reading would block until
    // a writer appears.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fila).constData(), 0600), 0);
    // The promise lives in a shared pointer owned by the detached thread too, so it stays valid
    // even if the test gives up after 60 seconds and returns.
    auto resposta = std::make_shared<std::promise<bool>>();
    std::future<bool> existe = resposta->get_future();
    // The thread uses an instance of its own, so b is never touched from two threads.
    std::thread([resposta, fila] { resposta->set_value(Camada_BaseDados().Outros_Arquivos_ExisteArquivo(fila)); }).detach();
    ASSERT_EQ(existe.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "still opening the FIFO";
    EXPECT_FALSE(existe.get());
    EXPECT_TRUE(b.Outros_Arquivos_ExisteDiretorio(pasta));
    EXPECT_FALSE(b.Outros_Arquivos_ExisteDiretorio(arquivo));
    // An empty path is not a folder.
    EXPECT_FALSE(b.Outros_Arquivos_ExisteDiretorio(""));
    b.pExcluirArquivoLocal(arquivo);
    EXPECT_FALSE(QFileInfo::exists(arquivo));
    // Deleting an already deleted file must neither throw nor show anything.
    b.pExcluirArquivoLocal(arquivo);   // already gone: nothing happens

    // The lock name is upper case. An .MDB extension is replaced by .LDB, while any other name
    // keeps its extension and gets .LDB appended: "Base.dat" becomes "BASE.DAT.LDB".
    EXPECT_EQ(NomeArquivoTrava("nerim.mdb"), "NERIM.LDB");
    EXPECT_EQ(NomeArquivoTrava("Base.dat"), "BASE.DAT.LDB");
}

// A value runs from the key up to the next ";" or the end of the text. A key that is absent, or
// written in a different case, gives an empty text.
TEST_F(Conexao, ParametrosDaConexao) {
    Camada_BaseDados b;
    const QString con = "ODBC;DRIVER=SQL Server;SERVER=srv01;UID=sa;DATABASE=nerim;PWD=segredo";
    EXPECT_EQ(AcessoTeste::parametro(b, con, "SERVER="), "srv01");
    EXPECT_EQ(AcessoTeste::parametro(b, con, "UID="), "sa");
    EXPECT_EQ(AcessoTeste::parametro(b, con, "PWD="), "segredo");   // last item, no ";"
    EXPECT_EQ(AcessoTeste::parametro(b, con, "APP="), "");
    EXPECT_EQ(AcessoTeste::parametro(b, con, "Server="), "");       // letter case matters
}

// The conversion program: a script that records its arguments, one a line.
class Conversao : public Base {
protected:
    // Writes a shell script with the conversion program's file name into Dlls. The script appends
    // each argument it receives as one line of argumentos.txt in pasta.
    QString criarPrograma() {
        QDir().mkpath(pasta + "Dlls");
        const QString programa = pasta + "Dlls/AtualizaDB6x7.DLL";
        QFile f(programa);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '" + pasta + "argumentos.txt'; done\n").toUtf8());
        f.close();
        // Without the owner's execute bit the script could not be started.
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return programa;
    }
    // Polls every 20 ms, for up to 5 s, until the script has created the file. It then waits 100
    // ms more so every line is written. It returns an empty list if the file never appears;
    // SkipEmptyParts drops the trailing newline.
    QStringList argumentosRecebidos() {
        QElapsedTimer t;
        t.start();
        QFile f(pasta + "argumentos.txt");
        while (!f.exists() && t.elapsed() < 5000) QThread::msleep(20);
        QThread::msleep(100);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
};

// The path holds spaces, a ";" and a shell command. Receiving it back as exactly one argument
// shows no shell parsed it. The instance is created first so the next check can show it is
// discarded after the conversion ends the module.
TEST_F(Conversao, CaminhoViajaComoUmArgumentoSemShell) {
    criarPrograma();
    Sessao.Caminho_Base = pasta + "Minha Loja; rm -rf x/NERIM.MDB";
    BaseDados();
    EXPECT_THROW(BaseDados().Atualizar_6x7(""), FimDoModulo);
    EXPECT_FALSE(BaseDadosCriada());
    EXPECT_EQ(argumentosRecebidos(), QStringList{Sessao.Caminho_Base});
    EXPECT_TRUE(msgs->mostradas.empty());
}

// A bare file name is passed on with the session folder in front, and the expected argument shows
// that folder is pasta here.
TEST_F(Conversao, NomeSemPastaRecebeAPastaDaSessao) {
    criarPrograma();
    EXPECT_THROW(BaseDados().Atualizar_6x7("VELHA.MDB"), FimDoModulo);
    EXPECT_EQ(argumentosRecebidos(), QStringList{pasta + "VELHA.MDB"});
}

// No script was written, so the only effect is one box naming the missing conversion program,
// followed by FimDoModulo.
TEST_F(Conversao, SemOProgramaAvisaEEncerra) {
    EXPECT_THROW(BaseDados().Atualizar_6x7("VELHA.MDB"), FimDoModulo);
    EXPECT_EQ(textosMostrados(), QStringList{"Não foi encontrada a DLL de conversão do banco de dados."});
}

// Reuses the conversion fixture for the script and the argument reader.
class TrocaDeSenha : public Conversao {};

// Each file is created with an earlier password and a 9.0 configuration. Opening it with the sixth
// argument true must succeed, read unit 4, and leave the file openable with the new suffix only.
TEST_F(TrocaDeSenha, SenhaAnteriorETrocadaPelaNova) {
    struct {
        const char* senhaAntiga;
    } casos[] = {{"lagoazul"}, {"pedregal"}};
    int n = 0;
    for (const auto& c : casos) {
        // n++ gives ANTIGA0.MDB and ANTIGA1.MDB, one file per old password.
        const QString caminho = pasta + QString("ANTIGA%1.MDB").arg(n++);
        {
            auto db = MotorDAO().createDatabase(caminho, c.senhaAntiga);
            db->execute("CREATE TABLE TABELA_CONFIG (VERSAO TEXT(20), MINHA_UN INTEGER)");
            db->execute("INSERT INTO TABELA_CONFIG (VERSAO, MINHA_UN) VALUES ('9.0', 4)");
            // Closed before the layer opens it, so the engine connection here does not hold the
            // file.
            db->close();
        }
        QString local = caminho;
        BaseDados().BASE_Definir(local, ";pwd=quintaxe", false, true, false, true, false, false);
        EXPECT_EQ(BaseDados().MinhaUN, 4);
        // Released so the engine can open the file directly in the checks below.
        LiberarBaseDados();
        EXPECT_NO_THROW(MotorDAO().openDatabase(caminho, false, false, ";pwd=quintaxe")->close());
        EXPECT_THROW(MotorDAO().openDatabase(caminho, false, false, QString(";pwd=") + c.senhaAntiga), db::EngineError);
    }
    EXPECT_TRUE(msgs->mostradas.empty());
}

// Passwords holding ";" on both sides of the change: an earlier one from
// the settings and the new one of the connection suffix.
TEST_F(TrocaDeSenha, SenhasComPontoEVirgula) {
    // SenhaAnterior1 holds a ";" in its value; reloading the installation makes the layer read
    // this setting.
    QFile ini(pasta + "NerimPradex.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Banco]\nSenhaAnterior1=velha;1\n");
    ini.close();
    recarregarInstalacao();
    const QString caminho = pasta + "ANTIGA.MDB";
    MotorDAO().createDatabase(caminho, "velha;1")->close();
    QString local = caminho;
    // The braces let the new password keep its ";" inside the connection suffix, and the same
    // braced suffix must open the file afterwards.
    BaseDados().BASE_Definir(local, ";pwd={nova;2}", false, true, false, true, false, false);
    LiberarBaseDados();
    EXPECT_TRUE(msgs->mostradas.empty()) << textosMostrados().join("\n").toStdString();
    EXPECT_NO_THROW(MotorDAO().openDatabase(caminho, false, false, ";pwd={nova;2}")->close());
}

// When no earlier password opens the file, the layer shows the version 9 message alone, without
// the line marker that a wrong password gets.
TEST_F(TrocaDeSenha, SemNenhumaSenhaConhecidaAvisaVersao9) {
    const QString caminho = pasta + "OUTRA.MDB";
    MotorDAO().createDatabase(caminho, "desconhecida")->close();
    QString local = caminho;
    EXPECT_THROW(BaseDados().BASE_Definir(local, ";pwd=quintaxe", false, true, false, true, false, false), FimDoModulo);
    EXPECT_EQ(textosMostrados(), QStringList{"A base de dados do Nerim não se encontra na versão 9!"});
}

// A 6.5 database is handed to the conversion program with its path, and the module ends there.
TEST_F(TrocaDeSenha, VersaoAntigaVaiParaAConversao) {
    criarPrograma();
    const QString caminho = pasta + "V6.MDB";
    {
        auto db = MotorDAO().createDatabase(caminho, "lagoazul");
        db->execute("CREATE TABLE TABELA_CONFIG (VERSAO TEXT(20))");
        db->execute("INSERT INTO TABELA_CONFIG (VERSAO) VALUES ('6.5')");
        db->close();
    }
    Sessao.Caminho_Base = caminho;
    QString local = caminho;
    EXPECT_THROW(BaseDados().BASE_Definir(local, ";pwd=quintaxe", false, true, false, true, false, false), FimDoModulo);
    EXPECT_EQ(argumentosRecebidos(), QStringList{caminho});
    // The password stays the old one: the conversion program deals with it.
    EXPECT_NO_THROW(MotorDAO().openDatabase(caminho, false, false, ";pwd=lagoazul")->close());
}

} // namespace
} // namespace nerim::teste
