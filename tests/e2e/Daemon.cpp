/*
 * Sets up a private folder tree, starts xscreensaver on a given display through the shell, and
 * watches what it starts by reading /proc. The constructor stages, writes the settings and waits
 * for an answer; the queries then work from the display name, the daemon's process id and two
 * files under the temporary folder, its log and the first-paint times. Nothing is cached between
 * queries, so the waiting methods simply repeat them until enough has turned up. The destructor
 * stops the daemon first and then kills modules that outlived it.
 */
#include "tests/e2e/Daemon.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

// Makes one shell word of any text: a quote inside closes the string, adds an escaped quote and
// opens it again, so it's becomes 'it'\''s'.
std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

pid_t spawnShell(const std::string& command, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Must follow the open: descriptor 2 becomes a copy of what 1 is at that moment, so errors
    // land in the same file.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string shell = "/bin/sh", dashC = "-c", text = command;
    char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// The condition is tested before the clock, so it gets one try even with zero seconds. The steady
// clock keeps a change of the wall clock from stretching or cutting the wait.
bool waitUntil(double seconds, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

void endProcess(pid_t pid, double seconds) {
    if (pid <= 0) return;
    int status = 0;
    // With WNOHANG waitpid gives 0 while the child runs and its id once it has been reaped.
    const bool ended = waitUntil(seconds, [&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        // SIGKILL cannot be ignored, so this blocking wait ends, and it leaves no zombie.
        waitpid(pid, &status, 0);
    }
}

// The variables of a process, NAME=value each.
std::vector<std::string> environmentOf(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    std::vector<std::string> vars;
    for (std::string var; std::getline(in, var, '\0');) vars.push_back(var);
    return vars;
}

// When a process started, in clock ticks since boot (0 when it is gone).
unsigned long long startOf(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may itself hold spaces or a ')', so fields are
    // counted from the last one.
    const auto close = stat.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    // Reads the 19 fields 3 to 21 and drops them, which leaves field 22 as the next to read.
    for (int i = 3; i < 22 && fields >> field; ++i) {}  // state is field 3, starttime field 22
    unsigned long long start = 0;
    fields >> start;
    return start;
}

std::string valueIn(const std::vector<std::string>& vars, const std::string& name) {
    // The '=' belongs to the prefix, so DISPLAY does not match DISPLAY_X=1. An unset variable and
    // an empty one both give "".
    for (const auto& var : vars)
        if (var.rfind(name + "=", 0) == 0) return var.substr(name.size() + 1);
    return "";
}

}  // namespace

long long NowMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Widened before multiplying; the nanoseconds are cut, not rounded: 5 s and 1999 ns give
    // 5000001.
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

ScreenSaverDaemon::ScreenSaverDaemon(const std::string& display, const std::string& settings)
    : display_(display), root_(MakeTempDir()) {
    if (root_.empty() || display_.empty()) return;
    // Everything here must be readable, and the module runnable, by the user.
    chmod(root_.c_str(), 0755);
    Sh("cmake --install " + quote(QUORVANE_BUILD_DIR) + " --prefix " + quote(root_ + "/stage") + " >" +
       quote(root_ + "/install.log") + " 2>&1");
    const std::string home = root_ + "/home", drive = root_ + "/drive";
    Sh("mkdir -p " + quote(home) + " " + quote(drive + "/Windows"));
    WriteFile(drive + "/Windows/Control.ini", settings);
    // The module by its full path: the daemon puts its own folder of modules
    // ahead of PATH, where an installed package's quorvane would win over
    // the build's.
    WriteFile(home + "/.xscreensaver",
              "timeout:\t1:00:00\ncycle:\t0:00:00\nlock:\tFalse\nfade:\tFalse\nunfade:\tFalse\nsplash:\tFalse\n"
              "dpmsEnabled:\tFalse\nmode:\tone\nselected:\t0\nprograms:\t" +
                  StagedModule() + " --root \\n\n");
    // Capital X adds the execute bit only to folders and to files that already have one, so plain
    // files stay plain.
    Sh("chmod -R a+rX " + quote(root_));

    // As root the daemon runs as nobody, in its own home; otherwise as the test's user.
    std::string asUser;
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody) return;
        // Only the home changes hands, because the first-paint file is written there; the stage
        // and the drive need only be readable.
        Sh("chown -R " + std::to_string(nobody->pw_uid) + ":" + std::to_string(nobody->pw_gid) + " " + quote(home));
        asUser = "setpriv --reuid=" + std::to_string(nobody->pw_uid) + " --regid=" + std::to_string(nobody->pw_gid) +
                 " --clear-groups ";
    }
    // exec, setpriv and env each replace the process instead of starting a child, so the id
    // spawnShell returns becomes the daemon's own. env -i keeps the test's variables, a session
    // bus address for example, from reaching the daemon and its modules.
    const std::string command =
        "exec " + asUser + "env -i HOME=" + quote(home) + " PATH=/usr/bin:/bin DISPLAY=" + display_ + " QUORVANE_DRIVE_C=" + quote(drive) +
        " QUORVANE_TRACE_FIRST_PAINT=" + quote(home + "/first-paint") + " xscreensaver -no-splash -verbose";
    pid_ = spawnShell(command, root_ + "/daemon.log");
    // The command succeeds only once a daemon answers on this display; a started process alone
    // does not count as ready.
    ready_ = pid_ > 0 && waitUntil(15, [&] {
                 return Sh("xscreensaver-command -display " + display_ + " -version >/dev/null 2>&1 && echo up") ==
                        "up\n";
             });
}

ScreenSaverDaemon::~ScreenSaverDaemon() {
    if (pid_ > 0) {
        Sh("xscreensaver-command -display " + display_ + " -exit >/dev/null 2>&1");
        int status = 0;
        // A polite exit gets 5 s, SIGTERM another 5 s, and then endProcess uses SIGKILL.
        if (!waitUntil(5, [&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) {
            kill(pid_, SIGTERM);
            endProcess(pid_, 5);
        }
    }
    for (const ModuleProcess& module : Modules()) kill(module.pid, SIGKILL);  // none should be left
}

const std::string& ScreenSaverDaemon::Log() const {
    // Read afresh at each call into the same member, so a reference from an earlier call shows the
    // new text too.
    log_ = ReadFile(root_ + "/daemon.log");
    return log_;
}

std::string ScreenSaverDaemon::StagedModule() const { return root_ + "/stage/libexec/xscreensaver/quorvane"; }

long long ScreenSaverDaemon::Activate() {
    const long long now = NowMicroseconds();
    Sh("xscreensaver-command -display " + display_ + " -activate >/dev/null 2>&1");
    return now;
}

std::vector<pid_t> ScreenSaverDaemon::processesOnDisplay(const std::string& comm) const {
    std::vector<pid_t> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        // Names that are not numbers, such as "self", come out of atoi as 0 and are skipped.
        if (pid <= 0) continue;
        const std::string dir = std::string("/proc/") + entry->d_name;
        // The kernel cuts this name to 15 characters, so a longer `comm` would never match.
        if (ReadFile(dir + "/comm") != comm + "\n") continue;
        // Ended but not yet reaped by its parent: not running any more.
        const std::string stat = ReadFile(dir + "/stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0) continue;
        // A process left behind by an earlier server of the same number is not this one's.
        if (startOf(pid) < startOf(pid_)) continue;
        const std::string display = valueIn(environmentOf(pid), "DISPLAY");
        // The dot matters: for ":5" this takes ":5" and ":5.1" but not ":50".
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
        // readlink adds no terminating zero, so the string is built from the length. The path
        // stays empty if the process ended in the meantime.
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
    // The list is assigned inside the condition, so after a timeout the caller still gets the last
    // one seen.
    waitUntil(seconds, [&] { return (modules = Modules()).size() >= count; });
    return modules;
}

std::vector<long long> ScreenSaverDaemon::FirstPaints() const {
    std::istringstream lines(ReadFile(root_ + "/home/first-paint"));
    std::vector<long long> times;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) times.push_back(std::atoll(line.c_str()));
    return times;
}

std::vector<long long> ScreenSaverDaemon::WaitForFirstPaints(std::size_t count, double seconds) const {
    std::vector<long long> paints;
    waitUntil(seconds, [&] { return (paints = FirstPaints()).size() >= count; });
    return paints;
}

Image ScreenshotOf(const std::string& display) {
    char pattern[] = "/tmp/quorvane-shot-XXXXXX.png";
    // The 4 is the length of ".png", which must stay behind the replaced X's. Only the unique name
    // is needed, so the descriptor is closed before import writes to the path.
    const int fd = mkstemps(pattern, 4);
    if (fd >= 0) ::close(fd);
    Sh("/usr/bin/import -display " + display + " -window root PNG:" + pattern + " 2>/dev/null");
    Image image = Image::LoadPng(pattern);
    unlink(pattern);
    return image;
}

}  // namespace e2e
