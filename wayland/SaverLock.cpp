#include "wayland/SaverLock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace wayland {

namespace {
// The display's name as part of a file name: letters, digits, '.', '-' and
// '_' as they are, every other byte (the '/' of a display given as a path)
// as %XX, so that two displays never share a file.
std::string fileKey(const std::string& display) {
    static const char* hex = "0123456789ABCDEF";
    std::string key;
    for (unsigned char c : display) {
        if (std::isalnum(c) || c == '.' || c == '-' || c == '_') {
            key += static_cast<char>(c);
        } else {
            key += '%';
            key += hex[c >> 4];
            key += hex[c & 15];
        }
    }
    return key;
}

constexpr int kStopWaitMilliseconds = 5000;

// What the holder wrote of itself: "PID idle" for an --idle daemon.
bool isDaemon(int fd) {
    char text[64] = {};
    const ssize_t size = pread(fd, text, sizeof text - 1, 0);
    return size > 0 && std::strstr(text, " idle") != nullptr;
}

std::string errorText(const std::string& what, const std::string& path) {
    if (errno == ELOOP) return "\"" + path + "\" is a symbolic link, not the saver's file; remove it";
    return what + " \"" + path + "\": " + std::strerror(errno);
}

// The file must be a plain file of this user's, as the saver made it:
// anything else at that name (a link, a FIFO, another user's file) is left
// alone.
bool isOurs(int fd, const std::string& path, std::string& problem) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        problem = errorText("cannot examine", path);
        return false;
    }
    if (!S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
        problem = "\"" + path + "\" is not a plain file of this user's; remove it";
        return false;
    }
    return true;
}

// The process holding the flock on the file open at `fd`, from the
// kernel's table of locks; 0 when none holds it.
pid_t lockHolder(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return 0;
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(info.st_dev), minor(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        // "1: FLOCK  ADVISORY  WRITE 1234 00:2a:5678 0 EOF"; waiters carry "->".
        std::istringstream words(line);
        std::string number, kind, advisory, mode, pid, where;
        words >> number >> kind;
        if (kind == "->" || kind != "FLOCK") continue;
        words >> advisory >> mode >> pid >> where;
        if (where == device && mode == "WRITE") return static_cast<pid_t>(std::atol(pid.c_str()));
    }
    return 0;
}
}  // namespace

SaverLock::~SaverLock() {
    // The file stays (see above); the lock goes with the descriptor.
    if (fd_ >= 0) close(fd_);
}

std::string SaverLock::PathForSession(std::string& problem) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    const char* socket = std::getenv("WAYLAND_SOCKET");
    if (socket && *socket && (!display || !*display)) {
        problem = "the Wayland display is an inherited socket (WAYLAND_SOCKET), which names no session";
        return {};
    }
    if (!runtime || !*runtime || runtime[0] != '/') {
        problem = "XDG_RUNTIME_DIR is not set to a folder";
        return {};
    }
    // libwayland's own default when WAYLAND_DISPLAY is unset.
    const std::string key = fileKey(display && *display ? display : "wayland-0");
    const std::string name = "quorvane-wayland-" + key + ".lock";
    if (name.size() > 255) {
        problem = "the Wayland display's name is too long to name a file";
        return {};
    }
    return std::string(runtime) + "/" + name;
}

SaverLock::Taken SaverLock::Take(const std::string& path, bool daemon, std::string& problem) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) {
        problem = errorText("cannot open", path);
        return Taken::Failed;
    }
    if (!isOurs(fd, path, problem)) {
        close(fd);
        return Taken::Failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held = errno == EWOULDBLOCK;
        if (!held) problem = errorText("cannot lock", path);
        close(fd);
        return held ? Taken::AnotherSaver : Taken::Failed;
    }
    // For whoever looks: the holder's pid (--stop does not trust it) and
    // whether it is a daemon, which --stop does not wait for.
    const std::string pid = std::to_string(getpid()) + (daemon ? " idle\n" : " once\n");
    if (ftruncate(fd, 0) != 0 || pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size())) {
        // The lock is what counts; the note is only a courtesy.
    }
    fd_ = fd;
    return Taken::Mine;
}

bool SaverLock::StopHolder(const std::string& path, std::string& problem) {
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT) return true;  // no saver has run in this session
        problem = errorText("cannot open", path);
        return false;
    }
    if (!isOurs(fd, path, problem)) {
        close(fd);
        return false;
    }
    bool done = true;
    // The holder's process is pinned with a pidfd, then the lock is looked
    // at again: still held by that pid means the pidfd is the saver's, even
    // if that pid had been used before.
    const pid_t holder = lockHolder(fd);
    if (holder > 0) {
        const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, holder, 0));
        if (pidfd >= 0) {
            if (lockHolder(fd) == holder) {
                if (syscall(SYS_pidfd_send_signal, pidfd, SIGUSR1, nullptr, 0) != 0) {
                    if (errno != ESRCH) {
                        problem = std::string("cannot signal the saver: ") + std::strerror(errno);
                        done = false;
                    }
                } else if (!isDaemon(fd)) {
                    // Its end: the pidfd becomes readable.
                    pollfd ended{pidfd, POLLIN, 0};
                    poll(&ended, 1, kStopWaitMilliseconds);
                }
            }
            close(pidfd);
        } else if (errno != ESRCH) {
            problem = std::string("cannot reach the saver: ") + std::strerror(errno);
            done = false;
        }
    }
    close(fd);
    return done;
}

}  // namespace wayland
