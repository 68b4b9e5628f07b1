// The screen-saver module on a real X server: the window it draws into, by
// its options and $XSCREENSAVER_WINDOW, and what it does on bad input.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>

#include "tests/e2e/Module.h"
#include "tests/e2e/support/XServer.h"

using namespace e2e;

namespace {

const char* const kProgram = "QuorvaneHack";
// The bad-input test looks for this text word for word, between "; " and the end of the line, so a
// change to the module's usage line has to be made here as well.
const std::string kUsage = "usage: QuorvaneHack [-root | -window | -window-id ID] [-display HOST:N] [-fps | -no-fps]";

// A green block, so that the test can tell the module's lines from anything else.
std::string greenDrive() {
    // Makes a fresh drive directory for QUORVANE_DRIVE_C. The settings hold seven lines of text
    // and then the colour as red, green and blue: 0, 255, 0.
    const std::string drive = MakeTempDir();
    Sh("mkdir -p " + drive + "/Windows");
    WriteFile(drive + "/Windows/Control.ini",
              "[Screen Saver.OdrelCredits]\r\nFirst line\r\nThe second line\r\nThird\r\nA rather longer fourth line\r\n"
              "Fifth\r\nSixth\r\nSeventh\r\n0\r\n255\r\n0\r\n");
    return drive;
}

// Base 0 reads decimal and 0x-prefixed ids alike, so "12345" and "0x3039" compare equal whichever
// tool printed them. Text that holds no number gives 0.
unsigned long idOf(const std::string& text) { return std::strtoul(text.c_str(), nullptr, 0); }

// The window manager lists the windows it manages in the root window's _NET_CLIENT_LIST. xprop
// prints them in hexadecimal, hence the conversion before the search; without such a list the
// answer is false.
bool managed(const std::string& window) {
    const std::string list = Sh("xprop -root _NET_CLIENT_LIST 2>/dev/null");
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%lx", idOf(window));
    return list.find(hex) != std::string::npos;
}

// The module's one window, or "" (and a failure that lists what it had).
std::string moduleWindow(Program& module) {
    const auto windows = WaitForWindows(module.Pid(), 30);
    if (windows.size() == 1) return windows.front();
    std::string seen = std::to_string(windows.size()) + " windows of the module:";
    for (const auto& w : windows) {
        const Geometry g = WindowGeometry(w);
        seen += " " + w + " (in " + ParentOf(w) + ", " + std::to_string(g.width) + " x " + std::to_string(g.height) +
                ", \"" + WindowTitle(w) + "\")";
    }
    ADD_FAILURE() << seen;
    return "";
}

// The topmost row of the rectangle with a pixel of green text, or -1.
int topGreenRow(const Image& shot, int x, int y, int width, int height) {
    for (int row = y; row < y + height && row < shot.height; ++row)
        if (GreenText(shot, x, row, width, 1).pixels > 0) return row;
    return -1;
}

// A screenshot once the roll's top line, which enters at the bottom edge of
// the rectangle, has climbed to `row` (the last one taken when it has not
// within 30 s).
Image shotOnceTheRollReaches(int x, int y, int width, int height, int row) {
    Image shot;
    int top = -1;
    EXPECT_TRUE(WaitFor(30, "the roll's top line at row " + std::to_string(row), [&] {
        shot = Screenshot();
        top = topGreenRow(shot, x, y, width, height);
        return top >= 0 && top <= row;
    }, [&] { return "its top at row " + std::to_string(top); }));
    return shot;
}

// Line 0 at mid-height, in the full stored colour.
Image shotAtMidHeight(int width, int height) { return shotOnceTheRollReaches(0, 0, width, height, height / 2); }

// The roll stands in the rectangle, green only, centred on `centre`.
void expectGreenRollCentred(const Image& shot, int width, int height, double centre, const std::string& what) {
    // Looks from the screen's corner, so the window under test has to stand at 0, 0. Centres are
    // in pixel indices: columns 0 to 639 have their centre at 319.5, not 320.
    const Extent text = GreenText(shot, 0, 0, width, height);
    EXPECT_GT(text.pixels, 200) << what << ": no lines";
    EXPECT_NEAR(text.Centre(), centre, 1.5) << what << ": lines from x = " << text.left << " to " << text.right;
    int otherColours = 0;
    for (int y = 0; y < height && y < shot.height; ++y)
        for (int x = 0; x < width && x < shot.width; ++x) {
            const auto p = shot.Pixel(x, y);
            // Counts a pixel once if its red or blue is above 40. The dimmed edges of green glyphs
            // on black have neither and don't count.
            otherColours += Image::Red(p) > 40 || Image::Blue(p) > 40;
        }
    EXPECT_EQ(otherColours, 0) << what << ": the stored colour is pure green, on black";
}

int endWithSigterm(Program& module) {
    ::kill(module.Pid(), SIGTERM);
    return module.Wait(30);
}

}  // namespace

TEST(HackE2e, DrawsInsideTheWindowItIsGiven) {
    enum class Id { Decimal, Hex };
    const struct {
        std::vector<std::string> args;
        std::optional<Id> variable;  // $XSCREENSAVER_WINDOW: the host's id, or unset
        std::optional<Id> option;    // the host's id after the arguments
    } cases[] = {
        {{}, Id::Decimal, {}},
        {{"-root"}, Id::Hex, {}},
        {{"--root"}, Id::Decimal, {}},
        {{"-window-id"}, {}, Id::Hex},
        {{"--window-id"}, {}, Id::Decimal},
    };
    const std::string drive = greenDrive();
    for (const auto& c : cases) {
        HostWindow host(640, 480);
        ASSERT_NE(host.Id(), 0u);
        auto text = [&](Id id) { return id == Id::Hex ? host.Hex() : host.Decimal(); };
        std::vector<std::string> args = c.args;
        if (c.option) args.push_back(text(*c.option));
        std::map<std::string, std::string> env{{"QUORVANE_DRIVE_C", drive}};
        if (c.variable) env["XSCREENSAVER_WINDOW"] = text(*c.variable);
        const std::string what = (args.empty() ? std::string("no arguments") : args.front() + " " + args.back()) +
                                 (c.variable ? ", XSCREENSAVER_WINDOW " + env["XSCREENSAVER_WINDOW"] : "");

        Program module(kProgram, args, env);
        const std::string window = moduleWindow(module);
        ASSERT_FALSE(window.empty()) << what << ": no window, or more than one";
        EXPECT_EQ(idOf(ParentOf(window)), host.Id()) << what << ": drawn in a window of its own";
        EXPECT_FALSE(managed(window)) << what;
        const Geometry g = WindowGeometry(window);
        EXPECT_EQ(g.x, 0);
        EXPECT_EQ(g.width, 640) << what << ": it fills the window";
        EXPECT_EQ(g.height, 480) << what;

        const Image shot = shotAtMidHeight(640, 480);
        expectGreenRollCentred(shot, 640, 480, 319.5, what);
        EXPECT_EQ(GreenText(shot, 640, 0, shot.width - 640, shot.height).pixels, 0) << what << ": drawn outside";
        EXPECT_EQ(GreenText(shot, 0, 480, 640, shot.height - 480).pixels, 0) << what << ": drawn outside";
        EXPECT_EQ(endWithSigterm(module), 0) << what;
    }
}

TEST(HackE2e, FollowsTheSizeOfItsWindowAndEndsWhenTheWindowGoes) {
    const std::string drive = greenDrive();
    HostWindow host(640, 480);
    Program module(kProgram, {"-root"}, {{"QUORVANE_DRIVE_C", drive}, {"XSCREENSAVER_WINDOW", host.Hex()}});
    const std::string window = moduleWindow(module);
    ASSERT_FALSE(window.empty());
    // The roll well on its way (a second of it), so that a restart shows.
    shotOnceTheRollReaches(0, 0, 640, 480, 480 - 192);
    for (const auto& [width, height] : {std::pair{400, 700}, {900, 300}}) {
        host.Resize(width, height);
        const std::string what = std::to_string(width) + " x " + std::to_string(height);
        Geometry g;
        WaitFor(30, "the module's window at the new size", [&] {
            g = WindowGeometry(window);
            return g.width == width && g.height == height;
        });
        EXPECT_EQ(g.width, width) << what;
        EXPECT_EQ(g.height, height) << what;
        // The window keeps what it showed until the module draws it anew:
        // two new pictures in it since, and the module has drawn the restarted roll.
        EXPECT_TRUE(WaitForNewPictures(0, 0, width, height, 2, 30)) << what;
        const Image shot = shotAtMidHeight(width, height);
        if (width == 400) shot.SavePng(ShotPath("hack-resized.png"));
        expectGreenRollCentred(shot, width, height, (width - 1) / 2.0, what);
        // Restarted from the bottom edge: line 0 is at mid-height, nothing above it.
        EXPECT_EQ(GreenText(shot, 0, 0, width, height / 2 - 40).pixels, 0) << what << ": not restarted";
    }
    host.Destroy();
    EXPECT_EQ(module.Wait(30), 0) << "the module outlived its window";
}

TEST(HackE2e, ClicksFallThroughToTheWindowItIsGiven) {
    HostWindow host(640, 480);
    const std::string drive = greenDrive(), ticks = drive + "/ticks";
    Program module(kProgram, {"-root"},
                   {{"QUORVANE_DRIVE_C", drive}, {"XSCREENSAVER_WINDOW", host.Decimal()}, {"QUORVANE_TRACE_TICKS", ticks}});
    ASSERT_FALSE(moduleWindow(module).empty());
    for (const int button : {1, 3}) Click(320, 240, button);
    Sh("xdotool key --clearmodifiers a Escape");
    // The module has read the input once its event loop has gone round
    // twice since: two ticks after it was sent.
    EXPECT_TRUE(WaitForTicks(ticks, 2, 30, MonotonicMicroseconds())) << module.Describe();
    EXPECT_EQ(host.Presses(), 2) << "the module's window took the clicks";
    EXPECT_TRUE(module.Running()) << "input ended the module";
    EXPECT_EQ(endWithSigterm(module), 0);
}

TEST(HackE2e, RootWithoutTheVariableCoversTheScreenBelowOtherWindows) {
    Program other("QuorvaneWindow", {});
    const std::string otherWindow = WaitForWindow(other.Pid(), "Form1", 30);
    ASSERT_FALSE(otherWindow.empty());
    const Geometry o = WindowGeometry(otherWindow);

    Program module(kProgram, {"-root"}, {{"QUORVANE_DRIVE_C", greenDrive()}});
    const std::string window = moduleWindow(module);
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(idOf(ParentOf(window)), idOf(RootWindow()));
    EXPECT_NE(Sh("xwininfo -id " + window).find("Override Redirect State: yes"), std::string::npos)
        << "no window manager may frame it";
    EXPECT_FALSE(managed(window));
    const Geometry g = WindowGeometry(window);
    const int below = o.y + o.height + 10;
    const Image shot = shotOnceTheRollReaches(0, below, g.width, g.height - below, g.height / 2);
    EXPECT_EQ(g.width, shot.width);
    EXPECT_EQ(g.height, shot.height);
    // The other window stays in front: its lines show, blue, over the module's black.
    int blue = 0;
    for (int y = o.y; y < o.y + o.height; ++y)
        for (int x = o.x; x < o.x + o.width; ++x) blue += Image::Blue(shot.Pixel(x, y)) > 100;
    EXPECT_GT(blue, 20) << "the module covered the other window";
    // Its own lines, beside the other window, centred on the screen.
    const Extent text = GreenText(shot, 0, below, shot.width, shot.height - below);
    EXPECT_GT(text.pixels, 200);
    EXPECT_NEAR(text.Centre(), (shot.width - 1) / 2.0, 1.5);
    EXPECT_EQ(endWithSigterm(module), 0);
}

TEST(HackE2e, WindowOptionOpensAWindowOfItsOwn) {
    HostWindow host(640, 480);
    for (const char* option : {"-window", "--window"}) {
        Program module(kProgram, {option}, {{"QUORVANE_DRIVE_C", greenDrive()}, {"XSCREENSAVER_WINDOW", host.Hex()}});
        const std::string window = WaitForWindow(module.Pid(), "Quorvane", 30);
        ASSERT_FALSE(window.empty()) << option;
        EXPECT_TRUE(managed(window)) << option << ": an ordinary window";
        EXPECT_NE(idOf(ParentOf(window)), host.Id()) << option;
        const Geometry g = WindowGeometry(window);
        EXPECT_EQ(g.width, 800) << option;
        EXPECT_EQ(g.height, 600) << option;
        CloseWindow(window);
        EXPECT_EQ(module.Wait(30), 0) << option;
    }
}

TEST(HackE2e, BadInputGetsOneLineWithTheUsageAndStatus1) {
    HostWindow host(200, 100);
    const std::string noServer = UnusedDisplay();
    ASSERT_FALSE(noServer.empty()) << "no free display number";
    const std::optional<std::string> unset;
    const struct {
        std::vector<std::string> args;
        std::optional<std::string> variable;
        std::optional<std::string> display;  // unset: the test's display
        std::string problem;
    } cases[] = {
        {{"-foo"}, unset, unset, "unknown option '-foo'"},
        {{"--root", "--bogus"}, host.Hex(), unset, "unknown option '--bogus'"},
        {{"-window-id"}, unset, unset, "-window-id needs a window id"},
        {{"-window-id", "zz"}, unset, unset, "bad window id 'zz'"},
        {{"--window-id", "0x12345678"}, unset, unset, "no window 0x12345678 on display"},
        {{"-window-id", "12345"}, host.Hex(), unset, "no window 0x3039 on display"},
        {{"-root"}, std::string("junk"), unset, "bad window id in XSCREENSAVER_WINDOW: 'junk'"},
        {{}, std::string("0x3039"), unset, "no window 0x3039 on display"},
        {{"-root"}, host.Decimal(), std::string(""), "no display: DISPLAY is not set"},
        {{"-window"}, unset, std::string(""), "no display: DISPLAY is not set"},
        {{"-root"}, host.Decimal(), noServer, "cannot open display " + noServer},
        {{"-window"}, unset, std::string("nonsense"), "cannot open display nonsense"},
    };
    for (const auto& c : cases) {
        EnvChanges env{{"XSCREENSAVER_WINDOW", c.variable}, {"QT_QPA_PLATFORM", unset}};
        if (c.display) env["DISPLAY"] = c.display->empty() ? unset : c.display;
        const Outcome outcome = RunToEnd(BinDir() + "/" + kProgram, c.args, env, 30);
        SCOPED_TRACE(c.problem);
        EXPECT_EQ(outcome.status, 1);
        const std::string& text = outcome.standardError;
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        EXPECT_EQ(text.rfind("QuorvaneHack: " + c.problem, 0), 0u) << text;
        EXPECT_NE(text.find("; " + kUsage + "\n"), std::string::npos) << text;
    }
}
