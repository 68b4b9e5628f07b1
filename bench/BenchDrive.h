#pragma once
// A fresh folder standing in for drive c: while a benchmark runs, under a
// chosen parent folder (a disk-backed one, or the memory file system).
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/Testing.h"

class BenchDrive {
public:
    explicit BenchDrive(const std::string& parent = "/tmp") {
        std::string pattern = parent + "/quorvane-bench-XXXXXX";
        root_ = mkdtemp(pattern.data());
        setenv("QUORVANE_DRIVE_C", root_.c_str(), 1);
        std::filesystem::create_directories(root_ / "Windows");
    }
    ~BenchDrive() {
        platform::testing::ResetProgram();
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
        unsetenv("QUORVANE_DRIVE_C");
    }
    BenchDrive(const BenchDrive&) = delete;
    BenchDrive& operator=(const BenchDrive&) = delete;

    std::filesystem::path Settings() const { return root_ / "Windows" / "Control.ini"; }

private:
    std::filesystem::path root_;
};
