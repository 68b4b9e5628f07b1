#include "tests/e2e/UserSandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/e2e/Desktop.h"

extern char** environ;

namespace e2e {

namespace {

std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The /usr folders the namespace shows from the stage.
const struct {
    const char* staged;
    const char* system;
} kMounts[] = {
    {"libexec/xscreensaver", "/usr/libexec/xscreensaver"},
    {"share/xscreensaver/config", "/usr/share/xscreensaver/config"},
};

}  // namespace

bool WaitUntil(double seconds, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::vector<ProcessSeen> ProcessesOnDisplay(const std::string& comm, const std::string& display) {
    std::vector<ProcessSeen> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        if (pid <= 0) continue;
        const std::string dir = std::string("/proc/") + entry->d_name;
        if (ReadFile(dir + "/comm") != comm + "\n") continue;
        const std::string stat = ReadFile(dir + "/stat");
        const auto close = stat.rfind(')');
        if (close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0) continue;  // ended
        ProcessSeen seen{pid, {}};
        std::ifstream in(dir + "/environ", std::ios::binary);
        bool onDisplay = false;
        for (std::string var; std::getline(in, var, '\0');) {
            if (var == "DISPLAY=" + display || var.rfind("DISPLAY=" + display + ".", 0) == 0) onDisplay = true;
            seen.environment.push_back(var);
        }
        if (onDisplay) found.push_back(seen);
    }
    closedir(proc);
    return found;
}

UserSandbox::UserSandbox() : root_(MakeTempDir()) {
    if (root_.empty()) {
        problem_ = "no temporary folder";
        return;
    }
    chmod(root_.c_str(), 0755);
    stage_ = root_ + "/stage";
    home_ = root_ + "/home";
    Sh("cmake --install " + quote(QUORVANE_BUILD_DIR) + " --prefix " + quote(stage_) + " >" + quote(root_ + "/install.log") +
       " 2>&1");
    if (!FileExists(stage_ + "/libexec/xscreensaver/quorvane")) {
        problem_ = "the build's install could not be staged:\n" + ReadFile(root_ + "/install.log");
        return;
    }
    // The launchers name the module where the package puts it.
    Sh("sed -i 's|^Exec=.*|Exec=" + Module() + " -root|; s|^TryExec=.*|TryExec=" + Module() + "|' " +
       quote(stage_ + "/share/applications/screensavers/quorvane.desktop"));
    Sh("mkdir -p " + quote(home_) + " && chmod -R a+rX " + quote(root_));
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody || chown(home_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
            problem_ = "no user nobody to run the programs as";
            return;
        }
        uid_ = nobody->pw_uid;
        gid_ = nobody->pw_gid;
    } else {
        uid_ = geteuid();
        gid_ = getegid();
    }
    problem_.clear();
    // The namespace and its mounts must be possible here (root, or user
    // namespaces for unprivileged users).
    if (Run("sh -c " + quote("test -x " + Module() + " && echo mounted"), {}, 10) != "mounted\n")
        problem_ = "no mount namespace with the staged module at " + Module() + " (needs root or user namespaces)";
}

UserSandbox::~UserSandbox() {
    for (auto& [pid, running] : started_)
        if (running) Stop(pid);
}

pid_t UserSandbox::Start(const std::string& command, std::map<std::string, std::string> env, const std::string& log) {
    env.emplace("HOME", home_);
    env.emplace("PATH", "/usr/bin:/bin");
    std::string variables;
    for (const auto& [name, value] : env) variables += " " + name + "=" + quote(value);
    std::string mounts;
    for (const auto& m : kMounts) mounts += "mount --bind " + quote(stage_ + "/" + m.staged) + " " + m.system + " && ";
    // As root: a mount namespace, then the user. Otherwise a user namespace
    // whose root may mount, and inside it one that maps the user back.
    const std::string user = std::to_string(uid_), group = std::to_string(gid_);
    const std::string asUser = geteuid() == 0
                                   ? "setpriv --reuid=" + user + " --regid=" + group + " --clear-groups"
                                   : "unshare --map-user=" + user + " --map-group=" + group;
    const std::string inside = mounts + "exec " + asUser + " env -i" + variables + " sh -c " + quote("exec " + command);
    const std::string outer = geteuid() == 0 ? "unshare --mount" : "unshare --map-root-user --mount";
    const std::string line = "exec " + outer + " sh -c " + quote(inside);

    const std::string output = home_ + "/" + log;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string shell = "/bin/sh", dashC = "-c", text = line;
    char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (pid > 0) started_[pid] = true;
    return pid;
}

std::string UserSandbox::Run(const std::string& command, std::map<std::string, std::string> env, double seconds) {
    static int runs = 0;
    const std::string log = "run-" + std::to_string(++runs) + ".log";
    const pid_t pid = Start(command, std::move(env), log);
    if (pid <= 0) return "";
    if (Wait(pid, seconds) < 0) {
        Stop(pid);
        return "";
    }
    return ReadFile(home_ + "/" + log);
}

int UserSandbox::Wait(pid_t pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    for (;;) {
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            started_[pid] = false;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (got < 0 || std::chrono::steady_clock::now() >= deadline) return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

void UserSandbox::Stop(pid_t pid) {
    if (pid <= 0 || !started_[pid]) return;
    kill(pid, SIGTERM);
    if (Wait(pid, 5) < 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        started_[pid] = false;
    }
}

std::string UserSandbox::StartSessionBus() {
    const std::string socket = home_ + "/session-bus";
    if (Start("dbus-daemon --session --nofork --nopidfile --address=unix:path=" + socket, {}, "dbus.log") <= 0) return "";
    struct stat info {};
    if (!WaitUntil(10, [&] { return ::stat(socket.c_str(), &info) == 0; })) return "";
    return "unix:path=" + socket;
}

void UserSandbox::WriteHomeFile(const std::string& relativePath, const std::string& bytes) const {
    const std::string path = home_ + "/" + relativePath;
    const auto slash = relativePath.rfind('/');
    if (slash != std::string::npos) Sh("mkdir -p " + quote(home_ + "/" + relativePath.substr(0, slash)));
    WriteFile(path, bytes);
    Sh("chown -R " + std::to_string(uid_) + ":" + std::to_string(gid_) + " " + quote(home_) + " 2>/dev/null");
}

}  // namespace e2e
