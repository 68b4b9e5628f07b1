#pragma once
// End-to-end helpers for the screen-saver module: a window of another
// program for it to draw into, and where the roll's text stands in a screenshot.
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/e2e/Desktop.h"

namespace e2e {

// A black override-redirect window at 0, 0 made by a program of its own
// (quorvane_host_window), as the screen-saver daemon makes one for a module.
class HostWindow {
public:
    HostWindow(int width, int height);
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    ~HostWindow();

    unsigned long Id() const { return id_; }
    std::string Decimal() const;
    std::string Hex() const;
    void Resize(int width, int height);
    void Destroy();
    // Mouse-button presses that reached the window itself.
    int Presses();

private:
    std::string command(const std::string& line);
    Process host_;
    unsigned long id_ = 0;
};

// The horizontal extent of the text in a part of a screenshot: the leftmost
// and rightmost columns with a green pixel (green above `threshold` and well
// above red and blue, so grey is not green); both
// -1 when there is none.
struct Extent {
    int left = -1, right = -1, pixels = 0;
    double Centre() const { return (left + right) / 2.0; }
};
Extent GreenText(const Image& shot, int x, int y, int width, int height, int threshold = 60);

// The parent of an X window (xwininfo), as "0x..." text.
std::string ParentOf(const std::string& window);
std::string RootWindow();
// Every window of the process (by _NET_WM_PID, mapped or not), as xdotool finds them.
std::vector<std::string> AllWindowsOf(pid_t pid);

}  // namespace e2e
