#pragma once
// One saver per session. The saver of a session holds an exclusive lock
// (flock) on a file of its own in $XDG_RUNTIME_DIR named after the session's
// Wayland display, for as long as it runs:
//
//   $XDG_RUNTIME_DIR/quorvane-wayland-<display>.lock
//
// A second saver started in the same session finds the lock taken and ends.
// The kernel lets go of the lock when its holder ends, however it ends, so a
// file left behind by a killed saver stands for nothing: it is used again.
// `--stop` learns the holder's process from the kernel's own table of locks
// (/proc/locks), never from what the file says, so a pid written by a saver
// long gone (and since used by another process) is never signalled.
#include <string>

namespace wayland {

class SaverLock {
public:
    SaverLock() = default;
    SaverLock(const SaverLock&) = delete;
    SaverLock& operator=(const SaverLock&) = delete;
    ~SaverLock();

    // The file for the session named by the environment, or empty with
    // `problem` saying why there is none (no runtime folder, a display
    // given as an inherited socket).
    static std::string PathForSession(std::string& problem);

    enum class Taken { Mine, AnotherSaver, Failed };
    // Takes the session's lock for this process (an --idle daemon's when
    // `daemon`); on Failed, `problem` says why.
    Taken Take(const std::string& path, bool daemon, std::string& problem);

    // Asks the saver holding the lock at `path` to stop showing (SIGUSR1:
    // a saver started by an idle daemon ends, an --idle daemon hides the
    // roll and stays). A saver that ends is waited for, a few seconds at
    // most, so that a saver started next is not taken for a second one.
    // True when there was none, or it was asked; false with `problem`
    // otherwise.
    static bool StopHolder(const std::string& path, std::string& problem);

private:
    int fd_ = -1;
};

}  // namespace wayland
