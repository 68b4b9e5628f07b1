#pragma once
// A private KWin (kwin_wayland --virtual) for end-to-end tests, as
// HeadlessSway is for sway: its own runtime folder and home in a temporary
// folder, virtual outputs of one size and scale, and clients started in its
// session as its user (nobody, when the tests run as root).
#include <string>
#include <vector>

#include "tests/e2e/support/Process.h"

namespace wayland_e2e {

class HeadlessKwin {
public:
    HeadlessKwin(int outputs, int width, int height, double scale);
    HeadlessKwin(const HeadlessKwin&) = delete;
    HeadlessKwin& operator=(const HeadlessKwin&) = delete;
    ~HeadlessKwin();

    bool Ready() const { return ready_; }
    std::string Log() const;
    const std::string& Root() const { return root_; }
    std::string UserFolder(const std::string& name) const;
    // A command in the session as its user (as HeadlessSway::Start).
    e2e::Process Start(const std::string& command, const std::string& log,
                       const std::vector<std::string>& env = {}) const;
    std::string Run(const std::string& command) const;

private:
    std::string sessionCommand(const std::string& command, const std::vector<std::string>& env) const;

    std::string root_, runtime_, asUser_;
    e2e::Process kwin_;
    bool ready_ = false;
    std::string notReady_;
};

}  // namespace wayland_e2e
