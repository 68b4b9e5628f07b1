// The module under MATE's screen saver, which hands its modules only
// DISPLAY, HOME, PATH, LANG, DBUS_SESSION_BUS_ADDRESS and
// XSCREENSAVER_WINDOW: the lines and colour that "Quorvane /c" saved in a
// session with XDG_DATA_HOME set are the ones it shows. The dialog runs on
// the test's desktop (openbox), the daemon on an X server of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "tests/e2e/Daemon.h"
#include "tests/e2e/Module.h"
#include "tests/e2e/UserSandbox.h"

using namespace e2e;

namespace {

// The dialog's OK button, in its client area (pixels at 15 twips a pixel).
constexpr int kOkX = 328, kOkY = 28;

// A red block where the drive is without XDG_DATA_HOME: what the module
// would show if it missed the file the dialog saved.
const std::string kRedBlock =
    "[Screen Saver.OdrelCredits]\r\nRed one\r\nRed two\r\nRed three\r\nRed four\r\nRed five\r\nRed six\r\nRed seven\r\n"
    "255\r\n0\r\n0\r\n";

struct Colours {
    int green = 0, other = 0;  // bright green pixels; pixels with red or blue
};
Colours coloursOf(const Image& shot) {
    Colours c;
    for (auto p : shot.rgb) {
        if (Image::Green(p) > 150 && Image::Red(p) < 40 && Image::Blue(p) < 40) ++c.green;
        if (Image::Red(p) > 40 || Image::Blue(p) > 40) ++c.other;
    }
    return c;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

}  // namespace

TEST(MateE2e, TheModuleShowsWhatTheDialogSavedWithXdgDataHome) {
    UserSandbox user;
    ASSERT_TRUE(user.Ready()) << user.Problem();
    const std::string dataHome = user.Home() + "/xdg-data";
    user.WriteHomeFile(".local/share/quorvane/drive_c/Windows/Control.ini", kRedBlock);
    user.WriteHomeFile("xdg-data/.keep", "");

    // The user's session sets XDG_DATA_HOME; "Quorvane /c" there: the
    // colour bars to 0, 255, 0 from the keyboard (focus starts in the first
    // line; nine tabs reach the red bar), then OK.
    const char* desktop = std::getenv("DISPLAY");
    ASSERT_TRUE(desktop && *desktop) << "no desktop display";
    const std::string dialogBinary = BinDir() + "/Quorvane";
    const pid_t dialog = user.Start(dialogBinary + " /c",
                                    {{"DISPLAY", desktop}, {"XDG_DATA_HOME", dataHome}, {"LANG", "C.UTF-8"}}, "dialog.log");
    const std::string window = WaitForWindow(dialog, "Quorvane Setup", 30);
    ASSERT_FALSE(window.empty()) << "no settings dialog\n" << ReadFile(user.Home() + "/dialog.log");
    Key(window, "Tab Tab Tab Tab Tab Tab Tab Tab Tab Home Tab End Tab Home");
    const Geometry place = WindowGeometry(window);
    Click(place.x + kOkX, place.y + kOkY);
    ASSERT_EQ(user.Wait(dialog, 30), 0) << ReadFile(user.Home() + "/dialog.log");
    const std::string saved = ReadFile(dataHome + "/quorvane/drive_c/Windows/Control.ini");
    ASSERT_NE(saved.find("\r\n0\r\n255\r\n0\r\n"), std::string::npos) << "the dialog did not save green:\n" << saved;

    // MATE's screen saver on a server of its own, with Quorvane as its one theme.
    PrivateXServer server({"1024x768x24"});
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    const std::string bus = user.StartSessionBus();
    ASSERT_FALSE(bus.empty()) << "no session bus";
    const std::map<std::string, std::string> session = {
        {"DISPLAY", server.Display()},
        {"DBUS_SESSION_BUS_ADDRESS", bus},
        {"XDG_DATA_HOME", dataHome},
        {"XDG_DATA_DIRS", user.Stage() + "/share:/usr/share"},
        {"XDG_CURRENT_DESKTOP", "MATE"},
        {"LANG", "C.UTF-8"},
        {"NO_AT_BRIDGE", "1"},
    };
    for (const std::string& setting : {std::string("mode single"), std::string("themes \"['screensavers-quorvane']\""),
                                       std::string("lock-enabled false"), std::string("idle-activation-enabled false")})
        user.Run("gsettings set org.mate.screensaver " + setting, session);
    const pid_t daemon = user.Start("mate-screensaver --debug", session, "mate.log");
    ASSERT_TRUE(WaitFor(30, "mate-screensaver to answer --query", [&] {
        return user.Run("mate-screensaver-command --query", session).find("The screensaver is") != std::string::npos;
    })) << "mate-screensaver did not come up\n"
        << ReadFile(user.Home() + "/mate.log");
    user.Run("mate-screensaver-command --activate", session);

    std::vector<ProcessSeen> modules;
    ASSERT_TRUE(WaitFor(30, "a module on the display", [&] { return !(modules = ProcessesOnDisplay("quorvane", server.Display())).empty(); }))
        << "no module started\n" << ReadFile(user.Home() + "/mate.log");
    ASSERT_EQ(modules.size(), 1u);
    // Exactly the daemon's six variables: no XDG_DATA_HOME, no QUORVANE_DRIVE_C.
    std::set<std::string> names;
    for (const auto& var : modules[0].environment) names.insert(var.substr(0, var.find('=')));
    EXPECT_EQ(names, (std::set<std::string>{"DISPLAY", "HOME", "PATH", "LANG", "DBUS_SESSION_BUS_ADDRESS",
                                            "XSCREENSAVER_WINDOW"}))
        << joined(modules[0].environment);

    // The green lines climb into view and brighten towards mid-height;
    // nothing red is ever drawn.
    Image shot;
    Colours seen;
    const bool green = WaitFor(30, "green lines on the screen", [&] {
        shot = Screenshot(server.Display());
        seen = coloursOf(shot);
        return seen.green > 500 || seen.other > 0;
    });
    shot.SavePng(ShotPath("mate-green.png"));
    EXPECT_TRUE(green) << "no lines within 30 s";
    EXPECT_GT(seen.green, 500);
    EXPECT_EQ(seen.other, 0) << "a colour other than the saved green: the module read another settings file";
    const Extent text = GreenText(shot, 0, 0, shot.width, shot.height, 30);
    EXPECT_NEAR(text.Centre(), 511.5, 1.5) << "lines from x = " << text.left << " to " << text.right;

    // Deactivated, the daemon ends its module; then the daemon itself.
    user.Run("mate-screensaver-command --deactivate", session);
    EXPECT_TRUE(WaitFor(30, "no module on the display", [&] { return ProcessesOnDisplay("quorvane", server.Display()).empty(); }))
        << "the module is still running";
    user.Run("mate-screensaver-command --exit", session);
    EXPECT_GE(user.Wait(daemon, 30), 0) << "mate-screensaver did not end";
}
