/*
 * Drives a helper program over a pair of pipes, one command line out and one answer line back, and
 * reads windows and screenshots for the tests. The window functions cut ids out of the text that
 * the X tools print, and the colour scan works on an image already taken. A helper or tool that
 * gives nothing yields an empty string, a zero or an empty list, so callers check the result
 * themselves.
 */
#include "tests/e2e/Module.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace e2e {

namespace {

std::string firstWord(const std::string& text) {
    std::istringstream in(text);
    std::string word;
    in >> word;
    return word;
}

}  // namespace

HostWindow::HostWindow(int width, int height) {
    ProcessOptions pipes;
    pipes.input = Stream::OnPipe();
    pipes.output = Stream::OnPipe();
    // Without a line within 30 seconds the id stays 0.
    host_ = Process(BinDir() + "/quorvane_host_window", {std::to_string(width), std::to_string(height)}, pipes);
    // It tells its window's id once the server has the window.
    if (const auto line = host_.ReadLine(30)) id_ = std::strtoul(line->c_str(), nullptr, 10);
}

HostWindow::~HostWindow() {
    host_.CloseInput();  // its input ends: it ends
    host_.Wait(30);
}

std::string HostWindow::Decimal() const { return std::to_string(id_); }

std::string HostWindow::Hex() const {
    char text[32];
    std::snprintf(text, sizeof text, "0x%lx", id_);
    return text;
}

std::string HostWindow::command(const std::string& line) {
    if (!host_.WriteLine(line)) return "";
    // Even commands whose answer is ignored wait for it here; otherwise the next command would
    // read the previous one's answer.
    const auto answer = host_.ReadLine(30);
    return answer ? firstWord(*answer) : "";
}

void HostWindow::Resize(int width, int height) {
    command("size " + std::to_string(width) + " " + std::to_string(height));
}

void HostWindow::Destroy() { command("destroy"); }

int HostWindow::Presses() { return std::atoi(command("presses").c_str()); }

Extent GreenText(const Image& shot, int x, int y, int width, int height, int threshold) {
    Extent extent;
    for (int row = y; row < y + height && row < shot.height; ++row)
        for (int col = x; col < x + width && col < shot.width; ++col) {
            const auto p = shot.Pixel(col, row);
            const int green = Image::Green(p);
            // Green must lead both other colours by 40: with threshold 60, green 100 beside red 70
            // is skipped, as 100 < 110.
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
    // 17 is the length of the label; firstWord then skips the blank and drops the window's name
    // after the id.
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
