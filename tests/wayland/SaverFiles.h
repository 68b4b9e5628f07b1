#pragma once
// A saver run's files for the Wayland end-to-end tests: a settings drive
// with a green roll, and the saver's traces, in a folder of the session's
// user.
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/e2e/support/Files.h"
#include "tests/wayland/HeadlessSway.h"

namespace wayland_e2e {

inline const std::string kGreenBlock =
    "[Screen Saver.OdrelCredits]\r\nFirst line\r\nThe second line\r\nThird\r\nA rather longer fourth line\r\n"
    "Fifth\r\nSixth\r\nSeventh\r\n0\r\n255\r\n0\r\n";

// A saver run's files: its settings drive and traces.
struct SaverFiles {
    explicit SaverFiles(const HeadlessSway& sway, const std::string& name = "saver")
        : SaverFiles(sway.UserFolder(name)) {}
    // In `where`, a folder the session's user can write.
    explicit SaverFiles(const std::string& where) : folder(where) {
        const std::string windows = folder + "/drive/Windows";
        std::filesystem::create_directories(windows);
        e2e::WriteFile(windows + "/Control.ini", kGreenBlock);
        e2e::Sh("chmod -R a+rwX " + e2e::ShellQuoted(folder));
    }
    std::vector<std::string> Env() const {
        return {"QUORVANE_DRIVE_C=" + folder + "/drive", "QUORVANE_TRACE_FIRST_PAINT=" + FirstFrames(),
                "QUORVANE_TRACE_INPUT=" + Input()};
    }
    std::string FirstFrames() const { return folder + "/first-frames"; }
    std::string Input() const { return folder + "/input"; }
    int FramesOn(const std::string& output) const {
        std::istringstream lines(e2e::ReadFile(FirstFrames()));
        int count = 0;
        for (std::string line; std::getline(lines, line);)
            if (line.size() > output.size() && line.compare(line.size() - output.size() - 1, std::string::npos, " " + output) == 0)
                ++count;
        return count;
    }
    std::string folder;
};

}  // namespace wayland_e2e
