#pragma once
// The already-open check: finding a top-level window by its title.
#include <QString>
#include <cstdint>

namespace nerim {

bool fProgramaJaAberto(const QString& titulo, bool somenteVerificar, std::uint64_t janelaIgnorar);
// First top-level window (other than `janelaIgnorar`) whose whole title,
// upper-cased, equals `tituloMaiusculo`; 0 when none.
std::uint64_t fProcurarJanela(const QString& tituloMaiusculo, std::uint64_t janelaIgnorar);

} // namespace nerim
