/*
 * Installs the build into a temporary stage and runs commands as an ordinary user who sees that
 * stage mounted over the system's screen-saver folders. The constructor prepares stage, home and
 * user ids in that order, then tries a command to prove that the mounts work. Started processes
 * are kept by pid, which is how waiting, stopping and the final clean-up find them. A separate
 * scan of /proc finds programs by name and display, whoever started them.
 */
#include "tests/e2e/UserSandbox.h"

#include <dirent.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "tests/e2e/Desktop.h"

namespace e2e {

namespace {

const auto& quote = ShellQuoted;

// The /usr folders the namespace shows from the stage.
const struct {
    const char* staged;
    const char* system;
} kMounts[] = {
    {"libexec/xscreensaver", "/usr/libexec/xscreensaver"},
    {"share/xscreensaver/config", "/usr/share/xscreensaver/config"},
};

}  // namespace

std::vector<ProcessSeen> ProcessesOnDisplay(const std::string& comm, const std::string& display) {
    std::vector<ProcessSeen> found;
    DIR* proc = opendir("/proc");
    if (!proc) return found;
    while (const dirent* entry = readdir(proc)) {
        const pid_t pid = std::atoi(entry->d_name);
        // Entries that are not processes, such as "self", convert to 0.
        if (pid <= 0) continue;
        const std::string dir = std::string("/proc/") + entry->d_name;
        // The kernel cuts this name to 15 characters, so a longer `comm` finds nothing.
        if (ReadFile(dir + "/comm") != comm + "\n") continue;
        const std::string stat = ReadFile(dir + "/stat");
        // The name in parentheses may itself hold blanks or parentheses, so the last one counts;
        // in "42 (a) b) Z 1" the state stands two characters after it.
        const auto close = stat.rfind(')');
        if (close == std::string::npos || stat.compare(close + 2, 1, "Z") == 0) continue;  // ended
        ProcessSeen seen{pid, {}};
        std::ifstream in(dir + "/environ", std::ios::binary);
        bool onDisplay = false;
        for (std::string var; std::getline(in, var, '\0');) {
            // Display ":1" accepts ":1" and ":1.0" but not ":10".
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
    // The programs may run as another user, who must be able to pass through this folder to the
    // stage and home.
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
    // Capital X opens folders and files that are already executable, without making plain data
    // files executable.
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
    for (auto& [pid, process] : started_)
        if (process.Running()) process.Stop(5);
}

pid_t UserSandbox::Start(const std::string& command, std::map<std::string, std::string> env, const std::string& log) {
    // emplace leaves a HOME or PATH given by the caller as it is.
    env.emplace("HOME", home_);
    env.emplace("PATH", "/usr/bin:/bin");
    std::string variables;
    for (const auto& [name, value] : env) variables += " " + name + "=" + quote(value);
    std::string mounts;
    // Each mount ends in "&&", so the program starts only when both succeeded and never runs
    // against the system's own folders.
    for (const auto& m : kMounts) mounts += "mount --bind " + quote(stage_ + "/" + m.staged) + " " + m.system + " && ";
    // As root: a mount namespace, then the user. Otherwise a user namespace
    // whose root may mount, and inside it one that maps the user back.
    const std::string user = std::to_string(uid_), group = std::to_string(gid_);
    const std::string asUser = geteuid() == 0
                                   ? "setpriv --reuid=" + user + " --regid=" + group + " --clear-groups"
                                   : "unshare --map-user=" + user + " --map-group=" + group;
    // The user changes after the mounts, which need the privilege given up here. env -i drops the
    // test's environment, leaving the variables listed above. The command follows "exec", so one
    // of several steps needs its own sh -c, as the constructor's check has.
    const std::string inside = mounts + "exec " + asUser + " env -i" + variables + " sh -c " + quote("exec " + command);
    const std::string outer = geteuid() == 0 ? "unshare --mount" : "unshare --map-root-user --mount";

    ProcessOptions streams;
    streams.input = Stream::Discarded();
    streams.output = Stream::AppendedTo(home_ + "/" + log);
    streams.errorToOutput = true;
    // The inner script is quoted again as a whole, and each shell removes one layer. Every stage
    // replaces itself by exec, so the pid stays the same down to the command and a stop reaches
    // the program itself.
    Process process("/bin/sh", {"-c", "exec " + outer + " sh -c " + quote(inside)}, streams);
    if (!process.Started()) return -1;
    const pid_t pid = process.Pid();
    // The kernel may reuse the pid of an ended process; the new entry then replaces the old one.
    started_.insert_or_assign(pid, std::move(process));
    return pid;
}

std::string UserSandbox::Run(const std::string& command, std::map<std::string, std::string> env, double seconds) {
    static int runs = 0;
    // Logs are appended to, so a number for each run keeps earlier output out of the result.
    const std::string log = "run-" + std::to_string(++runs) + ".log";
    const pid_t pid = Start(command, std::move(env), log);
    if (pid <= 0) return "";
    // A command that fails still returns what it printed; one that overruns is stopped and its
    // output dropped.
    if (Wait(pid, seconds) < 0) {
        Stop(pid);
        return "";
    }
    return ReadFile(home_ + "/" + log);
}

int UserSandbox::Wait(pid_t pid, double seconds) {
    const auto found = started_.find(pid);
    return found == started_.end() ? -1 : found->second.Wait(seconds);
}

void UserSandbox::Stop(pid_t pid) {
    const auto found = started_.find(pid);
    if (found != started_.end() && found->second.Running()) found->second.Stop(5);
}

std::string UserSandbox::StartSessionBus() {
    const std::string socket = home_ + "/session-bus";
    // With --nofork the bus stays the process recorded here, so the destructor can end it.
    if (Start("dbus-daemon --session --nofork --nopidfile --address=unix:path=" + socket, {}, "dbus.log") <= 0) return "";
    // A client started before the socket exists could not connect.
    if (!WaitFor(30, "the session bus's socket " + socket, [&] { return FileExists(socket); })) return "";
    return "unix:path=" + socket;
}

void UserSandbox::WriteHomeFile(const std::string& relativePath, const std::string& bytes) const {
    const std::string path = home_ + "/" + relativePath;
    const auto slash = relativePath.rfind('/');
    if (slash != std::string::npos) Sh("mkdir -p " + quote(home_ + "/" + relativePath.substr(0, slash)));
    WriteFile(path, bytes);
    // Folders and files made here belong to the test's user, which may be root; without the change
    // of owner the programs could not rewrite them.
    Sh("chown -R " + std::to_string(uid_) + ":" + std::to_string(gid_) + " " + quote(home_) + " 2>/dev/null");
}

}  // namespace e2e
