// QuorvaneWayland (quorvane-wayland): the saver's roll on the overlay layer
// of every output of a Wayland compositor, above every window, started by an
// idle daemon (and ended by a key, a button or SIGTERM) or as its own idle
// daemon with --idle SECONDS.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/FormCanvas.h"
#include "wayland/Options.h"
#include "wayland/Session.h"

namespace {
constexpr const char* kProgram = "quorvane-wayland";

int fail(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
    return 1;
}
}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const wayland::Options options = wayland::ParseOptions(args);
    if (options.help) {
        std::printf("%s\n", wayland::Usage(kProgram).c_str());
        return 0;
    }
    if (!options.error.empty()) return fail(options.error + "; " + wayland::Usage(kProgram));
    try {
        wayland::Session session;
        const std::string problem = session.Connect(options.idleSeconds > 0);
        if (!problem.empty()) return fail(problem);
        // Fonts and forms, with no window of the run time's own.
        platform::StartWithoutWindows(argc, argv);
        return options.idleSeconds > 0 ? session.RunIdle(options.idleSeconds) : session.RunOnce();
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}
