// Test stand-in for a desktop clipboard manager (none runs headless here):
// owns CLIPBOARD_MANAGER; on a SAVE_TARGETS request it copies the clipboard's
// text, takes the clipboard over and serves the text. Prints "pronto" once it
// manages the clipboard. Lives until killed or the display ends.
#include "platform/xcb_atomo.h"

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using nerim::plataforma::atomo;

// The loop below keeps this state between events: pedido holds the SAVE_TARGETS request that
// started a save, and texto and temTexto hold the copied text.
int main() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    // The first screen's root is the parent, so the helper expects the display named by the
    // environment.
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_atom_t clipboard = atomo(c, "CLIPBOARD"), manager = atomo(c, "CLIPBOARD_MANAGER"),
                     saveTargets = atomo(c, "SAVE_TARGETS"), utf8 = atomo(c, "UTF8_STRING"),
                     targets = atomo(c, "TARGETS"), atomAtom = atomo(c, "ATOM"), dados = atomo(c, "GERENTE_DADOS");
    // An input-only 1×1 window that is never mapped. It exists only to own selections, receive
    // selection requests and hold the property the clipboard's text is converted into.
    xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, s->root_visual, 0,
                      nullptr);
    // Owning CLIPBOARD_MANAGER is what makes a client the clipboard manager. The flush sends the
    // request before "pronto" is printed, so a test that waits for that line finds the manager in
    // place.
    xcb_set_selection_owner(c, w, manager, XCB_CURRENT_TIME);
    xcb_flush(c);
    std::printf("pronto\n");
    std::fflush(stdout);

    std::string texto;
    bool temTexto = false;
    // Only one save is tracked at a time: a second SAVE_TARGETS arriving before the first one's
    // notify overwrites pedido, and only that later request is answered.
    xcb_selection_request_event_t pedido{};
    bool salvando = false;
    // Answers a request with a SelectionNotify sent straight to its requestor. A property of None
    // tells the requestor the conversion was refused.
    auto responder = [&](const xcb_selection_request_event_t& r, xcb_atom_t propriedade) {
        xcb_selection_notify_event_t n{};
        n.response_type = XCB_SELECTION_NOTIFY;
        n.time = r.time;
        n.requestor = r.requestor;
        n.selection = r.selection;
        n.target = r.target;
        n.property = propriedade;
        xcb_send_event(c, 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
        xcb_flush(c);
    };
    while (xcb_generic_event_t* ev = xcb_wait_for_event(c)) {
        // The high bit only marks events that another client sent with SendEvent, so masking it
        // off handles them like the server's own.
        const uint8_t tipo = ev->response_type & 0x7f;
        if (tipo == XCB_SELECTION_REQUEST) {
            auto* r = reinterpret_cast<xcb_selection_request_event_t*>(ev);
            // A requestor that names no property gets the reply in a property named after the
            // target, as the selection conventions ask of older clients.
            const xcb_atom_t prop = r->property == XCB_ATOM_NONE ? r->target : r->property;
            if (r->selection == manager && r->target == saveTargets) {
                pedido = *r;
                salvando = true;
                // The save request is not answered yet. Its answer waits for the SelectionNotify
                // that this conversion of the clipboard's text into GERENTE_DADOS on the manager's
                // own window will bring.
                xcb_convert_selection(c, w, clipboard, utf8, dados, XCB_CURRENT_TIME);
                xcb_flush(c);
            } else if (r->selection == clipboard && temTexto && r->target == utf8) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, prop, utf8, 8,
                                    static_cast<uint32_t>(texto.size()), texto.data());
                responder(*r, prop);
            } else if (r->selection == clipboard && temTexto && r->target == targets) {
                xcb_atom_t lista[] = {targets, utf8};
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, prop, atomAtom, 32, 2, lista);
                responder(*r, prop);
            } else {
                responder(*r, XCB_ATOM_NONE);
            }
        } else if (tipo == XCB_SELECTION_NOTIFY && salvando) {
            auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(ev);
            if (n->property != XCB_ATOM_NONE) {
                // The delete flag 1 removes the property once it is read. The length is counted in
                // 32-bit units, so at most 262144 bytes of text are taken.
                auto* p = xcb_get_property_reply(c, xcb_get_property(c, 1, w, dados, XCB_GET_PROPERTY_TYPE_ANY, 0, 65536),
                                                 nullptr);
                if (p) {
                    texto.assign(static_cast<const char*>(xcb_get_property_value(p)),
                                 static_cast<size_t>(xcb_get_property_value_length(p)));
                    temTexto = true;
                    std::free(p);
                }
                // The clipboard is taken over only when the owner converted something, so the text
                // copied from the old owner is served from here on.
                xcb_set_selection_owner(c, w, clipboard, XCB_CURRENT_TIME);
            }
            // The saved SAVE_TARGETS request gets its own property when text is held, and None
            // otherwise.
            responder(pedido, temTexto ? pedido.property : static_cast<xcb_atom_t>(XCB_ATOM_NONE));
            salvando = false;
        } else if (tipo == XCB_SELECTION_CLEAR) {
            // Another client took the clipboard, so the old text must no longer be served.
            temTexto = false;
        }
        // Each event is freed here, after every branch has finished reading it.
        std::free(ev);
    }
    return 0;
}
