// Showing a form inside another program's window, and following that window.
//
// Qt has no call for this: its QWindow::fromWinId gives a stand-in for the
// foreign window that can be a parent, but Qt watches neither its size nor
// its end. So the form's own native window is made a child of it, and the
// foreign window's structure events (size changes, destruction) are selected
// on Qt's connection and read by a native event filter.
#include "platform/ForeignWindow.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/qt/Display.h"
#include "platform/qt/DisplayLoss.h"
#include "platform/qt/FormWidget.h"
#include "platform/qt/NativeQt.h"
#include "platform/RuntimeError.h"

namespace platform {

namespace {

template <class Reply>
using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

ReplyPtr<xcb_get_geometry_reply_t> geometryOf(xcb_connection_t* connection, WindowId window) {
    return {xcb_get_geometry_reply(connection, xcb_get_geometry(connection, static_cast<xcb_window_t>(window)), nullptr),
            &std::free};
}

ReplyPtr<xcb_get_window_attributes_reply_t> attributesOf(xcb_connection_t* connection, WindowId window) {
    return {xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, static_cast<xcb_window_t>(window)), nullptr),
            &std::free};
}

std::string hex(WindowId id) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id);
    return text;
}

// Follows the foreign window: its new size goes to the form's window, which
// then delivers the form's resize; its destruction ends the program.
class HostWatcher : public QAbstractNativeEventFilter {
public:
    HostWatcher(xcb_window_t host, QWidget* widget) : host_(host), widget_(widget) {}

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7F) {
        case XCB_CONFIGURE_NOTIFY: {
            const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
            if (configure->window == host_) widget_->resize(configure->width, configure->height);
            break;
        }
        case XCB_DESTROY_NOTIFY:
            if (reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window == host_) End();
            break;
        default:
            break;
        }
        return false;  // Qt still sees every event
    }

private:
    xcb_window_t host_;
    QWidget* widget_;
};

// Selects the foreign window's structure events on Qt's connection, keeping
// whatever Qt itself selected there. False when the window is already gone.
bool watch(xcb_connection_t* connection, xcb_window_t host, QWidget* widget) {
    const auto attributes = attributesOf(connection, host);
    if (!attributes) return false;
    const std::uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(connection, host, XCB_CW_EVENT_MASK, &mask);
    // Lives as long as the program, as the application does.
    qApp->installNativeEventFilter(new HostWatcher(host, widget));
    // Gone before the events were selected: no DestroyNotify will come.
    return attributesOf(connection, host) != nullptr;
}

}  // namespace

DisplayCheck CheckDisplay(WindowId window) {
    DisplayCheck check;
    const std::string display = detail::X11DisplayName();
    if (display.empty()) {
        check.problem = "no display: DISPLAY is not set";
        return check;
    }
    // A display across the network that does not answer would keep the
    // connect waiting for minutes; the run time's connect gives up in time.
    const detail::DisplayConnection answer = detail::ConnectToDisplay(detail::kDisplayAnswerWait);
    if (answer.timedOut) {
        check.problem = detail::NoAnswerProblem();
        check.noAnswer = true;
        return check;
    }
    if (!answer.connection) {
        check.problem = std::string("cannot open display ") + display;
        return check;
    }
    xcb_connection_t* connection = answer.connection;
    const int screenNumber = answer.screen;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) xcb_screen_next(&screens);
    check.root = screens.data->root;
    if (window != 0) {
        const auto attributes = attributesOf(connection, window);
        const auto geometry = geometryOf(connection, window);
        if (!attributes || !geometry)
            check.problem = "no window " + hex(window) + " on display " + display;
        else if (geometry->root != check.root)
            check.problem = "window " + hex(window) + " is on another screen than display " + display;
        else if (attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
            check.problem = "window " + hex(window) + " is an input-only window: nothing can be drawn in it";
    }
    // The run time's start-up check takes this connection over rather than
    // connecting once more; a program that ends here closes it.
    if (check.problem.empty()) detail::HoldDisplayCheck(connection);
    else xcb_disconnect(connection);
    return check;
}

void Form::ShowInside(WindowId windowId) {
    if (shown_) return;
    QWidget* w = detail::WidgetOf(*this);
    xcb_connection_t* connection = detail::QtX11Connection();
    if (!connection) Raise(Err::InvalidProcedureCall, "a window of another program exists only on X11");
    const auto host = geometryOf(connection, windowId);
    if (!host) End();  // the window went away before the form came to it
    const bool root = host->root == windowId;

    // The flags go first: changed once the native window exists they make Qt
    // create it anew, which tore down the re-parented window (a crash).
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                            Qt::WindowTransparentForInput;
    // On the root window no window manager may frame or place it.
    if (root) flags |= Qt::BypassWindowManagerHint;
    w->setWindowFlags(flags);
    w->setAttribute(Qt::WA_ShowWithoutActivating);
    w->setFocusPolicy(Qt::NoFocus);
    w->winId();
    // Qt's stand-in for the foreign window; it lives as long as the program.
    if (!root) w->windowHandle()->setParent(QWindow::fromWinId(windowId));
    w->setGeometry(0, 0, host->width, host->height);
    if (root) {
        // Below every other window, as a drawing on the root window is.
        const std::uint32_t below = XCB_STACK_MODE_BELOW;
        xcb_configure_window(connection, static_cast<xcb_window_t>(w->winId()), XCB_CONFIG_WINDOW_STACK_MODE, &below);
    }
    if (!watch(connection, static_cast<xcb_window_t>(windowId), w)) End();

    shown_ = true;
    // The first showing delivers one resize, before any tick.
    static_cast<detail::FormWidget*>(w)->ResizeDelivered();
    Form_Resize();
    w->show();
}

}  // namespace platform
