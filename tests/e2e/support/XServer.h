#pragma once
// An X server of the test's own (Xvfb), for tests that need a screen size,
// several screens, another DPI, a server without an extension, or a server
// they can take away.
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/e2e/support/Process.h"

namespace e2e {

struct XServerOptions {
    std::vector<std::string> screens;    // "1280x1024x24" each; none: one of 1024 x 768 x 24
    std::vector<std::string> arguments;  // more for Xvfb, e.g. {"-extension", "RENDER"}
    bool windowManager = false;          // openbox on it, ready to manage windows
    int dpi = 0;                         // Xft.dpi in the server's resources (0: none)
};

// Xvfb on a display number it picks itself (-displayfd), so that servers
// started at once never share one. It does not reset when its last client
// leaves, as the tests' own xdotool calls come and go. While it lives,
// DISPLAY names it (screen 0); the previous value comes back afterwards.
class PrivateXServer {
public:
    explicit PrivateXServer(const std::vector<std::string>& screens = {});
    explicit PrivateXServer(const XServerOptions& options);
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    ~PrivateXServer();

    bool Running() const { return !display_.empty(); }
    const std::string& Display() const { return display_; }  // ":N"
    std::string Screen(int screen) const;                     // ":N.S"
    // Why it is not running, for the failure message.
    const std::string& Problem() const { return problem_; }
    // Takes the server away at once (SIGKILL), as a crashed X server goes.
    void Kill();

private:
    Process server_;
    Process windowManager_;
    std::string display_;
    std::string problem_;
    std::string previousDisplay_;
    bool hadDisplay_ = false;
    bool displaySet_ = false;
};

// A display on which no X server answers, and none can come up during the
// test: a number far above those Xvfb picks for itself, with no socket and
// no lock. Empty when there is none.
std::string UnusedDisplay();

}  // namespace e2e
