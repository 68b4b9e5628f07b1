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

// Sleeps until `seconds` after the moment `since` (wall-clock microseconds).
void pauseUntil(long long since, double seconds) {
    const double left = seconds - (NowMicroseconds() - since) / 1e6;
    if (left > 0) Pause(left);
}

// Presses a key and waits for the daemon to end its modules. The daemon
// now and then misses a key sent right after it blanked the screens (its log
// shows no key press then); the key is sent again until the daemon has seen
// one, and from then on its modules must end.
bool keyEndsModules(const ScreenSaverDaemon& daemon) {
    for (int press = 0; press < 3; ++press) {
        Sh("xdotool key a");
        for (int i = 0; i < 100 && daemon.Log().find("KeyPress") == std::string::npos; ++i) Pause(0.02);
        if (daemon.Log().find("KeyPress") != std::string::npos) break;
    }
    for (int i = 0; i < 250 && !daemon.Modules().empty(); ++i) Pause(0.02);
    return daemon.Log().find("KeyPress") != std::string::npos && daemon.Modules().empty();
}

}  // namespace

TEST(DaemonE2e, ActivationShowsTheRollCentredInItsWindowAndAKeyEndsIt) {
    PrivateXServer server({"1280x1024x24"});
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    ScreenSaverDaemon daemon(server.Display(), kGreenBlock);
    ASSERT_TRUE(daemon.Ready()) << daemon.Log();

    const long long activated = daemon.Activate();
    const auto modules = daemon.WaitForModules(1, 1);
    pauseUntil(activated, 1.0);
    const Image shot = Screenshot();
    shot.SavePng(ShotPath("daemon.png"));
    ASSERT_EQ(modules.size(), 1u) << daemon.Log();
    EXPECT_EQ(modules[0].executable, daemon.StagedModule()) << "another quorvane than the staged one ran";
    ASSERT_EQ(shot.width, 1280);
    expectGreenRollCentred(shot, 639.5, "1 s after the activation");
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
    Pause(768 / 384.0 + 0.2);
    const Image smaller = Screenshot();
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
    auto modules = daemon.WaitForModules(2, 2);
    ASSERT_EQ(modules.size(), 2u) << daemon.Log();
    std::sort(modules.begin(), modules.end(), [](const auto& a, const auto& b) { return a.display < b.display; });
    EXPECT_EQ(modules[0].display, server.Display() + ".0");
    EXPECT_EQ(modules[1].display, server.Display() + ".1");
    EXPECT_NE(modules[0].window, modules[1].window);

    // Both draw from the start: neither waits for the other (a session bus
    // that one of them started once held the second screen black for 3 s).
    const auto paints = daemon.WaitForFirstPaints(2, 10);
    ASSERT_EQ(paints.size(), 2u) << "first frames painted: " << paints.size() << "\n" << daemon.Log();
    for (const pid_t bus : daemon.MessageBuses())
        ADD_FAILURE() << "a message bus was started for the display: " << std::to_string(bus) << " " << Sh("ps -o args= -p " + std::to_string(bus));
    const struct {
        int width;
        double centre;
    } screens[] = {{1280, 639.5}, {1024, 511.5}};
    for (int s = 0; s < 2; ++s) {
        const std::string screen = server.Display() + "." + std::to_string(s);
        // The lines come up from below the bottom edge, black at first.
        Image shot = ScreenshotOf(screen);
        for (int i = 0; i < 50 && GreenText(shot, 0, 0, shot.width, shot.height, 30).pixels <= 100; ++i)
            shot = ScreenshotOf(screen);
        if (s == 1) shot.SavePng(ShotPath("daemon-screen1.png"));
        ASSERT_EQ(shot.width, screens[s].width);
        expectGreenRollCentred(shot, screens[s].centre, "screen " + std::to_string(s));
    }
    EXPECT_TRUE(keyEndsModules(daemon)) << "a module process is left\n" << daemon.Log();
}
