// The timer as the event loop runs it: its period, the ticks it delivers,
// that they never overlap and that Enabled and Interval stop and start them.
// The machine may be busy: the checks hold however late ticks come (never
// more ticks than periods, never early), and the rate is printed, not
// asserted.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "platform/Form.h"
#include "platform/Timer.h"
#include "platform/testing/Testing.h"
#include "tests/TempDrive.h"

using namespace platform;
using namespace platform::testing;
using Clock = std::chrono::steady_clock;

namespace {

class Ticking : public Form {
public:
    Ticking() {
        SetScaleMode(ScaleMode::Pixels);
        timer.SetInterval(1);
        timer.OnTimer([this] { onTick(); });
    }
    Timer timer{*this};
    std::vector<Clock::time_point> ticks;
    int running = 0, deepest = 0;
    // What a tick does besides being counted.
    std::function<void()> work;

private:
    void onTick() {
        ++running;
        deepest = std::max(deepest, running);
        ticks.push_back(Clock::now());
        if (work) work();
        --running;
    }
};

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

TEST(Timer, PeriodsAreWholeSixtyFourthsOfASecond) {
    TempDrive drive;
    Ticking& form = Load<Ticking>();
    const struct {
        Long interval;
        double period;
    } cases[] = {{0, 0}, {1, 15.625}, {15, 15.625}, {16, 31.25}, {50, 62.5}, {1000, 1000}};
    for (const auto& c : cases) {
        form.timer.SetInterval(c.interval);
        EXPECT_DOUBLE_EQ(form.timer.PeriodMs(), c.period) << "interval " << c.interval;
    }
}

TEST(Timer, TicksComeOncePerPeriodAndNeverEarly) {
    TempDrive drive;
    Ticking& form = Load<Ticking>();
    const auto started = Clock::now();
    RunEventLoop(1000);
    const double elapsed = ms(Clock::now() - started);
    const double period = form.timer.PeriodMs();
    std::printf("[ figures  ] %zu ticks in %.0f ms (%.1f a second)\n", form.ticks.size(), elapsed,
                form.ticks.size() * 1000.0 / elapsed);
    ASSERT_GE(form.ticks.size(), 2u) << "the timer does not tick";
    EXPECT_LE(static_cast<double>(form.ticks.size()), elapsed / period + 1) << "more ticks than periods";
    // Ticks fall on whole periods after the timer started (a late one is not
    // made up, so each takes a later whole period than the one before): tick k
    // (from 0) comes at least k + 1 periods after the start. Measured from the
    // start, not from the first tick, which may itself come late.
    for (std::size_t k = 0; k < form.ticks.size(); ++k)
        EXPECT_GE(ms(form.ticks[k] - started), (k + 1) * period - 1.0) << "tick " << k << " came early";
}

TEST(Timer, ATickNeverStartsInsideAnotherAndALateOneIsNotMadeUp) {
    TempDrive drive;
    Ticking& form = Load<Ticking>();
    // Every tick runs the event loop on for five periods and then blocks for
    // five more: a timer that ticked whenever its time came would tick inside
    // it, and one that made up lost ticks would burst after it.
    form.work = [&form] {
        RunEventLoop(80);
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    };
    RunEventLoop(1000);
    ASSERT_GE(form.ticks.size(), 2u);
    EXPECT_EQ(form.deepest, 1) << "a tick started while one ran";
    for (std::size_t k = 1; k < form.ticks.size(); ++k)
        EXPECT_GE(ms(form.ticks[k] - form.ticks[k - 1]), 160.0 - 1.0) << "tick " << k << " made up for a late one";
}

TEST(Timer, EnabledAndIntervalStopAndStartTheTicks) {
    TempDrive drive;
    Ticking& form = Load<Ticking>();
    const struct {
        const char* what;
        bool enabled;
        Long interval;
        bool ticks;
    } steps[] = {
        {"disabled", false, 1, false}, {"enabled again", true, 1, true}, {"interval 0", true, 0, false},
        {"an interval again", true, 1, true}, {"disabled with an interval", false, 16, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        form.timer.SetEnabled(step.enabled);
        form.timer.SetInterval(step.interval);
        form.ticks.clear();
        // A ticking timer is waited for (a loaded machine may run the loop
        // late); a stopped one is given 200 ms, a dozen periods, to show a tick.
        if (step.ticks) {
            for (int waited = 0; form.ticks.empty() && waited < 30000; waited += 10) RunEventLoop(10);
        } else {
            RunEventLoop(200);
        }
        EXPECT_EQ(!form.ticks.empty(), step.ticks) << form.ticks.size() << " ticks";
    }
}
