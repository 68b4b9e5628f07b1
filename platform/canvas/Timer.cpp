#include "platform/Timer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "platform/FormCanvas.h"
#include "platform/detail/Trace.h"

namespace platform {

namespace {
constexpr double kTickMs = 1000.0 / 64.0;
}  // namespace

// A timer here counts the ticks of the program's clock: it is due when
// its period has passed since it started or last ticked.
class TimerPrivate {
public:
    Timer* owner = nullptr;
    long ticksToGo = 0;  // 0 while the timer does not tick
    // Lives as long as the timer: a tick whose handler unloaded the form
    // (and the timer with it) touches nothing of it afterwards.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    static std::vector<TimerPrivate*>& all() {
        static std::vector<TimerPrivate*> timers;
        return timers;
    }
    long periodTicks() const { return std::max(1L, std::lround(owner->PeriodMs() / kTickMs)); }
};

Timer::Timer(Form&) : d_(std::make_unique<TimerPrivate>()) {
    d_->owner = this;
    TimerPrivate::all().push_back(d_.get());
}

Timer::~Timer() {
    *d_->alive = false;
    std::erase(TimerPrivate::all(), d_.get());
}

void Timer::SetInterval(Long milliseconds) {
    interval_ = milliseconds;
    reschedule();
}

void Timer::SetEnabled(bool enabled) {
    enabled_ = enabled;
    reschedule();
}

void Timer::reschedule() { d_->ticksToGo = enabled_ && interval_ > 0 ? d_->periodTicks() : 0; }

void TickTimers() {
    trace::TickStarted();
    // A handler may make or end timers: the ones due are taken first.
    std::vector<std::pair<TimerPrivate*, std::weak_ptr<bool>>> due;
    for (TimerPrivate* timer : TimerPrivate::all()) {
        if (timer->ticksToGo == 0 || --timer->ticksToGo > 0) continue;
        timer->ticksToGo = timer->periodTicks();
        due.emplace_back(timer, timer->alive);
    }
    for (const auto& [timer, alive] : due)
        if (!alive.expired() && *alive.lock()) timer->owner->Fire();
}

}  // namespace platform
