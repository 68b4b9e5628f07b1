#include "platform/Timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Application.h"
#include "platform/RuntimeError.h"
#include "platform/detail/Trace.h"
#include "platform/qt/NativeQt.h"

namespace platform {

namespace {

double monotonicMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

timespec toTimespec(double ms) {
    const auto ns = static_cast<long long>(std::llround(ms * 1e6));
    return {static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
}
}  // namespace

// The ticks come from a periodic timer of the kernel (timerfd) watched by the
// event loop: it keeps the whole periods itself, so a tick costs the event
// loop one wake-up and one read, and nothing is re-armed in between. Where
// the event loop's wait sees the kernel timer alone ready, the tick runs
// right there (TickWait.cpp); otherwise the run time's application hands
// the timer's readiness straight to ready() (TickReady), past Qt's event
// delivery and the notifier's signal; the signal stays connected for an
// application that is not the run time's.
class TimerPrivate {
public:
    explicit TimerPrivate(Timer& timer) : owner(timer) {}
    ~TimerPrivate() { stop(); }

    Timer& owner;
    int fd = -1;
    QSocketNotifier* notifier = nullptr;  // owned; null when the timer does not tick
    double startedMs = 0, periodMs = 0;
    bool firing = false;
    // Lives as long as the timer: a tick whose handler unloaded the form
    // (and the timer with it) touches nothing of it afterwards.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    // The notifiers of the timers that tick, and their timers.
    static std::vector<std::pair<QObject*, TimerPrivate*>>& ticking() {
        static std::vector<std::pair<QObject*, TimerPrivate*>> all;
        return all;
    }
    static TimerPrivate* tickingOn(int fd) {
        for (const auto& [notifier, timer] : ticking())
            if (timer->fd == fd) return timer;
        return nullptr;
    }

    void start(double period);

    // The notifier may be the one whose tick is running: it goes when the
    // event loop next turns.
    void stop() {
        if (notifier) {
            std::erase(ticking(), std::pair<QObject*, TimerPrivate*>(notifier, this));
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
        notifier = nullptr;
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    // The expirations so far, read and forgotten: they are not made up.
    void drain() const {
        std::uint64_t expirations = 0;
        while (::read(fd, &expirations, sizeof expirations) < 0 && errno == EINTR) {
        }
    }
    // Whether a whole period has passed since `ms` started the running tick.
    bool periodPassedSince(double ms) const {
        const double elapsed = monotonicMs() - startedMs;
        const double due = std::floor((ms - startedMs) / periodMs + 1e-9) + 1;
        return elapsed >= due * periodMs;
    }

    // The kernel timer expired: one tick, unless one is running.
    void ready() {
        drain();
        if (firing) return;
        const double started = monotonicMs();
        trace::TickStarted();
        firing = true;
        const int ticking = fd;
        const std::weak_ptr<bool> timerAlive = alive;
        owner.Fire();
        if (timerAlive.expired()) return;
        firing = false;
        // The handler may have stopped or restarted the timer.
        if (fd == ticking && periodPassedSince(started)) drain();
    }
};

void TimerPrivate::start(double period) {
    fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) throw RuntimeError(7, "Out of memory");
    const itimerspec every{toTimespec(period), toTimespec(period)};
    timerfd_settime(fd, 0, &every, nullptr);
    startedMs = monotonicMs();
    periodMs = period;
    notifier = new QSocketNotifier(fd, QSocketNotifier::Read);
    ticking().emplace_back(notifier, this);
    QObject::connect(notifier, &QSocketNotifier::activated, [self = this, alive = std::weak_ptr<bool>(alive)] {
        if (!alive.expired()) self->ready();
    });
}

bool detail::TickReady(QObject* notifier) {
    for (const auto& [watched, timer] : TimerPrivate::ticking())
        if (watched == notifier) {
            timer->ready();
            return true;
        }
    return false;
}

bool detail::RunTickOf(int fd) {
    TimerPrivate* timer = TimerPrivate::tickingOn(fd);
    if (timer) timer->ready();
    return timer != nullptr;
}

bool detail::AnyTimerTicking() { return !TimerPrivate::ticking().empty(); }

Timer::Timer(Form& /*owner*/) : d_(std::make_unique<TimerPrivate>(*this)) {}

Timer::~Timer() = default;

void Timer::SetInterval(Long milliseconds) {
    interval_ = milliseconds;
    reschedule();
}

void Timer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    reschedule();
}

// Ticks fall on whole periods after the timer was (re)started. A tick that
// comes while one runs (a handler running the event loop) is dropped, and so
// are the periods a long tick overran: the next tick falls on the next whole
// period, a late one is not made up.
void Timer::reschedule() {
    TimerPrivate& impl = *d_;
    impl.stop();
    const double period = PeriodMs();
    if (!enabled_ || period <= 0) return;
    impl.start(period);
}

}  // namespace platform
