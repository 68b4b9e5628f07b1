#include "tests/e2e/support/XServer.h"

#include <cstdlib>
#include <filesystem>

#include "tests/e2e/support/Files.h"
#include "tests/e2e/support/WaitFor.h"

namespace e2e {

namespace {
XServerOptions withScreens(const std::vector<std::string>& screens) {
    XServerOptions options;
    options.screens = screens;
    return options;
}
}  // namespace

PrivateXServer::PrivateXServer(const std::vector<std::string>& screens) : PrivateXServer(withScreens(screens)) {}

PrivateXServer::PrivateXServer(const XServerOptions& options) {
    // Xvfb tells the display number it took on its standard output once it
    // accepts clients.
    std::vector<std::string> args{"-displayfd", "1", "-nolisten", "tcp", "-noreset"};
    const std::vector<std::string> screens = options.screens.empty() ? std::vector<std::string>{"1024x768x24"}
                                                                     : options.screens;
    for (std::size_t i = 0; i < screens.size(); ++i) args.insert(args.end(), {"-screen", std::to_string(i), screens[i]});
    args.insert(args.end(), options.arguments.begin(), options.arguments.end());
    ProcessOptions how;
    how.output = Stream::OnPipe();
    how.error = Stream::Discarded();
    server_ = Process("Xvfb", args, how);
    if (!server_.Started()) {
        problem_ = "Xvfb could not be started";
        return;
    }
    const auto number = server_.ReadLine(30);
    if (!number || number->empty()) {
        problem_ = "Xvfb told no display number within 30 s (" + server_.Describe() + ")";
        server_.Kill();
        return;
    }
    display_ = ":" + *number;
    if (const char* previous = std::getenv("DISPLAY")) {
        hadDisplay_ = true;
        previousDisplay_ = previous;
    }
    setenv("DISPLAY", display_.c_str(), 1);
    displaySet_ = true;

    if (options.dpi > 0) Sh("echo 'Xft.dpi: " + std::to_string(options.dpi) + "' | xrdb -nocpp -merge");
    if (options.windowManager) {
        ProcessOptions quiet;
        quiet.output = Stream::Discarded();
        quiet.error = Stream::Discarded();
        // openbox keeps a log and session files in the user's cache folder:
        // it gets a home of the test's own, so that a test run leaves HOME alone.
        const std::string home = MakeTempDir();
        quiet.env = {{"HOME", home},
                     {"XDG_CACHE_HOME", home + "/.cache"},
                     {"XDG_CONFIG_HOME", home + "/.config"},
                     {"XDG_DATA_HOME", home + "/.local/share"},
                     {"XDG_STATE_HOME", home + "/.local/state"}};
        windowManager_ = Process("openbox", {}, quiet);
        // openbox publishes its (empty) client list once it manages windows;
        // a window mapped before then may never show.
        std::string seen;
        if (!WaitFor(30, "openbox to manage windows", [&] {
                seen = Sh("xprop -root _NET_CLIENT_LIST 2>&1");
                return seen.find("window id") != std::string::npos;
            })) {
            problem_ = "openbox did not start managing windows within 30 s (" + windowManager_.Describe() +
                       "; the root's client list: " + seen + ")";
            display_.clear();
        }
    }
}

PrivateXServer::~PrivateXServer() {
    if (displaySet_) {
        if (hadDisplay_) setenv("DISPLAY", previousDisplay_.c_str(), 1);
        else unsetenv("DISPLAY");
    }
    // The window manager is stopped before the server it is a client of.
    windowManager_.Stop(5);
    // Asked to end first, so that it removes its socket and lock; killed if
    // it has not ended within 5 s.
    server_.Stop(5);
}

std::string PrivateXServer::Screen(int screen) const { return display_ + "." + std::to_string(screen); }

// display_ stays as it was, so Running() remains true and Display() still names the dead server.
void PrivateXServer::Kill() { server_.Kill(); }

std::string UnusedDisplay() {
    for (int n = 6000; n < 6100; ++n) {
        const std::string number = std::to_string(n);
        const bool taken = std::filesystem::exists("/tmp/.X11-unix/X" + number) ||
                           std::filesystem::exists("/tmp/.X" + number + "-lock");
        if (!taken) return ":" + number;
    }
    return "";
}

}  // namespace e2e
