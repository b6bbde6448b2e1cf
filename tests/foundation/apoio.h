#pragma once
// Shared fixture of the foundation tests: a private folder, scripted message
// boxes, a fixed window list, a recorded clipboard and an ending that throws.
#include "data/camada_basedados.h"
#include "platform/area_transferencia.h"
#include "platform/encerramento.h"
#include "platform/janelas.h"
#include "platform/mensagens.h"
#include "platform/relogio.h"
#include "startup/instalacao.h"
#include "startup/module.h"
#include "startup/registro.h"
#include "startup/sessao.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace nerim::teste {

// Thrown by the test ending; deliberately not a std::exception, so the
// failure rule lets it through as it lets the real ending through.
struct FimDoModulo {
    int codigo;
};

struct JanelasFixas : plataforma::IJanelas {
    std::vector<plataforma::Janela> lista;
    int chamadas = 0;
    std::function<void(JanelasFixas&)> aoListar;
    std::vector<plataforma::Janela> listar() override {
        ++chamadas;
        if (aoListar) aoListar(*this);
        return lista;
    }
};

struct AreaGravada : plataforma::IAreaTransferencia {
    QString conteudo;
    QString texto() override { return conteudo; }
    void definirTexto(const QString& t) override { conteudo = t; }
    void limpar() override { conteudo.clear(); }
};

class Base : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        pasta = dir.path() + u'/';
        Sessao = {};
        Config_Servico = {};
        reiniciarEstadoDosLogs();
        auto m = std::make_unique<plataforma::MensagensRoteirizadas>();
        msgs = m.get();
        antigasMsgs = plataforma::definirMensagens(std::move(m));
        auto j = std::make_unique<JanelasFixas>();
        janelas = j.get();
        antigasJanelas = plataforma::definirJanelas(std::move(j));
        auto a = std::make_unique<AreaGravada>();
        area = a.get();
        antigaArea = plataforma::definirAreaTransferencia(std::move(a));
        antigoEncerrador = plataforma::definirEncerrador([](int c) { throw FimDoModulo{c}; });
        iniPath = pasta + "NerimPradex.ini";
        qputenv("NERIMPRADEX_INI", iniPath.toLocal8Bit());
        recarregarInstalacao();
        plataforma::definirAgora(QDateTime(QDate(2026, 12, 13), QTime(10, 11, 12)));
    }
    void TearDown() override {
        plataforma::definirAgora(std::nullopt);
        plataforma::definirEncerrador(std::move(antigoEncerrador));
        plataforma::definirAreaTransferencia(std::move(antigaArea));
        plataforma::definirJanelas(std::move(antigasJanelas));
        plataforma::definirMensagens(std::move(antigasMsgs));
        qunsetenv("NERIMPRADEX_INI");
        recarregarInstalacao();
        Sessao = {};
    }

    void escrever(const QString& caminho, const QByteArray& dados) {
        QDir().mkpath(QFileInfo(caminho).absolutePath());
        QFile f(caminho);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(dados);
    }
    QString ler(const QString& caminho) {
        QFile f(caminho);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll());
    }
    QStringList textosMostrados() const {
        QStringList l;
        for (const auto& m : msgs->mostradas) l << m.texto;
        return l;
    }

    QTemporaryDir dir;
    QString pasta;
    QString iniPath;
    plataforma::MensagensRoteirizadas* msgs = nullptr;
    JanelasFixas* janelas = nullptr;
    AreaGravada* area = nullptr;

private:
    std::unique_ptr<plataforma::IMensagens> antigasMsgs;
    std::unique_ptr<plataforma::IJanelas> antigasJanelas;
    std::unique_ptr<plataforma::IAreaTransferencia> antigaArea;
    plataforma::Encerrador antigoEncerrador;
};

// A host file Main can start on (no password, so any connection suffix opens
// it) and a current folder holding the default theme's file, as an
// installation has.
class BaseDeInicio : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        auto banco = MotorDAO().createDatabase(pasta + "NERIM.MDB");
        banco->execute("CREATE TABLE TABELA_HABILITA (CODIGO LONG, FUNCIONARIO LONG, HABILITADO YESNO)");
        banco->execute("CREATE TABLE Tabela_Fun (Codigo LONG, Nome TEXT(50), TemaNerim LONG)");
        banco->close();
        escrever(pasta + "programa/Dlls/Office2013.dll", "");
        pastaAntes = QDir::currentPath();
        QDir::setCurrent(pasta + "programa");
    }
    void TearDown() override {
        QDir::setCurrent(pastaAntes);
        LiberarBaseDados();
        Base::TearDown();
    }
    // Runs Main and answers the code it ended with (-1 when it returned).
    int rodar(const QString& linha) {
        try {
            Main(linha);
            return -1;
        } catch (const FimDoModulo& f) {
            return f.codigo;
        }
    }
    QString pastaAntes;
};

} // namespace nerim::teste
