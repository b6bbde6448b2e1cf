#pragma once
// The clipboard holder's texts, apart from X so that they can be checked on
// their own: the STRING (Latin-1) form of the UTF-8 text it was given.
#include <cstdint>
#include <string>

namespace nerim::plataforma {

// Each character of the UTF-8 text as one Latin-1 byte, "?" for a character
// Latin-1 lacks. A sequence that is not UTF-8 (cut, overlong, a surrogate,
// past U+10FFFF, a stray continuation byte) is one "?" too, and never takes
// an ASCII byte with it: "|", a line break or any other ASCII character of
// the form is one the text holds as such.
inline std::string textoLatin1(const std::string& utf8) {
    std::string out;
    out.reserve(utf8.size());
    const size_t n = utf8.size();
    for (size_t i = 0; i < n;) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        size_t tamanho = 0;
        std::uint32_t cp = 0, menor = 0;
        if ((c & 0xE0) == 0xC0) { tamanho = 2; cp = c & 0x1Fu; menor = 0x80; }
        else if ((c & 0xF0) == 0xE0) { tamanho = 3; cp = c & 0x0Fu; menor = 0x800; }
        else if ((c & 0xF8) == 0xF0) { tamanho = 4; cp = c & 0x07u; menor = 0x10000; }
        size_t j = i + 1;
        while (j < i + tamanho && j < n && (static_cast<unsigned char>(utf8[j]) & 0xC0) == 0x80)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[j++]) & 0x3Fu);
        const bool inteiro = tamanho != 0 && j == i + tamanho && cp >= menor && cp <= 0x10FFFF &&
                             !(cp >= 0xD800 && cp <= 0xDFFF);
        out += inteiro && cp < 0x100 ? static_cast<char>(cp) : '?';
        i = j;
    }
    return out;
}

} // namespace nerim::plataforma
