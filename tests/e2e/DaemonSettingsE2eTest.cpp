// The X11 screen-saver daemon's own settings program with the package's
// files in their places: after the step of README.Debian it lists
// Quorvane, its Settings dialog offers "Show frame rate", and pressing Save
// keeps the module's entry in ~/.xscreensaver as it was ("quorvane
// --root"), with --fps added while the box is ticked. On an X server of the
// test's own with openbox, at 1024 x 768.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "tests/e2e/Daemon.h"
#include "tests/e2e/Module.h"
#include "tests/e2e/UserSandbox.h"

using namespace e2e;

namespace {

// Places in the settings program's windows (client areas), as GTK lays
// them out at this screen size and Debian's default theme.
struct Point {
    int x, y;
};
constexpr Point kSettingsButton{811, 540};  // main window: "Settings..."
constexpr Point kShowFrameRate{37, 57};     // the module's dialog: the check box
// The module's dialog: "Save", from the client area's bottom-right corner
// (GTK keeps the dialog's buttons there; the dialog's height changes while
// it lays out its wrapped text after it is mapped).
constexpr Point kSaveFromBottomRight{58, 20};

// ~/.xscreensaver as xscreensaver-settings writes it, with one program.
const std::string kPreferences =
    "# XScreenSaver Preferences File\n"
    "timeout:\t1:00:00\ncycle:\t\t0:00:00\nlock:\t\tFalse\nfade:\t\tFalse\nunfade:\t\tFalse\nsplash:\t\tFalse\n"
    "dpmsEnabled:\tFalse\nmode:\t\tone\nselected:\t0\n"
    "programs:\t\t\t\t\t\t\t\t      \\\n"
    "\t\t\t\tmaze --root\t\t\t\t    \\n\n"
    "\n";

// The commands of README.Debian that put the module in the list: the
// indented block that holds the sed line, one command a line.
std::string stepOf(const std::string& readme) {
    std::istringstream lines(readme);
    std::string block;
    bool hasSed = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("    ", 0) == 0) {
            block += line.substr(line.find_first_not_of(' ')) + "\n";
            hasSed = hasSed || line.find("sed -i 's/^programs:/") != std::string::npos;
        } else if (!line.empty()) {
            if (hasSed) return block;
            block.clear();
        }
    }
    return hasSed ? block : "";
}

// The daemon's defaults: its app-defaults file's "*key: value" lines (the
// programs list aside), each as it stands in ~/.xscreensaver.
std::vector<std::string> defaultSettings() {
    std::istringstream lines(ReadFile("/etc/X11/app-defaults/XScreenSaver"));
    std::vector<std::string> settings;
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("*", 0) == 0 && line.rfind("*programs:", 0) != 0) settings.push_back(line.substr(1));
    return settings;
}

// The entries of the programs list as the daemon reads it: the value of
// "programs:" runs on while a line ends with a backslash, and "\n" parts
// it into entries; each without the layout around it.
std::vector<std::string> programsOf(const std::string& preferences) {
    std::istringstream lines(preferences);
    std::string value;
    bool inList = false;
    for (std::string line; std::getline(lines, line);) {
        if (!inList && line.rfind("programs:", 0) != 0) continue;
        if (!inList) line.erase(0, 9);
        inList = true;
        const bool continues = !line.empty() && line.back() == '\\';
        value += continues ? line.substr(0, line.size() - 1) : line;
        if (!continues) break;
    }
    std::vector<std::string> entries;
    for (std::size_t start = 0; start <= value.size();) {
        const auto end = value.find("\\n", start);
        std::string entry = value.substr(start, end == std::string::npos ? std::string::npos : end - start);
        entry.erase(0, entry.find_first_not_of(" \t"));
        entry.erase(entry.find_last_not_of(" \t") + 1);
        if (!entry.empty()) entries.push_back(entry);
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return entries;
}

// The module's entry in that list, or "".
std::string entryOf(const std::string& preferences) {
    for (const auto& entry : programsOf(preferences))
        if (entry.find("quorvane") != std::string::npos) return entry;
    return "";
}

struct Window {
    std::string id;
    Geometry place;
};

// The visible window of the process whose width is within [minWidth, maxWidth].
Window windowOf(pid_t pid, int minWidth, int maxWidth) {
    for (const auto& id : WindowsOf(pid)) {
        const Geometry g = WindowGeometry(id);
        if (g.viewable && g.width >= minWidth && g.width <= maxWidth) return {id, g};
    }
    return {};
}

void clickIn(const Window& window, Point p) { Click(window.place.x + p.x, window.place.y + p.y); }

Point saveIn(const Window& dialog) {
    return {dialog.place.width - kSaveFromBottomRight.x, dialog.place.height - kSaveFromBottomRight.y};
}

// The darkest pixel (its red, green and blue summed) of the screen's part
// `dx` to the left and right and `dy` above and below a point of the
// window: a control's text drawn there is near black while it takes clicks
// and grey while it is insensitive.
int darkestAround(const Window& window, Point p, int dx, int dy, const std::string& display) {
    const Image part = GrabScreen(window.place.x + p.x - dx, window.place.y + p.y - dy, 2 * dx, 2 * dy, display);
    int darkest = 3 * 255;
    for (auto pixel : part.rgb) darkest = std::min(darkest, Image::Red(pixel) + Image::Green(pixel) + Image::Blue(pixel));
    return darkest;
}
constexpr int kBlackText = 300;  // GTK's text #2e3436 sums to 144, its insensitive #8b8e8f to 412

// Waits until the dialog's Save button takes clicks: GTK makes it
// sensitive once it has handled the click on the check box, and a click
// that comes before then is lost.
// The dialog as it stands then, to click Save in.
::testing::AssertionResult saveTakesClicks(pid_t settings, Window& dialog, const std::string& display) {
    int darkest = 0;
    return WaitFor(30, "Save to take clicks", [&] {
        if (const Window now = windowOf(settings, 250, 600); !now.id.empty()) dialog = now;
        return (darkest = darkestAround(dialog, saveIn(dialog), 20, 6, display)) < kBlackText;
    },
                   [&] {
                       Screenshot(display).SavePng(ShotPath("daemon-settings-save-insensitive.png"));
                       return "its darkest pixel sums to " + std::to_string(darkest) + "; the dialog's client area at " +
                              std::to_string(dialog.place.x) + ", " + std::to_string(dialog.place.y) + ", " +
                              std::to_string(dialog.place.width) + " x " + std::to_string(dialog.place.height);
                   }, 0.1);
}

// Waits until the dialog shows its check box's label: drawn, its controls take clicks.
::testing::AssertionResult dialogDrawn(const Window& dialog, const std::string& display) {
    int darkest = 0;
    return WaitFor(30, "the dialog's check box drawn",
                   [&] { return (darkest = darkestAround(dialog, {kShowFrameRate.x + 60, kShowFrameRate.y}, 40, 6, display)) < kBlackText; },
                   [&] { return "its label's darkest pixel sums to " + std::to_string(darkest); }, 0.1);
}

int yellowIn(const Image& shot) {
    int yellow = 0;
    for (auto p : shot.rgb) yellow += Image::Red(p) > 200 && Image::Green(p) > 200 && Image::Blue(p) < 60;
    return yellow;
}

}  // namespace

TEST(DaemonSettingsE2e, ListsQuorvaneAndSaveKeepsItsEntry) {
    UserSandbox user;
    ASSERT_TRUE(user.Ready()) << user.Problem();
    const std::string readme = ReadFile(user.Stage() + "/share/doc/quorvane/README.Debian");
    const std::string step = stepOf(readme);
    ASSERT_FALSE(step.empty()) << "README.Debian gives no step:\n" << readme;
    user.WriteHomeFile(".xscreensaver", kPreferences);
    // The commands as typed in the user's shell, one after the other; typed
    // again, they change nothing.
    user.WriteHomeFile("step.sh", step);
    const std::string typed = "sh " + user.Home() + "/step.sh";
    user.Run(typed, {});
    user.Run(typed, {});
    const std::string before = ReadFile(user.Home() + "/.xscreensaver");
    ASSERT_EQ(programsOf(before), (std::vector<std::string>{"quorvane --root", "maze --root"})) << before;
    // Where there is no ~/.xscreensaver yet, the step makes it from the
    // daemon's defaults, every setting as the daemon would have it.
    const std::string fresh = user.Home() + "/fresh";
    user.WriteHomeFile("fresh/.keep", "");
    user.Run(typed, {{"HOME", fresh}});
    const std::string made = ReadFile(fresh + "/.xscreensaver");
    const std::vector<std::string> madePrograms = programsOf(made);
    ASSERT_GE(madePrograms.size(), 2u) << made;
    EXPECT_EQ(madePrograms[0], "quorvane --root") << made;
    EXPECT_EQ(madePrograms[1], "maze --root") << made;
    const std::vector<std::string> defaults = defaultSettings();
    ASSERT_FALSE(defaults.empty()) << "no settings in the daemon's app-defaults file";
    for (const std::string& setting : defaults)
        EXPECT_NE(made.find("\n" + setting + "\n"), std::string::npos) << "not kept: " << setting;
    // The same step on a file written by hand, its first entry on the
    // programs: line itself.
    const std::string byHand = user.Home() + "/by-hand";
    user.WriteHomeFile("by-hand/.xscreensaver", "mode:\tone\nprograms:\tmaze --root \\n\n\nlock:\tFalse\n");
    user.Run(typed, {{"HOME", byHand}});
    const std::string edited = ReadFile(byHand + "/.xscreensaver");
    EXPECT_EQ(programsOf(edited), (std::vector<std::string>{"quorvane --root", "maze --root"})) << edited;
    EXPECT_NE(edited.find("\nlock:\tFalse\n"), std::string::npos) << edited;

    PrivateXServer server({"1024x768x24"});
    ASSERT_TRUE(server.Running()) << "Xvfb did not start";
    const std::string bus = user.StartSessionBus();
    ASSERT_FALSE(bus.empty());
    const std::map<std::string, std::string> env = {
        {"DISPLAY", server.Display()}, {"DBUS_SESSION_BUS_ADDRESS", bus}, {"LANG", "C.UTF-8"}, {"NO_AT_BRIDGE", "1"}};
    const pid_t wm = user.Start("openbox", env, "openbox.log");
    ASSERT_TRUE(WaitFor(30, "openbox on the root window", [&] { return Sh("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null").find("window id") != std::string::npos; }))
        << "openbox did not start";
    const pid_t daemon = user.Start("xscreensaver -no-splash", env, "xscreensaver.log");
    ASSERT_TRUE(WaitFor(30, "xscreensaver to answer -version", [&] { return Sh("xscreensaver-command -version >/dev/null 2>&1 && echo up") == "up\n"; }))
        << ReadFile(user.Home() + "/xscreensaver.log");
    const pid_t settings = user.Start("xscreensaver-settings", env, "settings.log");

    // Listed and selected: its preview runs the module.
    Window main;
    ASSERT_TRUE(WaitFor(30, "the settings window", [&] { return !(main = windowOf(settings, 900, 2000)).id.empty(); }))
        << "no settings window\n" << ReadFile(user.Home() + "/settings.log");
    EXPECT_TRUE(WaitFor(30, "a module on the display", [&] { return !ProcessesOnDisplay("quorvane", server.Display()).empty(); }))
        << "the preview does not run the module\n" << ReadFile(user.Home() + "/settings.log");

    // Its Settings dialog: "Show frame rate", ticked and saved.
    clickIn(main, kSettingsButton);
    Window dialog;
    ASSERT_TRUE(WaitFor(30, "the Settings dialog", [&] { return !(dialog = windowOf(settings, 250, 600)).id.empty(); }))
        << "no Settings dialog";
    ASSERT_TRUE(dialogDrawn(dialog, server.Display()));
    Screenshot(server.Display()).SavePng(ShotPath("daemon-settings-dialog.png"));
    clickIn(dialog, kShowFrameRate);
    std::string after;
    ASSERT_TRUE(saveTakesClicks(settings, dialog, server.Display()));
    clickIn(dialog, saveIn(dialog));
    EXPECT_TRUE(WaitFor(30, "the entry with --fps saved", [&] { return entryOf(after = ReadFile(user.Home() + "/.xscreensaver")) == "quorvane --root --fps"; }))
        << "after ticking Show frame rate and Save:\n" << after;

    // The preview now shows the frame rate in its bottom-left corner.
    Image shot;
    EXPECT_TRUE(WaitFor(30, "a frame rate in the preview", [&] { return yellowIn(shot = Screenshot(server.Display())) > 50; }))
        << "no frame rate in the preview";
    shot.SavePng(ShotPath("daemon-settings-fps.png"));

    // Unticked and saved again: the entry is as it was before.
    ASSERT_TRUE(WaitFor(30, "the dialog to close", [&] { return windowOf(settings, 250, 600).id.empty(); })) << "the dialog stayed open";
    clickIn(main, kSettingsButton);
    ASSERT_TRUE(WaitFor(30, "the Settings dialog again", [&] { return !(dialog = windowOf(settings, 250, 600)).id.empty(); }));
    ASSERT_TRUE(dialogDrawn(dialog, server.Display()));
    clickIn(dialog, kShowFrameRate);
    ASSERT_TRUE(saveTakesClicks(settings, dialog, server.Display()));
    clickIn(dialog, saveIn(dialog));
    EXPECT_TRUE(WaitFor(30, "the entry as it was before", [&] { return entryOf(after = ReadFile(user.Home() + "/.xscreensaver")) == entryOf(before); }))
        << "before:\n" << before << "\nafter:\n" << after;
    WriteFile(ShotPath("xscreensaver-before.txt"), before);
    WriteFile(ShotPath("xscreensaver-after.txt"), after);

    user.Stop(settings);
    Sh("xscreensaver-command -exit >/dev/null 2>&1");
    EXPECT_GE(user.Wait(daemon, 30), 0) << "the daemon did not end";
    user.Stop(wm);
    EXPECT_TRUE(WaitFor(30, "no module on the display", [&] { return ProcessesOnDisplay("quorvane", server.Display()).empty(); }))
        << "a module is left";
}
