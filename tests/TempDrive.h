#pragma once
// The fixture of every test that runs the program: a fresh temporary folder
// standing in for drive c:, with HOME and XDG_DATA_HOME inside it, so that
// nothing a test does reaches the real home folder; the program's state
// reset and injected file faults cleared when it is made and again when it
// goes (a destructor, so also after a failed assertion).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing/FileFaults.h"
#include "platform/testing/Testing.h"

class TempDrive {
public:
    // Under /tmp, or a chosen parent folder (a disk-backed one, or the
    // memory file system for benchmarks that should not wait for the disk).
    explicit TempDrive(const std::string& parent = "/tmp") {
        reset();
        std::string pattern = parent + "/quorvane-test-XXXXXX";
        root_ = mkdtemp(pattern.data());
        std::filesystem::create_directories(root_ / "Windows");
        std::filesystem::create_directories(root_ / "home");
        std::filesystem::create_directories(root_ / "data");
        for (auto& [name, value] : saved_) {
            if (const char* now = std::getenv(name)) value = now;
        }
        setenv("QUORVANE_DRIVE_C", root_.c_str(), 1);
        setenv("HOME", (root_ / "home").c_str(), 1);
        setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    }
    ~TempDrive() {
        reset();
        for (const auto& [name, value] : saved_) {
            if (value) setenv(name, value->c_str(), 1);
            else unsetenv(name);
        }
        std::error_code ignored;
        std::filesystem::permissions(root_ / "Windows", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(root_, ignored);
    }
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path Home() const { return root_ / "home"; }
    std::filesystem::path Settings() const { return root_ / "Windows" / "Control.ini"; }
    // The settings writers' temporary files in a folder (the Windows folder
    // unless told): "ControlTemp.tmp" and each writer's own "ControlTemp.tmp.*".
    std::vector<std::string> TemporaryFiles(std::filesystem::path folder = {}) const {
        if (folder.empty()) folder = root_ / "Windows";
        std::vector<std::string> found;
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
            const std::string name = entry.path().filename().string();
            if (name == "ControlTemp.tmp" || name.rfind("ControlTemp.tmp.", 0) == 0) found.push_back(name);
        }
        return found;
    }

    static void Write(const std::filesystem::path& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    static void reset() {
        platform::testing::ResetProgram();
        platform::testing::ClearFileFaults();
    }

    std::filesystem::path root_;
    // The environment as it was, put back when the drive goes.
    std::pair<const char*, std::optional<std::string>> saved_[3] = {
        {"QUORVANE_DRIVE_C", std::nullopt}, {"HOME", std::nullopt}, {"XDG_DATA_HOME", std::nullopt}};
};
