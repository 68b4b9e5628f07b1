#pragma once
// The module's command line, in the screen-saver daemon's conventions: where
// to draw, from the options and $XSCREENSAVER_WINDOW; the display; whether
// to show the frame rate. The daemon's other standard options (-visual,
// -install, -noinstall, -mono, -pair) are accepted and change nothing: the
// module draws on the default visual in full colour. Plain C++, no display.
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
    bool version = false;      // -version: print the version line and end
    bool fps = false;          // -fps (and -no-fps): the frame rate in a corner
    std::string display;       // -display HOST:N; empty: $DISPLAY
    std::string error;         // what is wrong with the command line; empty when nothing
};

// `args` are the arguments after the program's name; `environmentWindow` is
// $XSCREENSAVER_WINDOW, or null when it is unset. Options take one dash or
// two; when several say where to draw, the last one holds, and so with
// -fps and -no-fps. -help and -version end the reading of the line.
Options ParseOptions(const std::vector<std::string>& args, const char* environmentWindow);

// A window id as the daemon and its users write it: hexadecimal with 0x, or
// decimal; 0 when the text is no window id.
unsigned long ParseWindowId(const std::string& text);

// "usage: NAME [-root | -window | -window-id ID] [-display HOST:N] [-fps | -no-fps]"
std::string Usage(const std::string& programName);

// "NAME (Quorvane) VERSION"
std::string VersionLine(const std::string& programName);

}  // namespace hack
