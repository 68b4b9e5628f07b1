#pragma once
// The command line of quorvane-wayland.
#include <string>
#include <vector>

namespace wayland {

struct Options {
    bool help = false;
    bool version = false;
    // End the saver of this session (the one of this Wayland display), if any.
    bool stop = false;
    // 0: show the saver now and end on a key, a button or a move. Otherwise
    // run as a daemon that shows it after that many idle seconds.
    int idleSeconds = 0;
    std::string error;  // empty when the arguments are good
};

// Every argument is read before any is acted on: a bad one is an error
// wherever it stands, even after --help.
Options ParseOptions(const std::vector<std::string>& args);
std::string Usage(const std::string& program);
// --help: the usage line and one line for each option.
std::string Help(const std::string& program);

}  // namespace wayland
