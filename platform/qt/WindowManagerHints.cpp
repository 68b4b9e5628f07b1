// What the run time tells and asks the window manager before a window is
// first mapped. On X11: the window's _NET_WM_STATE keeps it off the taskbar
// (Qt merges what is already there with its own states when it maps the
// window), and _NET_REQUEST_FRAME_EXTENTS asks how wide the frame will be.
#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/qt/Display.h"
#include "platform/qt/NativeQt.h"

namespace platform::detail {

namespace {
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t value = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return value;
}

}  // namespace

QMargins FrameExtentsAhead(QWidget* window) {
    xcb_connection_t* connection = QtX11Connection();
    if (!connection) return {};
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t extents = atom(connection, "_NET_FRAME_EXTENTS");
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = id;
    request.type = atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    xcb_send_event(connection, 0, screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(connection);
    // A window manager that knows the request answers at once; one that does
    // not leaves the frame unknown (no frame is assumed).
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < giveUp) {
        const auto cookie = xcb_get_property(connection, 0, id, extents, XCB_ATOM_CARDINAL, 0, 4);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
            // left, right, top, bottom on the wire
            const auto* v = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            const QMargins frame(static_cast<int>(v[0]), static_cast<int>(v[2]), static_cast<int>(v[1]),
                                 static_cast<int>(v[3]));
            std::free(reply);
            return frame;
        }
        std::free(reply);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
}

void SkipTaskbar(QWidget* window) {
    xcb_connection_t* connection = QtX11Connection();
    if (!connection) return;  // no X11 taskbar to keep off
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t states[] = {atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"),
                                 atom(connection, "_NET_WM_STATE_SKIP_PAGER")};
    xcb_change_property(connection, XCB_PROP_MODE_APPEND, id, atom(connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 2,
                        states);
    xcb_flush(connection);
}

}  // namespace platform::detail
