#pragma once
// What the window decoration needs from the module's own user controls
// (the table combo, the business-unit combo and the Change control): their
// kind, their event that tints (or, for Change, resets the tints), and the
// closing of a drop-down list.
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace nerim::ui {

class ControleObservavel {
public:
    virtual ~ControleObservavel() = default;

    // "AtualizaCombo", "ComboCheckUN" or "Change".
    virtual QString TipoControle() const = 0;

    // Runs `f` each time the control raises the event the decoration watches
    // (AtualizaCombo: Click; ComboCheckUN: Change; Change: Change).
    void Observar(std::function<void()> f) { observadores_.push_back(std::move(f)); }

    // Closes the control's drop-down lists (only the business-unit combo has any).
    virtual void pFecharLista(bool /*vFechar*/) {}

protected:
    // The control calls this when its watched event fires.
    void AvisarObservadores() {
        for (const auto& f : observadores_) f();
    }

private:
    std::vector<std::function<void()>> observadores_;
};

} // namespace nerim::ui
