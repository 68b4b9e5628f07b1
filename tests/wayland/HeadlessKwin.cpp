/*
 * Runs a KWin with virtual outputs for a test and starts clients in its session. The constructor
 * fills a temporary folder, launches KWin from a copy there and waits until a client in the
 * session sees the wanted outputs; an early return leaves ready_ false. Start and Run both go
 * through sessionCommand, which relies on root_, runtime_ and asUser_ as the constructor set them.
 */
#include "tests/wayland/HeadlessKwin.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/e2e/support/Files.h"
#include "tests/e2e/support/WaitFor.h"

namespace wayland_e2e {

using e2e::ShellQuoted;

namespace {
constexpr const char* kDisplay = "wayland-kwin";
}

HeadlessKwin::HeadlessKwin(int outputs, int width, int height, double scale) {
    // The exact text the readiness check compares with: for 2 outputs the tool must print "2" and
    // a newline.
    const std::string wanted = std::to_string(outputs) + "\n";
    char pattern[] = "/tmp/quorvane-kwin-XXXXXX";
    if (!mkdtemp(pattern)) return;
    root_ = pattern;
    // mkdtemp makes the folder with mode 0700; nobody could not reach the copied programs inside
    // it without this.
    chmod(root_.c_str(), 0755);
    runtime_ = root_ + "/runtime";
    mkdir(runtime_.c_str(), 0700);
    mkdir((root_ + "/home").c_str(), 0755);
    mkdir((root_ + "/bin").c_str(), 0755);
    namespace fs = std::filesystem;
    std::error_code failed;
    // Debian's kwin_wayland carries a file capability (cap_sys_resource),
    // which some sandboxes refuse to run; a plain copy has none and needs none.
    if (!fs::copy_file("/usr/bin/kwin_wayland", root_ + "/bin/kwin_wayland", failed) ||
        !fs::copy_file(std::string(QUORVANE_BIN_DIR) + "/QuorvaneWayland", root_ + "/bin/quorvane-wayland", failed) ||
        !fs::copy_file(QUORVANE_WAYLAND_TOOL, root_ + "/bin/quorvane_wayland_tool", failed)) {
        notReady_ = "cannot copy kwin_wayland and quorvane-wayland: " + failed.message() + "\n";
        return;
    }
    // As root, the session runs as nobody, who must own the folders that KWin and its clients
    // write to. Otherwise asUser_ stays empty and commands run as the current user.
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody) return;
        for (const std::string& folder : {runtime_, root_ + "/home"})
            if (chown(folder.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) return;
        asUser_ = "setpriv --reuid=" + std::to_string(nobody->pw_uid) + " --regid=" + std::to_string(nobody->pw_gid) +
                  " --clear-groups ";
    }
    char scaleText[16];
    // %g drops trailing zeros, so 1.5 becomes "1.5" and 2.0 becomes "2".
    std::snprintf(scaleText, sizeof scaleText, "%g", scale);
    e2e::ProcessOptions options;
    options.output = e2e::Stream::ToFile(root_ + "/kwin.log");
    options.errorToOutput = true;
    // exec, setpriv and env each replace themselves with the next program, so kwin_ holds the
    // compositor's own process and Kill reaches it, not a shell around it.
    const std::string command = "exec " + asUser_ + "env -i PATH=/usr/bin:/bin HOME=" + ShellQuoted(root_ + "/home") +
                                " XDG_RUNTIME_DIR=" + ShellQuoted(runtime_) + " " + ShellQuoted(root_ + "/bin/kwin_wayland") +
                                " --virtual --output-count " + std::to_string(outputs) + " --width " +
                                std::to_string(width) + " --height " + std::to_string(height) + " --scale " +
                                scaleText + " --socket " + kDisplay;
    kwin_ = e2e::Process("/bin/sh", {"-c", command}, options);
    if (!kwin_.Started()) return;
    const auto up = e2e::WaitFor(
        30, "KWin to offer its " + std::to_string(outputs) + " outputs",
        [&] { return kwin_.Running() && Run("quorvane_wayland_tool outputs 2>/dev/null") == wanted; },
        [&] { return "kwin " + kwin_.Describe(); });
    ready_ = static_cast<bool>(up);
    if (!ready_) notReady_ = std::string(up.message()) + "\n";
}

HeadlessKwin::~HeadlessKwin() {
    // KWin goes first, so that it is not still using the folder being removed. root_ is empty when
    // mkdtemp failed.
    kwin_.Kill();
    if (!root_.empty()) std::filesystem::remove_all(root_);
}

std::string HeadlessKwin::Log() const { return notReady_ + e2e::ReadFile(root_ + "/kwin.log"); }

std::string HeadlessKwin::UserFolder(const std::string& name) const {
    const std::string folder = root_ + "/" + name;
    mkdir(folder.c_str(), 0777);
    // mkdir's mode is cut by the umask (022 would leave 0755); chmod gives the full 0777, so
    // nobody can write here without owning it.
    chmod(folder.c_str(), 0777);
    return folder;
}

std::string HeadlessKwin::sessionCommand(const std::string& command, const std::vector<std::string>& env) const {
    std::string vars = "PATH=" + ShellQuoted(root_ + "/bin:/usr/bin:/bin") + " XDG_RUNTIME_DIR=" +
                       ShellQuoted(runtime_) + " WAYLAND_DISPLAY=" + kDisplay + " HOME=" + ShellQuoted(root_ + "/home");
    // Each entry is quoted whole, so a value with spaces stays one argument of env. These come
    // last, so an entry can replace a variable set above.
    for (const std::string& var : env) vars += " " + ShellQuoted(var);
    return asUser_ + "env -i " + vars + " sh -c " + ShellQuoted(command);
}

// The two execs replace the outer and the inner shell, so signals sent to the returned Process
// reach the program. The command must therefore be a single one: in "a; b", b would never run.
e2e::Process HeadlessKwin::Start(const std::string& command, const std::string& log,
                                 const std::vector<std::string>& env) const {
    e2e::ProcessOptions options;
    options.output = e2e::Stream::ToFile(log);
    options.errorToOutput = true;
    return e2e::Process("/bin/sh", {"-c", "exec " + sessionCommand("exec " + command, env)}, options);
}

std::string HeadlessKwin::Run(const std::string& command) const { return e2e::Sh(sessionCommand(command, {})); }

}  // namespace wayland_e2e
