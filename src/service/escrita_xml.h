#pragma once
// pugixml's output gathered into one string (the caller turns it into text).
#include <pugixml.hpp>

#include <string>

namespace nerim {

struct EscritaTexto : pugi::xml_writer {
    std::string texto;
    void write(const void* dados, size_t tamanho) override { texto.append(static_cast<const char*>(dados), tamanho); }
};

} // namespace nerim
