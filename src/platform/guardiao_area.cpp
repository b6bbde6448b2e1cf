// NerimPradex-area: keeps the module's last clipboard text readable after the
// module has ended. Reads the text (UTF-8) from standard input, takes the X11
// CLIPBOARD, writes one byte to standard output once it owns it, and serves
// the text until another program takes the clipboard (a text too large for
// one X request goes in pieces, ICCCM's INCR). When a clipboard manager runs,
// the text is handed to it and the holder ends.
#include "platform/texto_guardiao.h"
#include "platform/xcb_atomo.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <signal.h>
#include <string>
#include <unistd.h>
#include <vector>

using nerim::plataforma::atomo;
using nerim::plataforma::textoLatin1;

namespace {

std::string lerEntrada() {
    std::string s;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(0, buf, sizeof buf);
        if (n > 0) s.append(buf, static_cast<size_t>(n));
        else if (n == 0) break;
        else if (errno != EINTR) break;
    }
    return s;
}

// One text being read in pieces by one reader.
struct Transferencia {
    xcb_window_t janela;
    xcb_atom_t propriedade;
    xcb_atom_t tipo;
    const std::string* dados;
    size_t enviado;
};

} // namespace

int main() {
    ::signal(SIGHUP, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    const std::string texto = lerEntrada();

    int tela = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &tela);
    if (xcb_connection_has_error(c)) return 1;
    xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c)).data;

    const xcb_atom_t clipboard = atomo(c, "CLIPBOARD"), targets = atomo(c, "TARGETS"),
                     utf8 = atomo(c, "UTF8_STRING"), text = atomo(c, "TEXT"),
                     plain = atomo(c, "text/plain;charset=utf-8"), timestamp = atomo(c, "TIMESTAMP"),
                     manager = atomo(c, "CLIPBOARD_MANAGER"), saveTargets = atomo(c, "SAVE_TARGETS"),
                     atomAtom = atomo(c, "ATOM"), integer = atomo(c, "INTEGER"),
                     retorno = atomo(c, "NERIMPRADEX_SALVO");

    xcb_window_t w = xcb_generate_id(c);
    const uint32_t mascara = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, s->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      s->root_visual, XCB_CW_EVENT_MASK, &mascara);
    xcb_set_selection_owner(c, w, clipboard, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* dono =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, clipboard), nullptr);
    const bool possui = dono && dono->owner == w;
    std::free(dono);
    if (!possui) return 1;

    const char um = '1';
    if (::write(1, &um, 1) != 1) { /* the module may be gone already */ }
    ::close(1);

    // A clipboard manager, when one runs, keeps the text for us.
    bool entregando = false;
    xcb_get_selection_owner_reply_t* gerente =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, manager), nullptr);
    if (gerente && gerente->owner != XCB_NONE) {
        xcb_convert_selection(c, w, manager, saveTargets, retorno, XCB_CURRENT_TIME);
        entregando = true;
    }
    std::free(gerente);
    xcb_flush(c);

    // Latin-1 form for clients that ask for STRING.
    const std::string emLatin1 = textoLatin1(texto);
    // Larger texts go in pieces (the INCR protocol): one request cannot carry them.
    const uint32_t maximo = xcb_get_maximum_request_length(c) * 4 - 64;
    const size_t pedaco = std::min<size_t>(maximo, 256 * 1024);
    const xcb_atom_t incr = atomo(c, "INCR");
    std::vector<Transferencia> transferencias;
    bool perdeu = false; // another program took the clipboard: only transfers under way are finished
    const int fd = xcb_get_file_descriptor(c);

    for (;;) {
        if (perdeu && transferencias.empty()) break;
        xcb_generic_event_t* ev = xcb_poll_for_event(c);
        if (!ev) {
            if (xcb_connection_has_error(c)) break;
            // A reader that stops reading a piece does not keep a holder that
            // has lost the clipboard alive for ever.
            pollfd p{fd, POLLIN, 0};
            const int r = ::poll(&p, 1, perdeu ? 30000 : -1);
            if (r == 0) break;
            continue;
        }
        const uint8_t tipo = ev->response_type & 0x7f;
        if (tipo == XCB_SELECTION_CLEAR) {
            perdeu = true;
        } else if (tipo == XCB_SELECTION_NOTIFY && entregando) {
            std::free(ev);
            break; // the manager has taken the text
        } else if (tipo == XCB_PROPERTY_NOTIFY) {
            auto* pn = reinterpret_cast<xcb_property_notify_event_t*>(ev);
            if (pn->state == XCB_PROPERTY_DELETE) {
                for (size_t i = 0; i < transferencias.size(); ++i) {
                    Transferencia& t = transferencias[i];
                    if (t.janela != pn->window || t.propriedade != pn->atom) continue;
                    // The reader took the last piece: the next one (empty at the end) goes.
                    const size_t n = std::min(pedaco, t.dados->size() - t.enviado);
                    xcb_change_property(c, XCB_PROP_MODE_REPLACE, t.janela, t.propriedade, t.tipo, 8,
                                        static_cast<uint32_t>(n), t.dados->data() + t.enviado);
                    t.enviado += n;
                    if (n == 0) transferencias.erase(transferencias.begin() + static_cast<long>(i));
                    xcb_flush(c);
                    break;
                }
            }
        } else if (tipo == XCB_DESTROY_NOTIFY) {
            const xcb_window_t foi = reinterpret_cast<xcb_destroy_notify_event_t*>(ev)->window;
            std::erase_if(transferencias, [&](const Transferencia& t) { return t.janela == foi; });
        } else if (tipo == XCB_SELECTION_REQUEST) {
            auto* r = reinterpret_cast<xcb_selection_request_event_t*>(ev);
            xcb_atom_t prop = r->property == XCB_ATOM_NONE ? r->target : r->property;
            const std::string* dados = nullptr;
            xcb_atom_t tipoDados = r->target;
            if (r->target == utf8 || r->target == plain || r->target == text) {
                dados = &texto;
                if (r->target == text) tipoDados = utf8;
            } else if (r->target == XCB_ATOM_STRING) {
                dados = &emLatin1;
            }
            bool ok = !perdeu;
            if (!ok) {
            } else if (r->target == targets) {
                std::vector<xcb_atom_t> lista{targets, timestamp, utf8, plain, text, XCB_ATOM_STRING};
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, prop, atomAtom, 32,
                                    static_cast<uint32_t>(lista.size()), lista.data());
            } else if (r->target == timestamp) {
                uint32_t zero = 0;
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, prop, integer, 32, 1, &zero);
            } else if (dados && dados->size() < maximo) {
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, prop, tipoDados, 8,
                                    static_cast<uint32_t>(dados->size()), dados->data());
            } else if (dados) {
                const uint32_t mascaraLeitor = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                xcb_change_window_attributes(c, r->requestor, XCB_CW_EVENT_MASK, &mascaraLeitor);
                const uint32_t tamanho = static_cast<uint32_t>(std::min<size_t>(dados->size(), UINT32_MAX));
                xcb_change_property(c, XCB_PROP_MODE_REPLACE, r->requestor, prop, incr, 32, 1, &tamanho);
                std::erase_if(transferencias,
                              [&](const Transferencia& t) { return t.janela == r->requestor && t.propriedade == prop; });
                transferencias.push_back({r->requestor, prop, tipoDados, dados, 0});
            } else {
                ok = false;
            }
            xcb_selection_notify_event_t n{};
            n.response_type = XCB_SELECTION_NOTIFY;
            n.time = r->time;
            n.requestor = r->requestor;
            n.selection = r->selection;
            n.target = r->target;
            n.property = ok ? prop : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
            xcb_send_event(c, 0, r->requestor, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&n));
            xcb_flush(c);
        }
        std::free(ev);
    }
    xcb_disconnect(c);
    return 0;
}
