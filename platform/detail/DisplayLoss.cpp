#include "platform/detail/DisplayLoss.h"

#include <unistd.h>
#include <xcb/xcb.h>

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace platform::detail {

namespace {

// How long an X server has to answer a connection at start-up, and how
// often a refused connection is tried.
constexpr auto kAnswerWait = std::chrono::seconds(5);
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
    const char* display = std::getenv("DISPLAY");
    return display && *display ? display : "(unset)";
}

[[noreturn]] void endWith(const std::string& line) {
    std::fflush(nullptr);
    const std::string text = program() + ": " + line + "\n";
    (void)::write(2, text.data(), text.size());
    ::_exit(1);
}

QtMessageHandler qtHandler = nullptr;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("X11 connection broke")))
        endWith("lost the connection to the display " + displayName() + " (the X server has gone); the program ends");
    if (type == QtFatalMsg) endWith("cannot go on: " + message.toStdString());
    if (qtHandler) qtHandler(type, context, message);
}

bool wantsX11() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* display = std::getenv("DISPLAY");
    return (!platform || !*platform || std::string(platform).rfind("xcb", 0) == 0) && display && *display;
}

}  // namespace

void RequireAnsweringDisplay(const std::string& programName) {
    program() = programName;
    if (!wantsX11()) return;
    // xcb_connect waits for the server's answer as long as it takes; a
    // server that does not answer must not hold the program for ever. A
    // server that is resetting (its last client just left) refuses for a
    // moment, so a refusal is tried again before it counts.
    struct Answer {
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false;
        xcb_connection_t* connection = nullptr;
        int error = 0;
    };
    auto* answer = new Answer;  // outlives a connecting thread given up on
    std::thread([answer] {
        xcb_connection_t* connection = nullptr;
        int error = 0;
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            if (attempt > 0) std::this_thread::sleep_for(kRetryPause);
            connection = xcb_connect(nullptr, nullptr);
            error = xcb_connection_has_error(connection);
            if (!error) break;
            xcb_disconnect(connection);
            connection = nullptr;
        }
        std::lock_guard<std::mutex> hold(answer->mutex);
        answer->answered = true;
        answer->connection = connection;
        answer->error = error;
        answer->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(answer->mutex);
    if (!answer->done.wait_for(hold, kAnswerWait, [answer] { return answer->answered; }))
        endWith("the display " + displayName() + " does not answer (its X server accepts no connection within 5 s)");
    if (answer->error)
        endWith("cannot open the display " + displayName() + ": no X server answers there (is it running, and may "
                "this user use it?)");
    // Held until Qt has its own connection: were this the server's only
    // client, its leaving would make the server reset under Qt's start.
    checkConnection() = answer->connection;
    hold.unlock();
    delete answer;
}

void ReleaseDisplayCheck() {
    if (checkConnection()) xcb_disconnect(checkConnection());
    checkConnection() = nullptr;
}

void EndOnLostDisplay(const std::string& programName) {
    program() = programName;
    qtHandler = qInstallMessageHandler(onQtMessage);
}

}  // namespace platform::detail
