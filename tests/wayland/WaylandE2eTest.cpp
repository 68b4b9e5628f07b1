// QuorvaneWayland under a real compositor (headless sway with two outputs,
// one of them at scale 2): started by swayidle, on every output above a
// fullscreen window, moving three output pixels a tick, ended by a key, a
// button and SIGTERM; its --idle mode; an output added while it runs and
// set to a fractional scale; and the environments it cannot work in.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "tests/e2e/support/Files.h"
#include "tests/e2e/support/Process.h"
#include "tests/e2e/support/Traces.h"
#include "tests/e2e/support/WaitFor.h"
#include "tests/wayland/HeadlessSway.h"
#include "tests/wayland/SaverFiles.h"

using namespace wayland_e2e;
using e2e::Process;
using e2e::ReadFile;
using e2e::WaitFor;

namespace {

const std::vector<OutputSpec> kTwoOutputs = {{800, 600, 1}, {640, 480, 2}};
// The layout in logical pixels: the second output stands right of the first.
constexpr int kLayoutWidth = 800 + 320, kLayoutHeight = 600;

// The tests' own client, as the session's user finds it on its PATH.
const std::string tool = "quorvane_wayland_tool";

std::string pixelText(std::uint32_t pixel) {
    char text[16];
    std::snprintf(text, sizeof text, "%06x", static_cast<unsigned>(pixel));
    return text;
}

// The lit pixels of a shot: where the roll's text is.
struct Ink {
    int pixels = 0, left = 1 << 30, right = -1, brightestGreen = 0;
    int foreign = 0;  // pixels that no shade of the stored green can be (desktop, windows)
};

Ink inkOf(const Image& shot) {
    Ink ink;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const auto p = shot.Pixel(x, y);
            if (Image::Red(p) > 8 || Image::Blue(p) > 8) ++ink.foreign;
            if (Image::Green(p) < 40) continue;
            ++ink.pixels;
            ink.left = std::min(ink.left, x);
            ink.right = std::max(ink.right, x);
            ink.brightestGreen = std::max(ink.brightestGreen, Image::Green(p));
        }
    return ink;
}

// The upward shift (in rows) that best carries the lit middle of `before`
// onto `after`, and the share of lit pixels that do not match there.
std::pair<int, double> bestShift(const Image& before, const Image& after) {
    auto lit = [](const Image& image, int x, int y) { return Image::Green(image.Pixel(x, y)) >= 60; };
    int best = 0;
    double bestMismatch = 2;
    for (int shift = 1; shift < before.height / 3; ++shift) {
        int litPixels = 0, mismatched = 0;
        for (int y = before.height / 4; y < before.height * 3 / 4; ++y)
            for (int x = 0; x < before.width; ++x) {
                const bool a = lit(before, x, y), b = lit(after, x, y - shift);
                litPixels += a;
                mismatched += a != b;
            }
        if (litPixels == 0) continue;
        const double mismatch = static_cast<double>(mismatched) / litPixels;
        if (mismatch < bestMismatch) {
            bestMismatch = mismatch;
            best = shift;
        }
    }
    return {best, bestMismatch};
}

class WaylandSaver : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sway.Ready()) << "headless sway did not come up:\n" << sway.Log();
    }
    // The roll is drawn and its lines have climbed into the middle of the output.
    Image waitForRoll(const std::string& output) {
        Image shot;
        EXPECT_TRUE(WaitFor(
            30, "a bright line of the roll on " + output,
            [&] {
                shot = sway.Shot(output);
                return shot.width > 0 && inkOf(shot).brightestGreen >= 240;
            },
            [&] {
                return "a shot of " + std::to_string(shot.width) + "x" + std::to_string(shot.height) +
                       ", brightest green " + std::to_string(inkOf(shot).brightestGreen);
            }));
        return shot;
    }
    void keep(const Image& shot, const std::string& name) {
        shot.SavePng(e2e::ShotPath(name));
    }
    HeadlessSway sway{kTwoOutputs};
    SaverFiles files{sway};
};

TEST_F(WaylandSaver, SwayidleStartsItCentredOnEveryOutputAboveAFullscreenWindow) {
    Process window = sway.Start(tool + " fullscreen ff00ff " + sway.Root() + "/saver/window-ready",
                                sway.Root() + "/window.log");
    ASSERT_TRUE(WaitFor(30, "the fullscreen window to be shown",
                        [&] { return !ReadFile(files.folder + "/window-ready").empty(); }))
        << ReadFile(sway.Root() + "/window.log");
    // As the README tells: swayidle runs the command with sh -c and does not wait for it.
    Process idle = sway.Start("swayidle -w timeout 1 'quorvane-wayland &' resume 'quorvane-wayland --stop'",
                              sway.Root() + "/swayidle.log", files.Env());
    ASSERT_TRUE(WaitFor(30, "a first frame on each output",
                        [&] { return files.FramesOn("HEADLESS-1") == 1 && files.FramesOn("HEADLESS-2") == 1; }))
        << "first frames: " << ReadFile(files.FirstFrames()) << "\nswayidle: " << ReadFile(sway.Root() + "/swayidle.log");

    struct Case {
        std::string output;
        int width, height, scale;
    } cases[] = {{"HEADLESS-1", 800, 600, 1}, {"HEADLESS-2", 640, 480, 2}};
    int lineWidth[2] = {};
    for (int i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.output);
        const Image shot = waitForRoll(c.output);
        keep(shot, "wayland-" + c.output + ".png");
        ASSERT_EQ(shot.width, c.width);
        ASSERT_EQ(shot.height, c.height);
        const Ink ink = inkOf(shot);
        EXPECT_EQ(ink.foreign, 0) << "pixels of the desktop or the fullscreen window show through";
        EXPECT_GT(ink.pixels, 200);
        EXPECT_NEAR((ink.left + ink.right + 1) / 2.0, c.width / 2.0, 3.0) << "the roll is centred";
        lineWidth[i] = ink.right - ink.left;
    }
    // The text grows with the output's scale.
    EXPECT_NEAR(lineWidth[1], 2.0 * lineWidth[0], 8.0);

    // Back by moving the mouse: swayidle's resume command ends the saver,
    // and the fullscreen window shows again.
    sway.Run(tool + " move 5 5");
    Image shot;
    EXPECT_TRUE(WaitFor(
        30, "the fullscreen window to show again",
        [&] {
            shot = sway.Shot("HEADLESS-1");
            return shot.width > 0 && shot.Pixel(400, 300) == 0xff00ff;
        },
        [&] { return shot.width > 0 ? "pixel " + pixelText(shot.Pixel(400, 300)) : std::string("no shot"); }))
        << "the saver is still shown after the resume command";
}

TEST_F(WaylandSaver, FramesMoveByThreeOutputPixelsATick) {
    Process saver = sway.Start("quorvane-wayland", sway.Root() + "/saver.log", files.Env());
    for (const std::string output : {"HEADLESS-1", "HEADLESS-2"}) {
        SCOPED_TRACE(output);
        const Image before = waitForRoll(output);
        const Image after = sway.Shot(output);
        const auto [shift, mismatch] = bestShift(before, after);
        EXPECT_LT(mismatch, 0.15) << "the later frame is not the earlier one moved up";
        EXPECT_GT(shift, 0);
        EXPECT_EQ(shift % 3, 0) << "moved " << shift << " pixels: not whole ticks of 3 output pixels";
    }
}

TEST_F(WaylandSaver, KeyButtonAndSigtermEndItWithStatusZero) {
    for (const std::string way : {"key", "button", "SIGTERM"}) {
        SCOPED_TRACE(way);
        std::remove(files.Input().c_str());
        std::remove(files.FirstFrames().c_str());
        Process saver = sway.Start("quorvane-wayland", sway.Root() + "/saver.log", files.Env());
        ASSERT_TRUE(WaitFor(30, "a first frame on HEADLESS-1", [&] { return files.FramesOn("HEADLESS-1") == 1; }))
            << ReadFile(sway.Root() + "/saver.log");
        Process keyboard;
        if (way == "key") {
            // A keyboard on the seat that stays while the saver binds it;
            // the key is sent once the keyboard has come to the saver.
            keyboard = sway.Start("wtype -s 600000 -k F24", sway.Root() + "/wtype.log");
            ASSERT_TRUE(WaitFor(
                30, "the keyboard to come to the saver",
                [&] { return ReadFile(files.Input()).find("keyboard") != std::string::npos; },
                [&] { return "input trace: " + ReadFile(files.Input()); }));
            sway.Run("wtype -k Return");
        } else if (way == "button") {
            sway.Run(tool + " click 400 300 " + std::to_string(kLayoutWidth) + " " + std::to_string(kLayoutHeight) +
                     " " + files.Input());
        } else {
            saver.Signal(SIGTERM);
        }
        EXPECT_EQ(saver.Wait(30), 0) << ReadFile(sway.Root() + "/saver.log");
        keyboard.Signal(SIGKILL);
    }
}

TEST_F(WaylandSaver, IdleModeShowsAfterTheIdleTimeAndHidesOnActivity) {
    const long long started = e2e::WallMicroseconds();
    Process saver = sway.Start("quorvane-wayland --idle 2", sway.Root() + "/saver.log", files.Env());
    ASSERT_TRUE(WaitFor(30, "a first frame on HEADLESS-1", [&] { return files.FramesOn("HEADLESS-1") == 1; }))
        << ReadFile(sway.Root() + "/saver.log");
    EXPECT_GE(std::stoll(ReadFile(files.FirstFrames())) - started, 1000000)
        << "shown before half the idle time had passed";
    waitForRoll("HEADLESS-1");
    // Activity: the pointer moves. The desktop shows again, and the daemon stays.
    sway.Run(tool + " move 5 5");
    Image shot;
    EXPECT_TRUE(WaitFor(
        30, "the desktop to show again",
        [&] {
            shot = sway.Shot("HEADLESS-1");
            return shot.width > 0 && shot.Pixel(10, 10) == 0x204080;
        },
        [&] { return shot.width > 0 ? "pixel " + pixelText(shot.Pixel(10, 10)) : std::string("no shot"); }))
        << "the saver did not hide on activity";
    EXPECT_EQ(saver.Wait(0), -1) << "the idle daemon ended";
    // Idle again: shown again.
    EXPECT_TRUE(WaitFor(30, "a second first frame on HEADLESS-1", [&] { return files.FramesOn("HEADLESS-1") == 2; },
                        [&] { return "first frames: " + ReadFile(files.FirstFrames()); }));
    saver.Signal(SIGTERM);
    EXPECT_EQ(saver.Wait(30), 0);
}

TEST_F(WaylandSaver, OutputsAddedOrSwitchedOffAndOnWhileItRunsShowTheRoll) {
    Process saver = sway.Start("quorvane-wayland", sway.Root() + "/saver.log", files.Env());
    ASSERT_TRUE(WaitFor(30, "a first frame on HEADLESS-2", [&] { return files.FramesOn("HEADLESS-2") == 1; }))
        << ReadFile(sway.Root() + "/saver.log");
    sway.Run("swaymsg create_output >/dev/null");
    ASSERT_TRUE(WaitFor(30, "a first frame on the added output", [&] { return files.FramesOn("HEADLESS-3") == 1; }))
        << ReadFile(files.FirstFrames()) << "outputs: " << sway.Run("swaymsg -t get_outputs -r | grep '\"name\"'")
        << "the saver's log:\n" << ReadFile(sway.Root() + "/saver.log");
    EXPECT_EQ(inkOf(waitForRoll("HEADLESS-3")).foreign, 0);
    // Set to a fractional scale (which sway tells as 2, and scales down):
    // the roll again, black to every edge, centred.
    sway.Run("swaymsg output HEADLESS-3 scale 1.5 >/dev/null");
    ASSERT_TRUE(WaitFor(30, "a first frame at the new scale", [&] { return files.FramesOn("HEADLESS-3") == 2; }))
        << ReadFile(files.FirstFrames());
    const Image fractional = waitForRoll("HEADLESS-3");
    keep(fractional, "wayland-scale-1.5.png");
    const Ink ink = inkOf(fractional);
    EXPECT_EQ(ink.foreign, 0) << "pixels of the desktop show through";
    EXPECT_NEAR((ink.left + ink.right + 1) / 2.0, fractional.width / 2.0, 3.0) << "the roll is centred";
    // An output switched off holds back its frames; back on, the roll goes on there.
    sway.Run("swaymsg output HEADLESS-2 disable >/dev/null");
    EXPECT_EQ(inkOf(waitForRoll("HEADLESS-1")).foreign, 0) << "the other outputs go on";
    sway.Run("swaymsg output HEADLESS-2 enable >/dev/null");
    EXPECT_EQ(inkOf(waitForRoll("HEADLESS-2")).foreign, 0);
    EXPECT_EQ(saver.Wait(0), -1) << ReadFile(sway.Root() + "/saver.log");
}

TEST_F(WaylandSaver, ALostCompositorEndsItWithOneLineAndStatusOne) {
    Process saver = sway.Start("quorvane-wayland", sway.Root() + "/saver.log", files.Env());
    ASSERT_TRUE(WaitFor(30, "a first frame on HEADLESS-1", [&] { return files.FramesOn("HEADLESS-1") == 1; }))
        << ReadFile(sway.Root() + "/saver.log");
    sway.Kill();
    EXPECT_EQ(saver.Wait(30), 1);
    const std::string log = ReadFile(sway.Root() + "/saver.log");
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("lost the connection to the Wayland compositor"), std::string::npos) << log;
}

// Where it cannot work: one line naming what is missing, status 1, at once.
TEST(WaylandSaverEnvironment, SaysWhatIsMissingInOneLine) {
    const std::string runtime = e2e::MakeTempDir();
    ASSERT_FALSE(runtime.empty());
    const std::string program = std::string(QUORVANE_BIN_DIR) + "/QuorvaneWayland";
    // A compositor without layer shell (as GNOME, weston), and one with it but no idle protocol.
    auto bare = [&](const std::string& flags) {
        const std::string log = runtime + "/bare" + flags + ".log";
        e2e::ProcessOptions options;
        options.env = {{"XDG_RUNTIME_DIR", runtime}};
        options.output = e2e::Stream::ToFile(log);
        options.errorToOutput = true;
        Process server(QUORVANE_BARE_COMPOSITOR, flags.empty() ? std::vector<std::string>{} : std::vector{flags},
                       options);
        // Its socket's name, a line of its own (libwayland may say more before it).
        std::string socket;
        EXPECT_TRUE(WaitFor(
            30, "the bare server " + flags + " to name its socket",
            [&] {
                std::istringstream lines(ReadFile(log));
                for (std::string line; std::getline(lines, line);)
                    if (line.rfind("wayland-", 0) == 0 && line.find(' ') == std::string::npos) socket = line;
                return !socket.empty();
            },
            [&] { return "server " + server.Describe() + ", its output: " + ReadFile(log); }));
        return std::make_pair(std::move(server), socket);
    };
    auto [plain, plainSocket] = bare("");
    auto [layered, layeredSocket] = bare("--layer-shell");
    // A WAYLAND_DISPLAY whose socket path cannot fit a socket address.
    const std::string longName(120, 'w');
    struct Case {
        std::string what;
        std::vector<std::string> env, args;
        std::string says;
        int status = 1;
        int lines = 1;  // of output and errors together; -1: any number
    } cases[] = {
        {"no display", {}, {}, "WAYLAND_DISPLAY is not set"},
        {"no runtime folder", {"WAYLAND_DISPLAY=wayland-1"}, {}, "XDG_RUNTIME_DIR is not set"},
        {"no compositor there", {"XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY=wayland-none"}, {},
         "cannot connect to the Wayland display \"wayland-none\""},
        {"an over-long display name, before libwayland says anything",
         {"XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY=" + longName}, {},
         "the Wayland display \"" + longName + "\" is too long"},
        {"a socket variable that is no number", {"WAYLAND_SOCKET=abc"}, {},
         "WAYLAND_SOCKET=\"abc\" is not the number of an open socket"},
        {"a socket variable naming no open descriptor", {"WAYLAND_SOCKET=99"}, {},
         "WAYLAND_SOCKET=99 names no open file descriptor"},
        {"no layer shell", {"XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY=" + plainSocket}, {},
         "offers no wlr-layer-shell (zwlr_layer_shell_v1)"},
        {"no idle protocol", {"XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY=" + layeredSocket}, {"--idle", "5"},
         "neither ext_idle_notifier_v1 nor org_kde_kwin_idle"},
        {"--idle=5 is --idle 5", {"XDG_RUNTIME_DIR=" + runtime, "WAYLAND_DISPLAY=" + layeredSocket}, {"--idle=5"},
         "neither ext_idle_notifier_v1 nor org_kde_kwin_idle"},
        {"a bad idle time", {}, {"--idle", "0"}, "--idle takes whole seconds"},
        {"a bad idle time after =", {}, {"--idle=x"}, "--idle takes whole seconds from 1 to 86400, not \"x\""},
        {"an unknown argument", {}, {"/s"}, "unknown argument \"/s\""},
        {"an unknown argument after --help", {}, {"--help", "--bogus"}, "unknown argument \"--bogus\""},
        {"an unknown argument before --help", {}, {"--bogus", "--help"}, "unknown argument \"--bogus\""},
        {"--stop with --idle", {}, {"--stop", "--idle", "5"}, "--stop and --idle cannot go together"},
        {"--stop with only an inherited socket", {"WAYLAND_SOCKET=0"}, {"--stop"},
         "cannot find this session's saver: the Wayland display is an inherited socket"},
        {"--help", {}, {"--help"}, "  --stop ", 0, -1},
        {"-h", {}, {"-h"}, "  --idle SECONDS ", 0, -1},
        {"--version", {}, {"--version"}, "quorvane-wayland " QUORVANE_VERSION "\n", 0},
        {"-V", {}, {"-V"}, "quorvane-wayland " QUORVANE_VERSION "\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // In an environment of nothing but the case's variables, its output and errors in one file.
        const std::string out = runtime + "/out";
        std::vector<std::string> args{"-i"};
        args.insert(args.end(), c.env.begin(), c.env.end());
        args.push_back(program);
        args.insert(args.end(), c.args.begin(), c.args.end());
        e2e::ProcessOptions options;
        options.output = e2e::Stream::ToFile(out);
        options.errorToOutput = true;
        Process run("env", args, options);
        const int status = run.Wait(30);
        const std::string text = ReadFile(out);
        EXPECT_EQ(status, c.status) << run.Describe() << ": " << text;
        if (c.lines >= 0) EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), c.lines) << text;
        EXPECT_EQ(text.rfind(c.status == 0 ? "" : "quorvane-wayland: ", 0), 0u) << text;
        if (c.status == 0 && c.lines < 0) {
            // The help: the usage line, then every option.
            EXPECT_EQ(text.rfind("usage: quorvane-wayland ", 0), 0u) << text;
            for (const char* option : {"--idle SECONDS", "--stop", "-V, --version", "-h, --help"})
                EXPECT_NE(text.find(option), std::string::npos) << option << " is not in the help:\n" << text;
        }
        EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
}

}  // namespace
