/*
 * Lists the display's top-level windows and their titles. Each call opens its own X connection and
 * walks the children of every screen's root from the top. Under each child it looks up to two
 * levels down for a titled window. The current IJanelas lives in a function-local static, which
 * starts as JanelasX11 and can be swapped through definirJanelas.
 */
#include "platform/janelas.h"

#include "platform/xcb_atomo.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace nerim::plataforma {

namespace {

std::unique_ptr<IJanelas>& atual() {
    static std::unique_ptr<IJanelas> impl = std::make_unique<JanelasX11>();
    return impl;
}

struct Atomos {
    xcb_atom_t netWmName, utf8;
};

QString lerPropriedade(xcb_connection_t* c, xcb_window_t w, xcb_atom_t prop, const Atomos& at) {
    if (prop == XCB_ATOM_NONE) return {};
    // 255 characters at most; UTF-8 may take up to 4 bytes each.
    auto ck = xcb_get_property(c, 0, w, prop, XCB_GET_PROPERTY_TYPE_ANY, 0, 255);
    xcb_get_property_reply_t* r = xcb_get_property_reply(c, ck, nullptr);
    if (!r) return {};
    QString t;
    const int n = xcb_get_property_value_length(r);
    // Only format-8 data is read as text; an empty property, or one in format 16 or 32, gives an
    // empty title.
    if (n > 0 && r->format == 8) {
        const char* v = static_cast<const char*>(xcb_get_property_value(r));
        // Any type other than UTF8_STRING, such as STRING under WM_NAME, is decoded as Latin-1.
        t = r->type == at.utf8 ? QString::fromUtf8(v, n) : QString::fromLatin1(v, n);
    }
    std::free(r);
    return t;
}

QString titulo(xcb_connection_t* c, xcb_window_t w, const Atomos& at) {
    QString t = lerPropriedade(c, w, at.netWmName, at);
    // _NET_WM_NAME wins, and WM_NAME is read only when it is missing or empty; either result is
    // cut to 255 characters.
    if (t.isEmpty()) t = lerPropriedade(c, w, XCB_ATOM_WM_NAME, at);
    return t.left(255);
}

std::vector<xcb_window_t> filhas(xcb_connection_t* c, xcb_window_t w) {
    std::vector<xcb_window_t> v;
    xcb_query_tree_reply_t* r = xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr);
    if (!r) return v;
    const xcb_window_t* f = xcb_query_tree_children(r);
    // The tree lists bottom to top; the walk goes from the top.
    for (int i = xcb_query_tree_children_length(r) - 1; i >= 0; --i) v.push_back(f[i]);
    std::free(r);
    return v;
}

// Under a reparenting window manager the titled client window sits inside
// the manager's frame; look a couple of levels down for it.
bool clienteTitulado(xcb_connection_t* c, xcb_window_t w, const Atomos& at, int nivel, Janela& saida) {
    QString t = titulo(c, w, at);
    if (!t.isEmpty()) {
        saida = {w, t};
        return true;
    }
    // listar passes 2, so the search covers a window, its children and their children, depth first
    // with the topmost child first; the first titled one is kept.
    if (nivel == 0) return false;
    for (xcb_window_t f : filhas(c, w))
        if (clienteTitulado(c, f, at, nivel - 1, saida)) return true;
    return false;
}

} // namespace

IJanelas& janelas() { return *atual(); }

std::unique_ptr<IJanelas> definirJanelas(std::unique_ptr<IJanelas> nova) {
    auto antiga = std::move(atual());
    atual() = std::move(nova);
    return antiga;
}

std::vector<Janela> JanelasX11::listar() {
    std::vector<Janela> lista;
    int tela = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &tela);
    // A failed connection must still be released; the list then comes back empty.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return lista;
    }
    const Atomos at{atomo(c, "_NET_WM_NAME"), atomo(c, "UTF8_STRING")};
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (; it.rem; xcb_screen_next(&it)) {
        for (xcb_window_t w : filhas(c, it.data->root)) {
            Janela j;
            // A window with no titled window within reach is still listed, under its own id and
            // with an empty title.
            if (clienteTitulado(c, w, at, 2, j)) lista.push_back(j);
            else lista.push_back({w, QString()});
        }
    }
    xcb_disconnect(c);
    return lista;
}

} // namespace nerim::plataforma
