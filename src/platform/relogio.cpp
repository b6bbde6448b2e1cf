/*
 * Returns the time fixed through definirAgora while a static optional holds one, else the current
 * local time.
 */
#include "platform/relogio.h"

namespace nerim::plataforma {

namespace {
std::optional<QDateTime>& fixado() {
    static std::optional<QDateTime> valor;
    return valor;
}
} // namespace

QDateTime agora() { return fixado() ? *fixado() : QDateTime::currentDateTime(); }

void definirAgora(std::optional<QDateTime> fixo) { fixado() = std::move(fixo); }

} // namespace nerim::plataforma
