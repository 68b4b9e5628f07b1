/*
 * Turns the argument list into an Options value and builds the usage and help texts. ParseOptions
 * goes through the list once, left to right, and hands idle values to parseIdle. The first problem
 * ends the parse and comes back in the error field, with whatever was set before it still in
 * place, so callers check that field first.
 */
#include "wayland/Options.h"

#include <charconv>

namespace wayland {

namespace {
// The idle protocols count in milliseconds in 32 bits: a day is far inside.
constexpr int kMaxIdleSeconds = 86400;

std::string parseIdle(const std::string& value, int& seconds) {
    const auto [end, problem] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    // The end check refuses trailing text: "5s" parses as 5 but stops before the "s". An empty
    // value, "+5" or " 5" fails in from_chars itself. "0" is refused though it has been stored in
    // seconds by then.
    if (problem != std::errc() || end != value.data() + value.size() || seconds < 1 || seconds > kMaxIdleSeconds)
        return "--idle takes whole seconds from 1 to " + std::to_string(kMaxIdleSeconds) + ", not \"" + value + "\"";
    return {};
}
}  // namespace

Options ParseOptions(const std::vector<std::string>& args) {
    Options options;
    auto failWith = [&](std::string problem) {
        options.error = std::move(problem);
        return options;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "-V" || arg == "--version") {
            options.version = true;
        } else if (arg == "--stop") {
            options.stop = true;
        } else if (arg == "--idle" || arg.rfind("--idle=", 0) == 0) {
            std::string value;
            if (arg == "--idle") {
                if (i + 1 == args.size()) return failWith("--idle needs a number of seconds");
                // Takes the next argument whatever it is, so "--idle --stop" fails as a bad
                // number.
                value = args[++i];
            } else {
                value = arg.substr(7);
            }
            if (std::string problem = parseIdle(value, options.idleSeconds); !problem.empty())
                return failWith(std::move(problem));
        } else {
            return failWith("unknown argument \"" + arg + "\"");
        }
    }
    // Checked after the loop so that either order is caught; parseIdle accepts no 0, so above 0
    // means --idle was given.
    if (options.stop && options.idleSeconds > 0) return failWith("--stop and --idle cannot go together");
    return options;
}

std::string Usage(const std::string& program) {
    return "usage: " + program + " [--idle SECONDS | --stop]";
}

std::string Help(const std::string& program) {
    return Usage(program) +
           "\n"
           "Shows the Quorvane credit roll above every window on every output until a key,\n"
           "a button, a touch or a move of the pointer.\n"
           "\n"
           "  --idle SECONDS  stay running: show it after SECONDS idle seconds, hide it on activity\n"
           "  --stop          end the saver shown in this session (this Wayland display), if any\n"
           "  -V, --version   print the version\n"
           "  -h, --help      print this help\n";
}

}  // namespace wayland
