#pragma once
// What an answer means for the report: the exchange's results become an
// outcome, and the window's rows become the compared rows. Nothing here reads
// the database: the rows already hold the product's current values.
#include "revisao/relatorio.h"
#include "comparacao/linhas.h"

#include <QString>
#include <QStringList>

namespace nerim::revisao {

inline const QString kContaRecusada = QStringLiteral("Usuário ou senha inválidos.");

// One exchange as the window's routine left it (checked and stored).
struct Troca {
    bool concluida = false;      // an HTTP answer arrived
    long status = 0;
    int codigoCurl = 0;          // why no answer arrived (libcurl's code)
    bool semFalhaDoServico = false;  // a status other than 200 without the service's own fault
    QString redirecionamento;    // where a 3xx answer pointed
    QString mensagem;            // the message the window would show
    QString resposta;            // the routine's result (empty: no proposal)
    QString falhaDaTroca;        // why the exchange failed
    bool guardou = false;        // its history row was stored
    QString codigoGuardado;      // under this code (the answer's barcode may name another product)
    bool escolhaRecusada = false;  // several products, none of this barcode
    qsizetype produtosNaResposta = 0;
    QString ultimaMensagem;      // the last message shown while storing
    long erroDaGravacao = 0;     // why its row was not written (0: no write failed)
    QString descricaoDaGravacao;
};

struct Analise {
    bool contaRecusada = false;  // the run stops: the account is refused
    bool comparar = false;       // the chosen product's rows are compared
    Desfecho desfecho = Desfecho::Falhou;  // otherwise
    QString mensagem;
    // The product reaches the report once its history row is committed.
    bool aguardaGravacao = false;
};

Analise AnalisarTroca(const Troca& t);

// The rows as the window shows them (kPrimeiraLinhaDaGrade onward, each
// value as the host gets it), the name from the first row; the rows are kept
// only when one differs.
ResultadoProduto CompararLinhas(qsizetype ordem, const QString& codigo, ClassLinhas& linhas, bool guardada);

// Among several products of one answer, the position (from 1) of the one
// with that barcode; -1 when none has it (nobody is there to choose).
short EscolherProduto(const QStringList& produtos, const QString& codigo);

} // namespace nerim::revisao
