#pragma once
// Interning an X atom; shared by the window list and the clipboard holder.
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace nerim::plataforma {

inline xcb_atom_t atomo(xcb_connection_t* c, const char* nome) {
    auto ck = xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(nome)), nome);
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(c, ck, nullptr);
    if (!r) return XCB_ATOM_NONE;
    xcb_atom_t a = r->atom;
    std::free(r);
    return a;
}

} // namespace nerim::plataforma
