#pragma once
// The top-level windows of the display, hidden ones included, in the order
// of the window walk (topmost first).
#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

namespace nerim::plataforma {

struct Janela {
    std::uint64_t id = 0;
    QString titulo; // at most 255 characters
};

class IJanelas {
public:
    virtual ~IJanelas() = default;
    virtual std::vector<Janela> listar() = 0;
};

IJanelas& janelas();
std::unique_ptr<IJanelas> definirJanelas(std::unique_ptr<IJanelas> nova);

// Reads the window tree of the X display with its own connection.
class JanelasX11 : public IJanelas {
public:
    std::vector<Janela> listar() override;
};

} // namespace nerim::plataforma
