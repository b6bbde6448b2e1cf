/*
 * Turns one exchange's state into a report outcome, compares a product's grid rows, and picks a
 * product by barcode. AnalisarTroca checks causes in a fixed order. A refused account comes first,
 * then a missing answer, a not-found message, an error page, any other message and an empty
 * result. Only after all of these does a stored answer go on to comparison.
 */
#include "revisao/analise.h"

#include "revisao/textos.h"

#include "base/utilitarios.h"
#include "base/vb.h"
#include "service/historico.h"
#include "service/produtos_resposta.h"

namespace nerim::revisao {

namespace {

Analise resultado(Desfecho d, const QString& mensagem, bool aguardaGravacao = false) {
    Analise a;
    a.desfecho = d;
    a.mensagem = mensagem;
    a.aguardaGravacao = aguardaGravacao;
    return a;
}

} // namespace

Analise AnalisarTroca(const Troca& t) {
    const QString naoGuardou =
        QStringLiteral("A resposta não pôde ser gravada no histórico: ") + MensagemEmPortugues(t.ultimaMensagem);
    // Refusal is recognized by its message or by status 401/403, but only when an answer arrived.
    // It carries no outcome message, since the run stops.
    if (t.concluida && (t.mensagem == kContaRecusada || t.status == 401 || t.status == 403)) {
        Analise a = resultado(Desfecho::NaoConsultado, {});
        a.contaRecusada = true;
        return a;
    }
    if (!t.concluida) {
        const QString dita = FalhaDeRede(t.codigoCurl, t.falhaDaTroca);
        // A period is added only when FalhaDeRede rewrote the text; an unchanged falhaDaTroca is
        // returned as it stands.
        return resultado(Desfecho::Falhou, dita == t.falhaDaTroca ? dita : dita + u'.');
    }
    // Not found counts only once the history row is stored, and then the outcome waits for that
    // row's commit.
    if (t.mensagem == kNaoLocalizado)
        return t.guardou ? resultado(Desfecho::NaoEncontrado, t.mensagem, true) : resultado(Desfecho::Falhou, naoGuardou);
    // An error page is the web server's, not the service's: its HTML is no
    // sentence for the terminal (the log keeps it).
    if (t.semFalhaDoServico && !Trim(t.mensagem).isEmpty()) {
        QString dita = QStringLiteral("O serviço respondeu com o status HTTP ") + StatusEmPalavras(t.status);
        if (!t.redirecionamento.isEmpty())
            dita += QStringLiteral(", um redirecionamento para ") + SemControles(t.redirecionamento) +
                    QStringLiteral(" que não foi seguido");
        return resultado(Desfecho::Falhou, dita + QStringLiteral(", com uma página de erro em vez da resposta."));
    }
    // simplified trims the message and collapses runs of spaces and line breaks, so it fits on one
    // line.
    if (!Trim(t.mensagem).isEmpty()) return resultado(Desfecho::Falhou, t.mensagem.simplified());
    if (Trim(t.resposta).isEmpty()) {
        // Another status, or an answer that is no whole document.
        if (!t.falhaDaTroca.isEmpty()) return resultado(Desfecho::Falhou, t.falhaDaTroca + u'.');
        if (t.escolhaRecusada)
            return resultado(Desfecho::Falhou,
                             QStringLiteral("O serviço devolveu %1 produtos para este código e nenhum tem este código de "
                                            "barras.")
                                 .arg(t.produtosNaResposta));
        if (t.guardou) return resultado(Desfecho::NaoEncontrado, QStringLiteral("O serviço respondeu sem produto."), true);
        return resultado(Desfecho::Falhou, naoGuardou);
    }
    // A result whose history row was not stored is never compared.
    if (!t.guardou) return resultado(Desfecho::Falhou, naoGuardou);
    Analise a;
    a.comparar = true;
    a.aguardaGravacao = true;
    return a;
}

ResultadoProduto CompararLinhas(qsizetype ordem, const QString& codigo, ClassLinhas& linhas, bool guardada) {
    ResultadoProduto r;
    r.ordem = ordem;
    r.codigo = codigo;
    r.guardada = guardada;
    // Row 1 gives the name: its Nerim value, or its Pradex value when Nerim is blank.
    if (linhas.Count() >= 1) {
        const ClassLinha& nome = linhas.Item(1);
        r.nome = Trim(nome.Nerim).isEmpty() ? nome.Pradex : nome.Nerim;
    }
    bool algum = false;
    // Difference is judged on each row as it was read, while the values kept for the report come
    // from LinhaComoNaGrade.
    for (long i = kPrimeiraLinhaDaGrade; i <= linhas.Count(); ++i) {
        const ClassLinha& lida = linhas.Item(static_cast<short>(i));
        const ClassLinha l = LinhaComoNaGrade(lida);
        const bool diferente = LinhaDiferente(lida);
        algum = algum || diferente;
        r.linhas.push_back({l.Campo, l.Nerim, l.Pradex, diferente});
    }
    r.desfecho = algum ? Desfecho::Diferente : Desfecho::Igual;
    // An equal product keeps only its name and outcome, without rows.
    if (!algum) r.linhas.clear();
    return r;
}

short EscolherProduto(const QStringList& produtos, const QString& codigo) {
    for (qsizetype i = 0; i < produtos.size(); ++i)
        if (Trim(Func_Valor_Produto(QStringLiteral("ean"), produtos[i])) == Trim(codigo)) return static_cast<short>(i + 1);
    return -1;
}

} // namespace nerim::revisao
