/*
 * Runs an xscreensaver daemon on one X display with the build's own module as its single program,
 * and reports what runs and paints there. The constructor lays out a temporary folder in a fixed
 * order (stage, drive, configuration, access rights), then starts the daemon and waits for it to
 * answer. Process queries keep no list: each scans /proc again and matches by name, state, start
 * time and display. The waiting calls repeat such a query, and the destructor ends the daemon
 * before it kills leftover modules.
 */
#include "tests/e2e/Daemon.h"

#include <dirent.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace e2e {

namespace {

// The variables of a process, NAME=value each.
std::vector<std::string> environmentOf(pid_t pid) {
    // Entries end in a zero byte, so a value holding a newline stays whole. A process that is gone
    // or may not be read yields no variables, and so matches no display.
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::vector<std::string> vars;
    for (std::string var; std::getline(in, var, '\0');) vars.push_back(var);
    return vars;
}

// When a process started, in clock ticks since boot (0 when it is gone).
unsigned long long startOf(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The name in field 2 may itself hold spaces or brackets, so the search runs from the end;
    // close + 2 then lands on the state.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // The loop consumes fields 3 to 21, which leaves field 22 for the read after it.
    for (int i = 3; i < 22 && fields >> field; ++i) {}  // state is field 3, starttime field 22
    unsigned long long start = 0;
    fields >> start;
    return start;
}

// The "=" is part of the match, so DISPLAY does not find a longer name that begins with it. An
// unset variable and an empty one both give "".
std::string valueIn(const std::vector<std::string>& vars, const std::string& name) {
    for (const auto& var : vars)
        if (var.rfind(name + "=", 0) == 0) return var.substr(name.size() + 1);
    return "";
}

}  // namespace

ScreenSaverDaemon::ScreenSaverDaemon(const std::string& display, const std::string& settings)
    : display_(display), root_(MakeTempDir()) {
    if (root_.empty() || display_.empty()) return;
    // Everything here must be readable, and the module runnable, by the user.
    chmod(root_.c_str(), 0755);
    Sh("cmake --install " + ShellQuoted(QUORVANE_BUILD_DIR) + " --prefix " + ShellQuoted(root_ + "/stage") + " >" +
       ShellQuoted(root_ + "/install.log") + " 2>&1");
    const std::string home = root_ + "/home", drive = root_ + "/drive";
    Sh("mkdir -p " + ShellQuoted(home) + " " + ShellQuoted(drive + "/Windows"));
    WriteFile(drive + "/Windows/Control.ini", settings);
    // The module by its full path: the daemon puts its own folder of modules
    // ahead of PATH, where an installed package's quorvane would win over
    // the build's.
    WriteFile(home + "/.xscreensaver",
              "timeout:\t1:00:00\ncycle:\t0:00:00\nlock:\tFalse\nfade:\tFalse\nunfade:\tFalse\nsplash:\tFalse\n"
              "dpmsEnabled:\tFalse\nmode:\tone\nselected:\t0\nprograms:\t" +
                  StagedModule() + " --root \\n\n");
    // Must follow the last file written above, since new files take the test's umask. The capital
    // X adds execute only to folders and to files that already have it.
    Sh("chmod -R a+rX " + ShellQuoted(root_));

    // As root the daemon runs as nobody, in its own home; otherwise as the test's user.
    std::string asUser;
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody) return;
        // Only the home changes hands: the first-paint trace is written there, while the stage and
        // the drive need only be read.
        Sh("chown -R " + std::to_string(nobody->pw_uid) + ":" + std::to_string(nobody->pw_gid) + " " + ShellQuoted(home));
        asUser = "setpriv --reuid=" + std::to_string(nobody->pw_uid) + " --regid=" + std::to_string(nobody->pw_gid) +
                 " --clear-groups ";
    }
    // Shell, setpriv and env each replace themselves with the next program, so the process started
    // here becomes the daemon itself and daemon_.Pid() is its pid. With env -i the daemon and its
    // modules get only the variables named here.
    const std::string command =
        "exec " + asUser + "env -i HOME=" + ShellQuoted(home) + " PATH=/usr/bin:/bin DISPLAY=" + display_ + " QUORVANE_DRIVE_C=" + ShellQuoted(drive) +
        " QUORVANE_TRACE_FIRST_PAINT=" + ShellQuoted(home + "/first-paint") + " xscreensaver -no-splash -verbose";
    ProcessOptions logged;
    logged.output = Stream::ToFile(root_ + "/daemon.log");
    logged.errorToOutput = true;
    daemon_ = Process("/bin/sh", {"-c", command}, logged);
    // The command's own output is discarded, so "up" appears only when it succeeded in reaching
    // the daemon.
    ready_ = daemon_.Started() && WaitFor(30, "the daemon to answer", [&] {
                 return Sh("xscreensaver-command -display " + display_ + " -version >/dev/null 2>&1 && echo up") ==
                        "up\n";
             });
}

ScreenSaverDaemon::~ScreenSaverDaemon() {
    if (daemon_.Started()) {
        Sh("xscreensaver-command -display " + display_ + " -exit >/dev/null 2>&1");
        if (daemon_.Wait(30) == -1) daemon_.Stop(5);
    }
    for (const ModuleProcess& module : Modules()) kill(module.pid, SIGKILL);  // none should be left
}

// The reference is to log_, which the next call overwrites; copy it to compare two moments.
const std::string& ScreenSaverDaemon::Log() const {
    log_ = ReadFile(root_ + "/daemon.log");
    return log_;
}

std::string ScreenSaverDaemon::StagedModule() const { return root_ + "/stage/libexec/xscreensaver/quorvane"; }

long long ScreenSaverDaemon::Activate() {
    // Taken before the command runs, so a delay measured from it includes the command's own time.
    const long long now = WallMicroseconds();
    Sh("xscreensaver-command -display " + display_ + " -activate >/dev/null 2>&1");
    return now;
}

std::vector<pid_t> ScreenSaverDaemon::processesOnDisplay(const std::string& comm) const {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        // Names that are not numbers, such as "self", become 0 here.
        if (pid <= 0) continue;
        const std::string dir = std::string("/proc/") + entry->d_name;
        if (ReadFile(dir + "/comm") != comm + "\n") continue;
        // Ended but not yet reaped by its parent: not running any more.
        const std::string stat = ReadFile(dir + "/stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0) continue;
        // A process left behind by an earlier server of the same number is not this one's.
        if (startOf(pid) < startOf(daemon_.Pid())) continue;
        const std::string display = valueIn(environmentOf(pid), "DISPLAY");
        // The display may carry a screen number: ":5" also accepts ":5.0", while the dot keeps
        // ":50" out.
        if (display == display_ || display.rfind(display_ + ".", 0) == 0) found.push_back(pid);
    }
    closedir(proc);
    return found;
}

std::vector<ModuleProcess> ScreenSaverDaemon::Modules() const {
    std::vector<ModuleProcess> found;
    for (const pid_t pid : processesOnDisplay("quorvane")) {
        const auto vars = environmentOf(pid);
        char exe[4096] = {};
        // readlink adds no terminator, so the string is built from the length; a failed read gives
        // an empty path.
        const ssize_t length = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), exe, sizeof exe - 1);
        found.push_back({pid, valueIn(vars, "DISPLAY"), valueIn(vars, "XSCREENSAVER_WINDOW"),
                         length > 0 ? std::string(exe, static_cast<std::size_t>(length)) : ""});
    }
    return found;
}

std::vector<pid_t> ScreenSaverDaemon::MessageBuses() const {
    std::vector<pid_t> buses = processesOnDisplay("dbus-launch");
    for (const pid_t pid : processesOnDisplay("dbus-daemon")) buses.push_back(pid);
    return buses;
}

std::vector<ModuleProcess> ScreenSaverDaemon::WaitForModules(std::size_t count, double seconds) const {
    std::vector<ModuleProcess> modules;
    // The assignment keeps the latest scan, so on a timeout the caller gets the modules found so
    // far, fewer than count.
    WaitFor(seconds, "the modules", [&] { return (modules = Modules()).size() >= count; });
    return modules;
}

std::vector<long long> ScreenSaverDaemon::FirstPaints() const {
    std::vector<long long> times;
    // The e2e:: is needed because this method hides the free function of the same name. The path
    // must stay the one given to the daemon in QUORVANE_TRACE_FIRST_PAINT.
    for (const FirstPaint& paint : e2e::FirstPaints(root_ + "/home/first-paint")) times.push_back(paint.wallMicroseconds);
    return times;
}

std::vector<long long> ScreenSaverDaemon::WaitForFirstPaints(std::size_t count, double seconds) const {
    std::vector<long long> paints;
    WaitFor(seconds, "the first frames", [&] { return (paints = FirstPaints()).size() >= count; });
    return paints;
}

}  // namespace e2e
