// Quorvane.scr under Wine: the start-up dispatch and run mode.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/e2e/Desktop.h"
#include "tests/wine/Wine.h"

using namespace e2e;

namespace {

const std::string kSaverTitle = "Form1";
const std::string kDialogTitle = "Quorvane Setup";

std::string block(int red, int green, int blue) {
    return "[Screen Saver.OdrelCredits]\r\nFirst line\r\nSecond line\r\nThird line\r\nFourth line\r\n"
           "Fifth line\r\nSixth line\r\nSeventh line\r\n" +
           std::to_string(red) + "\r\n" + std::to_string(green) + "\r\n" + std::to_string(blue) + "\r\n";
}

// The settings file in the prefix's c:\windows, as the test wants it.
void storeSettings(const std::string& bytes) { WriteFile(wine::SettingsFile(), bytes); }

// The saver's client area, read off the screen.
Image saverArea() { return GrabScreen(0, 0, 800, 600); }

int litPixels(const Image& image) {
    int lit = 0;
    for (auto p : image.rgb) lit += p != 0;
    return lit;
}

}  // namespace

// Only the first two characters count, case and all: "/p" ends at once
// without a window, "/c" with anything after it opens the dialog, anything
// else (the system's "/s", nothing at all, an upper-case "/P") runs.
TEST(SaverWine, StartUpDispatch) {
    struct Row {
        std::vector<std::string> args;
        std::string title;  // the window it opens; "" when it ends at once
    };
    const Row rows[] = {
        {{"/p"}, ""},         {{"/p", "1234"}, ""},   {{"/c"}, kDialogTitle}, {{"/c:1234"}, kDialogTitle},
        {{"/s"}, kSaverTitle}, {{}, kSaverTitle},      {{"/P"}, kSaverTitle},  {{"/x"}, kSaverTitle},
    };
    for (const Row& row : rows) {
        std::string line;
        for (const auto& a : row.args) line += a + " ";
        SCOPED_TRACE("command line \"" + line + "\"");
        wine::Program saver("Quorvane.scr", row.args);
        if (row.title.empty()) {
            EXPECT_EQ(saver.Wait(60), 0);
            EXPECT_TRUE(WindowsOf(saver.Pid()).empty());
            continue;
        }
        const std::string window = wine::WaitForWindow(saver, row.title, 60);
        ASSERT_FALSE(window.empty()) << "no window titled \"" << row.title << "\"";
        if (row.title == kSaverTitle) Key(window, "a");
        else CloseWindow(window);
        EXPECT_EQ(saver.Wait(60), 0);
    }
}

TEST(SaverWine, RunModeRollsTheStoredColourInABorderlessWindowAtTheCorner) {
    storeSettings("[Desktop]\r\nWallpaper=(None)\r\n" + block(0, 255, 0));
    wine::Program saver("Quorvane.scr", {"/s"});
    const std::string window = wine::WaitForWindow(saver, kSaverTitle, 60);
    ASSERT_FALSE(window.empty());
    const Geometry g = WindowGeometry(window);
    EXPECT_TRUE(g.viewable);
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, 0);
    EXPECT_EQ(g.width, 800);
    EXPECT_EQ(g.height, 600);
    for (int extent : FrameExtents(window)) EXPECT_EQ(extent, 0) << "the saver has no frame";

    // Line 0 climbs 3 pixels a tick from the bottom edge: the lines reach
    // mid-height within seconds. Every lit pixel is a shade of the stored
    // green, and one of them is near its full strength.
    Image first;
    int brightest = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (brightest < 200 && std::chrono::steady_clock::now() < deadline) {
        first = saverArea();
        for (auto p : first.rgb) brightest = std::max(brightest, static_cast<int>(Image::Green(p)));
    }
    EXPECT_GE(brightest, 200) << "no line came near mid-height in 60 s";
    int wrongColour = 0;
    for (auto p : first.rgb) wrongColour += Image::Red(p) != 0 || Image::Blue(p) != 0;
    EXPECT_EQ(wrongColour, 0) << "pixels that are not a shade of green (0, 255, 0)";
    EXPECT_GT(litPixels(first), 500);

    // It rolls: the lines stand elsewhere a moment later.
    Image later = saverArea();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (later.rgb == first.rgb && std::chrono::steady_clock::now() < until) later = saverArea();
    EXPECT_NE(later.rgb, first.rgb) << "the picture did not change";

    const Image shot = Screenshot();
    shot.SavePng(ShotPath("wine-saver.png"));
    // Beyond the window the desktop shows: the window is 800 x 600 only.
    EXPECT_NE(shot.Pixel(900, 300), 0u);
    EXPECT_NE(shot.Pixel(400, 700), 0u);

    Key(window, "a");
    EXPECT_EQ(saver.Wait(60), 0);
}

// Moving the mouse, however far, does not end it.
TEST(SaverWine, MovingTheMouseDoesNotEndIt) {
    storeSettings(block(255, 125, 80));
    wine::Program saver("Quorvane.scr", {"/s"});
    const std::string window = wine::WaitForWindow(saver, kSaverTitle, 60);
    ASSERT_FALSE(window.empty());
    Activate(window);
    for (const auto& [x, y] : {std::pair{10, 10}, std::pair{790, 590}, std::pair{400, 300}}) MoveMouse(x, y);
    EXPECT_EQ(saver.Wait(1), -1) << "a movement of the mouse ended it";
    Key(window, "a");
    EXPECT_EQ(saver.Wait(60), 0);
}

// Any key, a lone Shift among them, and any mouse button end it with status 0.
TEST(SaverWine, AKeyOrAButtonEndsIt) {
    storeSettings(block(255, 125, 80));
    for (const std::string input : {"key shift", "key Return", "click 1", "click 3"}) {
        SCOPED_TRACE(input);
        wine::Program saver("Quorvane.scr", {"/s"});
        const std::string window = wine::WaitForWindow(saver, kSaverTitle, 60);
        ASSERT_FALSE(window.empty());
        if (input.rfind("key ", 0) == 0) {
            Key(window, input.substr(4));
        } else {
            Activate(window);
            Click(400, 500, std::stoi(input.substr(6)));
        }
        EXPECT_EQ(saver.Wait(60), 0);
    }
}

// The saver's window takes the keyboard when it shows: with nothing
// activated by hand, the X input focus comes to it and a key pressed then
// ends it.
TEST(SaverWine, TakesTheKeyboardWhenItShows) {
    storeSettings(block(255, 125, 80));
    wine::Program saver("Quorvane.scr", {"/s"});
    const std::string window = wine::WaitForWindow(saver, kSaverTitle, 20);
    ASSERT_FALSE(window.empty());
    std::string focus;
    for (const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
         std::chrono::steady_clock::now() < giveUp;) {
        focus = Sh("xdotool getwindowfocus");
        while (!focus.empty() && (focus.back() == '\n' || focus.back() == ' ')) focus.pop_back();
        if (focus == window) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_EQ(focus, window) << "the saver's window never got the keyboard";
    Sh("xdotool key --clearmodifiers a");
    EXPECT_EQ(saver.Wait(20), 0) << "a key with the focus on the saver did not end it";
}
