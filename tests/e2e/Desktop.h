#pragma once
// End-to-end helpers: run the built programs on a real X server (Xvfb with a
// window manager), find their windows, press keys and buttons with xdotool,
// close windows with wmctrl.
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/support/Controls.h"
#include "tests/e2e/support/Files.h"
#include "tests/e2e/support/Process.h"
#include "tests/e2e/support/Screenshot.h"
#include "tests/e2e/support/Traces.h"
#include "tests/e2e/support/WaitFor.h"

namespace e2e {

// The test's environment for a program it starts, as NAME=value texts:
// without QT_QPA_PLATFORM (a real window on the X server), with `changes`
// made (a value sets a variable, nullopt removes it).
std::vector<std::string> ProgramEnvironment(const EnvChanges& changes);

// One of the built programs (build/bin/<name>), with a real window on the X
// server: the test's environment without QT_QPA_PLATFORM, `env` added.
class Program : public Process {
public:
    Program(const std::string& name, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env = {}, const ProcessOptions& streams = {});
};

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
};

// The ids of the mapped windows of the process (empty after `seconds`).
std::vector<std::string> WaitForWindows(pid_t pid, double seconds);
// The id of the first window of the process whose title is `title`, or "".
std::string WaitForWindow(pid_t pid, const std::string& title, double seconds);
std::vector<std::string> WindowsOf(pid_t pid);
std::string WindowTitle(const std::string& window);
// The client area's place on the screen and size (xwininfo).
Geometry WindowGeometry(const std::string& window);
// The decorations around the client area: left, right, top, bottom (_NET_FRAME_EXTENTS).
std::vector<int> FrameExtents(const std::string& window);
// Whether the window has the keyboard focus (the window manager gives it a
// moment after mapping it).
bool HasFocus(const std::string& window);
// Gives the window the keyboard focus, unless it has it, and waits until it has.
void Activate(const std::string& window);

void Key(const std::string& window, const std::string& keys);  // xdotool key names: "shift", "a", "Return"
void TypeText(const std::string& window, const std::string& text);
// Moves the pointer and waits until the server has it there.
void MoveMouse(int x, int y);
void Click(int x, int y, int button = 1);
// A click on the middle of a control of a window whose client area stands at `client`.
void ClickControl(const Geometry& client, const Rect& control, int button = 1);
void CloseWindow(const std::string& window);  // as its close box does (wmctrl -c)
void ResizeWindow(const std::string& window, int width, int height);

}  // namespace e2e
