// Test stand-in for a window manager's close box (none runs headless here):
// sends WM_DELETE_WINDOW to the window whose id is given, as a window
// manager does when the user clicks the close box.
#include "platform/xcb_atomo.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

using nerim::plataforma::atomo;

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const xcb_window_t janela = static_cast<xcb_window_t>(std::strtoul(argv[1], nullptr, 0));
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) return 1;
    xcb_client_message_event_t e;
    std::memset(&e, 0, sizeof e);
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = janela;
    e.type = atomo(c, "WM_PROTOCOLS");
    e.data.data32[0] = atomo(c, "WM_DELETE_WINDOW");
    e.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, janela, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
    // A round trip: the server has handled the event before the connection
    // closes (requests still unread at the close may be dropped).
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const int erro = r ? 0 : 1;
    std::free(r);
    xcb_disconnect(c);
    return erro;
}
