#include "platform/Timer.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/detail/Trace.h"
#include "platform/win32/ContainerPrivate.h"
#include "platform/win32/FormWindow.h"

namespace platform {

namespace {
// A window timer fires at the first tick of the system clock at or after its
// due time (every 15.6 ms on Windows; Wine keeps milliseconds). A tick within
// this much of its time counts as on time.
constexpr double kToleranceMs = 2.0;

double nowMs() {
    static const double frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) * 1000.0 / frequency;
}

// The timers alive, by the id their window timer has (the Timer's address):
// what a WM_TIMER with that id runs.
std::map<UINT_PTR, std::function<void()>>& dueTimers() {
    static std::map<UINT_PTR, std::function<void()>> timers;
    return timers;
}

}  // namespace

// Ticks fall on whole periods after the first one, which comes when the
// window timer first fires; a tick that comes late is not made up, the next
// one falls on the next whole period. The window timer is set once, to
// repeat a millisecond short of the period's whole milliseconds (14 for
// 15.625): on Windows it fires at every tick of the system clock, the period
// itself; under Wine, which keeps milliseconds and counts each interval from
// when the timer was last serviced (a busy machine's delay added to it),
// more often than the period, and a firing more than the tolerance before
// its tick's time is let pass (about one in ten at 64 ticks a second). Being
// a window timer, it fires in the system's own loops too (a window being
// moved or sized).
class TimerPrivate {
public:
    HWND window = nullptr;
    UINT_PTR id = 0;
    double nextDeadlineMs = 0;
    bool firing = false;

    void arm(double periodMs) const {
        const auto ms = static_cast<UINT>(std::max<double>(USER_TIMER_MINIMUM, std::floor(periodMs) - 1));
        SetTimer(window, id, ms, nullptr);
    }
    void due(Timer& timer);
};

Timer::Timer(Form& owner) : d_(std::make_unique<TimerPrivate>()) {
    d_->window = ContainerPrivate::of(owner).window;
    d_->id = reinterpret_cast<UINT_PTR>(this);
    dueTimers()[d_->id] = [this] { d_->due(*this); };
}

Timer::~Timer() {
    dueTimers().erase(d_->id);
    if (IsWindow(d_->window)) KillTimer(d_->window, d_->id);
}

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

void Timer::reschedule() {
    const double period = PeriodMs();
    if (!enabled_ || period <= 0) {
        KillTimer(d_->window, d_->id);
        return;
    }
    // Started, or its period changed: the first tick comes one period on.
    d_->arm(period);
}

void detail::TimerDue(UINT_PTR id) {
    const auto timer = dueTimers().find(id);
    if (timer != dueTimers().end()) timer->second();
}

void TimerPrivate::due(Timer& timer) {
    TimerPrivate& impl = *this;
    const double period = timer.PeriodMs();
    if (!timer.enabled_ || period <= 0) return;
    const double now = nowMs();
    double& next = impl.nextDeadlineMs;
    if (next <= 0) next = now;
    if (now < next - kToleranceMs) return;  // early: the next firing is the tick
    next += period;
    if (next <= now) next += std::ceil((now - next) / period + 1e-9) * period;
    // Ticks never overlap: a tick whose handler waits in a message box lets
    // no further tick in.
    if (impl.firing) return;
    impl.firing = true;
    trace::TickStarted();
    timer.Fire();
    impl.firing = false;
}

}  // namespace platform
