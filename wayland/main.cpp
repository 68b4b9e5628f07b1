// QuorvaneWayland (quorvane-wayland): the saver's roll on the overlay layer
// of every output of a Wayland compositor, above every window, started by an
// idle daemon (and ended by a key, a button, a touch, a move of the pointer,
// --stop or SIGTERM) or as its own idle daemon with --idle SECONDS. One
// saver per session: a second one started in the same session ends at once.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/FormCanvas.h"
#include "wayland/Options.h"
#include "wayland/SaverLock.h"
#include "wayland/Session.h"

namespace {
constexpr const char* kProgram = "quorvane-wayland";

int fail(const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
    return 1;
}

int stopSessionSaver() {
    std::string problem;
    const std::string path = wayland::SaverLock::PathForSession(problem);
    if (path.empty()) return fail("cannot find this session's saver: " + problem);
    if (!wayland::SaverLock::StopHolder(path, problem)) return fail(problem);
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const wayland::Options options = wayland::ParseOptions(args);
    if (!options.error.empty()) return fail(options.error + "; " + wayland::Usage(kProgram));
    if (options.help) {
        std::printf("%s", wayland::Help(kProgram).c_str());
        return 0;
    }
    if (options.version) {
        std::printf("%s %s\n", kProgram, QUORVANE_VERSION);
        return 0;
    }
    if (const std::string problem = wayland::Session::CheckEnvironment(); !problem.empty()) return fail(problem);
    if (options.stop) return stopSessionSaver();
    // Before the lock is taken: whoever finds this process through it may
    // signal it at once.
    wayland::Session::HoldSignals();
    try {
        // Declared first, so held until the session's surfaces have gone.
        wayland::SaverLock lock;
        wayland::Session session;
        const std::string problem = session.Connect(options.idleSeconds > 0);
        if (!problem.empty()) return fail(problem);
        // Connected, and nothing shown yet: now, is this the session's saver?
        std::string unguarded;
        const std::string path = wayland::SaverLock::PathForSession(unguarded);
        if (!path.empty()) {
            switch (lock.Take(path, options.idleSeconds > 0, unguarded)) {
            case wayland::SaverLock::Taken::AnotherSaver:
                return 0;  // this session has its saver already
            case wayland::SaverLock::Taken::Failed:
                std::fprintf(stderr, "%s: %s; going on without the one-saver guard\n", kProgram, unguarded.c_str());
                break;
            case wayland::SaverLock::Taken::Mine:
                break;
            }
        }
        // Fonts and forms, with no window of the run time's own.
        platform::StartWithoutWindows(argc, argv);
        return options.idleSeconds > 0 ? session.RunIdle(options.idleSeconds) : session.RunOnce();
    } catch (const std::exception& error) {
        return fail(error.what());
    }
}
