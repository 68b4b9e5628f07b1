#pragma once
// A timer on a form. The run time's resolution is 1/64 second: an interval
// ticks at the next whole multiple of that period (an interval of 1 ms ticks
// 64 times a second). Ticks never overlap; a late tick is not made up.
#include <functional>
#include <memory>

#include "platform/Types.h"

namespace platform {

class Form;
class TimerPrivate;

class Timer {
public:
    explicit Timer(Form& owner);
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    ~Timer();

    Long Interval() const { return interval_; }
    void SetInterval(Long milliseconds);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // The handler of the tick event.
    void OnTimer(std::function<void()> handler);

    // The period the run time ticks at, in milliseconds; 0 when the timer
    // does not tick (interval 0).
    double PeriodMs() const;

    // Runs the tick handler as the event loop does.
    void Fire();

private:
    friend class TimerPrivate;
    void reschedule();

    Long interval_ = 0;
    bool enabled_ = true;
    std::function<void()> handler_;
    // The backend's timer behind it.
    std::unique_ptr<TimerPrivate> d_;
};

}  // namespace platform
