// The module under the real X11 screen-saver daemon, as a user sets it up:
// the staged module with --root as its only program, activated with xscreensaver-command, ended by
// a key; on an X server of the test's own at 1280 x 1024.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "tests/e2e/Daemon.h"
#include "tests/e2e/Module.h"

using namespace e2e;

namespace {

const std::string kGreenBlock =
    "[Screen Saver.OdrelCredits]\r\nFirst line\r\nThe second line\r\nThird\r\nA rather longer fourth line\r\n"
    "Fifth\r\nSixth\r\nSeventh\r\n0\r\n255\r\n0\r\n";

unsigned long idOf(const std::string& text) { return std::strtoul(text.c_str(), nullptr, 0); }

// The lines stand on the screen, green only, centred on `centre`.
void expectGreenRollCentred(const Image& shot, double centre, const std::string& what) {
    const Extent text = GreenText(shot, 0, 0, shot.width, shot.height, 30);
    EXPECT_GT(text.pixels, 100) << what << ": no lines";
    EXPECT_NEAR(text.Centre(), centre, 1.5) << what << ": lines from x = " << text.left << " to " << text.right;
    int otherColours = 0;
    for (auto p : shot.rgb) otherColours += Image::Red(p) > 40 || Image::Blue(p) > 40;
    EXPECT_EQ(otherColours, 0) << what << ": the stored colour is pure green, on black";
}

// A screenshot of the display's screen once the lines stand on it, taken by
// the deadline (the last one taken at the deadline when they do not).
Image shotOnceTheRollShows(const std::string& display, double seconds) {
    Image shot;
    int pixels = 0;
    WaitFor(seconds, "the lines on " + display, [&] {
        shot = Screenshot(display);
        return (pixels = GreenText(shot, 0, 0, shot.width, shot.height, 30).pixels) > 100;
    }, [&] { return std::to_string(pixels) + " green pixels"; }, 0.1);  // a screen at a time: little load on the server
    return shot;
}

// The topmost row with a pixel of green text, or -1.
int topGreenRow(const Image& shot) {
    for (int row = 0; row < shot.height; ++row)
        if (GreenText(shot, 0, row, shot.width, 1, 30).pixels > 0) return row;
    return -1;
}

// Presses a key and waits for the daemon to end its modules. The daemon
// now and then misses a key sent right after it blanked the screens (its log
// shows no key press then); the key is sent again until the daemon has seen
// one, and from then on its modules must end.
// A key is pressed again every 5 s until the modules end, for at most
// 30 s: the daemon may log a key that comes in its first moment after the
// activation and still not unblank for it.
bool keyEndsModules(const ScreenSaverDaemon& daemon) {
    const auto keySeen = [&] { return daemon.Log().find("KeyPress") != std::string::npos; };
    const auto ended = [&] { return daemon.Modules().empty(); };
    for (int press = 0; press < 6 && !ended(); ++press) {
        Sh("xdotool key a");
        WaitFor(5, "the modules to end after a key", ended);
    }
    return keySeen() && ended();
}

}  // namespace

TEST(DaemonE2e, ActivationShowsTheRollCentredInItsWindowAndAKeyEndsIt) {
    PrivateXServer server({"1280x1024x24"});
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    ScreenSaverDaemon daemon(server.Display(), kGreenBlock);
    ASSERT_TRUE(daemon.Ready()) << daemon.Log();

    const long long activated = daemon.Activate();
    const auto modules = daemon.WaitForModules(1, 30);
    // How soon the first frame comes is a figure (recorded below), not a
    // deadline: a loaded machine takes longer.
    const Image shot = shotOnceTheRollShows(server.Display(), 30);
    shot.SavePng(ShotPath("daemon.png"));
    ASSERT_EQ(modules.size(), 1u) << daemon.Log();
    EXPECT_EQ(modules[0].executable, daemon.StagedModule()) << "another quorvane than the staged one ran";
    ASSERT_EQ(shot.width, 1280);
    expectGreenRollCentred(shot, 639.5, "after the activation");
    const auto paints = daemon.FirstPaints();
    ASSERT_EQ(paints.size(), 1u);
    RecordProperty("activation_to_first_frame_ms", std::to_string((paints[0] - activated) / 1000));

    // It draws inside the daemon's window: no window of its own. (The daemon
    // marks its own window with the module's process id too.)
    int inside = 0;
    for (const auto& window : WindowsOf(modules[0].pid)) {
        if (idOf(window) == idOf(modules[0].window)) continue;
        EXPECT_EQ(idOf(ParentOf(window)), idOf(modules[0].window)) << "a window of its own: " << window;
        const Geometry g = WindowGeometry(window);
        EXPECT_EQ(g.width, 1280);
        EXPECT_EQ(g.height, 1024);
        ++inside;
    }
    EXPECT_EQ(inside, 1) << "the module's window inside the daemon's";

    // A smaller screen: the daemon shrinks its window, the roll starts again centred.
    Sh("xrandr --newmode 1024x768 60 1024 1024 1024 1024 768 768 768 768 && xrandr --addmode screen 1024x768 && "
       "xrandr --output screen --mode 1024x768");
    // Line 0 climbs from the new bottom edge to mid-height.
    Image smaller;
    int top = -1;
    EXPECT_TRUE(WaitFor(30, "line 0 at mid-height of the smaller screen", [&] {
        smaller = Screenshot();
        top = topGreenRow(smaller);
        return smaller.width == 1024 && top >= 0 && top <= 768 / 2;
    }, [&] { return "a screen " + std::to_string(smaller.width) + " wide, its top line at row " + std::to_string(top); }));
    ASSERT_EQ(smaller.width, 1024) << "xrandr did not change the screen size";
    expectGreenRollCentred(smaller, 511.5, "after the change to 1024 x 768");
    EXPECT_EQ(GreenText(smaller, 0, 0, smaller.width, 768 / 2 - 40, 30).pixels, 0) << "the roll did not restart";
    EXPECT_EQ(daemon.Modules().size(), 1u);

    EXPECT_TRUE(keyEndsModules(daemon)) << "a module process is left\n" << daemon.Log();
}

TEST(DaemonE2e, TwoScreensGetAModuleEachCentredOnItsOwnScreen) {
    PrivateXServer server({"1280x1024x24", "1024x768x24"});
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    ScreenSaverDaemon daemon(server.Display(), kGreenBlock);
    ASSERT_TRUE(daemon.Ready()) << daemon.Log();

    daemon.Activate();
    auto modules = daemon.WaitForModules(2, 30);
    ASSERT_EQ(modules.size(), 2u) << daemon.Log();
    std::sort(modules.begin(), modules.end(), [](const auto& a, const auto& b) { return a.display < b.display; });
    EXPECT_EQ(modules[0].display, server.Display() + ".0");
    EXPECT_EQ(modules[1].display, server.Display() + ".1");
    EXPECT_NE(modules[0].window, modules[1].window);

    // Both draw from the start: neither waits for the other (a session bus
    // that one of them started once held the second screen black for 3 s).
    const auto paints = daemon.WaitForFirstPaints(2, 30);
    ASSERT_EQ(paints.size(), 2u) << "first frames painted: " << paints.size() << "\n" << daemon.Log();
    for (const pid_t bus : daemon.MessageBuses())
        ADD_FAILURE() << "a message bus was started for the display: " << std::to_string(bus) << " " << Sh("ps -o args= -p " + std::to_string(bus));
    const struct {
        int width;
        double centre;
    } screens[] = {{1280, 639.5}, {1024, 511.5}};
    for (int s = 0; s < 2; ++s) {
        // The lines come up from below the bottom edge, black at first.
        const Image shot = shotOnceTheRollShows(server.Screen(s), 30);
        if (s == 1) shot.SavePng(ShotPath("daemon-screen1.png"));
        ASSERT_EQ(shot.width, screens[s].width);
        expectGreenRollCentred(shot, screens[s].centre, "screen " + std::to_string(s));
    }
    EXPECT_TRUE(keyEndsModules(daemon)) << "a module process is left\n" << daemon.Log();
}
