#pragma once
// The drive c: folder a fuzzer works in: $QUORVANE_DRIVE_C when set, else a
// fresh folder on the memory file system (syncing a file costs nothing there).
#include <cstdlib>
#include <string>
#include <sys/stat.h>

inline void UseFuzzDrive() {
    if (const char* set = std::getenv("QUORVANE_DRIVE_C"); set && *set) return;
    char pattern[] = "/dev/shm/quorvane-fuzz-XXXXXX";
    char fallback[] = "/tmp/quorvane-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) made = mkdtemp(fallback);
    if (made) setenv("QUORVANE_DRIVE_C", made, 1);
}
