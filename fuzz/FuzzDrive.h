#pragma once
// The drive c: folder a fuzzer works in: $QUORVANE_DRIVE_C when set, else a
// fresh folder on the memory file system (syncing a file costs nothing
// there), removed when the fuzzer ends normally.
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline void UseFuzzDrive() {
    if (const char* set = std::getenv("QUORVANE_DRIVE_C"); set && *set) return;
    static char pattern[] = "/dev/shm/quorvane-fuzz-XXXXXX";
    static char fallback[] = "/tmp/quorvane-fuzz-XXXXXX";
    static const char* made = mkdtemp(pattern);
    if (!made) made = mkdtemp(fallback);
    if (!made) return;
    setenv("QUORVANE_DRIVE_C", made, 1);
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(made, ignored);
    });
}
