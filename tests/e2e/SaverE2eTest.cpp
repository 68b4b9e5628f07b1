// The screen saver as a user meets it, on a real X server with a window manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "tests/e2e/Desktop.h"

using namespace e2e;

namespace {

std::map<std::string, std::string> driveEnv(const std::string& drive) { return {{"QUORVANE_DRIVE_C", drive}}; }

// Watches the window manager's list of managed windows while it lives
// (xprop -spy), with the current desktop as a marker: the window manager
// handles requests in the order they come, so once it has switched desktops
// for the test, any window mapped before has been listed.
class ClientListSpy {
public:
    ClientListSpy() : log_(MakeTempDir() + "/clients.log") {
        ProcessOptions logged;
        logged.output = Stream::ToFile(log_);
        logged.errorToOutput = true;
        spy_ = Process("xprop", {"-root", "-spy", "_NET_CLIENT_LIST", "_NET_CURRENT_DESKTOP"}, logged);
        // It tells both properties' values first.
        EXPECT_TRUE(WaitFor(30, "the spy's first report", [&] { return Reports("_NET_CURRENT_DESKTOP") >= 1; },
                            [&] { return ReadFile(log_); }));
    }
    // The number of reports that listed a managed window (nothing else runs
    // on the test's private X server), once the window manager has handled
    // all that came before.
    int ReportsWithWindows() {
        for (const char* desktop : {"1", "0"}) {
            Sh(std::string("wmctrl -s ") + desktop);
            const std::string line = std::string("_NET_CURRENT_DESKTOP(CARDINAL) = ") + desktop;
            EXPECT_TRUE(WaitFor(30, "the switch to desktop " + std::string(desktop),
                                // Desktop 0 was told once already, at the start.
                                [&] { return Reports(line) >= (desktop[0] == '1' ? 1 : 2); },
                                [&] { return ReadFile(log_); }));
        }
        spy_.Kill();
        std::istringstream lines(ReadFile(log_));
        int count = 0;
        for (std::string line; std::getline(lines, line);)
            count += line.rfind("_NET_CLIENT_LIST", 0) == 0 && line.find("0x") != std::string::npos;
        return count;
    }

private:
    int Reports(const std::string& start) const {
        std::istringstream lines(ReadFile(log_));
        int count = 0;
        for (std::string line; std::getline(lines, line);) count += line.rfind(start, 0) == 0;
        return count;
    }
    std::string log_;
    Process spy_;
};

// The topmost row of the saver's 800 x 600 window with a pixel of text that
// `lit` accepts, or -1.
template <class Lit>
int topTextRow(const Image& shot, Lit lit) {
    for (int y = 0; y < 600 && y < shot.height; ++y)
        for (int x = 0; x < 800 && x < shot.width; ++x)
            if (lit(shot.Pixel(x, y))) return y;
    return -1;
}

// A screenshot once line 0, climbing 3 pixels a tick from the bottom edge,
// has come up to mid-height (the last one taken when it has not within 30 s).
template <class Lit>
Image shotAtMidHeight(Lit lit) {
    Image shot;
    int top = -1;
    EXPECT_TRUE(WaitFor(30, "line 0 at mid-height", [&] {
        shot = Screenshot();
        top = topTextRow(shot, lit);
        return top >= 0 && top <= 300;
    }, [&] { return "the top line at row " + std::to_string(top); }));
    return shot;
}

std::string startedSaverWindow(Program& saver) {
    const auto windows = WaitForWindows(saver.Pid(), 30);
    return windows.empty() ? "" : windows.front();
}

}  // namespace

TEST(SaverE2e, PreviewEndsAtOnceWithoutAWindow) {
    for (const std::vector<std::string>& args : {std::vector<std::string>{"/p"}, std::vector<std::string>{"/p", "123"}}) {
        const std::string drive = MakeTempDir();
        ClientListSpy spy;
        Program saver("Quorvane", args, driveEnv(drive));
        EXPECT_EQ(saver.Wait(30), 0) << args.size();
        EXPECT_EQ(spy.ReportsWithWindows(), 0) << "a window was mapped";
        EXPECT_FALSE(FileExists(drive + "/Windows/Control.ini"));
    }
}

TEST(SaverE2e, RunModeShowsTheFadingRollInABorderlessBlackWindow) {
    const std::string drive = MakeTempDir();
    Program saver("Quorvane", {}, driveEnv(drive));
    const std::string window = startedSaverWindow(saver);
    ASSERT_FALSE(window.empty()) << "no window mapped";
    const Geometry g = WindowGeometry(window);
    EXPECT_TRUE(g.viewable);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(g.width, 800);
    EXPECT_EQ(g.height, 600);
    for (int extent : FrameExtents(window)) EXPECT_EQ(extent, 0) << "the saver has no frame";
    EXPECT_NE(Sh("xprop -id " + window + " _NET_WM_STATE").find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos)
        << "the saver has no taskbar button";

    // Line 0 climbs 3 pixels a tick, 64 ticks a second: near mid-height after 1.6 s.
    // Orange text, not the grey desktop that shows before the saver's window
    // (grey is as red as it is blue).
    const Image shot =
        shotAtMidHeight([](std::uint32_t p) { return Image::Red(p) >= 80 && Image::Red(p) > Image::Blue(p) + 40; });
    shot.SavePng(ShotPath("saver.png"));
    ASSERT_GE(shot.width, 800);
    int text = 0, orange = 0;
    std::uint32_t brightest = 0;
    for (int y = 150; y < 450; ++y)
        for (int x = 0; x < 800; ++x) {
            const auto p = shot.Pixel(x, y);
            if (Image::Red(p) < 80) continue;
            ++text;
            if (Image::Red(p) > Image::Green(p) && Image::Green(p) > Image::Blue(p)) ++orange;
            if (Image::Red(p) > Image::Red(brightest)) brightest = p;
        }
    EXPECT_GT(text, 100) << "no text near mid-height";
    EXPECT_GT(orange, text * 9 / 10) << "text near mid-height should be orange";
    EXPECT_GT(Image::Red(brightest), 180);
    // Away from the text the window is black.
    EXPECT_EQ(shot.Pixel(5, 5), 0u);
    EXPECT_EQ(shot.Pixel(795, 595), 0u);
    // It covers the top-left 800 x 600 pixels only: the grey desktop shows beside and below it.
    EXPECT_EQ(shot.Pixel(805, 300), 0x808080u);
    EXPECT_EQ(shot.Pixel(400, 605), 0x808080u);

    Key(window, "shift");
    EXPECT_EQ(saver.Wait(30), 0) << "a lone Shift should end the saver";
}

TEST(SaverE2e, KeysEndIt) {
    for (const char* key : {"a", "Control_L", "Escape"}) {
        const std::string drive = MakeTempDir();
        Program saver("Quorvane", {"/s"}, driveEnv(drive));
        const std::string window = startedSaverWindow(saver);
        ASSERT_FALSE(window.empty());
        Key(window, key);
        EXPECT_EQ(saver.Wait(30), 0) << key;
    }
}

TEST(SaverE2e, MovingTheMouseDoesNotEndItButAnyButtonDoes) {
    for (const int button : {1, 2, 3}) {
        const std::string drive = MakeTempDir();
        Program saver("Quorvane", {}, driveEnv(drive));
        const std::string window = startedSaverWindow(saver);
        ASSERT_FALSE(window.empty());
        for (int step = 0; step < 8; ++step) MoveMouse(50 + step * 90, 40 + step * 70);
        // The roll moving on twice: the saver has read the moves.
        EXPECT_TRUE(WaitForNewPictures(0, 0, 800, 600, 2, 30)) << saver.Describe();
        EXPECT_TRUE(saver.Running()) << "moving the mouse ended the saver";
        Click(400, 100, button);
        EXPECT_EQ(saver.Wait(30), 0) << "button " << button;
    }
}

TEST(SaverE2e, SettingsFileIsReadAndLeftAsItIs) {
    const std::string drive = MakeTempDir();
    Sh("mkdir -p " + drive + "/Windows");
    const std::string bytes =
        "[Windows]\r\nScreenSaveActive=1\r\n[Screen Saver.OdrelCredits]\r\nA\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\n"
        "0\r\n0\r\n255\r\n";
    WriteFile(drive + "/Windows/Control.ini", bytes);
    Program saver("Quorvane", {}, driveEnv(drive));
    const std::string window = startedSaverWindow(saver);
    ASSERT_FALSE(window.empty());
    // Blue text, not the grey desktop that shows before the saver's window.
    const Image shot = shotAtMidHeight(
        [](std::uint32_t p) { return Image::Blue(p) > 80 && Image::Red(p) <= 40 && Image::Green(p) <= 40; });
    int blue = 0, other = 0;
    for (int y = 150; y < 450; ++y)
        for (int x = 0; x < 800; ++x) {
            const auto p = shot.Pixel(x, y);
            if (Image::Blue(p) > 80) ++blue;
            if (Image::Red(p) > 40 || Image::Green(p) > 40) ++other;
        }
    EXPECT_GT(blue, 20) << "the stored colour is pure blue";
    EXPECT_EQ(other, 0);
    Key(window, "space");
    EXPECT_EQ(saver.Wait(30), 0);
    EXPECT_EQ(ReadFile(drive + "/Windows/Control.ini"), bytes);
}
