/*
 * Carries the review's writes to the history. `GravarResposta` runs the consultation's own answer
 * routine with `Sessao.Codigo` set, then copies what it left (HTTP details, whether a row was
 * stored and its code, the row's write failure) into a `Troca`. `FalhasDeGravacao` counts refused
 * writes and says when the run must stop. `Lotes` opens a write transaction and holds the
 * products' results until its commit; on a failed commit it rolls back and marks every held
 * product failed. `EscolhaPeloCodigo` installs the product-choice hook for as long as it lives.
 */
#include "revisao/gravacao.h"

#include "base/sessao.h"
#include "base/registro.h"
#include "common/erro_numerado.h"
#include "data/camada_basedados.h"
#include "revisao/textos.h"
#include "service/historico.h"
#include "service/module_web.h"
#include "service/reserva.h"
#include "service/selecao_produto.h"

#include <algorithm>

namespace nerim::revisao {

// %1 is the wait in whole seconds: 60000 ms gives 60.
QString MotivoDoBloqueio() {
    return QStringLiteral("O histórico de consultas está bloqueado por outro programa há mais de %1 segundos: a revisão "
                          "parou. Rode de novo quando ele for liberado: o que já foi consultado hoje não é pedido outra "
                          "vez.")
        .arg(kEsperaDoHistorico.count() / 1000);
}

std::optional<QString> FalhasDeGravacao::registrar(long erro, const QString& descricao) {
    // A success resets the count, so only consecutive refusals lead to the stop.
    if (erro == 0) {
        seguidas_ = 0;
        return std::nullopt;
    }
    const QString dita = ErroDaBaseEmPalavras(erro, descricao);
    // The engine's own words go to the log, where support looks.
    if (dita != descricao) GravarErroSemAviso(QStringLiteral("erro %1: %2").arg(erro).arg(descricao), QStringLiteral("Revisao"));
    const QString causa = QStringLiteral("erro %1: %2").arg(erro).arg(dita);
    const QString depois = QStringLiteral(" Rode de novo depois: o que já foi gravado hoje não é pedido outra vez.");
    // A full disk stops at once without counting. Any other error stops only on the third in a
    // row: counts 1 and 2 return nothing, and count 3 returns the message.
    if (erro == kDiscoCheio)
        return QStringLiteral("O disco da base de dados está cheio (") + causa +
               QStringLiteral("): a revisão parou para não pedir respostas que não podem ser guardadas. Libere espaço.") +
               depois;
    if (++seguidas_ < kFalhasDeGravacaoSeguidas) return std::nullopt;
    return QStringLiteral("O histórico não pôde ser gravado %1 vezes seguidas (").arg(seguidas_) + causa +
           QStringLiteral("): a revisão parou.") + depois;
}

EscolhaPeloCodigo::EscolhaPeloCodigo() {
    // Runs inside the answer routine when several products come back; a negative choice means none
    // matched the code, and it is counted.
    ganchoJanelaSelecaoProduto() = [this] {
        Produto_Escolhido = EscolherProduto(Produtos_Resposta, Sessao.Codigo);
        if (Produto_Escolhido < 0) ++recusadas_;
    };
}

// Cleared so the hook keeps no pointer to this object after it is gone.
EscolhaPeloCodigo::~EscolhaPeloCodigo() { ganchoJanelaSelecaoProduto() = nullptr; }

Gravacao GravarResposta(const QString& codigo, const QString& pedido, const RespostaHttp& http, MensagensNoTerminal& msgs,
                        const EscolhaPeloCodigo& escolha) {
    Gravacao g;
    Sessao.Codigo = codigo;
    Camada_BaseDados& b = BaseDados();
    // Reset so that a positive count afterwards can only come from this answer's row.
    b.RegistrosAfetados = 0;
    msgs.limpar();
    // Comparing the count before and after the routine tells whether this answer's choice was
    // refused.
    const int recusadasAntes = escolha.recusadas();
    Troca& t = g.troca;
    t.resposta = Func_Tratar_Resposta_WebService(pedido, http, t.mensagem, &t.falhaDaTroca);
    // On a lock past the wait only `resposta`, `mensagem` and the flag are filled; the rest of the
    // `Troca` keeps its defaults.
    if (Historico_Bloqueado_Na_Consulta()) {
        g.bloqueado = true;
        return g;
    }
    t.concluida = http.concluida;
    t.status = http.status;
    t.codigoCurl = http.codigoCurl;
    t.semFalhaDoServico = SemFalhaDoServico(http);
    t.redirecionamento = http.redirecionamento;
    t.guardou = b.RegistrosAfetados > 0;
    if (t.guardou) t.codigoGuardado = Historico_Codigo_Da_Linha();
    t.escolhaRecusada = escolha.recusadas() > recusadasAntes;
    t.produtosNaResposta = Produtos_Resposta.size();
    t.ultimaMensagem = msgs.ultima();
    const FalhaDaLinha f = Historico_Falha_Da_Linha();
    t.erroDaGravacao = f.numero;
    t.descricaoDaGravacao = f.descricao;
    return g;
}

bool Lotes::abrir() {
    // Nothing to do when batches are off or one is already open; both count as success.
    if (!usar_ || aberto_) return true;
    try {
        // Batches follow one another at once: another program waiting for
        // the file (a window storing or marking a row) gets its turn first.
        BaseDados().BancoDados()->yieldToWaiting(kCederMs);
        // The write lock at once: a batch that read first would otherwise be
        // refused its writes, without any wait, once another program
        // (a consultation window) began writing in between.
        BaseDados().BancoDados()->beginTrans(true);
        aberto_ = true;
        inicio_ = std::chrono::steady_clock::now();
        // The claims given up in the batch go with its commit, in one statement.
        Sub_Adiar_Liberacoes();
    } catch (const ErroNumerado& e) {
        // Only a lock error yields false. Any other failure turns batching off and still returns
        // true, so the caller goes on row by row.
        if (ErroDeBloqueio(e)) return false;
        semLotes(e);
    } catch (const std::exception& e) {
        semLotes(e);
    }
    return true;
}

void Lotes::semLotes(const std::exception& e) {
    // Row by row then: slower, as safe.
    usar_ = false;
    painel_.mensagem(QStringLiteral("As gravações do histórico seguem uma a uma: ") + TextoErro(e));
}

qsizetype Lotes::falhasPendentes() const {
    return static_cast<qsizetype>(std::count_if(pendentes_.begin(), pendentes_.end(),
                                                [](const ResultadoProduto& r) { return r.desfecho == Desfecho::Falhou; }));
}

// Due at 100 held rows (`kLoteMaximo`) or 100 ms after opening, whichever comes first; a closed
// batch is never due.
bool Lotes::vencido() const {
    return aberto_ && (static_cast<qsizetype>(pendentes_.size()) >= kLoteMaximo ||
                       std::chrono::steady_clock::now() - inicio_ >= kLoteTempo);
}

Lotes::Confirmacao Lotes::confirmar() {
    Confirmacao c;
    // With no open batch, the result is an empty Confirmacao that did not fail.
    if (!aberto_) return c;
    aberto_ = false;
    // The swap empties `pendentes_` for the next batch, whichever way the commit goes.
    c.produtos.swap(pendentes_);
    Sub_Liberar_Adiadas();
    try {
        BaseDados().BancoDados()->commitTrans();
    } catch (const std::exception& e) {
        if (const auto* n = dynamic_cast<const ErroNumerado*>(&e)) {
            c.erro = n->numero();
            c.descricao = n->descricao();
        } else {
            c.erro = 51;   // as the failure rule numbers an internal error
            c.descricao = QString::fromLocal8Bit(e.what());
        }
        const QString motivo = QStringLiteral("A gravação do histórico falhou: ") + TextoErro(e);
        // A failing rollback is ignored: the commit's error is the one reported.
        try {
            BaseDados().BancoDados()->rollback();
        } catch (const std::exception&) {
        }
        painel_.mensagem(motivo);
        // The row remembered for applying is gone with the batch.
        Historico_Nova_Consulta();
        c.falhou = true;
        // The rows are dropped because nothing of the batch was stored.
        for (ResultadoProduto& r : c.produtos) {
            r.desfecho = Desfecho::Falhou;
            r.mensagem = motivo;
            r.linhas.clear();
        }
    }
    return c;
}

void Lotes::marcarBloqueio() {
    reiniciarEstadoDoHistorico();
    bloqueado_ = true;
}

} // namespace nerim::revisao
