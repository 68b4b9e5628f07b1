// QuorvaneWindow.exe under Wine: its small "Form1" window and its roll.
#include <gtest/gtest.h>

#include "tests/e2e/Desktop.h"
#include "tests/wine/Wine.h"

using namespace e2e;

TEST(WindowWine, FormOneRollsItsBuiltInLinesUntilClosed) {
    wine::Program program("QuorvaneWindow.exe", {"ignored", "/c"});
    const std::string window = wine::WaitForWindow(program, "Form1", 60);
    ASSERT_FALSE(window.empty()) << "no window titled \"Form1\"";
    const Geometry g = WindowGeometry(window);
    EXPECT_EQ(g.width, 457);
    EXPECT_EQ(g.height, 85);
    // The client area's corner at 60, 345 twips: 4, 23 pixels.
    EXPECT_EQ(g.x, 4);
    EXPECT_EQ(g.y, 23);
    const auto frame = FrameExtents(window);
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_GT(frame[2], 0) << "a title bar";
    EXPECT_EQ(Sh("xprop -id " + window + " _NET_WM_STATE").find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos)
        << "it has a taskbar button";

    // The lines climb one pixel a tick; at mid-height they show 50, 150, 255.
    Image view;
    bool nearFull = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!nearFull && std::chrono::steady_clock::now() < deadline) {
        view = GrabScreen(g.x, g.y, g.width, g.height);
        for (auto p : view.rgb) nearFull = nearFull || Image::Blue(p) >= 220;
    }
    EXPECT_TRUE(nearFull) << "no line came near mid-height";
    // Every lit pixel is a shade of that colour: blue the strongest, red the weakest.
    int offColour = 0;
    for (auto p : view.rgb)
        offColour += p != 0 && !(Image::Red(p) <= Image::Green(p) && Image::Green(p) <= Image::Blue(p));
    EXPECT_EQ(offColour, 0);
    Screenshot().SavePng(ShotPath("wine-window.png"));

    Image later = GrabScreen(g.x, g.y, g.width, g.height);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (later.rgb == view.rgb && std::chrono::steady_clock::now() < until)
        later = GrabScreen(g.x, g.y, g.width, g.height);
    EXPECT_NE(later.rgb, view.rgb) << "the roll did not move";

    // Keys and clicks do nothing; the close box ends it with status 0.
    Key(window, "a Escape");
    Click(g.x + 200, g.y + 40);
    EXPECT_EQ(program.Wait(1), -1) << "a key or a click ended it";
    CloseWindow(window);
    EXPECT_EQ(program.Wait(60), 0);
}
