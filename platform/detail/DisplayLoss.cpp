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

// How long an X server has to answer a connection at start-up.
constexpr auto kAnswerWait = std::chrono::seconds(5);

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
    // server that does not answer must not hold the program for ever.
    struct Answer {
        std::mutex mutex;
        std::condition_variable done;
        bool answered = false;
        int error = 0;
    };
    auto* answer = new Answer;  // outlives a connecting thread given up on
    std::thread([answer] {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        const int error = xcb_connection_has_error(connection);
        xcb_disconnect(connection);
        std::lock_guard<std::mutex> hold(answer->mutex);
        answer->answered = true;
        answer->error = error;
        answer->done.notify_all();
    }).detach();
    std::unique_lock<std::mutex> hold(answer->mutex);
    if (!answer->done.wait_for(hold, kAnswerWait, [answer] { return answer->answered; }))
        endWith("the display " + displayName() + " does not answer (its X server accepts no connection within 5 s)");
    if (answer->error)
        endWith("cannot open the display " + displayName() + ": no X server answers there (is it running, and may "
                "this user use it?)");
    hold.unlock();
    delete answer;
}

void EndOnLostDisplay(const std::string& programName) {
    program() = programName;
    qtHandler = qInstallMessageHandler(onQtMessage);
}

}  // namespace platform::detail
