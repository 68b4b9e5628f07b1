#pragma once
// A private headless sway for end-to-end tests: its own runtime folder and
// configuration in a temporary folder, the pixman renderer, outputs of the
// sizes and scales asked for. sway refuses to run as root, so as root it
// runs as nobody, and so do the clients the tests start in its session.
#include <string>
#include <vector>

#include "platform/testing/Testing.h"
#include "tests/e2e/support/Process.h"

namespace wayland_e2e {

using platform::testing::Image;

struct OutputSpec {
    int width, height, scale;
};

class HeadlessSway {
public:
    explicit HeadlessSway(const std::vector<OutputSpec>& outputs, const std::string& extraConfig = "");
    // A second session of the same user beside `first`: the same runtime
    // folder, as two logins of one user share /run/user/UID, and so the next
    // Wayland display there (wayland-2).
    HeadlessSway(const std::vector<OutputSpec>& outputs, const HeadlessSway& first);
    HeadlessSway(const HeadlessSway&) = delete;
    HeadlessSway& operator=(const HeadlessSway&) = delete;
    ~HeadlessSway();

    // Whether it came up (its socket answers); `Log()` says why not.
    bool Ready() const { return ready_; }
    std::string Log() const;
    // The temporary folder: readable by the session's user, removed at the end.
    const std::string& Root() const { return root_; }
    // Its Wayland display's name (wayland-1 unless it shares a runtime folder).
    const std::string& Display() const { return display_; }
    // A folder of the session's user inside Root().
    std::string UserFolder(const std::string& name) const;

    // A shell command in the session as its user, with WAYLAND_DISPLAY,
    // XDG_RUNTIME_DIR, SWAYSOCK, PATH (the build's quorvane-wayland first)
    // and `env` (NAME=value, each), its output and errors going to `log`.
    e2e::Process Start(const std::string& command, const std::string& log,
                       const std::vector<std::string>& env = {}) const;
    // The same, waited for (at most a minute); returns its standard output.
    std::string Run(const std::string& command) const;
    // One output as it shows now, in its own pixels (grim).
    Image Shot(const std::string& output) const;
    // Ends the compositor at once.
    void Kill();

private:
    void start(const std::vector<OutputSpec>& outputs, const std::string& extraConfig, const std::string& runtime);
    std::string sessionCommand(const std::string& command, const std::vector<std::string>& env) const;

    std::string root_, runtime_, asUser_, display_ = "wayland-1", swaySocket_;
    e2e::Process sway_;
    bool ready_ = false;
    std::string notReady_;  // what was seen when it did not come up
};

}  // namespace wayland_e2e
