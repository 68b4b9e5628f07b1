#include "platform/Timer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <cmath>
#include <ctime>
#include <memory>

#include "platform/Application.h"
#include "platform/RuntimeError.h"
#include "platform/detail/Trace.h"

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
// loop one wake-up and one read, and nothing is re-armed in between.
class TimerPrivate {
public:
    int fd = -1;
    QSocketNotifier* notifier = nullptr;  // owned; null when the timer does not tick
    double startedMs = 0, periodMs = 0;
    bool firing = false;
    // Lives as long as the timer: a tick whose handler unloaded the form
    // (and the timer with it) touches nothing of it afterwards.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    ~TimerPrivate() { stop(); }

    // The notifier may be the one whose tick is running: it goes when the
    // event loop next turns.
    void stop() {
        if (notifier) {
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
};

Timer::Timer(Form& /*owner*/) : d_(std::make_unique<TimerPrivate>()) {}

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
    impl.fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (impl.fd < 0) throw RuntimeError(7, "Out of memory");
    const itimerspec every{toTimespec(period), toTimespec(period)};
    timerfd_settime(impl.fd, 0, &every, nullptr);
    impl.startedMs = monotonicMs();
    impl.periodMs = period;
    impl.notifier = new QSocketNotifier(impl.fd, QSocketNotifier::Read);
    QObject::connect(impl.notifier, &QSocketNotifier::activated, [this, alive = std::weak_ptr<bool>(impl.alive)] {
        TimerPrivate& self = *d_;
        self.drain();
        if (self.firing) return;
        const double started = monotonicMs();
        trace::TickStarted();
        self.firing = true;
        const int fd = self.fd;
        Fire();
        if (alive.expired()) return;
        self.firing = false;
        // The handler may have stopped or restarted the timer.
        if (self.fd == fd && self.periodPassedSince(started)) self.drain();
    });
}

}  // namespace platform
