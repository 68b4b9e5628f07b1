#include "tests/e2e/Desktop.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace e2e {

namespace {
std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

int field(const std::string& text, const std::string& label) {
    const auto at = text.find(label);
    if (at == std::string::npos) return 0;
    return std::atoi(text.c_str() + at + label.size());
}
}  // namespace

std::string BinDir() { return QUORVANE_BIN_DIR; }

namespace {
// Removes the folders the tests made when the test program ends.
struct TempDirs {
    std::vector<std::string> made;
    ~TempDirs() {
        std::error_code ignored;
        for (const auto& dir : made) std::filesystem::remove_all(dir, ignored);
    }
};
TempDirs tempDirs;
}  // namespace

std::string MakeTempDir() {
    char pattern[] = "/tmp/quorvane-e2e-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) return "";
    tempDirs.made.emplace_back(made);
    return made;
}

std::string ShotPath(const std::string& name) {
    if (const char* keep = std::getenv("QUORVANE_E2E_SHOTS"); keep && *keep) return std::string(keep) + "/" + name;
    static const std::string folder = MakeTempDir();
    return folder + "/" + name;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool FileExists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

std::vector<std::string> ProgramEnvironment(const std::map<std::string, std::optional<std::string>>& changes) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const auto eq = entry.find('=');
        if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    merged.erase("QT_QPA_PLATFORM");  // a real window on the X server
    for (const auto& [name, value] : changes) {
        if (value) merged[name] = *value;
        else merged.erase(name);
    }
    std::vector<std::string> text;
    for (const auto& [name, value] : merged) text.push_back(name + "=" + value);
    return text;
}

Program::Program(const std::string& name, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env) {
    const std::string path = BinDir() + "/" + name;
    std::vector<std::string> argvText{path};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::map<std::string, std::optional<std::string>> changes(env.begin(), env.end());
    std::vector<std::string> envText = ProgramEnvironment(changes);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);

    if (posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
}

Program::~Program() { Kill(); }

bool Program::Running() { return Wait(0) == -1; }

int Program::Wait(double seconds) {
    if (done_) return status_;
    if (pid_ <= 0) return status_;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            done_ = true;
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return status_;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
}

void Program::Kill() {
    if (done_ || pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    Wait(5);
}

std::string Sh(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t got;
        while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
        pclose(pipe);
    }
    return out;
}

std::vector<std::string> WindowsOf(pid_t pid) {
    std::istringstream lines(Sh("xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null"));
    std::vector<std::string> ids;
    for (std::string id; std::getline(lines, id);)
        if (!id.empty()) ids.push_back(id);
    return ids;
}

std::vector<std::string> WaitForWindows(pid_t pid, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        auto ids = WindowsOf(pid);
        if (!ids.empty()) return ids;
        Pause(0.05);
    } while (std::chrono::steady_clock::now() < deadline);
    return {};
}

std::string WaitForWindow(pid_t pid, const std::string& title, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        for (const auto& id : WindowsOf(pid))
            if (WindowTitle(id) == title) return id;
        Pause(0.05);
    } while (std::chrono::steady_clock::now() < deadline);
    return "";
}

std::string WindowTitle(const std::string& window) {
    std::string title = Sh("xdotool getwindowname " + window + " 2>/dev/null");
    while (!title.empty() && (title.back() == '\n' || title.back() == '\r')) title.pop_back();
    return title;
}

Geometry WindowGeometry(const std::string& window) {
    const std::string info = Sh("xwininfo -id " + window + " 2>/dev/null");
    Geometry g;
    g.x = field(info, "Absolute upper-left X:");
    g.y = field(info, "Absolute upper-left Y:");
    g.width = field(info, "Width:");
    g.height = field(info, "Height:");
    g.viewable = info.find("IsViewable") != std::string::npos;
    return g;
}

std::vector<int> FrameExtents(const std::string& window) {
    const std::string prop = Sh("xprop -id " + window + " _NET_FRAME_EXTENTS 2>/dev/null");
    std::vector<int> values;
    const auto eq = prop.find('=');
    if (eq == std::string::npos) return values;
    std::istringstream in(prop.substr(eq + 1));
    for (std::string part; std::getline(in, part, ',');) values.push_back(std::atoi(part.c_str()));
    return values;
}

void Key(const std::string& window, const std::string& keys) {
    Sh("xdotool windowactivate --sync " + window + " >/dev/null 2>&1; xdotool key --clearmodifiers " + keys);
}

void TypeText(const std::string& window, const std::string& text) {
    Sh("xdotool windowactivate --sync " + window + " >/dev/null 2>&1; xdotool type --delay 20 " + quote(text));
}

// Without --sync: it waits for a motion event, which never comes when the
// pointer already stands there.
void MoveMouse(int x, int y) {
    Sh("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y));
    Pause(0.05);
}

void Click(int x, int y, int button) {
    MoveMouse(x, y);
    Sh("xdotool click " + std::to_string(button));
}

void CloseWindow(const std::string& window) { Sh("wmctrl -i -c " + window); }

void ResizeWindow(const std::string& window, int width, int height) {
    Sh("xdotool windowsize --sync " + window + " " + std::to_string(width) + " " + std::to_string(height));
}

Image Screenshot() {
    char pattern[] = "/tmp/quorvane-shot-XXXXXX.png";
    const int fd = mkstemps(pattern, 4);
    if (fd >= 0) close(fd);
    Sh(std::string("/usr/bin/import -window root PNG:") + pattern);
    Image image = Image::LoadPng(pattern);
    unlink(pattern);
    return image;
}

Image GrabScreen(int x, int y, int width, int height) {
    Image image;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return image;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const auto cookie = xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, static_cast<int16_t>(x),
                                      static_cast<int16_t>(y), static_cast<uint16_t>(width),
                                      static_cast<uint16_t>(height), ~0u);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(connection, cookie, nullptr);
    // A 24-bit screen keeps a pixel in 32 bits, blue first.
    if (reply && reply->depth == 24 &&
        xcb_get_image_data_length(reply) >= static_cast<int>(4 * static_cast<std::size_t>(width) * height)) {
        const std::uint8_t* data = xcb_get_image_data(reply);
        image.width = width;
        image.height = height;
        image.rgb.resize(static_cast<std::size_t>(width) * height);
        for (std::size_t i = 0; i < image.rgb.size(); ++i)
            image.rgb[i] = (std::uint32_t(data[4 * i + 2]) << 16) | (std::uint32_t(data[4 * i + 1]) << 8) | data[4 * i];
    }
    std::free(reply);
    xcb_disconnect(connection);
    return image;
}

void Pause(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

}  // namespace e2e
