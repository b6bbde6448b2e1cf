// Replacing the host's file: a failed copy loses nothing, and a file that
// another process has open is refused, never replaced under it.
#include "apoio.h"

#include <QProcess>

#include <csignal>
#include <sys/resource.h>

namespace nerim::teste {
namespace {

// Reads the whole file, or returns a marker text when it cannot be opened, so a missing file never
// compares equal to any expected content, not even empty content.
QByteArray conteudo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

// The fatal assertion returns only from this helper, so a failed open is recorded but the calling
// test goes on.
void escreverArquivo(const QString& caminho, const QByteArray& dados) {
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(dados);
}

// A second process keeps a database open through the engine, as another
// workstation would, until its standard input closes.
class OutroUsuario {
public:
    // Starts the helper program on the path and blocks until it prints its first line,
    // "segurando". Only after that line is the file known to be held, so a replacement attempted
    // afterwards really meets an open file.
    void abrir(const QString& caminho) {
        p.setProgram(QStringLiteral(NERIM_SEGURADOR));
        p.setArguments({caminho, "quintaxe", "aberto"});
        p.start();
        ASSERT_TRUE(p.waitForStarted(30000));
        ASSERT_TRUE(p.waitForReadyRead(60000));
        ASSERT_EQ(p.readLine().trimmed(), "segurando");
    }
    // Returns at once when the process is not running, so calling it a second time, as the
    // destructor does after an explicit call, does nothing. Closing standard input is the helper's
    // signal to let go of the file.
    void soltar() {
        if (p.state() == QProcess::NotRunning) return;
        p.closeWriteChannel();
        p.waitForFinished(60000);
    }
    // Releases the helper even when a fatal assertion leaves the test body early, so no process
    // keeps the file or outlives the test.
    ~OutroUsuario() { soltar(); }

private:
    QProcess p;
};

// Both files are named NERIM.MDB in sibling folders, so a replacement is always between files of
// the same name.
class Substituicao : public Base {
protected:
    // The base setup runs first, before the two paths are built from pasta and their folders are
    // created.
    void SetUp() override {
        Base::SetUp();
        origem = pasta + "origem/NERIM.MDB";
        destino = pasta + "destino/NERIM.MDB";
        QDir().mkpath(pasta + "origem");
        QDir().mkpath(pasta + "destino");
    }
    // Hidden and system entries are included, so a leftover partial copy or lock file with a dot
    // name would also show up in the list compared below.
    QStringList arquivosDoDestino() const {
        return QDir(pasta + "destino").entryList(QDir::Files | QDir::Hidden | QDir::System);
    }
    QString origem, destino;
};

TEST_F(Substituicao, CopiaQueFalhaDeixaOAntigoInteiro) {
    const QByteArray antigo = "conteudo antigo do arquivo compartilhado";
    // 256 KiB is four times the 64 KiB size limit set in the third case, so that copy is cut
    // partway through.
    const QByteArray grande(256 * 1024, 'n');
    // preparar breaks the setup, depois undoes it whatever happened, and erro is the number the
    // replacement must fail with.
    struct Caso {
        const char* nome;
        std::function<void()> preparar;
        std::function<void()> depois;
        long erro;
    };
    // The current file-size limit is saved so the third case can restore it exactly.
    rlimit limite{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limite), 0);
    // Ignoring SIGXFSZ makes a write past the size limit fail with an error instead of killing the
    // test process.
    const auto antigoSinal = std::signal(SIGXFSZ, SIG_IGN);
    const Caso casos[] = {
        {"origem ausente", [&] { QFile::remove(origem); }, [] {}, 53},
        {"origem e uma pasta", [&] { QFile::remove(origem); QDir().mkpath(origem); }, [&] { QDir(origem).removeRecursively(); }, 75},
        // The disk fills up in the middle of the copy.
        {"escrita interrompida",
         [&] {
             // The source is written before the limit is lowered; in the other order this write
             // itself would fail at 64 KiB.
             escreverArquivo(origem, grande);
             rlimit pouco = limite;
             // Only the soft limit is lowered, leaving the hard limit in place so setrlimit can
             // raise it back afterwards.
             pouco.rlim_cur = 64 * 1024;
             ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &pouco), 0);
         },
         [&] { ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limite), 0); }, 61},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        // Each case starts again from the same old content in the destination.
        escreverArquivo(destino, antigo);
        c.preparar();
        // Stays 0 when nothing is thrown, so a replacement that wrongly succeeds fails the
        // comparison with the case's nonzero number.
        long numero = 0;
        try {
            SubstituirArquivo(origem, destino);
        } catch (const ErroNumerado& e) {
            numero = e.numero();
        }
        // Restores the case's setup before checking, so the next case and the final copy are not
        // writing under the lowered limit.
        c.depois();
        EXPECT_EQ(numero, c.erro);
        EXPECT_EQ(conteudo(destino), antigo);
        // Neither a half copy nor the lock file stays behind.
        EXPECT_EQ(arquivosDoDestino(), QStringList{"NERIM.MDB"});
    }
    std::signal(SIGXFSZ, antigoSinal);

    // And with room enough the same copy replaces it whole.
    escreverArquivo(origem, grande);
    // The limit is back and the source is 256 KiB, so this copy must go through whole.
    SubstituirArquivo(origem, destino);
    EXPECT_EQ(conteudo(destino), grande);
    EXPECT_EQ(arquivosDoDestino(), QStringList{"NERIM.MDB"});
}

TEST_F(Substituicao, ArquivoAbertoPorOutroProcessoERecusado) {
    // The two files carry different versions, 9.9 and 9.1, so reading VERSAO at the end shows
    // which file ended up in place.
    criarBaseAccess("origem/NERIM.MDB", "'9.9'", 7);
    criarBaseAccess("destino/NERIM.MDB", "'9.1'", 3);
    // A mix including group write and others' read is set, which differs from what a fresh file
    // would get, so the later check proves the permissions were carried over.
    ASSERT_TRUE(QFile::setPermissions(destino, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                                   QFile::WriteGroup | QFile::ReadOther));
    const QByteArray antes = conteudo(destino);
    const auto permissoes = QFileInfo(destino).permissions();
    {
        // The other user is scoped so its destructor runs at the closing brace even if an
        // assertion inside fails.
        OutroUsuario outro;
        outro.abrir(destino);
        try {
            SubstituirArquivo(origem, destino);
            ADD_FAILURE() << "replaced while open elsewhere";
        } catch (const db::EngineError& e) {
            EXPECT_EQ(e.numero(), 3045);
            EXPECT_EQ(e.descricao(), "Could not use '" + destino + "'; file already in use.");
        }
        EXPECT_EQ(conteudo(destino), antes);
        // Released explicitly before the scope closes; the destructor then finds no running
        // process and does nothing.
        outro.soltar();
    }
    // Once the other user has left, it is replaced, keeping its permissions.
    SubstituirArquivo(origem, destino);
    EXPECT_EQ(conteudo(destino), conteudo(origem));
    EXPECT_EQ(QFileInfo(destino).permissions(), permissoes);
    EXPECT_EQ(arquivosDoDestino(), QStringList{"NERIM.MDB"});
    // Reopening through the engine with the connection suffix shows the replaced file is a usable
    // database, not merely equal bytes.
    auto db = MotorDAO().openDatabase(destino, false, false, ";pwd=quintaxe");
    auto rs = db->openRecordset("SELECT VERSAO FROM TABELA_CONFIG", db::dbOpenSnapshot);
    EXPECT_EQ(rs->value("VERSAO").toText(), "9.9");
    rs->close();
    db->close();
}

// ---- The profile folder ---------------------------------------------------

TEST_F(Base, SobAPastaDoPerfilPastaPorPasta) {
    // The profile folder holds a nested Temp folder, and a sibling folder whose name starts with
    // the profile's name is created as well. A link to the profile is also made.
    const QString ana = pasta + "home/ana";
    QDir().mkpath(ana + "/Temp/NerimPradex");
    QDir().mkpath(pasta + "home/anabela");
    QFile::link(ana, pasta + "atalho");
    // The cases probe what a plain prefix test would get wrong. These are the sibling sharing the
    // prefix, a ".." climbing out, a different letter case, the parent folder, and the profile
    // folder itself, which does not count as under itself. A path through the link does count.
    struct {
        const char* caminho;
        bool sob;
    } casos[] = {
        {"home/ana/Temp/NerimPradex/NERIM.MDB", true},
        {"home/ana/NERIM.MDB", true},
        {"home/anabela/NERIM.MDB", false},
        {"home/ana/../anabela/NERIM.MDB", false},
        {"home/ANA/NERIM.MDB", false},
        {"home/NERIM.MDB", false},
        {"home/ana", false},
        {"atalho/Temp/NERIM.MDB", true},
    };
    // Every case path is relative to pasta; the case path is printed when a check fails.
    for (const auto& c : casos) EXPECT_EQ(SobPastaDoPerfil(pasta + c.caminho, ana), c.sob) << c.caminho;
    // The profile given through a link is the same folder.
    EXPECT_TRUE(SobPastaDoPerfil(ana + "/NERIM.MDB", pasta + "atalho"));

    // An empty profile and a folder that does not exist must both throw number 76 with the "folder
    // does not exist" text.
    for (const QString& perfilRuim : {QString(), pasta + "nao-existe"}) {
        try {
            SobPastaDoPerfil(pasta + "home/ana/NERIM.MDB", perfilRuim);
            ADD_FAILURE() << perfilRuim.toStdString();
        } catch (const ErroNumerado& e) {
            EXPECT_EQ(e.numero(), 76);
            EXPECT_TRUE(e.descricao().startsWith("A pasta do usuário não existe")) << e.descricao().toStdString();
        }
    }
}

} // namespace
} // namespace nerim::teste
