#include "platform/Timer.h"

#include <QElapsedTimer>
#include <QTimer>
#include <cmath>

#include "platform/Application.h"
#include "platform/detail/Trace.h"

namespace platform {

namespace {
constexpr double kResolutionMs = 1000.0 / 64.0;
}

class TimerPrivate {
public:
    QTimer timer;
    QElapsedTimer clock;
    double nextDeadlineMs = 0;
};

Timer::Timer(Form& /*owner*/) : d_(std::make_unique<TimerPrivate>()) {
    d_->timer.setSingleShot(true);
    d_->timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&d_->timer, &QTimer::timeout, [this] {
        trace::TickStarted();
        Fire();
        reschedule();
    });
}

Timer::~Timer() = default;

void Timer::SetInterval(Long milliseconds) {
    interval_ = milliseconds;
    d_->nextDeadlineMs = 0;
    reschedule();
}

void Timer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    d_->nextDeadlineMs = 0;
    reschedule();
}

void Timer::OnTimer(std::function<void()> handler) { handler_ = std::move(handler); }

double Timer::PeriodMs() const {
    if (interval_ <= 0) return 0;
    return std::max(1.0, std::ceil(interval_ / kResolutionMs)) * kResolutionMs;
}

void Timer::Fire() {
    if (handler_) Deliver(handler_);
}

// Ticks fall on whole periods after the timer was started; a tick that comes
// late is not made up, the next one falls on the next whole period.
void Timer::reschedule() {
    const double period = PeriodMs();
    if (!enabled_ || period <= 0) {
        d_->timer.stop();
        return;
    }
    if (!d_->clock.isValid()) d_->clock.start();
    const double now = d_->clock.nsecsElapsed() / 1e6;
    double& next = d_->nextDeadlineMs;
    if (next <= 0) next = now;
    next += period;
    if (next <= now) next += std::ceil((now - next) / period + 1e-9) * period;
    d_->timer.start(static_cast<int>(std::ceil(next - now)));
}

}  // namespace platform
