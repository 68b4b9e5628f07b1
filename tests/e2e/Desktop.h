#pragma once
// End-to-end helpers: run the built programs on a real X server (Xvfb with a
// window manager), find their windows, press keys and buttons with xdotool,
// close windows with wmctrl and take screenshots.
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/Testing.h"

namespace e2e {

using platform::testing::Image;

// The folder the built programs are in.
std::string BinDir();

// A fresh empty folder under /tmp, removed when the test program ends.
std::string MakeTempDir();
// Where a test saves a screenshot for people to look at: a file of that name
// in the test program's temporary folder, or in $QUORVANE_E2E_SHOTS when
// that is set (to keep them).
std::string ShotPath(const std::string& name);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);

// The test's environment for a program it starts, as NAME=value texts:
// without QT_QPA_PLATFORM (a real window on the X server), with `changes`
// made (a value sets a variable, nullopt removes it).
std::vector<std::string> ProgramEnvironment(const std::map<std::string, std::optional<std::string>>& changes);

class Program {
public:
    // Starts build/bin/<name> with the arguments and extra environment.
    Program(const std::string& name, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env = {});
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    ~Program();  // kills the program if it still runs

    pid_t Pid() const { return pid_; }
    bool Running();
    // The exit status, or -1 when it is still running after `seconds`.
    int Wait(double seconds);
    void Kill();

private:
    pid_t pid_ = -1;
    int status_ = -1;
    bool done_ = false;
};

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    bool viewable = false;
};

// Runs a shell command; returns its standard output.
std::string Sh(const std::string& command);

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

void Key(const std::string& window, const std::string& keys);  // xdotool key names: "shift", "a", "Return"
void TypeText(const std::string& window, const std::string& text);
void MoveMouse(int x, int y);
void Click(int x, int y, int button = 1);
void CloseWindow(const std::string& window);  // as its close box does (wmctrl -c)
void ResizeWindow(const std::string& window, int width, int height);
Image Screenshot();
// A part of the screen, read from the X server at once (a few milliseconds,
// where a whole screenshot takes a good part of a second).
Image GrabScreen(int x, int y, int width, int height);
// Sleeps for the given time.
void Pause(double seconds);

}  // namespace e2e
