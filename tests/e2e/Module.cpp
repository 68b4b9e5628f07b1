#include "tests/e2e/Module.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {

namespace {

std::vector<char*> pointers(std::vector<std::string>& text) {
    std::vector<char*> out;
    for (auto& t : text) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

std::string firstWord(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    in >> word;
    return word;
}

}  // namespace

HostWindow::HostWindow(int width, int height) {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::string path = BinDir() + "/quorvane_host_window";
    std::vector<std::string> argvText{path, std::to_string(width), std::to_string(height)};
    const auto argv = pointers(argvText);
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    toHost_ = fdopen(toChild[1], "w");
    fromHost_ = fdopen(fromChild[0], "r");
    char line[64] = {};
    if (fromHost_ && std::fgets(line, sizeof line, fromHost_)) id_ = std::strtoul(line, nullptr, 10);
}

HostWindow::~HostWindow() {
    if (toHost_) std::fclose(toHost_);  // its input ends: it ends
    if (fromHost_) std::fclose(fromHost_);
    if (pid_ > 0) {
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

std::string HostWindow::Decimal() const { return std::to_string(id_); }

std::string HostWindow::Hex() const {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id_);
    return text;
}

std::string HostWindow::command(const std::string& line) {
    if (!toHost_ || !fromHost_) return "";
    std::fprintf(toHost_, "%s\n", line.c_str());
    std::fflush(toHost_);
    char answer[64] = {};
    if (!std::fgets(answer, sizeof answer, fromHost_)) return "";
    return firstWord(answer);
}

void HostWindow::Resize(int width, int height) {
    command("size " + std::to_string(width) + " " + std::to_string(height));
}

void HostWindow::Destroy() { command("destroy"); }

int HostWindow::Presses() { return std::atoi(command("presses").c_str()); }

Outcome RunToEnd(const std::string& name, const std::vector<std::string>& args,
                 const std::map<std::string, std::optional<std::string>>& env, double seconds) {
    Outcome outcome;
    const std::string errorPath = MakeTempDir() + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::string path = BinDir() + "/" + name;
    std::vector<std::string> argvText{path};
    argvText.insert(argvText.end(), args.begin(), args.end());
    auto envText = ProgramEnvironment(env);
    const auto argv = pointers(argvText);
    const auto envp = pointers(envText);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return outcome;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    bool ended = false;
    while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended) {
        outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    } else {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    outcome.standardError = ReadFile(errorPath);
    return outcome;
}

Extent GreenText(const Image& shot, int x, int y, int width, int height, int threshold) {
    Extent extent;
    for (int row = y; row < y + height && row < shot.height; ++row)
        for (int col = x; col < x + width && col < shot.width; ++col) {
            const auto p = shot.Pixel(col, row);
            const int green = Image::Green(p);
            if (green <= threshold || green < Image::Red(p) + 40 || green < Image::Blue(p) + 40) continue;
            ++extent.pixels;
            if (extent.left < 0 || col < extent.left) extent.left = col;
            if (col > extent.right) extent.right = col;
        }
    return extent;
}

std::string ParentOf(const std::string& window) {
    const std::string info = Sh("xwininfo -children -id " + window + " 2>/dev/null");
    const auto at = info.find("Parent window id:");
    return at == std::string::npos ? "" : firstWord(info.substr(at + 17));
}

std::string RootWindow() {
    const std::string info = Sh("xwininfo -root 2>/dev/null");
    const auto at = info.find("Window id:");
    return at == std::string::npos ? "" : firstWord(info.substr(at + 10));
}

std::vector<std::string> AllWindowsOf(pid_t pid) {
    std::istringstream lines(Sh("xdotool search --pid " + std::to_string(pid) + " 2>/dev/null"));
    std::vector<std::string> ids;
    for (std::string id; std::getline(lines, id);)
        if (!id.empty()) ids.push_back(id);
    return ids;
}

}  // namespace e2e
