#pragma once
// The real X11 screen-saver daemon (Debian's xscreensaver) running the
// module: on an X server of the test's own, as an unprivileged user with a
// home of its own (the daemon refuses to start modules as root), with the
// module from a staged install of the build.
#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/e2e/Desktop.h"
#include "tests/e2e/PrivateXServer.h"

namespace e2e {

// A module process the daemon started.
struct ModuleProcess {
    pid_t pid = 0;
    std::string display;      // its DISPLAY (":N.S" for screen S)
    std::string window;       // its XSCREENSAVER_WINDOW
    std::string executable;   // what it runs (/proc/<pid>/exe)
};

class ScreenSaverDaemon {
public:
    // Stages the build's install, makes the user's home with a
    // ~/.xscreensaver that runs the staged `quorvane --root` only, stores `settings` as
    // the saver's settings file, and starts the daemon on the display.
    ScreenSaverDaemon(const std::string& display, const std::string& settings);
    ScreenSaverDaemon(const ScreenSaverDaemon&) = delete;
    ScreenSaverDaemon& operator=(const ScreenSaverDaemon&) = delete;
    ~ScreenSaverDaemon();

    bool Ready() const { return ready_; }
    const std::string& Log() const;
    // Where the staged module is.
    std::string StagedModule() const;

    // xscreensaver-command -activate; returns the wall-clock time (µs) just before.
    long long Activate();
    // The running (not ended) module processes on this display.
    std::vector<ModuleProcess> Modules() const;
    // Waits until `count` modules run; returns them (fewer after `seconds`).
    std::vector<ModuleProcess> WaitForModules(std::size_t count, double seconds) const;
    // Wall-clock times (µs) of the modules' first painted frames so far.
    std::vector<long long> FirstPaints() const;
    // Waits until `count` first frames are painted; returns them (fewer after `seconds`).
    std::vector<long long> WaitForFirstPaints(std::size_t count, double seconds) const;
    // Message-bus processes (dbus-launch, dbus-daemon) running for this
    // display: what a program starts when it asks for a session bus where
    // there is none.
    std::vector<pid_t> MessageBuses() const;

private:
    // Running processes named `comm` whose DISPLAY is this display or one of its screens.
    std::vector<pid_t> processesOnDisplay(const std::string& comm) const;
    std::string display_;
    std::string root_;   // temporary folder: stage/, home/, drive/
    pid_t pid_ = -1;
    bool ready_ = false;
    mutable std::string log_;
};

// A screenshot of one screen of a display (":N.S").
Image ScreenshotOf(const std::string& display);

// Microseconds of the wall clock.
long long NowMicroseconds();

}  // namespace e2e
