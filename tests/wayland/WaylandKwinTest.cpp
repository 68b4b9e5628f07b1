// QuorvaneWayland under KWin 5.27 (kwin_wayland --virtual, two outputs at
// scale 2), as on Plasma: on every output, one saver per session, ended by
// --stop and SIGTERM, and its --idle mode through ext-idle-notify-v1. KWin
// offers no virtual keyboard or pointer, so keys and clicks are sway's tests.
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>
#include <string>

#include "tests/e2e/support/Files.h"
#include "tests/e2e/support/Process.h"
#include "tests/e2e/support/Traces.h"
#include "tests/e2e/support/WaitFor.h"
#include "tests/wayland/HeadlessKwin.h"
#include "tests/wayland/SaverFiles.h"

using namespace wayland_e2e;
using e2e::Process;
using e2e::ReadFile;
using e2e::WaitFor;

namespace {

// The outputs that have had a first frame, in the order of the trace.
int outputsShown(const SaverFiles& files) {
    std::istringstream lines(ReadFile(files.FirstFrames()));
    int count = 0;
    for (std::string line; std::getline(lines, line);) ++count;
    return count;
}

class WaylandKwin : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(kwin.Ready()) << "kwin_wayland --virtual did not come up:\n" << kwin.Log(); }
    HeadlessKwin kwin{2, 800, 600, 2};
    SaverFiles files{kwin.UserFolder("saver")};
};

TEST_F(WaylandKwin, OnEveryOutputOnePerSessionEndedByStopAndSigterm) {
    for (const std::string end : {"--stop", "SIGTERM"}) {
        SCOPED_TRACE(end);
        std::remove(files.FirstFrames().c_str());
        Process saver = kwin.Start("quorvane-wayland", files.folder + "/saver.log", files.Env());
        ASSERT_TRUE(WaitFor(20, "a first frame on both outputs", [&] { return outputsShown(files) == 2; },
                            [&] { return "first frames: " + ReadFile(files.FirstFrames()); }))
            << ReadFile(files.folder + "/saver.log");
        SaverFiles second(kwin.UserFolder("second"));
        Process another = kwin.Start("quorvane-wayland", second.folder + "/saver.log", second.Env());
        EXPECT_EQ(another.Wait(10), 0) << ReadFile(second.folder + "/saver.log");
        EXPECT_EQ(ReadFile(second.FirstFrames()), "") << "a second saver showed itself";
        if (end == "--stop") {
            EXPECT_EQ(kwin.Run("quorvane-wayland --stop; echo $?"), "0\n");
            EXPECT_EQ(saver.Wait(0), 0) << "--stop returned before the saver had ended";
        } else {
            saver.Signal(SIGTERM);
            EXPECT_EQ(saver.Wait(10), 0);
        }
    }
}

TEST_F(WaylandKwin, IdleModeShowsItAfterTheIdleTime) {
    const long long started = e2e::WallMicroseconds();
    Process saver = kwin.Start("quorvane-wayland --idle 2", files.folder + "/saver.log", files.Env());
    ASSERT_TRUE(WaitFor(20, "a first frame on both outputs after two seconds idle",
                        [&] { return outputsShown(files) == 2; },
                        [&] { return "first frames: " + ReadFile(files.FirstFrames()); }))
        << ReadFile(files.folder + "/saver.log");
    EXPECT_GE(std::stoll(ReadFile(files.FirstFrames())) - started, 1000000)
        << "shown before half the idle time had passed";
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.Wait(10), 0);
}

}  // namespace
