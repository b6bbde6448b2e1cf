#pragma once
// Process-wide start-up records: the session, the service account and the
// XML of the consultation in hand.
#include <QString>

namespace nerim {

struct SessaoDados {
    QString Caminho_Base;
    QString Pasta;
    QString Funcionario;
    QString Cliente;
    QString Codigo;
    QString Operacao;
    QString Conexao;
    bool Debugar = false;
    bool Usa_Aliquota_Real = false;
    bool Cancelado = false;
    QString Msg_Fechar;
    QString Msg_Atualizar;
    long Numero_Funcionario = 0;
    long TemaAtual = 0;
};

struct ConfigServicoDados {
    QString Usuario;
    QString Senha;
    QString URL;
    QString SOAPAction;
};

extern SessaoDados Sessao;
extern ConfigServicoDados Config_Servico;
extern QString XML_Consulta;

} // namespace nerim
