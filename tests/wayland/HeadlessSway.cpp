/*
 * Runs a headless sway for a test, starts clients in its session and takes pictures of its
 * outputs. Both constructors end in start, which builds the temporary folder and the
 * configuration, launches sway and waits until swaymsg gets an answer; an early return leaves
 * ready_ false. Start, Run and Shot go through sessionCommand, so they need the display name,
 * socket path and user prefix that start works out.
 */
#include "tests/wayland/HeadlessSway.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/e2e/support/Files.h"
#include "tests/e2e/support/WaitFor.h"

namespace wayland_e2e {

using e2e::ShellQuoted;

namespace {

// A shell command, its output and errors written to `log` (made afresh).
e2e::Process startShell(const std::string& command, const std::string& log) {
    e2e::ProcessOptions options;
    options.output = e2e::Stream::ToFile(log);
    options.errorToOutput = true;
    return e2e::Process("/bin/sh", {"-c", command}, options);
}

}  // namespace

HeadlessSway::HeadlessSway(const std::vector<OutputSpec>& outputs, const std::string& extraConfig) {
    start(outputs, extraConfig, "");
}

// The shared runtime folder lies inside the root folder of `first`, whose destructor deletes it,
// so `first` must outlive this session. It must also be up already, or its display name would
// still look free.
HeadlessSway::HeadlessSway(const std::vector<OutputSpec>& outputs, const HeadlessSway& first) {
    start(outputs, "", first.runtime_);
}

void HeadlessSway::start(const std::vector<OutputSpec>& outputs, const std::string& extraConfig,
                         const std::string& sharedRuntime) {
    char pattern[] = "/tmp/quorvane-sway-XXXXXX";
    if (!mkdtemp(pattern)) return;
    root_ = pattern;
    // Opens mkdtemp's 0700 folder, so that nobody can reach the configuration and the programs
    // when the tests run as root.
    chmod(root_.c_str(), 0755);
    runtime_ = sharedRuntime.empty() ? root_ + "/runtime" : sharedRuntime;
    if (sharedRuntime.empty()) mkdir(runtime_.c_str(), 0700);
    // sway takes the first free wayland-N from 1 on.
    for (int n = 1;; ++n) {
        // The name has to be predicted before sway starts, by the same search: a fresh folder
        // gives wayland-1, and one where wayland-1 exists gives wayland-2.
        display_ = "wayland-" + std::to_string(n);
        if (!std::filesystem::exists(runtime_ + "/" + display_)) break;
    }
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
    // Headless outputs are numbered from 1, so index 1 with {640, 480, 2} gives "output HEADLESS-2
    // mode 640x480 scale 2".
    for (std::size_t i = 0; i < outputs.size(); ++i)
        config += "output HEADLESS-" + std::to_string(i + 1) + " mode " + std::to_string(outputs[i].width) + "x" +
                  std::to_string(outputs[i].height) + " scale " + std::to_string(outputs[i].scale) + "\n";
    // A desktop of one colour the saver must hide.
    config += "output * bg #204080 solid_color\n" + extraConfig;
    e2e::WriteFile(root_ + "/config", config);
    chmod((root_ + "/config").c_str(), 0644);
    // The user sway will run as, not always the one running the tests: it becomes part of the IPC
    // socket's name below.
    uid_t uid = geteuid();
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody) return;
        uid = nobody->pw_uid;
        // The runtime folder has mode 0700, so only its owner can make sockets in it; as root,
        // that owner has to be nobody.
        if (chown(runtime_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return;
        asUser_ = "setpriv --reuid=" + std::to_string(nobody->pw_uid) + " --regid=" + std::to_string(nobody->pw_gid) +
                  " --clear-groups ";
    }
    // Every step of this command replaces the one before it, so the process keeps one pid from the
    // shell to sway. The socket name below and Kill both depend on that.
    const std::string command = "exec " + asUser_ +
                                "env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR=" + ShellQuoted(runtime_) +
                                " WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1"
                                " WLR_HEADLESS_OUTPUTS=" + std::to_string(outputs.size()) +
                                " sway -c " + ShellQuoted(root_ + "/config");
    sway_ = startShell(command, root_ + "/sway.log");
    if (!sway_.Started()) return;
    // Its own IPC socket (sway-ipc.UID.PID.sock), whoever else shares the folder.
    swaySocket_ = runtime_ + "/sway-ipc." + std::to_string(uid) + "." + std::to_string(sway_.Pid()) + ".sock";
    // "up" is printed only if swaymsg succeeded, so a socket that exists but does not answer yet
    // is not enough. Running is asked first, so no client is started once sway has died.
    const auto up = e2e::WaitFor(
        30, "sway to answer on its socket",
        [&] { return sway_.Running() && Run("swaymsg -t get_version >/dev/null 2>&1 && echo up") == "up\n"; },
        [&] { return "sway " + sway_.Describe(); });
    ready_ = static_cast<bool>(up);
    if (!ready_) notReady_ = std::string(up.message()) + "\n";
}

HeadlessSway::~HeadlessSway() {
    // sway is ended before its folder is deleted. Only root_ is removed here; a runtime folder
    // shared from another session stays with that session.
    Kill();
    if (!root_.empty()) std::filesystem::remove_all(root_);
}

void HeadlessSway::Kill() { sway_.Kill(); }

std::string HeadlessSway::Log() const { return notReady_ + e2e::ReadFile(root_ + "/sway.log"); }

std::string HeadlessSway::UserFolder(const std::string& name) const {
    const std::string folder = root_ + "/" + name;
    mkdir(folder.c_str(), 0755);
    // As root, the new folder would belong to root and the session could not write to it.
    // Otherwise the session's user is the one who made it.
    if (geteuid() == 0)
        if (const passwd* nobody = getpwnam("nobody")) [[maybe_unused]] int ignored = chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid);
    return folder;
}

std::string HeadlessSway::sessionCommand(const std::string& command, const std::vector<std::string>& env) const {
    std::string vars = "PATH=" + ShellQuoted(root_ + "/bin:/usr/bin:/bin") + " XDG_RUNTIME_DIR=" + ShellQuoted(runtime_) +
                       " WAYLAND_DISPLAY=" + display_ + " HOME=" + ShellQuoted(root_) +
                       " SWAYSOCK=" + ShellQuoted(swaySocket_);
    for (const std::string& var : env) vars += " " + ShellQuoted(var);
    // The command is quoted once more for the inner sh, so its own quotes, pipes and redirections
    // are read there, inside the session's environment, and not by the outer shell.
    return asUser_ + "env -i " + vars + " sh -c " + ShellQuoted(command);
}

// exec on both levels leaves no shell between the Process and the program, so Signal and Wait act
// on the program itself. Only a single command fits: nothing after a ";" would run.
e2e::Process HeadlessSway::Start(const std::string& command, const std::string& log,
                                 const std::vector<std::string>& env) const {
    return startShell("exec " + sessionCommand("exec " + command, env), log);
}

// No exec is added here, so lists such as "a && b" work.
std::string HeadlessSway::Run(const std::string& command) const { return e2e::Sh(sessionCommand(command, {})); }

Image HeadlessSway::Shot(const std::string& output) const {
    const std::string shots = root_ + "/shots";
    mkdir(shots.c_str(), 0777);
    // grim writes as the session's user, so the folder is opened to everyone whatever the umask.
    chmod(shots.c_str(), 0777);
    // Counts over all sessions in this test process, so no path is used twice: if grim fails, an
    // earlier picture cannot be loaded as the new one.
    static int count = 0;
    const std::string path = shots + "/" + output + "-" + std::to_string(++count) + ".png";
    Run("grim -o " + output + " " + ShellQuoted(path));
    return Image::LoadPng(path);
}

}  // namespace wayland_e2e
