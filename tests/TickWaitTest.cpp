// Ticks that run inside the event loop's wait leave the loop's own work to
// the loop: what a tick posts runs before the next tick, and a timer of the
// loop's own that a tick starts fires while the ticks go on.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Form.h"
#include "platform/Timer.h"
#include "platform/testing/Testing.h"
#include "tests/TempDrive.h"

using namespace platform;
using namespace platform::testing;

namespace {

class Ticking : public Form {
public:
    explicit Ticking(Long interval) {
        timer.SetInterval(interval);
        timer.OnTimer([this] {
            ++ticks;
            if (onTick) onTick();
        });
    }
    Timer timer{*this};
    int ticks = 0;
    std::function<void()> onTick;
};

class SlowTicking : public Ticking {
public:
    SlowTicking() : Ticking(500) {}
};
class FastTicking : public Ticking {
public:
    FastTicking() : Ticking(1) {}
};

// Runs the event loop until `done` holds, for at most `milliseconds`.
template <class Done>
void RunUntil(Done done, int milliseconds) {
    for (int waited = 0; !done() && waited < milliseconds; waited += 10) RunEventLoop(10);
}

}  // namespace

TEST(TickWait, WhatATickPostsRunsBeforeTheNextTick) {
    TempDrive drive;
    auto& form = Load<SlowTicking>();
    // Ticks half a second apart: what the first tick posts must run long
    // before the second.
    std::vector<int> ranAtTick;
    form.onTick = [&] {
        if (form.ticks <= 2) PostToEventLoop([&] { ranAtTick.push_back(form.ticks); });
    };
    RunUntil([&] { return form.ticks >= 3; }, 30000);
    ASSERT_GE(form.ticks, 3) << "the timer does not tick";
    EXPECT_EQ(ranAtTick, (std::vector<int>{1, 2}));
}

TEST(TickWait, ALoopTimerStartedInATickFiresWhileTheTicksGoOn) {
    TempDrive drive;
    auto& form = Load<FastTicking>();
    int firedAt = 0;
    form.onTick = [&] {
        if (form.ticks == 1) AfterLoopTimer(40, [&] { firedAt = form.ticks; });
    };
    // One stretch of the loop, whose wait was given two seconds: the timer
    // started inside it is seen within 16 ticks of the wait (a quarter of a
    // second), not when the two seconds are up.
    RunEventLoop(2000);
    ASSERT_GE(form.ticks, 2) << "the timer does not tick";
    ASSERT_NE(firedAt, 0) << "the loop's timer never fired; " << form.ticks << " ticks came";
    EXPECT_LE(firedAt, 18) << "the loop's timer waited for " << firedAt << " ticks of " << form.ticks;
}
