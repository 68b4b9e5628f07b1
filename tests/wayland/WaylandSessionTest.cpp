// QuorvaneWayland as a session lives with it, under headless sway: input
// devices that go and come back, one saver per session and a --stop that
// reaches only this session's saver, the pointer's motion against a
// tremor, and a lock screen already up when the saver would start.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/e2e/support/Files.h"
#include "tests/e2e/support/Process.h"
#include "tests/e2e/support/WaitFor.h"
#include "tests/wayland/HeadlessSway.h"
#include "tests/wayland/SaverFiles.h"

using namespace wayland_e2e;
using e2e::Process;
using e2e::ReadFile;
using e2e::WaitFor;

namespace {

const std::string tool = "quorvane_wayland_tool";
// One output: the layout is its size.
const std::string kOverTheSaver = " 400 300 800 600 ";

// The seat's capabilities as sway reports them (1 pointer, 2 keyboard).
int seatCapabilities(const HeadlessSway& sway) {
    const std::string text = sway.Run("swaymsg -t get_seats | grep -o '\"capabilities\": [0-9]*' | head -n 1");
    const auto colon = text.find(':');
    return colon == std::string::npos ? -1 : std::atoi(text.c_str() + colon + 1);
}

bool has(const std::string& file, const std::string& text) { return ReadFile(file).find(text) != std::string::npos; }

class WaylandSession : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(sway.Ready()) << "headless sway did not come up:\n" << sway.Log(); }
    Process startSaver(const SaverFiles& saverFiles, const std::string& args = "") {
        return sway.Start("quorvane-wayland" + args, saverFiles.folder + "/saver.log", saverFiles.Env());
    }
    ::testing::AssertionResult firstFrame(const SaverFiles& saverFiles) {
        auto shown = WaitFor(15, "a first frame on HEADLESS-1", [&] { return saverFiles.FramesOn("HEADLESS-1") >= 1; });
        if (!shown) return ::testing::AssertionFailure() << shown.message() << ReadFile(saverFiles.folder + "/saver.log");
        return ::testing::AssertionSuccess();
    }
    HeadlessSway sway{{{800, 600, 1}}};
    SaverFiles files{sway};
};

// A keyboard or pointer that the seat loses and gets back (a virtual device
// that ends, and a new one) reaches the saver again: a key, and a click.
TEST_F(WaylandSession, ADeviceGoneAndBackStillEndsTheSaver) {
    struct Case {
        const char* device;
        int capability;
    } cases[] = {{"keyboard", 2}, {"pointer", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        std::remove(files.Input().c_str());
        std::remove(files.FirstFrames().c_str());
        Process saver = startSaver(files);
        ASSERT_TRUE(firstFrame(files));
        // The device comes to the saver, then goes.
        const std::string device = c.device;
        if (device == "keyboard") {
            Process keyboard = sway.Start("wtype -s 600000 -k F24", sway.Root() + "/wtype.log");
            ASSERT_TRUE(WaitFor(10, "the keyboard to come to the saver", [&] { return has(files.Input(), "keyboard"); }));
            keyboard.Kill();
        } else {
            ASSERT_EQ(sway.Run(tool + " reach" + kOverTheSaver + files.Input() + " && echo reached"), "reached\n");
        }
        ASSERT_TRUE(WaitFor(10, std::string("the seat to lose its ") + c.device,
                            [&] { return (seatCapabilities(sway) & c.capability) == 0; }));
        // Back, as a new device: it comes to the saver and ends it.
        std::remove(files.Input().c_str());
        Process keyboard;
        if (device == "keyboard") {
            keyboard = sway.Start("wtype -s 600000 -k F24", sway.Root() + "/wtype.log");
            ASSERT_TRUE(WaitFor(10, "the keyboard to come back to the saver",
                                [&] { return has(files.Input(), "keyboard"); },
                                [&] { return "input trace: " + ReadFile(files.Input()); }));
            sway.Run("wtype -k Return");
        } else {
            sway.Run(tool + " click" + kOverTheSaver + files.Input());
        }
        EXPECT_EQ(saver.Wait(10), 0) << "input trace: " << ReadFile(files.Input());
        keyboard.Kill();
    }
}

// The pointer moved by someone ends the saver; a tremor of a pixel or two
// from where it entered does not.
TEST_F(WaylandSession, MotionEndsItATremorDoesNot) {
    Process saver = startSaver(files);
    ASSERT_TRUE(firstFrame(files));
    ASSERT_EQ(sway.Run(tool + " nudge" + kOverTheSaver + files.Input() + " 1 0 && echo moved"), "moved\n");
    ASSERT_TRUE(WaitFor(10, "the tremor to reach the saver", [&] { return has(files.Input(), "motion"); },
                        [&] { return "input trace: " + ReadFile(files.Input()); }));
    // The pointer comes to it once more: the saver has gone round its loop
    // after the tremor and is still there.
    std::remove(files.Input().c_str());
    ASSERT_EQ(sway.Run(tool + " reach" + kOverTheSaver + files.Input() + " && echo reached"), "reached\n")
        << "the saver ended on a tremor";
    EXPECT_EQ(saver.Wait(0), -1) << "the saver ended on a tremor";
    std::remove(files.Input().c_str());
    sway.Run(tool + " nudge" + kOverTheSaver + files.Input() + " 30 0");
    EXPECT_EQ(saver.Wait(10), 0) << "a 30-pixel move did not end it; input trace: " << ReadFile(files.Input());
}

// A second saver in the same session (an --idle daemon and swayidle's, or
// two of swayidle's) ends at once with status 0 and shows nothing; a saver
// killed outright holds up no later one.
TEST_F(WaylandSession, OneSaverPerSession) {
    for (const std::string first : {"", " --idle 1"}) {
        SCOPED_TRACE("first saver: quorvane-wayland" + first);
        std::remove(files.FirstFrames().c_str());
        Process saver = startSaver(files, first);
        ASSERT_TRUE(firstFrame(files));
        SaverFiles second(sway, "second");
        std::remove(second.FirstFrames().c_str());
        Process another = startSaver(second);
        EXPECT_EQ(another.Wait(10), 0) << ReadFile(second.folder + "/saver.log");
        EXPECT_EQ(ReadFile(second.FirstFrames()), "") << "the second saver showed itself";
        EXPECT_EQ(saver.Wait(0), -1) << "the first saver ended";
        saver.Signal(SIGKILL);
        saver.Wait(10);
        // What the killed saver left in the runtime folder is no saver.
        Process after = startSaver(second);
        EXPECT_TRUE(firstFrame(second)) << "a saver after a killed one did not show";
        after.Signal(SIGTERM);
        EXPECT_EQ(after.Wait(10), 0);
    }
}

// Something else at the saver's file's name (a symbolic link) is neither
// followed nor changed: the saver shows anyway, saying once that it has no
// guard, and --stop says what is there.
TEST_F(WaylandSession, ALinkAtTheSaversFileIsLeftAlone) {
    const std::string target = files.folder + "/target";
    e2e::WriteFile(target, "keep\n");
    sway.Run("ln -s " + e2e::ShellQuoted(target) + " \"$XDG_RUNTIME_DIR/quorvane-wayland-" + sway.Display() + ".lock\"");
    Process saver = startSaver(files);
    EXPECT_TRUE(firstFrame(files));
    const std::string stop = sway.Run("quorvane-wayland --stop 2>&1; echo $?");
    EXPECT_NE(stop.find("is a symbolic link, not the saver's file"), std::string::npos) << stop;
    EXPECT_EQ(stop.substr(stop.size() - 2), "1\n") << stop;
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.Wait(10), 0);
    const std::string log = ReadFile(files.folder + "/saver.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("going on without the one-saver guard"), std::string::npos) << log;
    EXPECT_EQ(ReadFile(target), "keep\n");
}

// A saver's file left behind naming a pid that has since gone to another
// process of the user: --stop signals no one.
TEST_F(WaylandSession, StopTrustsNoPidLeftInAFile) {
    // A process that notes each SIGUSR1 it gets and ends on SIGUSR2 (the
    // shell runs pending traps in signal order: a SIGUSR1 sent before the
    // SIGUSR2 is noted before it ends).
    const std::string noted = files.folder + "/signals";
    Process bystander = sway.Start("sh -c 'trap \"echo USR1 >>" + noted + "\" USR1; trap exit USR2; "
                                   "echo ready >>" + noted + "; while :; do sleep 0.05; done'",
                                   files.folder + "/bystander.log");
    ASSERT_TRUE(WaitFor(10, "the bystander to set its traps", [&] { return has(noted, "ready"); }));
    sway.Run("echo " + std::to_string(bystander.Pid()) + " once >\"$XDG_RUNTIME_DIR/quorvane-wayland-" +
             sway.Display() + ".lock\"");
    EXPECT_EQ(sway.Run("quorvane-wayland --stop; echo $?"), "0\n");
    bystander.Signal(SIGUSR2);
    EXPECT_EQ(bystander.Wait(10), 0);
    EXPECT_EQ(ReadFile(noted), "ready\n") << "--stop signalled the pid the file named";
}

// swayidle's resume command (quorvane-wayland --stop) in another session of
// the same user, sharing its runtime folder, leaves this session's saver
// showing; in this session it ends it, and returns once it has ended.
TEST_F(WaylandSession, StopEndsOnlyThisSessionsSaver) {
    Process saver = startSaver(files);
    ASSERT_TRUE(firstFrame(files));
    HeadlessSway other({{640, 480, 1}}, sway);
    ASSERT_TRUE(other.Ready()) << other.Log();
    ASSERT_EQ(other.Display(), "wayland-2");
    EXPECT_EQ(other.Run("quorvane-wayland --stop; echo $?"), "0\n");
    // After a turn of its loop (the pointer coming to it), it still runs.
    std::remove(files.Input().c_str());
    ASSERT_EQ(sway.Run(tool + " reach" + kOverTheSaver + files.Input() + " && echo reached"), "reached\n")
        << "the other session's --stop ended this session's saver";
    EXPECT_EQ(saver.Wait(0), -1) << "the other session's --stop ended this session's saver";
    EXPECT_EQ(sway.Run("quorvane-wayland --stop; echo $?"), "0\n");
    // --stop returns once the saver has ended, so that the next one started
    // is not taken for a second saver.
    EXPECT_EQ(saver.Wait(0), 0) << "--stop returned before the saver had ended";
    // With no saver left, --stop has nothing to do and says nothing.
    EXPECT_EQ(sway.Run("quorvane-wayland --stop 2>&1; echo $?"), "0\n");
}

// With swaylock up, a saver started then stays away (status 0, nothing
// shown); once the lock has gone, the saver shows again.
TEST_F(WaylandSession, UnderALockScreenItShowsNothing) {
    Process lock = sway.Start("swaylock --color 00ff00", sway.Root() + "/swaylock.log");
    Image shot;
    ASSERT_TRUE(WaitFor(
        15, "swaylock's green over the desktop",
        [&] {
            shot = sway.Shot("HEADLESS-1");
            return shot.width > 0 && shot.Pixel(10, 10) == 0x00ff00;
        },
        [&] { return ReadFile(sway.Root() + "/swaylock.log"); }));
    shot.SavePng(e2e::ShotPath("wayland-under-swaylock.png"));
    Process saver = startSaver(files);
    EXPECT_EQ(saver.Wait(15), 0) << ReadFile(files.folder + "/saver.log");
    EXPECT_EQ(ReadFile(files.FirstFrames()), "") << "the saver showed itself under the lock";
    EXPECT_EQ(ReadFile(files.folder + "/saver.log"), "") << "a saver that stays away has nothing to say";
    lock.Kill();
    Process after = startSaver(files);
    EXPECT_TRUE(firstFrame(files)) << "no saver once the lock had gone";
    after.Signal(SIGTERM);
    EXPECT_EQ(after.Wait(10), 0);
}

}  // namespace
