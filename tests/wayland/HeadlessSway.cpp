#include "tests/wayland/HeadlessSway.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace wayland_e2e {

namespace {

std::string quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

pid_t spawnShell(const std::string& command, const std::string& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::string shell = "/bin/sh", dashC = "-c", text = command;
    char* argv[] = {shell.data(), dashC.data(), text.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string sh(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

}  // namespace

bool WaitUntil(double seconds, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

Process& Process::operator=(Process&& other) noexcept {
    std::swap(pid_, other.pid_);
    std::swap(status_, other.status_);
    return *this;
}

Process::~Process() {
    if (pid_ > 0 && Wait(0) < 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

int Process::Wait(double seconds) {
    if (pid_ <= 0 || status_ >= 0) return status_;
    int status = 0;
    if (!WaitUntil(seconds, [&] { return waitpid(pid_, &status, WNOHANG) == pid_; })) return -1;
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return status_;
}

void Process::Signal(int signal) {
    if (pid_ > 0 && status_ < 0) kill(pid_, signal);
}

HeadlessSway::HeadlessSway(const std::vector<OutputSpec>& outputs, const std::string& extraConfig) {
    char pattern[] = "/tmp/quorvane-sway-XXXXXX";
    if (!mkdtemp(pattern)) return;
    root_ = pattern;
    chmod(root_.c_str(), 0755);
    runtime_ = root_ + "/runtime";
    mkdir(runtime_.c_str(), 0700);
    mkdir((root_ + "/bin").c_str(), 0755);
    // The program by the name an idle daemon's command line uses, and the
    // tests' own client: copies, which the session's user can run wherever
    // the build is.
    namespace fs = std::filesystem;
    std::error_code failed;
    if (!fs::copy_file(std::string(QUORVANE_BIN_DIR) + "/QuorvaneWayland", root_ + "/bin/quorvane-wayland", failed) ||
        !fs::copy_file(QUORVANE_WAYLAND_TOOL, root_ + "/bin/quorvane_wayland_tool", failed))
        return;
    std::string config;
    for (std::size_t i = 0; i < outputs.size(); ++i)
        config += "output HEADLESS-" + std::to_string(i + 1) + " mode " + std::to_string(outputs[i].width) + "x" +
                  std::to_string(outputs[i].height) + " scale " + std::to_string(outputs[i].scale) + "\n";
    // A desktop of one colour the saver must hide.
    config += "output * bg #204080 solid_color\n" + extraConfig;
    WriteFile(root_ + "/config", config);
    chmod((root_ + "/config").c_str(), 0644);
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody) return;
        if (chown(runtime_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return;
        asUser_ = "setpriv --reuid=" + std::to_string(nobody->pw_uid) + " --regid=" + std::to_string(nobody->pw_gid) +
                  " --clear-groups ";
    }
    const std::string command = "exec " + asUser_ + "env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR=" + quote(runtime_) +
                                " WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1"
                                " WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs.size()) +
                                " sway -c " + quote(root_ + "/config");
    sway_ = Process(spawnShell(command, root_ + "/sway.log"));
    ready_ = sway_.Pid() > 0 && WaitUntil(15, [&] {
                 return sway_.Wait(0) < 0 && Run("swaymsg -t get_version >/dev/null 2>&1 && echo up") == "up\n";
             });
}

HeadlessSway::~HeadlessSway() {
    Kill();
    if (!root_.empty()) std::filesystem::remove_all(root_);
}

void HeadlessSway::Kill() {
    sway_.Signal(SIGKILL);
    sway_.Wait(10);
}

std::string HeadlessSway::Log() const { return ReadFile(root_ + "/sway.log"); }

std::string HeadlessSway::UserFolder(const std::string& name) const {
    const std::string folder = root_ + "/" + name;
    mkdir(folder.c_str(), 0755);
    if (geteuid() == 0)
        if (const passwd* nobody = getpwnam("nobody")) [[maybe_unused]] int ignored = chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid);
    return folder;
}

std::string HeadlessSway::sessionCommand(const std::string& command, const std::vector<std::string>& env) const {
    std::string vars = "PATH=" + quote(root_ + "/bin:/usr/bin:/bin") + " XDG_RUNTIME_DIR=" + quote(runtime_) +
                       " WAYLAND_DISPLAY=wayland-1 HOME=" + quote(root_);
    for (const std::string& var : env) vars += " " + quote(var);
    return asUser_ + "env -i " + vars + " sh -c 'SWAYSOCK=$(echo \"$XDG_RUNTIME_DIR\"/sway-ipc.*.sock) exec sh -c \"$0\"' " +
           quote(command);
}

Process HeadlessSway::Start(const std::string& command, const std::string& log, const std::vector<std::string>& env) const {
    return Process(spawnShell("exec " + sessionCommand("exec " + command, env), log));
}

std::string HeadlessSway::Run(const std::string& command) const { return sh(sessionCommand(command, {})); }

Image HeadlessSway::Shot(const std::string& output) const {
    const std::string shots = root_ + "/shots";
    mkdir(shots.c_str(), 0777);
    chmod(shots.c_str(), 0777);
    static int count = 0;
    const std::string path = shots + "/" + output + "-" + std::to_string(++count) + ".png";
    Run("grim -o " + output + " " + quote(path));
    return Image::LoadPng(path);
}

}  // namespace wayland_e2e
