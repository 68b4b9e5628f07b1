#include "wayland/Options.h"

#include <charconv>

namespace wayland {

namespace {
// The idle protocols count in milliseconds in 32 bits: a day is far inside.
constexpr int kMaxIdleSeconds = 86400;
}

Options ParseOptions(const std::vector<std::string>& args) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "--idle") {
            if (i + 1 == args.size()) {
                options.error = "--idle needs a number of seconds";
                return options;
            }
            const std::string& value = args[++i];
            int seconds = 0;
            const auto [end, problem] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (problem != std::errc() || end != value.data() + value.size() || seconds < 1 ||
                seconds > kMaxIdleSeconds) {
                options.error = "--idle takes whole seconds from 1 to " + std::to_string(kMaxIdleSeconds) + ", not \"" +
                                value + "\"";
                return options;
            }
            options.idleSeconds = seconds;
        } else {
            options.error = "unknown argument \"" + arg + "\"";
            return options;
        }
    }
    return options;
}

std::string Usage(const std::string& program) {
    return "usage: " + program + " [--idle SECONDS]";
}

}  // namespace wayland
