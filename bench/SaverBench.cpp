// The saver window at 800 x 600 with the default credit set: the roll's
// tick alone, one painted frame, and a tick together with the repaint it
// causes, painting only what the tick changed or, for comparison, the whole
// window.
#include <benchmark/benchmark.h>
#include <time.h>

#include "tests/TempDrive.h"
#include "platform/Application.h"
#include "platform/Text.h"
#include "saver/FrmMain.h"
#include "saver/modScreenSaver.h"

using namespace platform;
using namespace platform::testing;
using saver::FrmMain;
namespace mod = saver::modScreenSaver;

namespace {

// Loads the saver window as the start-up routine does; shows it if asked.
FrmMain& loadSaver(bool show) {
    mod::CreditSet = roll::CreditSet{};
    mod::CreditSet.LastLine = 6;
    FrmMain& form = Load<FrmMain>();
    if (show) form.Show();
    // The window system's expose of the new window, and its first paint.
    ProcessEvents();
    return form;
}

// Runs ticks until all seven lines stand inside the window.
void bringRollIn(FrmMain& form) {
    for (int i = 0; i < 1000 && form.lblCredits[0].Top() > 200; ++i) {
        form.Timer1_Timer();
        PaintPendingUpdates();
    }
}

// The roll's own work: seven lines wrapped, coloured and moved. The window is
// not shown, so the label changes mark nothing for repainting.
void BM_StepRoll(benchmark::State& state) {
    TempDrive drive;
    FrmMain& form = loadSaver(false);
    for (auto _ : state) form.Timer1_Timer();
    benchmark::DoNotOptimize(form.lblCredits[0].Top());
}
BENCHMARK(BM_StepRoll);

// One whole frame of the shown window, background and seven lines.
void BM_PaintFrame(benchmark::State& state) {
    TempDrive drive;
    FrmMain& form = loadSaver(true);
    bringRollIn(form);
    for (auto _ : state) RepaintWhole(form);
}
BENCHMARK(BM_PaintFrame);

// A tick as the running saver has it: Timer1_Timer, then the repaint of the
// areas it marked (each line's old and new place), as the event loop does.
void BM_TickWithPartialRepaint(benchmark::State& state) {
    TempDrive drive;
    FrmMain& form = loadSaver(true);
    for (auto _ : state) {
        form.Timer1_Timer();
        PaintPendingUpdates();
    }
}
BENCHMARK(BM_TickWithPartialRepaint);

// The same tick followed by a repaint of the whole window instead.
void BM_TickWithFullRepaint(benchmark::State& state) {
    TempDrive drive;
    FrmMain& form = loadSaver(true);
    for (auto _ : state) {
        form.Timer1_Timer();
        RepaintWhole(form);
        PaintPendingUpdates();
    }
}
BENCHMARK(BM_TickWithFullRepaint);

// The same tick at the pace the running saver has it, one every 1/64 s with
// the thread asleep in between, as the event loop sleeps: caches and branch
// predictors have gone cold by the next tick. The figure is the CPU time the
// thread spent on the tick and its repaint, not the sleep.
void BM_TickWithPartialRepaintAtTickRate(benchmark::State& state) {
    TempDrive drive;
    FrmMain& form = loadSaver(true);
    auto cpuNow = [] {
        timespec now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
    };
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (auto _ : state) {
        next.tv_nsec += 1000000000L / 64;
        if (next.tv_nsec >= 1000000000L) {
            next.tv_nsec -= 1000000000L;
            ++next.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        const double start = cpuNow();
        form.Timer1_Timer();
        PaintPendingUpdates();
        state.SetIterationTime(cpuNow() - start);
    }
}
BENCHMARK(BM_TickWithPartialRepaintAtTickRate)->UseManualTime()->Iterations(640)->Unit(benchmark::kMicrosecond);

}  // namespace
