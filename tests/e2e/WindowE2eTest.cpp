// QuorvaneWindow as a user meets it, on a real X server with a window manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/Desktop.h"

using namespace e2e;

namespace {

// The client area's design place and size: 60, 345 and 6855 x 1275 twips
// at 15 twips a pixel.
constexpr int kLeft = 4, kTop = 23, kWidth = 457, kHeight = 85;
// The lines share the left edge 457 / 2 - 417 / 2 pixels into the client area.
constexpr int kSharedLeft = 20;

// QuorvaneWindow with its ticks traced into a file of the test's own.
struct Started {
    explicit Started(const std::vector<std::string>& args = {})
        : ticks(MakeTempDir() + "/ticks"), program("QuorvaneWindow", args, {{"QUORVANE_TRACE_TICKS", ticks}}) {}
    // Waits until the roll has run `seconds` (64 ticks a second) since it began.
    ::testing::AssertionResult RanFor(double seconds) {
        return WaitForTicks(ticks, static_cast<std::size_t>(seconds * 64), seconds + 30);
    }
    std::string ticks;
    Program program;
};

std::string startedWindow(Program& program) { return WaitForWindow(program.Pid(), "Form1", 30); }

// What the client area shows, read from a screenshot of the whole screen.
struct ClientShot {
    int lit = 0;        // pixels that are not black
    int bluish = 0;     // of those, the ones in the built-in colour's shades
    int leftmost = -1;  // the leftmost column, from the client's left edge, that is not black
    int lowest = -1;    // the lowest row, from the client's top edge, that is not black
};

ClientShot shoot(const Geometry& g, const std::string& saveAs = "") {
    const Image shot = Screenshot();
    if (!saveAs.empty()) shot.SavePng(saveAs);
    ClientShot seen;
    for (int y = std::max(g.y, 0); y < std::min(g.y + g.height, shot.height); ++y)
        for (int x = std::max(g.x, 0); x < std::min(g.x + g.width, shot.width); ++x) {
            const auto p = shot.Pixel(x, y);
            if (p == 0) continue;
            ++seen.lit;
            // Red 50, green 150, blue 255, faded towards black and blended
            // with it at the edges of the letters: blue >= green >= red.
            if (Image::Blue(p) >= Image::Green(p) && Image::Green(p) >= Image::Red(p)) ++seen.bluish;
            if (seen.leftmost < 0 || x - g.x < seen.leftmost) seen.leftmost = x - g.x;
            seen.lowest = std::max(seen.lowest, y - g.y);
        }
    return seen;
}

// The left edge a line centred on its own width would have instead; the
// widest built-in line is more than 300 pixels wide.
constexpr int kNotCentred = kSharedLeft + 10;

}  // namespace

TEST(WindowE2e, ShowsTheRollInAFramedForm1WindowAtItsDesignPlace) {
    Started started;
    Program& program = started.program;
    const std::string window = startedWindow(program);
    ASSERT_FALSE(window.empty()) << "no window titled Form1";
    const Geometry g = WindowGeometry(window);
    EXPECT_TRUE(g.viewable);
    EXPECT_EQ(g.width, kWidth);
    EXPECT_EQ(g.height, kHeight);
    EXPECT_EQ(g.x, kLeft);
    EXPECT_EQ(g.y, kTop);
    // A frame with a title bar, a taskbar button, and the frame's buttons.
    const std::vector<int> frame = FrameExtents(window);
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_GT(frame[0] + frame[1] + frame[2] + frame[3], 0);
    EXPECT_GT(frame[2], frame[3]) << "a title bar above the client area";
    EXPECT_EQ(Sh("xprop -id " + window + " _NET_WM_STATE").find("SKIP_TASKBAR"), std::string::npos);
    const std::string actions = Sh("xprop -id " + window + " _NET_WM_ALLOWED_ACTIONS");
    for (const char* action : {"_NET_WM_ACTION_RESIZE", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_MAXIMIZE_HORZ",
                               "_NET_WM_ACTION_CLOSE"})
        EXPECT_NE(actions.find(action), std::string::npos) << action;

    // About a second in, the first lines are climbing through the view.
    EXPECT_TRUE(started.RanFor(1.0));
    const ClientShot seen = shoot(g, ShotPath("window.png"));
    EXPECT_GT(seen.lit, 200) << "no text in the window";
    EXPECT_GT(seen.bluish, seen.lit * 95 / 100) << "the text is in shades of the built-in blue";
    EXPECT_GE(seen.leftmost, kSharedLeft);
    EXPECT_LT(seen.leftmost, kNotCentred);
    EXPECT_TRUE(program.Running());
}

TEST(WindowE2e, KeysAndClicksChangeNothing) {
    Program program("QuorvaneWindow", {});
    const std::string window = startedWindow(program);
    ASSERT_FALSE(window.empty());
    const Geometry g = WindowGeometry(window);
    // After each key or click, the roll moving on twice: the program has read it.
    for (const char* key : {"Escape", "Return", "space", "a", "shift", "Control_L", "F4", "Left"}) {
        Key(window, key);
        EXPECT_TRUE(WaitForNewPictures(g.x, g.y, g.width, g.height, 2, 30)) << key;
        EXPECT_TRUE(program.Running()) << key;
    }
    // Each click at a place of its own: moving the pointer onto the place
    // it already has waits in vain for it to move.
    for (const int button : {1, 2, 3}) {
        Click(g.x + 30 * button, g.y + 40, button);
        EXPECT_TRUE(WaitForNewPictures(g.x, g.y, g.width, g.height, 2, 30)) << "button " << button;
        EXPECT_TRUE(program.Running()) << "button " << button;
    }
    ASSERT_TRUE(program.Running());
    EXPECT_EQ(WindowTitle(window), "Form1");
    const Geometry after = WindowGeometry(window);
    EXPECT_EQ(after.width, kWidth);
    EXPECT_EQ(after.height, kHeight);
    EXPECT_TRUE(after.viewable);
    const ClientShot seen = shoot(after);
    EXPECT_GT(seen.lit, 0) << "the roll goes on";
    CloseWindow(window);
    EXPECT_EQ(program.Wait(30), 0);
}

TEST(WindowE2e, ArgumentsChangeNothing) {
    const std::vector<std::vector<std::string>> cases = {
        {"/c"},
        {"/p"},
        {"/s", "extra words"},
        // The toolkit's own options are arguments like any other.
        {"-title", "Other", "-geometry", "200x50+300+300"},
        {"-reverse", "-style", "windows"},
    };
    for (const auto& args : cases) {
        std::string text;
        for (const auto& a : args) text += a + " ";
        SCOPED_TRACE(text);
        Started started(args);
        Program& program = started.program;
        const std::string window = startedWindow(program);
        ASSERT_FALSE(window.empty()) << "no window titled Form1";
        const Geometry g = WindowGeometry(window);
        EXPECT_EQ(g.width, kWidth);
        EXPECT_EQ(g.height, kHeight);
        EXPECT_EQ(g.x, kLeft);
        EXPECT_EQ(g.y, kTop);
        EXPECT_EQ(WindowsOf(program.Pid()).size(), 1u) << "one window, no dialog";
        EXPECT_TRUE(started.RanFor(1.0));
        const ClientShot seen = shoot(g);
        EXPECT_GT(seen.lit, 200);
        EXPECT_GE(seen.leftmost, kSharedLeft);
        EXPECT_LT(seen.leftmost, kNotCentred);
        EXPECT_TRUE(program.Running());
        CloseWindow(window);
        EXPECT_EQ(program.Wait(30), 0);
    }
}

TEST(WindowE2e, ResizingAndMaximisingDoNotRestartTheRoll) {
    Started started;
    Program& program = started.program;
    const std::string window = startedWindow(program);
    ASSERT_FALSE(window.empty());
    EXPECT_TRUE(started.RanFor(0.5));
    // A restart would centre every line on its own text in the new width,
    // far right of the shared left edge; the roll keeps that edge instead,
    // and lines returning at the bottom come back at the new bottom edge.
    struct Step {
        const char* name;
        std::string command;
    };
    const Step steps[] = {
        {"resized", "xdotool windowsize --sync " + window + " 600 200"},
        {"maximised", "wmctrl -i -r " + window + " -b add,maximized_vert,maximized_horz"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const Geometry before = WindowGeometry(window);
        Sh(step.command);
        // Grown, and standing still: the window manager may place and size
        // it in more than one step.
        Geometry g = before;
        WaitFor(30, "the window to grow and stand still", [&] {
            const Geometry last = g;
            g = WindowGeometry(window);
            return g.width != before.width && g.x == last.x && g.y == last.y && g.width == last.width &&
                   g.height == last.height;
        }, {}, 0.05);
        ASSERT_GT(g.width, before.width);
        ASSERT_GT(g.height, before.height);
        // Drawn at its new size: the roll has moved on twice there since.
        EXPECT_TRUE(WaitForNewPictures(g.x, g.y, g.width, g.height, 2, 30));
        // Screenshots until a line has come back below the old bottom edge,
        // each one with text showing the shared left edge.
        int shots = 0, shotsWithText = 0, lowest = -1;
        WaitFor(30, "a line back at the new bottom edge", [&] {
            const ClientShot seen = shoot(g);
            ++shots;
            if (seen.lit > 0) {
                ++shotsWithText;
                lowest = std::max(lowest, seen.lowest);
                EXPECT_GE(seen.leftmost, kSharedLeft) << "shot " << shots;
                EXPECT_LT(seen.leftmost, kNotCentred) << "shot " << shots;
            }
            return shotsWithText >= 3 && lowest > kHeight + 20;
        }, {}, 0.2);
        EXPECT_GE(shotsWithText, 3);
        EXPECT_GT(lowest, kHeight + 20) << "the roll runs through the whole new height";
        EXPECT_TRUE(program.Running());
    }
    CloseWindow(window);
    EXPECT_EQ(program.Wait(30), 0);
}

TEST(WindowE2e, MinimisingAndRestoringKeepItRunning) {
    Started started;
    Program& program = started.program;
    const std::string window = startedWindow(program);
    ASSERT_FALSE(window.empty());
    const Geometry shown = WindowGeometry(window);
    Sh("xdotool windowminimize --sync " + window);
    EXPECT_NE(Sh("xprop -id " + window + " WM_STATE").find("Iconic"), std::string::npos);
    // Ticks go on in a view without height: a second of them, traced after the minimising.
    EXPECT_TRUE(WaitForTicks(started.ticks, 64, 30, MonotonicMicroseconds()));
    ASSERT_TRUE(program.Running());
    Sh("wmctrl -i -a " + window);
    Geometry g;
    // Back where it was (the window manager moves it there on its way back).
    WaitFor(30, "the window back in view", [&] {
        g = WindowGeometry(window);
        return g.viewable && g.x == shown.x && g.y == shown.y;
    });
    ASSERT_TRUE(g.viewable);
    EXPECT_EQ(g.width, kWidth);
    EXPECT_EQ(g.height, kHeight);
    int lit = 0;
    WaitFor(30, "the roll in the window", [&] { return (lit = shoot(g).lit) > 0; }, {}, 0.1);
    EXPECT_GT(lit, 0) << "the roll is back in view";
    EXPECT_TRUE(program.Running());
    CloseWindow(window);
    EXPECT_EQ(program.Wait(30), 0);
}

TEST(WindowE2e, ClosingTheWindowEndsTheProgram) {
    struct Way {
        const char* name;
        void (*close)(const std::string& window);
    };
    const Way ways[] = {
        {"close box", [](const std::string& window) { CloseWindow(window); }},
        {"close key", [](const std::string& window) { Key(window, "alt+F4"); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        Started started;
        Program& program = started.program;
        const std::string window = startedWindow(program);
        ASSERT_FALSE(window.empty());
        // Running, its window managed and given the focus.
        EXPECT_TRUE(started.RanFor(0.1));
        EXPECT_TRUE(WaitFor(30, "the window to have the focus", [&] { return HasFocus(window); }));
        ASSERT_TRUE(program.Running());
        way.close(window);
        EXPECT_EQ(program.Wait(30), 0);
    }
}
