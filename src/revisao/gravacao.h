#pragma once
// The history rows: each answer stored by the window's own routine, and the
// rows committed in batches (an engine transaction on the host file; row by
// row in SQL Server mode). A product reaches the report only once its row is
// committed; another program's lock held past the long wait stops the run.
#include "revisao/analise.h"
#include "revisao/painel.h"
#include "revisao/relatorio.h"

#include "service/transporte_http.h"

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

namespace nerim::revisao {

inline constexpr qsizetype kLoteMaximo = 100;  // rows per commit
inline constexpr std::chrono::milliseconds kLoteTempo{100};
// The longest a batch waits for another program's turn at the file (one
// waiting retries at least every 100 ms).
inline constexpr int kCederMs = 300;
// Another program's lock on the host file is waited for this long (the
// window's own wait for a product's values) before the run gives up.
inline constexpr std::chrono::milliseconds kEsperaDoHistorico{60000};

// Why the run stops when the lock outlasted the wait: the window would hold
// the row until the lock goes, but a review would pile up answers it cannot
// store. What it could not store is asked again on the next run.
QString MotivoDoBloqueio();

// While it lives, an answer with several products takes the one with the
// product's barcode (Sessao.Codigo), and counts those where none has it.
class EscolhaPeloCodigo {
public:
    EscolhaPeloCodigo();
    ~EscolhaPeloCodigo();
    EscolhaPeloCodigo(const EscolhaPeloCodigo&) = delete;
    EscolhaPeloCodigo& operator=(const EscolhaPeloCodigo&) = delete;
    int recusadas() const { return recusadas_; }

private:
    int recusadas_ = 0;
};

inline constexpr long kDiscoCheio = 3026;
inline constexpr int kFalhasDeGravacaoSeguidas = 3;

// Writes of the history refused in a row (a row, or a whole batch at its
// commit): each product after it would be asked for nothing. A full disk
// stops the run at once, any other write failure after a few in a row.
class FalhasDeGravacao {
public:
    // `erro` 0: the write went through. Why the run stops, once it must.
    std::optional<QString> registrar(long erro, const QString& descricao);

private:
    int seguidas_ = 0;
};

struct Gravacao {
    bool bloqueado = false;  // the row met the lock past the wait
    Troca troca;
};

// The answer checked, stored and answered exactly as the consultation
// window's post, with Sessao.Codigo set to the product.
Gravacao GravarResposta(const QString& codigo, const QString& pedido, const RespostaHttp& http, MensagensNoTerminal& msgs,
                        const EscolhaPeloCodigo& escolha);

class Lotes {
public:
    explicit Lotes(Painel& painel) : painel_(painel) {}

    // Batches only where the engine's transactions hold the rows.
    void usar(bool sim) { usar_ = sim; }
    // Starts a batch when none is open; false when another program's lock
    // kept it from starting.
    bool abrir();
    bool aberto() const { return aberto_; }
    // Held until the batch is committed.
    void guardar(ResultadoProduto r) { pendentes_.push_back(std::move(r)); }
    qsizetype falhasPendentes() const;
    // Full, or open long enough.
    bool vencido() const;

    struct Confirmacao {
        std::vector<ResultadoProduto> produtos;
        // Nothing of the batch is stored: its products are failures, asked
        // again next time.
        bool falhou = false;
        long erro = 0;   // the commit's error number, when it has one
        QString descricao;
    };
    Confirmacao confirmar();

    // The lock outlasted the wait: nothing more is stored.
    void marcarBloqueio();
    bool bloqueado() const { return bloqueado_; }

private:
    void semLotes(const std::exception& e);

    Painel& painel_;
    bool usar_ = false;
    bool aberto_ = false;
    bool bloqueado_ = false;
    std::chrono::steady_clock::time_point inicio_;
    std::vector<ResultadoProduto> pendentes_;
};

} // namespace nerim::revisao
