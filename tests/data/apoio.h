#pragma once
// Fixture of the data-layer tests: a private folder (also the user profile),
// scripted message boxes, an ending that throws, a fixed clock, and helpers
// that make real database files through the engine.
#include "data/camada_basedados.h"
#include "platform/encerramento.h"
#include "platform/mensagens.h"
#include "platform/relogio.h"
#include "base/instalacao.h"
#include "base/registro.h"
#include "base/sessao.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Readable failures for Qt texts.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << "[" << ('"' + l.join("\", \"") + '"').toStdString() << "]";
}

namespace nerim {
// Reaches the private state the tests need to see.
struct AcessoTeste {
    static QString& original(Camada_BaseDados& b) { return b.vBancoOriginal_Local; }
    static QString& copia(Camada_BaseDados& b) { return b.vBancoCopiaLocal; }
    static QString& esperada(Camada_BaseDados& b) { return b.vConexaoEsperada; }
    static QString parametro(Camada_BaseDados& b, const QString& con, const QString& chave) {
        return b.Outros_Buscar_Parametro_Conexao(con, chave);
    }
};
} // namespace nerim

namespace nerim::teste {

// Thrown by the test ending; not a std::exception, as the real ending is
// not an error either.
struct FimDoModulo {
    int codigo;
};

// Scripted boxes that can also act when a box is shown (a second process
// releasing its lock while the question is open).
class Mensagens : public plataforma::IMensagens {
public:
    int mostrar(const plataforma::Mensagem& m) override {
        mostradas.push_back(m);
        if (aoMostrar) aoMostrar(m);
        if (!respostas.empty()) {
            const int r = respostas.front();
            respostas.pop_front();
            return r;
        }
        return plataforma::respostaPadrao(m.estilo);
    }
    std::vector<plataforma::Mensagem> mostradas;
    std::deque<int> respostas;
    std::function<void(const plataforma::Mensagem&)> aoMostrar;
};

class Base : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        pasta = dir.path() + u'/';
        perfil = pasta + "perfil";
        QDir().mkpath(perfil);
        qputenv("USERPROFILE", perfil.toLocal8Bit());
        Sessao = {};
        Sessao.Pasta = pasta;
        reiniciarEstadoDosLogs();
        auto m = std::make_unique<Mensagens>();
        msgs = m.get();
        antigasMsgs = plataforma::definirMensagens(std::move(m));
        antigoEncerrador = plataforma::definirEncerrador([](int c) { throw FimDoModulo{c}; });
        qputenv("NERIMPRADEX_INI", (pasta + "NerimPradex.ini").toLocal8Bit());
        recarregarInstalacao();
        plataforma::definirAgora(QDateTime(QDate(2026, 12, 13), QTime(10, 11, 12)));
        MotorDAO().setBusyTimeout(300);
        MotorDAO().setTraceEnabled(true);
        MotorDAO().clearTrace();
    }
    void TearDown() override {
        LiberarBaseDados();
        MotorDAO().setTraceEnabled(false);
        MotorDAO().clearTrace();
        plataforma::definirAgora(std::nullopt);
        plataforma::definirEncerrador(std::move(antigoEncerrador));
        plataforma::definirMensagens(std::move(antigasMsgs));
        qunsetenv("NERIMPRADEX_INI");
        qunsetenv("USERPROFILE");
        recarregarInstalacao();
        Sessao = {};
    }

    // A new host file with the given Jet statements run in it.
    QString criarBase(const QString& nome, const QStringList& comandos, const QString& senha = "quintaxe") {
        const QString caminho = pasta + nome;
        auto db = MotorDAO().createDatabase(caminho, senha);
        for (const QString& c : comandos) db->execute(c);
        db->close();
        return caminho;
    }
    // A host file with TABELA_CONFIG holding one row.
    QString criarBaseAccess(const QString& nome = "NERIM.MDB", const QString& versao = "'9.1.3'", int un = 3) {
        return criarBase(nome, {"CREATE TABLE TABELA_CONFIG (VERSAO TEXT(20), MINHA_UN INTEGER, NOME TEXT(30))",
                                "INSERT INTO TABELA_CONFIG (VERSAO, MINHA_UN, NOME) VALUES (" + versao + ", " +
                                    QString::number(un) + ", 'Loja')"});
    }

    Camada_BaseDados& abrir(QString caminho, const QString& senha = ";pwd=quintaxe") {
        Camada_BaseDados& b = BaseDados();
        b.BASE_Definir(caminho, senha, false, true, false, false, false, false);
        return b;
    }

    QStringList textosMostrados() const {
        QStringList l;
        for (const auto& m : msgs->mostradas) l << m.texto;
        return l;
    }
    QStringList textosRastreados(const QString& prefixoAlvo = "ODBC;") const {
        QStringList l;
        for (const auto& e : MotorDAO().trace())
            if (e.target.startsWith(prefixoAlvo)) l << e.text;
        return l;
    }

    QTemporaryDir dir;
    QString pasta;
    QString perfil;
    Mensagens* msgs = nullptr;

private:
    std::unique_ptr<plataforma::IMensagens> antigasMsgs;
    plataforma::Encerrador antigoEncerrador;
};

} // namespace nerim::teste
