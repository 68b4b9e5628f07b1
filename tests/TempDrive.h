#pragma once
// A fresh folder standing in for drive c: for one test, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/Testing.h"

class TempDrive {
public:
    // Under /tmp, or a chosen parent folder (a disk-backed one, or the
    // memory file system for benchmarks that should not wait for the disk).
    explicit TempDrive(const std::string& parent = "/tmp") {
        std::string pattern = parent + "/quorvane-test-XXXXXX";
        root_ = mkdtemp(pattern.data());
        setenv("QUORVANE_DRIVE_C", root_.c_str(), 1);
        std::filesystem::create_directories(root_ / "Windows");
    }
    ~TempDrive() {
        platform::testing::ResetProgram();
        std::error_code ignored;
        std::filesystem::permissions(root_ / "Windows", std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(root_, ignored);
        unsetenv("QUORVANE_DRIVE_C");
    }
    TempDrive(const TempDrive&) = delete;
    TempDrive& operator=(const TempDrive&) = delete;

    const std::filesystem::path& Root() const { return root_; }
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
    std::filesystem::path root_;
};
