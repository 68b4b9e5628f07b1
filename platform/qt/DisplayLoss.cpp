#include "platform/qt/DisplayLoss.h"

#include "platform/qt/Display.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QGuiApplication>
#include <QString>
#include <QWindow>
#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace platform::detail {

namespace {

// How often a refused connection is tried.
constexpr int kAttempts = 4;
constexpr auto kRetryPause = std::chrono::milliseconds(250);

xcb_connection_t*& checkConnection() {
    static xcb_connection_t* connection = nullptr;
    return connection;
}

std::string& program() {
    static std::string name;
    return name;
}

std::string displayName() {
    const std::string display = X11DisplayName();
    return display.empty() ? "(unset)" : display;
}

// _exit runs no exit handlers or static destructors, so stdio is flushed first; the line itself
// goes straight to descriptor 2.
[[noreturn]] void endWith(const std::string& line) {
    std::fflush(nullptr);
    const std::string text = program() + ": " + line + "\n";
    (void)::write(2, text.data(), text.size());
    ::_exit(1);
}

QtMessageHandler qtHandler = nullptr;

// The loss is recognised by Qt's message text. Qt would abort after a fatal message, so the
// program ends here first, with status 1; other messages go on to the handler installed before.
void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("X11 connection broke")))
        endWith("lost the connection to the display " + displayName() + " (the X server has gone); the program ends");
    if (type == QtFatalMsg) endWith("cannot go on: " + message.toStdString());
    if (qtHandler) qtHandler(type, context, message);
}

// A top-level window of the program that it has not destroyed itself: Qt
// lets go of a window's handle as it destroys it, so a window destroyed by
// the program is no longer found here when its DestroyNotify comes. Qt's
// stand-in for another program's window is none of the program's own.
bool isOwnTopLevel(xcb_window_t window) {
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->handle() && w->type() != Qt::ForeignWindow && static_cast<xcb_window_t>(w->winId()) == window)
            return true;
    return false;
}

[[noreturn]] void endForDestroyedWindow() {
    endWith("its window was destroyed by another program on the display " + displayName() + "; the program ends");
}

// Qt selects the structure events of its top-level windows; their
// DestroyNotify is read here before Qt sees it.
class DestroyedWindowWatch : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) == XCB_DESTROY_NOTIFY &&
            isOwnTopLevel(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window))
            endForDestroyedWindow();
        return false;
    }
};

}  // namespace

void EndOnDestroyedWindow() {
    static bool installed = false;
    if (installed || !qApp || QGuiApplication::platformName() != QLatin1String("xcb")) return;
    installed = true;
    qApp->installNativeEventFilter(new DestroyedWindowWatch);  // lives as long as the program
}

void EndIfWindowDestroyed(std::uint32_t window) {
    xcb_connection_t* connection = QtX11Connection();
    if (!connection || !isOwnTopLevel(window)) return;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    if (attributes) {
        std::free(attributes);
        return;
    }
    endForDestroyedWindow();
}

std::string NoAnswerProblem() {
    return "the display " + displayName() + " does not answer (nothing answered there within " +
           std::to_string(kDisplayAnswerWait.count()) + " s)";
}

// xcb_connect takes no time limit and may block, so it runs in a thread of its own and the caller
// waits for at most `wait`. Refusals alone take about 750 ms: four tries with three pauses of 250
// ms.
DisplayConnection ConnectToDisplay(std::chrono::seconds wait) {
    struct Answer {
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false;
        DisplayConnection result;
    };
    auto answer = std::make_shared<Answer>();  // outlives a connecting thread given up on
    std::thread([answer] {
        DisplayConnection result;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(kRetryPause);
            result.connection = xcb_connect(nullptr, &result.screen);
            if (!xcb_connection_has_error(result.connection)) break;
            // xcb_connect returns an object even when it fails, which must be freed as well.
            xcb_disconnect(result.connection);
            result.connection = nullptr;
        }
        std::lock_guard<std::mutex> hold(answer->mutex);
        answer->answered = true;
        answer->result = result;
        answer->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(answer->mutex);
    // The predicate covers an answer given before the wait began, and wakes without one.
    if (!answer->done.wait_for(hold, wait, [&] { return answer->answered; })) return {nullptr, 0, true};
    return answer->result;
}

void HoldDisplayCheck(xcb_connection_t* connection) { checkConnection() = connection; }

void RequireAnsweringDisplay(const std::string& programName) {
    program() = programName;
    // A connection already held counts as the answer, so no second one is made.
    if (checkConnection() || !WantsX11()) return;
    const DisplayConnection answer = ConnectToDisplay(kDisplayAnswerWait);
    if (answer.timedOut) endWith(NoAnswerProblem());
    if (!answer.connection)
        endWith("cannot open the display " + displayName() + ": no X server answers there (is it running, and may "
                "this user use it?)");
    // Held until Qt has its own connection: were this the server's only
    // client, its leaving would make the server reset under Qt's start.
    checkConnection() = answer.connection;
}

void ReleaseDisplayCheck() {
    if (checkConnection()) xcb_disconnect(checkConnection());
    // Cleared so that a second call does not disconnect it again.
    checkConnection() = nullptr;
}

void EndOnLostDisplay(const std::string& programName) {
    program() = programName;
    qtHandler = qInstallMessageHandler(onQtMessage);
}

}  // namespace platform::detail
