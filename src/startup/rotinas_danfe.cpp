/*
 * Finds a top-level window whose whole title matches case-insensitively, skipping one given
 * window. This is how the module tells that another copy is already open.
 */
#include "startup/rotinas_danfe.h"

#include "platform/janelas.h"
#include "base/registro.h"
#include "base/vb.h"

namespace nerim {

// The second argument is not read. A failure inside the search is handled by ComRegraDeFalha and
// leaves the result false.
bool fProgramaJaAberto(const QString& titulo, bool /*somenteVerificar*/, std::uint64_t janelaIgnorar) {
    bool achou = false;
    ComRegraDeFalha(QStringLiteral("Rotinas_Danfe.fProgramaJaAberto"),
                    [&] { achou = fProcurarJanela(UCase(titulo), janelaIgnorar) != 0; });
    return achou;
}

std::uint64_t fProcurarJanela(const QString& tituloMaiusculo, std::uint64_t janelaIgnorar) {
    for (const auto& j : plataforma::janelas().listar()) {
        if (j.id == janelaIgnorar || j.titulo.isEmpty()) continue;
        // Only the first 255 characters of a window's title are compared, and untitled windows are
        // skipped.
        if (UCase(j.titulo.left(255)) == tituloMaiusculo) return j.id;
    }
    return 0;
}

} // namespace nerim
