#include "hack/Options.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace hack {

namespace {

// "--root" and "-root" are the same option.
std::string withOneDash(const std::string& arg) {
    return arg.rfind("--", 0) == 0 ? arg.substr(1) : arg;
}

}  // namespace

unsigned long ParseWindowId(const std::string& text) {
    const bool hexadecimal = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hexadecimal ? text.substr(2) : text;
    if (digits.empty()) return 0;
    for (char c : digits) {
        const bool digit = c >= '0' && c <= '9';
        const bool hexDigit = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !(hexadecimal && hexDigit)) return 0;
    }
    errno = 0;
    const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hexadecimal ? 16 : 10);
    // X window ids are 32-bit values.
    if (errno == ERANGE || value > UINT32_MAX) return 0;
    return static_cast<unsigned long>(value);
}

Options ParseOptions(const std::vector<std::string>& args, const char* environmentWindow) {
    Options options;
    const bool inEnvironment = environmentWindow && *environmentWindow;
    auto useEnvironmentWindow = [&] {
        options.target = Target::GivenWindow;
        options.window = ParseWindowId(environmentWindow);
        if (options.window == 0)
            options.error = "bad window id in XSCREENSAVER_WINDOW: '" + std::string(environmentWindow) + "'";
    };
    // The daemon's variable alone says where to draw.
    if (inEnvironment) useEnvironmentWindow();

    for (std::size_t i = 0; i < args.size() && !options.help; ++i) {
        const std::string option = withOneDash(args[i]);
        if (option == "-root") {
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
        } else if (option == "-window-id" || option.rfind("-window-id=", 0) == 0) {
            std::string id;
            if (option.size() > 10) {
                id = option.substr(11);
            } else if (i + 1 < args.size()) {
                id = args[++i];
            } else {
                return Options{Target::OwnWindow, 0, false, "-window-id needs a window id"};
            }
            options.error.clear();
            options.target = Target::GivenWindow;
            options.window = ParseWindowId(id);
            if (options.window == 0) return Options{Target::GivenWindow, 0, false, "bad window id '" + id + "'"};
        } else if (option == "-help" || option == "-h") {
            options.help = true;
        } else {
            return Options{options.target, 0, false, "unknown option '" + args[i] + "'"};
        }
    }
    return options;
}

std::string Usage(const std::string& programName) {
    return "usage: " + programName + " [-root | -window | -window-id ID]";
}

}  // namespace hack
