// The event loop's wait, where a timer's tick runs without a turn of Qt's
// loop.
//
// A program that only rolls wakes 64 times a second for its timer alone. A
// whole turn of Qt's loop (its posted events, its timer list, the window
// system's event queue and its flush, the notifiers' bookkeeping) costs
// more than the tick's own work, and none of it has anything to do. So the
// run time provides the wait Qt's event dispatcher blocks in (ppoll, which
// Qt's library calls and the program's own definition takes): when the only
// descriptor that became ready is a ticking timer's kernel timer, the tick
// runs right there and the wait goes on with the same descriptors. Qt's turn
// comes as soon as anything else is ready, and so nothing of Qt's waits:
//  - an event posted to the main thread, the window system's events (Qt's
//    reader thread posts them) and a quit all wake Qt's loop through its own
//    descriptor, which is among those waited on;
//  - Qt's timers: the wait ends when the time Qt gave it is up;
//  - X requests Qt queued during the tick are flushed after it;
//  - what a tick may change of the descriptors and timers Qt waits on (a
//    timer started or stopped, a nested event loop run by a handler, such
//    as a message box's) ends the wait after that tick, and Qt's turn sets
//    them anew;
//  - and a Qt timer a tick could start without any of that (none of the
//    run time's does) is seen at the latest on the 16th tick, when the tick
//    is left to Qt's own delivery (a quarter of a second at 64 ticks a
//    second).
// Used on the main thread of the X11 and offscreen platforms only. Wayland's
// sends its requests just before Qt's loop blocks, which a tick run inside
// the wait would pass by.
#include <dlfcn.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <thread>

#include "platform/qt/NativeQt.h"

namespace platform::detail {

namespace {

using PollFunction = int (*)(pollfd*, nfds_t, const timespec*, const sigset_t*);

// Ticks run inside one wait before one is left to Qt's turn.
constexpr int kTicksInOneWait = 16;

struct TickWaitState {
    bool enabled = false;
    std::thread::id mainThread;
    xcb_connection_t* qtConnection = nullptr;  // null: not on X11
};

TickWaitState& state() {
    static TickWaitState s;
    return s;
}

// The wait running on the main thread, if any, and whether another wait
// (a nested event loop) ran while one of its ticks did.
thread_local bool waiting = false;
thread_local bool nestedWait = false;

PollFunction systemPoll() {
    static const auto poll = reinterpret_cast<PollFunction>(dlsym(RTLD_NEXT, "ppoll"));
    return poll;
}

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC, as Qt's timeouts

// What is left until `deadline`, at least 0.
timespec left(Clock::time_point deadline) {
    const auto rest = std::max(Clock::duration::zero(), deadline - Clock::now());
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(rest);
    return {static_cast<time_t>(seconds.count()),
            static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(rest - seconds).count())};
}

// The one ready descriptor, when it is only readable.
pollfd* onlyReadable(pollfd* fds, nfds_t count) {
    for (nfds_t i = 0; i < count; ++i)
        if (fds[i].revents != 0) return fds[i].revents == POLLIN ? &fds[i] : nullptr;
    return nullptr;
}

struct Waiting {
    Waiting() { waiting = true; }
    ~Waiting() { waiting = false; }
};

int waitTicking(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
    const Waiting inWait;
    const Clock::time_point deadline =
        timeout ? Clock::now() + std::chrono::seconds(timeout->tv_sec) + std::chrono::nanoseconds(timeout->tv_nsec)
                : Clock::time_point{};
    for (int ticks = 0;; ++ticks) {
        timespec rest{};
        if (timeout) rest = left(deadline);
        const int ready = systemPoll()(fds, count, timeout ? &rest : nullptr, mask);
        if (ready != 1 || ticks == kTicksInOneWait) return ready;
        pollfd* readable = onlyReadable(fds, count);
        if (!readable) return ready;
        const unsigned timersBefore = TickingTimersChanged();
        nestedWait = false;
        if (!RunTickOf(readable->fd)) return ready;  // not a timer's: Qt's own
        readable->revents = 0;
        if (state().qtConnection) xcb_flush(state().qtConnection);
        if (nestedWait || TickingTimersChanged() != timersBefore) return 0;
        if (timeout && Clock::now() >= deadline) return 0;
    }
}

}  // namespace

void EnableTickWait() {
    TickWaitState& s = state();
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("offscreen")) return;
    if (!systemPoll()) return;
    s.mainThread = std::this_thread::get_id();
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) s.qtConnection = x11->connection();
    s.enabled = true;
}

}  // namespace platform::detail

// The wait of every caller in the process; only the main thread's outermost
// one, once enabled, runs ticks.
extern "C" int ppoll(pollfd* fds, nfds_t count, const timespec* timeout, const sigset_t* mask) {
    using namespace platform::detail;
    const PollFunction system = systemPoll();
    if (!system) {
        errno = ENOSYS;
        return -1;
    }
    const TickWaitState& s = state();
    if (!s.enabled || std::this_thread::get_id() != s.mainThread) return system(fds, count, timeout, mask);
    if (waiting) {
        nestedWait = true;
        return system(fds, count, timeout, mask);
    }
    return waitTicking(fds, count, timeout, mask);
}
