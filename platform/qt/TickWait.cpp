// The event loop's wait, where a timer's tick runs without a turn of Qt's
// loop.
//
// A program that only rolls wakes 64 times a second for its timer alone. A
// whole turn of Qt's loop (its posted events, its timer list, the window
// system's event queue and its flush, the notifiers' bookkeeping) costs
// more than the tick's own work, and none of it has anything to do. So the
// main thread's event dispatcher is the run time's own: it hands every
// registration on to the dispatcher the platform makes (which alone knows
// how to read the window system's events), keeps its own list of the socket
// notifiers and timers, and, while a timer ticks, waits itself. When the
// only descriptor that became ready is a ticking timer's kernel timer, the
// tick runs right there and the wait goes on; anything else ends the wait
// and is Qt's, in one turn of the platform's dispatcher:
//  - an event posted to the main thread, the window system's events (Qt's
//    reader thread posts them) and a quit all wake the dispatcher (wakeUp,
//    interrupt), whose own descriptor is among those waited on;
//  - Qt's timers: the wait lasts no longer than the nearest one's time;
//  - a socket notifier's descriptor that is ready;
//  - a signal that interrupts the wait;
//  - and, after 16 ticks in one wait, the 17th kernel timer's readiness,
//    so that Qt's loop turns at least four times a second.
// X requests Qt queued during a tick are flushed after it. What a tick
// changes of the notifiers and timers (a timer started or stopped) is in
// the lists the next round of the wait reads. A loop a tick's handler runs
// (a message box's) waits in the platform's dispatcher, as every loop does
// while no timer ticks, and on platforms other than X11 and offscreen
// (Wayland's sends its requests just before its dispatcher blocks, which a
// tick run here would pass by).
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/qpa/qplatformintegration.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <vector>

#include "platform/qt/NativeQt.h"

namespace platform::detail {

namespace {

// Ticks run inside one wait before the next is left to Qt's turn.
constexpr int kTicksInOneWait = 16;

std::atomic<unsigned long> ticksInWait{0};
std::atomic<unsigned long> waitsInterrupted{0};

short pollEventsOf(QSocketNotifier::Type type) {
    switch (type) {
    case QSocketNotifier::Read: return POLLIN;
    case QSocketNotifier::Write: return POLLOUT;
    default: return POLLPRI;
    }
}

class RunTimeDispatcher : public QAbstractEventDispatcher {
public:
    RunTimeDispatcher() : wakeFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
    ~RunTimeDispatcher() override {
        if (wakeFd_ >= 0) ::close(wakeFd_);
    }

    // Turns the ticks in the wait on, once the platform is known.
    void enableTickWait(xcb_connection_t* connection) {
        tickWait_ = platform() != nullptr && wakeFd_ >= 0;
        connection_ = connection;
    }

    bool processEvents(QEventLoop::ProcessEventsFlags flags) override {
        QAbstractEventDispatcher* qt = platform();
        if (!qt) return false;
        interrupted_.store(false, std::memory_order_relaxed);
        const bool ownWait = tickWait_ && !waiting_ && flags.testFlag(QEventLoop::WaitForMoreEvents) &&
                             !flags.testFlag(QEventLoop::ExcludeSocketNotifiers) &&
                             !flags.testFlag(QEventLoop::X11ExcludeTimers) && AnyTimerTicking();
        if (!ownWait) return qt->processEvents(flags);
        const bool ticked = waitTicking();
        return qt->processEvents(flags & ~QEventLoop::WaitForMoreEvents) || ticked;
    }

    void registerSocketNotifier(QSocketNotifier* notifier) override {
        notifiers_.push_back(notifier);
        ++changes_;
        if (QAbstractEventDispatcher* qt = platform()) qt->registerSocketNotifier(notifier);
    }
    void unregisterSocketNotifier(QSocketNotifier* notifier) override {
        std::erase(notifiers_, notifier);
        ++changes_;
        if (QAbstractEventDispatcher* qt = platform()) qt->unregisterSocketNotifier(notifier);
    }

    void registerTimer(int id, qint64 interval, Qt::TimerType type, QObject* object) override {
        timers_.push_back({id, interval, type, object});
        if (QAbstractEventDispatcher* qt = platform()) qt->registerTimer(id, interval, type, object);
    }
    bool unregisterTimer(int id) override {
        std::erase_if(timers_, [id](const QtTimer& t) { return t.id == id; });
        QAbstractEventDispatcher* qt = platform();
        return qt && qt->unregisterTimer(id);
    }
    bool unregisterTimers(QObject* object) override {
        std::erase_if(timers_, [object](const QtTimer& t) { return t.object == object; });
        QAbstractEventDispatcher* qt = platform();
        return qt && qt->unregisterTimers(object);
    }
    QList<TimerInfo> registeredTimers(QObject* object) const override {
        if (QAbstractEventDispatcher* qt = platform_.load()) return qt->registeredTimers(object);
        QList<TimerInfo> infos;
        for (const QtTimer& t : timers_)
            if (t.object == object) infos.append(TimerInfo(t.id, static_cast<int>(t.interval), t.type));
        return infos;
    }
    int remainingTime(int id) override {
        QAbstractEventDispatcher* qt = platform();
        return qt ? qt->remainingTime(id) : -1;
    }

    // Any thread.
    void wakeUp() override {
        if (QAbstractEventDispatcher* qt = platform_.load()) qt->wakeUp();
        signalWake();
    }
    void interrupt() override {
        interrupted_.store(true, std::memory_order_relaxed);
        if (QAbstractEventDispatcher* qt = platform_.load()) qt->interrupt();
        signalWake();
    }

    void startingUp() override {
        if (QAbstractEventDispatcher* qt = platform()) qt->startingUp();
    }
    void closingDown() override {
        if (QAbstractEventDispatcher* qt = platform_.load()) qt->closingDown();
    }

private:
    struct QtTimer {
        int id;
        qint64 interval;
        Qt::TimerType type;
        QObject* object;
    };

    // The platform's dispatcher, made once the platform is (on the main
    // thread); what was registered before goes to it then.
    QAbstractEventDispatcher* platform() {
        QAbstractEventDispatcher* qt = platform_.load();
        if (qt) return qt;
        QPlatformIntegration* integration = QGuiApplicationPrivate::platformIntegration();
        if (!integration) return nullptr;
        qt = integration->createEventDispatcher();
        if (!qt) return nullptr;
        qt->setParent(this);
        connect(qt, &QAbstractEventDispatcher::aboutToBlock, this, &QAbstractEventDispatcher::aboutToBlock);
        connect(qt, &QAbstractEventDispatcher::awake, this, &QAbstractEventDispatcher::awake);
        for (QSocketNotifier* notifier : notifiers_) qt->registerSocketNotifier(notifier);
        for (const QtTimer& t : timers_) qt->registerTimer(t.id, t.interval, t.type, t.object);
        platform_.store(qt);
        return qt;
    }

    // A full counter (2^64 - 2 wake-ups unread) is still readable: nothing
    // is lost when a write fails.
    void signalWake() {
        const std::uint64_t one = 1;
        if (wakeFd_ < 0) return;
        while (::write(wakeFd_, &one, sizeof one) < 0 && errno == EINTR) {
        }
    }
    void drainWake() {
        std::uint64_t count = 0;
        while (::read(wakeFd_, &count, sizeof count) < 0 && errno == EINTR) {
        }
    }

    // The wake-up descriptor first, then every enabled notifier's.
    void listDescriptors() {
        if (listed_ == changes_ && !fds_.empty()) return;
        fds_.assign(1, pollfd{wakeFd_, POLLIN, 0});
        for (QSocketNotifier* notifier : notifiers_)
            fds_.push_back(pollfd{static_cast<int>(notifier->socket()), pollEventsOf(notifier->type()), 0});
        listed_ = changes_;
    }

    // Milliseconds until the nearest of Qt's timers is due; -1 for none.
    int nearestTimer() {
        int nearest = -1;
        for (const QtTimer& t : timers_) {
            const int rest = platform_.load()->remainingTime(t.id);
            if (rest >= 0 && (nearest < 0 || rest < nearest)) nearest = rest;
        }
        return nearest;
    }

    // The one ready descriptor, when it is only readable; null otherwise.
    const pollfd* onlyReadable() const {
        const pollfd* found = nullptr;
        for (const pollfd& fd : fds_) {
            if (fd.revents == 0) continue;
            if (found || fd.revents != POLLIN) return nullptr;
            found = &fd;
        }
        return found;
    }

    // Waits, running the ticks of the timers whose kernel timers alone became
    // ready, until something is Qt's. Whether a tick ran.
    bool waitTicking() {
        struct Waiting {
            explicit Waiting(bool& flag) : flag(flag) { flag = true; }
            ~Waiting() { flag = false; }
            bool& flag;
        } inWait(waiting_);
        for (int ticks = 0;; ++ticks) {
            listDescriptors();
            for (pollfd& fd : fds_) fd.revents = 0;
            emit aboutToBlock();
            const int ready = ::poll(fds_.data(), fds_.size(), nearestTimer());
            emit awake();
            if (ready < 0 && errno == EINTR) ++waitsInterrupted;
            if (ready <= 0) return ticks > 0;
            if (fds_[0].revents) {
                drainWake();
                return ticks > 0;
            }
            const pollfd* readable = onlyReadable();
            if (!readable || ticks == kTicksInOneWait || !RunTickOf(readable->fd)) return ticks > 0;
            ++ticksInWait;
            if (connection_) xcb_flush(connection_);
            if (interrupted_.load(std::memory_order_relaxed)) return true;
        }
    }

    int wakeFd_;
    std::atomic<QAbstractEventDispatcher*> platform_{nullptr};
    std::atomic<bool> interrupted_{false};
    bool tickWait_ = false;
    bool waiting_ = false;
    xcb_connection_t* connection_ = nullptr;  // null: not on X11
    std::vector<QSocketNotifier*> notifiers_;
    std::vector<QtTimer> timers_;
    std::vector<pollfd> fds_;
    unsigned long changes_ = 0, listed_ = 0;
};

RunTimeDispatcher* dispatcher = nullptr;

}  // namespace

void InstallEventDispatcher() {
    if (dispatcher) return;
    dispatcher = new RunTimeDispatcher;  // the application takes it over
    QCoreApplication::setEventDispatcher(dispatcher);
}

void EnableTickWait() {
    if (!dispatcher || QAbstractEventDispatcher::instance() != dispatcher) return;
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("offscreen")) return;
    xcb_connection_t* connection = nullptr;
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) connection = x11->connection();
    dispatcher->enableTickWait(connection);
}

unsigned long TicksRunInWait() { return ticksInWait.load(); }
unsigned long WaitsInterrupted() { return waitsInterrupted.load(); }

}  // namespace platform::detail
