#pragma once
// A user of the desktop with the build installed as a package would have it,
// for the screen-saver daemons that run modules only from the system's own
// folders: the build's install staged in a temporary folder, and every
// program the test starts run in a mount namespace of its own where the
// staged module folder, the daemon's settings descriptions and the launchers
// stand at their /usr places (bind mounts that no other process sees and
// that go with the namespace). The programs run as an unprivileged user
// (nobody when the test runs as root, else the test's user) with a home of
// their own and only the variables the test gives.
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/e2e/support/Process.h"

namespace e2e {

// The processes named `comm` whose DISPLAY is `display` or one of its
// screens, with their variables (NAME=value).
struct ProcessSeen {
    pid_t pid = 0;
    std::vector<std::string> environment;
};
std::vector<ProcessSeen> ProcessesOnDisplay(const std::string& comm, const std::string& display);

class UserSandbox {
public:
    UserSandbox();
    UserSandbox(const UserSandbox&) = delete;
    UserSandbox& operator=(const UserSandbox&) = delete;
    ~UserSandbox();  // kills what it started and is still running

    bool Ready() const { return problem_.empty(); }
    // Why it is not ready: the install, the user or the namespace.
    const std::string& Problem() const { return problem_; }
    const std::string& Home() const { return home_; }
    const std::string& Stage() const { return stage_; }
    // /usr/libexec/xscreensaver/quorvane, as the namespace shows it.
    static std::string Module() { return "/usr/libexec/xscreensaver/quorvane"; }

    // Starts `command` (a shell command line) as the user in the namespace,
    // with exactly `env` (HOME and PATH are added unless given); its output
    // goes to `log` under the home. Returns the pid of the program itself
    // (the shell execs it) or -1.
    pid_t Start(const std::string& command, std::map<std::string, std::string> env, const std::string& log);
    // Runs it to its end (at most `seconds`); returns its output, or "" and
    // kills it when it is still running then.
    std::string Run(const std::string& command, std::map<std::string, std::string> env, double seconds = 60);
    // Waits for a process it started to end (at most `seconds`): its exit
    // status, or -1 (then still running).
    int Wait(pid_t pid, double seconds);
    void Stop(pid_t pid);  // SIGTERM, then SIGKILL after 5 s

    // Starts a session bus of the user's own (dbus-daemon); its address,
    // or "" when it did not come up within 30 s.
    std::string StartSessionBus();

    // Makes a file in the home, owned by the user.
    void WriteHomeFile(const std::string& relativePath, const std::string& bytes) const;

private:
    std::string root_, stage_, home_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
    std::string problem_ = "not made";
    std::map<pid_t, Process> started_;  // by the pid Start returned
};

}  // namespace e2e
