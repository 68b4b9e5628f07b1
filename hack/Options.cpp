/*
 * Turns the command line into an Options in one pass from left to right. The environment's window
 * is the starting target, and a later option that says where to draw replaces both it and any
 * error its bad id left. A bad or missing value or an unknown option ends the pass at once with an
 * error.
 */
#include "hack/Options.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace hack {

namespace {

// "--root" and "-root" are the same option.
std::string withOneDash(const std::string& arg) {
    // Only one dash is dropped, and a value given as a separate argument does not pass through
    // here.
    return arg.rfind("--", 0) == 0 ? arg.substr(1) : arg;
}

}  // namespace

unsigned long ParseWindowId(const std::string& text) {
    // A bare "0x" is too short to count as hexadecimal and is then refused for its x.
    const bool hexadecimal = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hexadecimal ? text.substr(2) : text;
    if (digits.empty()) return 0;
    // Checked by hand because strtoull would also take leading spaces or a sign and stop quietly
    // at trailing text.
    for (char c : digits) {
        const bool digit = c >= '0' && c <= '9';
        const bool hexDigit = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !(hexadecimal && hexDigit)) return 0;
    }
    // strtoull sets errno on overflow but does not clear it on success. "0x1a" gives 26;
    // "4294967296" is one too large and gives 0.
    errno = 0;
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hexadecimal ? 16 : 10);
    // X window ids are 32-bit values.
    if (errno == ERANGE || value > UINT32_MAX) return 0;
    return static_cast<unsigned long>(value);
}

Options ParseOptions(const std::vector<std::string>& args, const char* environmentWindow) {
    Options options;
    // A variable that is set but empty counts as unset.
    const bool inEnvironment = environmentWindow && *environmentWindow;
    auto useEnvironmentWindow = [&] {
        options.target = Target::GivenWindow;
        options.window = ParseWindowId(environmentWindow);
        if (options.window == 0)
            options.error = "bad window id in XSCREENSAVER_WINDOW: '" + std::string(environmentWindow) + "'";
    };
    // The daemon's variable alone says where to draw.
    if (inEnvironment) useEnvironmentWindow();
    // Starts from a fresh Options, so the display, window and frame rate read so far are dropped
    // and only the target is kept.
    auto failed = [&](std::string problem) {
        Options refused;
        refused.target = options.target;
        refused.error = std::move(problem);
        return refused;
    };

    for (std::size_t i = 0; i < args.size() && !options.help && !options.version; ++i) {
        const std::string option = withOneDash(args[i]);
        // An option that takes a value: "-name VALUE" or "-name=VALUE".
        std::string value;
        auto takesValue = [&](const std::string& name) {
            if (option.rfind(name + "=", 0) == 0) {
                value = option.substr(name.size() + 1);
                return true;
            }
            if (option != name) return false;
            // With no argument left, i stays put and the option falls through to the branch that
            // reports the missing value. Otherwise the next argument is taken whatever it looks
            // like: "-display -fps" names the display "-fps".
            if (i + 1 >= args.size()) return false;
            value = args[++i];
            return true;
        };
        if (option == "-root") {
            // Clears the complaint about the environment's window; if that window is used again
            // below, a bad id sets it anew.
            options.error.clear();
            if (inEnvironment) {
                useEnvironmentWindow();
            } else {
                options.target = Target::RootWindow;
                options.window = 0;
            }
        } else if (option == "-window") {
            options.error.clear();
            options.target = Target::OwnWindow;
            options.window = 0;
        } else if (takesValue("-window-id")) {
            options.error.clear();
            options.target = Target::GivenWindow;
            options.window = ParseWindowId(value);
            if (options.window == 0) return failed("bad window id '" + value + "'");
        } else if (takesValue("-display")) {
            if (value.empty()) return failed("-display needs a display name such as :0 or host:0.1");
            options.display = value;
        } else if (takesValue("-visual")) {
            // Accepted and ignored: the module draws on the screen's default visual.
        } else if (option == "-window-id" || option == "-display" || option == "-visual") {
            return failed(option + (option == "-window-id" ? " needs a window id" : " needs a value"));
        } else if (option == "-fps" || option == "-no-fps") {
            options.fps = option == "-fps";
        } else if (option == "-install" || option == "-noinstall" || option == "-mono" || option == "-pair") {
            // Colour maps and visuals the module has no use for: accepted and ignored.
        } else if (option == "-help" || option == "-h") {
            options.help = true;
        } else if (option == "-version") {
            options.version = true;
        } else {
            return failed("unknown option '" + args[i] + "'");
        }
    }
    return options;
}

std::string Usage(const std::string& programName) {
    return "usage: " + programName + " [-root | -window | -window-id ID] [-display HOST:N] [-fps | -no-fps]";
}

std::string VersionLine(const std::string& programName) {
    return programName + " (Quorvane) " + QUORVANE_VERSION;
}

}  // namespace hack
