/*
 * Runs row building and comparison on one worker thread started by the constructor. `enviar`
 * queues a task and returns a new id. `trabalhar` takes tasks in order, builds and compares the
 * rows, and files either the result or the caught exception under that id. `tomar` removes a filed
 * result exactly once. One mutex guards the queue, the finished map, the counters and the end
 * flag; `chegou_` wakes the worker and `pronta_` wakes takers.
 */
#include "revisao/comparacoes.h"

#include "revisao/analise.h"

namespace nerim::revisao {

// `trabalhador_` is declared last, so every other member is constructed before the thread can run
// `trabalhar`.
Comparacoes::Comparacoes() : trabalhador_([this] { trabalhar(); }) {}

Comparacoes::~Comparacoes() {
    {
        std::lock_guard trava(mutex_);
        fim_ = true;
    }
    chegou_.notify_one();
    trabalhador_.join();
}

Comparacoes::Id Comparacoes::enviar(qsizetype ordem, const QString& codigo, LinhasLidas lidas, bool guardada) {
    Id id = 0;
    {
        std::lock_guard trava(mutex_);
        // Ids start at 1 and only grow, so no two tasks share one.
        id = proxima_++;
        fila_.push_back({id, ordem, codigo, std::move(lidas), guardada});
        ++pendentes_;
    }
    chegou_.notify_one();
    return id;
}

std::optional<Comparacoes::Feita> Comparacoes::tomar(Id id, bool esperar) {
    std::unique_lock trava(mutex_);
    // The id must have been sent and not yet taken, or this wait does not end.
    if (esperar) pronta_.wait(trava, [&] { return feitas_.contains(id); });
    const auto it = feitas_.find(id);
    if (it == feitas_.end()) return std::nullopt;
    Feita f = std::move(it->second);
    feitas_.erase(it);
    --pendentes_;
    return f;
}

qsizetype Comparacoes::pendentes() const {
    std::lock_guard trava(mutex_);
    return pendentes_;
}

void Comparacoes::trabalhar() {
    while (true) {
        Tarefa t;
        {
            std::unique_lock trava(mutex_);
            chegou_.wait(trava, [&] { return fim_ || !fila_.empty(); });
            // The worker returns only when the queue is empty, so tasks sent before destruction
            // are still processed before `join` returns.
            if (fila_.empty()) return;
            t = std::move(fila_.front());
            fila_.pop_front();
        }
        const Id id = t.id;
        Feita f;
        try {
            const std::unique_ptr<ClassLinhas> linhas = Func_Montar_Linhas(t.lidas);
            f.resultado = CompararLinhas(t.ordem, t.codigo, *linhas, t.guardada);
        } catch (...) {
            f.erro = std::current_exception();
        }
        // the answer's reading goes with its task, here
        t = {};
        {
            std::lock_guard trava(mutex_);
            feitas_.emplace(id, std::move(f));
        }
        // `notify_all`, because several takers may be waiting on different ids.
        pronta_.notify_all();
    }
}

} // namespace nerim::revisao
