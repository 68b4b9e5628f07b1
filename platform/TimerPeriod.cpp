// What a timer is apart from the clock that drives it: its handler and the
// period its interval comes to at the run time's resolution of 1/64 second.
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/Application.h"
#include "platform/Timer.h"

namespace platform {

namespace {
constexpr double kResolutionMs = 1000.0 / 64.0;
}  // namespace

void Timer::OnTimer(std::function<void()> handler) { handler_ = std::move(handler); }

// The next whole multiple of the resolution, at least one.
double Timer::PeriodMs() const {
    if (interval_ <= 0) return 0;
    return std::max(1.0, std::ceil(interval_ / kResolutionMs)) * kResolutionMs;
}

void Timer::Fire() {
    if (handler_) Deliver(handler_);
}

}  // namespace platform
