#pragma once
// An Xvfb of the test's own, for tests that need a screen size, several
// screens, or a server they can take away.
#include <sys/types.h>

#include <string>
#include <vector>

namespace e2e {

// Xvfb with the given screens ("1280x1024x24"; none: Xvfb's own default), on
// a display number it picks itself (-displayfd). It does not reset when its
// last client leaves, as the tests' own xdotool calls come and go. While it
// lives, DISPLAY names it (screen 0).
class PrivateXServer {
public:
    explicit PrivateXServer(const std::vector<std::string>& screens = {});
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;
    ~PrivateXServer();

    const std::string& Display() const { return display_; }  // ":N"
    bool Running() const { return !display_.empty(); }
    // Takes the server away at once (SIGKILL), as a crashed X server goes.
    void Kill();

private:
    pid_t pid_ = -1;
    std::string display_;
    std::string previousDisplay_;
    bool hadDisplay_ = false;
};

}  // namespace e2e
