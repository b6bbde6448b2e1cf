#pragma once
// The one source of "now" of the module; tests can fix it.
#include <QDateTime>
#include <optional>

namespace nerim::plataforma {

QDateTime agora();
// Fixes "now" (nullopt returns to the real clock).
void definirAgora(std::optional<QDateTime> fixo);

} // namespace nerim::plataforma
