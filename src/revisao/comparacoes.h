#pragma once
// The comparisons' formatting, beside the database: the review's database
// thread reads a product's record and hands the rest (formatting the rows,
// comparing them) to one thread of its own, and takes the results back in
// the order it needs them. Nothing here touches the database or reports.
#include "revisao/relatorio.h"
#include "comparacao/linhas.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace nerim::revisao {

class Comparacoes {
public:
    using Id = std::uint64_t;

    struct Feita {
        ResultadoProduto resultado;
        // What stopped the rows being built; reported by the caller, on its
        // thread, under the rows' failure rule.
        std::exception_ptr erro;
    };

    Comparacoes();
    ~Comparacoes();
    Comparacoes(const Comparacoes&) = delete;
    Comparacoes& operator=(const Comparacoes&) = delete;

    Id enviar(qsizetype ordem, const QString& codigo, LinhasLidas lidas, bool guardada);
    // The result of `id` once, waiting for it when `esperar`; none while it
    // is not ready.
    std::optional<Feita> tomar(Id id, bool esperar);
    // Sent and not taken yet.
    qsizetype pendentes() const;

private:
    struct Tarefa {
        Id id = 0;
        qsizetype ordem = 0;
        QString codigo;
        LinhasLidas lidas;
        bool guardada = false;
    };
    void trabalhar();

    mutable std::mutex mutex_;
    std::condition_variable chegou_;   // a task, or the end
    std::condition_variable pronta_;   // a result
    std::deque<Tarefa> fila_;
    std::unordered_map<Id, Feita> feitas_;
    Id proxima_ = 1;
    qsizetype pendentes_ = 0;
    bool fim_ = false;
    std::thread trabalhador_;
};

} // namespace nerim::revisao
