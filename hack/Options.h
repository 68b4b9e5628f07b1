#pragma once
// The module's command line, in the screen-saver daemon's conventions: where
// to draw, from the options and $XSCREENSAVER_WINDOW. Plain C++, no display.
#include <string>
#include <vector>

namespace hack {

enum class Target {
    GivenWindow,  // a window of another program: -window-id, or $XSCREENSAVER_WINDOW
    RootWindow,   // -root with $XSCREENSAVER_WINDOW unset
    OwnWindow,    // -window, or nothing said and $XSCREENSAVER_WINDOW unset
};

struct Options {
    Target target = Target::OwnWindow;
    unsigned long window = 0;  // for GivenWindow
    bool help = false;         // -help: print the usage and end
    std::string error;         // what is wrong with the command line; empty when nothing
};

// `args` are the arguments after the program's name; `environmentWindow` is
// $XSCREENSAVER_WINDOW, or null when it is unset. Options take one dash or
// two; when several say where to draw, the last one holds.
Options ParseOptions(const std::vector<std::string>& args, const char* environmentWindow);

// A window id as the daemon and its users write it: hexadecimal with 0x, or
// decimal; 0 when the text is no window id.
unsigned long ParseWindowId(const std::string& text);

// "usage: NAME [-root | -window | -window-id ID]"
std::string Usage(const std::string& programName);

}  // namespace hack
