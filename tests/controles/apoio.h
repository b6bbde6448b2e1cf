#pragma once
// Fixture of the control tests: a host file with the tables the controls
// read, opened by the process-wide data layer as start-up opens it.
#include "../data/apoio.h"

#include "config/configbase.h"
#include "base/sessao.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

namespace nerim::teste {

class BaseControles : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        caminho = criarBase("NERIM.MDB", {
            "CREATE TABLE TABELA_CONFIG (MINHA_UN INTEGER, Senha TEXT(20))",
            "INSERT INTO TABELA_CONFIG (MINHA_UN, Senha) VALUES (3, 'x')",
            "CREATE TABLE TABELA_HABILITA (CODIGO LONG, FUNCIONARIO LONG, HABILITADO YESNO)",
            "CREATE TABLE TABELA_UNIDADE_NEGOCIO (CODIGO LONG, DESCRICAO TEXT(50), Concentrador YESNO)",
            "CREATE TABLE Tabela_Fun (Codigo LONG, Nome TEXT(50), TemaNerim LONG)",
        });
        Sessao.Caminho_Base = caminho;
        Sessao.Conexao = ";pwd=quintaxe";
        Sessao.Numero_Funcionario = 7;
        abrir(caminho);
        janela.resize(900, 700);
    }
    void TearDown() override {
        janela.hide();
        Base::TearDown();
    }
    void sql(const QString& texto) { BaseDados().BancoDados()->execute(texto); }

    // Units in an order that is neither the codes' nor the insertion's once sorted.
    void unidadesPadrao() {
        sql("INSERT INTO TABELA_UNIDADE_NEGOCIO VALUES (1, 'LOJA CENTRO', FALSE)");
        sql("INSERT INTO TABELA_UNIDADE_NEGOCIO VALUES (2, 'DEPOSITO', TRUE)");
        sql("INSERT INTO TABELA_UNIDADE_NEGOCIO VALUES (3, 'LOJA NORTE', FALSE)");
        sql("INSERT INTO TABELA_UNIDADE_NEGOCIO VALUES (5, 'ATACADO', FALSE)");
        sql("INSERT INTO TABELA_UNIDADE_NEGOCIO VALUES (4, 'LOJA SUL', FALSE)");
    }
    void funcionarios() {
        sql("INSERT INTO Tabela_Fun VALUES (3, 'CARLA D''AVILA', 0)");
        sql("INSERT INTO Tabela_Fun VALUES (1, 'ANA SOUZA', 0)");
        sql("INSERT INTO Tabela_Fun VALUES (2, 'BRUNO LIMA', 0)");
    }
    void mostrar() {
        janela.show();
        janela.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&janela));
        // Focus tests need the window active (no window manager on the private Xvfb).
        ASSERT_TRUE(QTest::qWaitForWindowActive(&janela));
    }

    QString caminho;
    QWidget janela;
};

} // namespace nerim::teste
