#include "tests/e2e/Desktop.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace e2e {

namespace {
// An absent label and a real zero both give 0. atoi skips the blanks after the label and stops at
// the first non-digit, so "Width: 366" gives 366.
int field(const std::string& text, const std::string& label) {
    const auto at = text.find(label);
    if (at == std::string::npos) return 0;
    return std::atoi(text.c_str() + at + label.size());
}
}  // namespace

std::vector<std::string> ProgramEnvironment(const EnvChanges& changes) {
    // Set before the caller's changes, so a caller that names QT_QPA_PLATFORM itself still wins.
    EnvChanges all{{"QT_QPA_PLATFORM", std::nullopt}};  // a real window on the X server
    for (const auto& [name, value] : changes) all[name] = value;
    return EnvironmentWith(all);
}

namespace {
ProcessOptions withProgramEnvironment(const std::map<std::string, std::string>& env, ProcessOptions options) {
    options.env[std::string("QT_QPA_PLATFORM")] = std::nullopt;
    // Applied last: on the same name, `env` overrides what `options` brought along.
    for (const auto& [name, value] : env) options.env[name] = value;
    return options;
}
}  // namespace

Program::Program(const std::string& name, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env, const ProcessOptions& streams)
    : Process(BinDir() + "/" + name, args, withProgramEnvironment(env, streams)) {}

std::vector<std::string> WindowsOf(pid_t pid) {
    std::istringstream lines(Sh("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
    // xdotool now and then lists one window twice (seen with a module's window
    // inside another program's): each id once.
    std::vector<std::string> ids;
    for (std::string id; std::getline(lines, id);)
        if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    return ids;
}

std::vector<std::string> WaitForWindows(pid_t pid, double seconds) {
    std::vector<std::string> ids;
    WaitFor(seconds, "a window", [&] { return !(ids = WindowsOf(pid)).empty(); }, {}, 0.05);
    return ids;
}

std::string WaitForWindow(pid_t pid, const std::string& title, double seconds) {
    std::string found;
    WaitFor(seconds, "a window titled " + title, [&] {
        // The loop runs on after a match, so of several windows with this title the last one
        // listed is returned.
        for (const auto& id : WindowsOf(pid))
            if (WindowTitle(id) == title) found = id;
        return !found.empty();
    }, {}, 0.05);
    return found;
}

std::string WindowTitle(const std::string& window) {
    std::string title = Sh("xdotool getwindowname " + window + " 2>/dev/null");
    while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) title.pop_back();
    return title;
}

Geometry WindowGeometry(const std::string& window) {
    const std::string info = Sh("xwininfo -id " + window + " 2>/dev/null");
    Geometry g;
    g.x = field(info, "Absolute upper-left X:");
    g.y = field(info, "Absolute upper-left Y:");
    g.width = field(info, "Width:");
    g.height = field(info, "Height:");
    g.viewable = info.find("IsViewable") != std::string::npos;
    return g;
}

std::vector<int> FrameExtents(const std::string& window) {
    const std::string prop = Sh("xprop -id " + window + " _NET_FRAME_EXTENTS 2>/dev/null");
    std::vector<int> values;
    // "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 1" gives {1, 1, 20, 1}; a window without the
    // property has no "=" in the answer and gives an empty list.
    const auto eq = prop.find('=');
    if (eq == std::string::npos) return values;
    std::istringstream in(prop.substr(eq + 1));
    for (std::string part; std::getline(in, part, ',');) values.push_back(std::atoi(part.c_str()));
    return values;
}

bool HasFocus(const std::string& window) {
    const std::string focused = Sh("xdotool getwindowfocus 2>/dev/null");
    // Compared as numbers because ids may be written in decimal or, with base 0, as 0x hex.
    return std::strtoul(focused.c_str(), nullptr, 10) == std::strtoul(window.c_str(), nullptr, 0);
}

// The window manager gives the focus a moment after the activation, later
// on a busy machine, and keys sent before then go to whichever window had
// it. A window that has the focus already is left as it is: Wine's saver
// window, which the window manager does not manage and which takes the
// focus itself, never becomes the active window, and `windowactivate --sync`
// waited out its own 15 s for it in about half of the saver's starts.
void Activate(const std::string& window) {
    if (HasFocus(window)) return;
    Sh("xdotool windowactivate --sync " + window + " >/dev/null 2>&1");
    EXPECT_TRUE(WaitFor(30, "the window " + window + " to have the keyboard focus", [&] { return HasFocus(window); },
                        [] { return "the focus is on " + Sh("xdotool getwindowfocus 2>&1"); }, 0.05));
}

void Key(const std::string& window, const std::string& keys) {
    Activate(window);
    Sh("xdotool key --clearmodifiers " + keys);
}

void TypeText(const std::string& window, const std::string& text) {
    Activate(window);
    Sh("xdotool type --delay 20 " + ShellQuoted(text));
}

// Without --sync: it waits for a motion event, which never comes when the
// pointer already stands there. The server's own answer tells instead.
void MoveMouse(int x, int y) {
    Sh("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
    const std::string wanted = "x:" + std::to_string(x) + " y:" + std::to_string(y) + " ";
    WaitFor(30, "the pointer at " + wanted, [&] { return Sh("xdotool getmouselocation").rfind(wanted, 0) == 0; });
}

void Click(int x, int y, int button) {
    MoveMouse(x, y);
    Sh("xdotool click " + std::to_string(button));
}

void ClickControl(const Geometry& client, const Rect& control, int button) {
    Click(client.x + control.CentreX(), client.y + control.CentreY(), button);
}

// With -i, wmctrl takes the argument as a window id, not as a title to match.
void CloseWindow(const std::string& window) { Sh("wmctrl -i -c " + window); }

void ResizeWindow(const std::string& window, int width, int height) {
    Sh("xdotool windowsize --sync " + window + " " + std::to_string(width) + " " + std::to_string(height));
}

}  // namespace e2e
