#pragma once
// The command line of quorvane-wayland.
#include <string>
#include <vector>

namespace wayland {

struct Options {
    bool help = false;
    // 0: show the saver now and end on a key or button. Otherwise run as a
    // daemon that shows it after that many idle seconds.
    int idleSeconds = 0;
    std::string error;  // empty when the arguments are good
};

Options ParseOptions(const std::vector<std::string>& args);
std::string Usage(const std::string& program);

}  // namespace wayland
