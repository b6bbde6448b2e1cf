#pragma once
// For the targets that reach the host database: a scratch host file with the
// host's tables (a product of Tabela_Pro, the defaults of TABELA_CONFIG),
// opened through the data layer as the module opens it, with the history
// table made.
#include "servico.h"

#include "../tests/config/banco_host.h"

#include "data/camada_basedados.h"
#include "service/historico.h"

namespace nerim::fuzz {

inline const QString kProdutoHost = QStringLiteral("7891000100103");

struct BaseHost {
    Servico servico;
    QString caminho;

    BaseHost()
    {
        caminho = servico.dir.path() + QStringLiteral("/NERIM.MDB");
        teste::criarBancoHost(caminho);
        {
            db::DBEngine motor;
            auto banco = motor.openDatabase(caminho, false, false, QStringLiteral(";pwd=quintaxe"));
            banco->execute(teste::kTabelaProHost);
            banco->execute(QStringLiteral(
                "INSERT INTO TABELA_CONFIG (MINHA_UN, Senha, Situacao_Tributaria_ICM_Saida_NE, Base_ICM_Saida_NE, "
                "Aliquota_ICM_Saida_NE, Situacao_Tributaria_PIS_Entrada, Base_PIS_Entrada, Aliquota_PIS_Entrada, "
                "Aliquota_Cofins_Entrada, Situacao_Tributaria_PIS, Base_PIS, Aliquota_PIS, Aliquota_Cofins, "
                "CODIGO_NATUREZA_RECEITA_PIS_COFINS, NCM) "
                "VALUES (3, 'x', '00', 100, 17, 50, 100, 1.65, 7.6, 1, 90, 0.65, 3, 101, '99999999')"));
            banco->execute(QStringLiteral("INSERT INTO Tabela_Pro VALUES ('") + kProdutoHost +
                           QStringLiteral("', 'Refrigerante Cola 2L', '22021000', '0300700', '060', 100, 18, 35.5, 0, "
                                          "'50', 100, 1.65, 7.6, '1', 90, 0.65, 3, 'Art. 5 do RICMS', '101', "
                                          "'RS052001', '500')"));
            banco->close();
        }
        servico.reiniciar();
        BaseDados().BASE_Definir(caminho, QStringLiteral(";pwd=quintaxe"), false, true, false, false, false, false);
        if (!BaseDados().BancoDados()) fail("the host file did not open", caminho);
        Sub_Verifica_Tabela_Pradex();
        check(servico.msgs->textos.isEmpty(), "the history table is made", servico.msgs->textos.join(u'\n'));
    }

    // Before each input: a clean session, no history row, no pending write.
    void reiniciar()
    {
        servico.reiniciar();
        reiniciarEstadoDoHistorico();
        BaseDados().BancoDados()->execute(QStringLiteral("DELETE FROM Tabela_Pradex_Hist"));
    }
};

} // namespace nerim::fuzz
