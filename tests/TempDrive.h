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

#include "platform/Files.h"
#include "platform/testing/FileFaults.h"
#ifndef QUORVANE_TESTS_WITHOUT_FORMS
#include "platform/testing/Testing.h"
#endif
#ifdef _WIN32
#include <random>
#endif

// The environment and temporary folders, on POSIX and on Windows.
namespace testenv {
#ifdef _WIN32
inline void Set(const char* name, const std::string& value) { _putenv_s(name, value.c_str()); }
inline void Unset(const char* name) { _putenv_s(name, ""); }
inline std::string DefaultParent() { return std::filesystem::temp_directory_path().string(); }
inline std::filesystem::path MakeFolder(const std::string& parent) {
    std::random_device random;
    for (;;) {
        const std::filesystem::path folder =
            std::filesystem::path(parent) / ("quorvane-test-" + std::to_string(random()));
        if (std::filesystem::create_directory(folder)) return folder;
    }
}
#else
inline void Set(const char* name, const std::string& value) { setenv(name, value.c_str(), 1); }
inline void Unset(const char* name) { unsetenv(name); }
inline std::string DefaultParent() { return "/tmp"; }
inline std::filesystem::path MakeFolder(const std::string& parent) {
    std::string pattern = parent + "/quorvane-test-XXXXXX";
    return mkdtemp(pattern.data());
}
#endif
}  // namespace testenv

class TempDrive {
public:
    // Under /tmp, or a chosen parent folder (a disk-backed one, or the
    // memory file system for benchmarks that should not wait for the disk).
    explicit TempDrive(const std::string& parent = testenv::DefaultParent()) {
        reset();
        root_ = testenv::MakeFolder(parent);
        std::filesystem::create_directories(root_ / "Windows");
        std::filesystem::create_directories(root_ / "home");
        std::filesystem::create_directories(root_ / "data");
        for (auto& [name, value] : saved_) {
            if (const char* now = std::getenv(name)) value = now;
        }
        testenv::Set("QUORVANE_DRIVE_C", root_.string());
        testenv::Set("HOME", (root_ / "home").string());
        testenv::Set("XDG_DATA_HOME", (root_ / "data").string());
        // Windows: the user's local application data, where a standard
        // user's own copy of a file in c:\Windows goes.
        testenv::Set("LOCALAPPDATA", (root_ / "local").string());
    }
    ~TempDrive() {
        reset();
        for (const auto& [name, value] : saved_) {
            if (value) testenv::Set(name, *value);
            else testenv::Unset(name);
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
    // Windows: the user's own copy of the settings file, made where Windows
    // refuses a save in its folder.
    std::filesystem::path PerUserSettings() const {
        return root_ / "local" / "VirtualStore" / "Windows" / "Control.ini";
    }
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
#ifdef QUORVANE_TESTS_WITHOUT_FORMS
        platform::CloseAllQuietly();
#else
        platform::testing::ResetProgram();
#endif
        platform::testing::ClearFileFaults();
    }

    std::filesystem::path root_;
    // The environment as it was, put back when the drive goes.
    std::pair<const char*, std::optional<std::string>> saved_[4] = {{"QUORVANE_DRIVE_C", std::nullopt},
                                                                     {"HOME", std::nullopt},
                                                                     {"XDG_DATA_HOME", std::nullopt},
                                                                     {"LOCALAPPDATA", std::nullopt}};
};
