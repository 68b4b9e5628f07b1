// Ticks run inside the event loop's wait, and leave the loop's own work to
// the loop: what a tick posts runs before the next tick, a timer of the
// loop's own that a tick starts fires while the ticks go on, a loop a
// handler runs works, another thread's posts wake the wait, and a signal
// that cuts the wait short loses nothing.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>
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
class EverySecond : public Ticking {
public:
    EverySecond() : Ticking(1000) {}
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
    // started inside it bounds the wait from the next tick on, and fires at
    // its time, not when the two seconds are up.
    RunEventLoop(2000);
    ASSERT_GE(form.ticks, 2) << "the timer does not tick";
    ASSERT_NE(firedAt, 0) << "the loop's timer never fired; " << form.ticks << " ticks came";
    EXPECT_LE(firedAt, 18) << "the loop's timer waited for " << firedAt << " ticks of " << form.ticks;
}

TEST(TickWait, TicksRunInsideTheWaitAndQtsLoopStillTurns) {
    TempDrive drive;
    auto& form = Load<FastTicking>();
    const unsigned long before = TicksRunInWait();
    // One stretch of the loop, with nothing else to do in it.
    RunEventLoop(2000);
    const unsigned long inWait = TicksRunInWait() - before;
    ASSERT_GE(form.ticks, 20) << "the timer does not tick";
    EXPECT_GE(inWait, static_cast<unsigned long>(form.ticks) / 2) << inWait << " of " << form.ticks << " ticks ran in the wait";
    // Every 17th goes to Qt's turn, so that its loop turns at least four
    // times a second (a wake-up in between may start the count anew: half
    // that rate is asked for).
    EXPECT_GE(form.ticks - inWait, static_cast<unsigned long>(form.ticks) / 34)
        << inWait << " of " << form.ticks << " ticks ran in the wait";
}

TEST(TickWait, ALoopAHandlerRunsWorksAndTheTicksGoOnInTheWaitAfterIt) {
    TempDrive drive;
    auto& form = Load<FastTicking>();
    bool postedRanInside = false, nestedReturned = false;
    unsigned long inWaitAfterNested = 0;
    form.onTick = [&] {
        if (form.ticks == 3) {
            bool inside = true;
            PostToEventLoop([&] { postedRanInside = inside; });
            RunEventLoop(200);  // as a message box's loop runs
            inside = false;
            nestedReturned = true;
            inWaitAfterNested = TicksRunInWait();
        }
    };
    RunUntil([&] { return nestedReturned && TicksRunInWait() > inWaitAfterNested + 10; }, 20000);
    ASSERT_TRUE(nestedReturned) << "the handler's loop never ended; " << form.ticks << " ticks came";
    EXPECT_TRUE(postedRanInside) << "what the handler posted did not run in its loop";
    EXPECT_GT(TicksRunInWait(), inWaitAfterNested + 10) << "the ticks did not go back to the wait";
}

TEST(TickWait, APostFromAnotherThreadWakesTheWaitBeforeTheNextTick) {
    TempDrive drive;
    auto& form = Load<EverySecond>();
    std::atomic<int> ticked{0};
    form.onTick = [&] { ticked = form.ticks; };
    int ranAtTick = 0;
    // Posted once the first tick ran, while the loop waits for the second,
    // a second away.
    std::thread poster([&] {
        const auto ceiling = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (ticked == 0 && std::chrono::steady_clock::now() < ceiling) std::this_thread::yield();
        PostToEventLoop([&] { ranAtTick = form.ticks; });
    });
    RunUntil([&] { return ranAtTick != 0; }, 30000);
    poster.join();
    ASSERT_NE(ranAtTick, 0) << "the post never ran; " << form.ticks << " ticks came";
    EXPECT_EQ(ranAtTick, 1);
}

namespace {
std::atomic<int> signalsCaught{0};
void countSignal(int) { ++signalsCaught; }
}  // namespace

TEST(TickWait, ASignalThatCutsTheWaitShortLosesNoTick) {
    TempDrive drive;
    struct sigaction count {}, saved {};
    count.sa_handler = countSignal;  // no SA_RESTART: the wait is cut short
    sigemptyset(&count.sa_mask);
    sigaction(SIGUSR1, &count, &saved);
    auto& form = Load<FastTicking>();
    const unsigned long interruptedBefore = WaitsInterrupted();
    std::atomic<bool> stop{false};
    const pthread_t loopThread = pthread_self();
    // One signal at a time, the next once the last was handled, until one
    // has come while the loop waited.
    std::thread signaller([&] {
        while (!stop) {
            const int caught = signalsCaught;
            pthread_kill(loopThread, SIGUSR1);
            while (!stop && signalsCaught == caught) std::this_thread::yield();
        }
    });
    RunUntil([&] { return WaitsInterrupted() > interruptedBefore; }, 20000);
    stop = true;
    signaller.join();
    ASSERT_GT(WaitsInterrupted(), interruptedBefore) << "no signal came while the loop waited";
    const int ticksThen = form.ticks;
    const unsigned long inWaitThen = TicksRunInWait();
    RunUntil([&] { return form.ticks > ticksThen + 10 && TicksRunInWait() > inWaitThen; }, 20000);
    sigaction(SIGUSR1, &saved, nullptr);
    EXPECT_GT(form.ticks, ticksThen + 10) << "the ticks stopped after the signal";
    EXPECT_GT(TicksRunInWait(), inWaitThen) << "the ticks did not go back to the wait";
}
