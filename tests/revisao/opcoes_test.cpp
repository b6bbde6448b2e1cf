// The command line of nerim-revisao: what it accepts and the Portuguese
// reason for what it refuses (the program then ends with status 2).
#include "revisao/opcoes.h"

#include <gtest/gtest.h>

namespace nerim::revisao {
namespace {

struct CasoErrado {
    QStringList argumentos;
    const char* trechoDoErro;
};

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
    };
    for (const CasoErrado& c : casos) {
        QString erro;
        LerOpcoes(c.argumentos, erro);
        EXPECT_TRUE(erro.contains(QString::fromUtf8(c.trechoDoErro))) << c.argumentos.join(' ').toStdString() << " -> "
                                                                      << erro.toStdString();
    }
}

TEST(Opcoes, ChamadaCompleta) {
    QString erro;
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

    // The stored proposals need no account.
    const Opcoes h = LerOpcoes({"NERIM.MDB", "--historico"}, erro);
    EXPECT_TRUE(erro.isEmpty()) << erro.toStdString();
    EXPECT_TRUE(h.historico);
    EXPECT_EQ(h.paralelo, 0) << "the settings' value then";
    EXPECT_EQ(LerData(" 31/12/2026 "), QDate(2026, 12, 31));
}

} // namespace
} // namespace nerim::revisao
