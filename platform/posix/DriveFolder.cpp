#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/Files.h"
#include "platform/RuntimeError.h"
#include "platform/detail/DriveLookup.h"

namespace platform {

namespace {

// $HOME, or the home folder the password database gives the user when it
// is unset or empty (never the file system's root or the current folder).
std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir) return entry->pw_dir;
    Raise(Err::PathNotFound, "no home folder: HOME is not set and the password database has no entry for the user");
}

std::string quorvaneDataFolder(const std::string& home) { return home + "/.local/share/quorvane"; }

// A group of this user's alone: no other account has it as its own group
// or is a member. Where the user has a group of their own (and a umask of
// 002, as some systems give), the folders the programs make are writable
// by that group, and still by nobody else.
bool isPrivateGroupOfUser(gid_t gid) {
    const passwd* me = ::getpwuid(::geteuid());
    const group* entry = ::getgrgid(gid);
    if (!me || !me->pw_name || !entry) return false;
    const std::string name = me->pw_name;
    for (char** member = entry->gr_mem; member && *member; ++member)
        if (name != *member) return false;
    bool alone = true;
    ::setpwent();
    while (const passwd* other = ::getpwent())
        if (other->pw_gid == gid && other->pw_uid != ::geteuid()) alone = false;
    ::endpwent();
    return alone;
}

// A folder of this user's own, or root's, that nobody else may change: a
// folder itself (not a link to one), writable by its owner alone (or by a
// group of the user's alone as well).
bool isTrustedFolder(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    if (info.st_uid != ::geteuid() && info.st_uid != 0) return false;
    if (info.st_mode & S_IWOTH) return false;
    return !(info.st_mode & S_IWGRP) || isPrivateGroupOfUser(info.st_gid);
}

// A record is one absolute folder name and a line end. It is followed only
// when it is a small regular file of this user that nobody else may write,
// and when the folder it names, and its Windows folder where there is one,
// are folders of this user (or root) that nobody else may write: a folder
// the record names may have gone (a temporary one, cleaned away) and been
// made again by someone else, who would then choose the file a save
// rewrites. Anything else is no record.
bool readRecord(const std::string& path, std::string& folder) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    char bytes[4097];
    ssize_t got = -1;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        (info.st_mode & (S_IWGRP | S_IWOTH)) == 0 && info.st_size < static_cast<off_t>(sizeof bytes)) {
        do got = ::read(fd, bytes, sizeof bytes);
        while (got < 0 && errno == EINTR);
    }
    ::close(fd);
    if (got < 2 || bytes[got - 1] != '\n') return false;
    const std::string text(bytes, static_cast<std::size_t>(got - 1));
    if (text[0] != '/' || text.find('\n') != std::string::npos || text.find('\0') != std::string::npos) return false;
    if (!isTrustedFolder(text)) return false;
    struct stat windows {};
    if (::lstat((text + "/Windows").c_str(), &windows) == 0 && !isTrustedFolder(text + "/Windows")) return false;
    folder = text;
    return true;
}

}  // namespace

namespace detail {

std::string DriveRecordPath() { return quorvaneDataFolder(homeFolder()) + "/drive_c-location"; }

DriveLookup FindDrive() {
    if (const char* drive = std::getenv("QUORVANE_DRIVE_C"); drive && *drive) return {drive, false};
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG base
    // directory rules say.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return {std::string(data) + "/quorvane/drive_c", true};
    const std::string home = homeFolder();
    std::string recorded;
    if (readRecord(quorvaneDataFolder(home) + "/drive_c-location", recorded)) return {recorded, false};
    return {quorvaneDataFolder(home) + "/drive_c", false};
}

void RecordDrive(const std::string& folder) {
    if (folder.empty() || folder[0] != '/' || folder.find('\n') != std::string::npos) return;
    std::string home;
    try {
        home = homeFolder();
    } catch (const RuntimeError&) {
        return;  // nowhere to record it: this program still has its drive
    }
    const std::string data = quorvaneDataFolder(home);
    const std::string path = data + "/drive_c-location";
    std::string recorded;
    if (readRecord(path, recorded) && recorded == folder) return;
    ::mkdir((home + "/.local").c_str(), 0700);
    ::mkdir((home + "/.local/share").c_str(), 0700);
    ::mkdir(data.c_str(), 0700);
    // Written beside it and renamed over it: a reader sees the old record or
    // the new one, never a part.
    const std::string temporary = path + "." + std::to_string(::getpid()) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return;
    const std::string line = folder + "\n";
    ssize_t wrote = -1;
    do wrote = ::write(fd, line.data(), line.size());
    while (wrote < 0 && errno == EINTR);
    const bool written = wrote == static_cast<ssize_t>(line.size()) && ::fchmod(fd, 0644) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), path.c_str()) != 0) ::unlink(temporary.c_str());
}

}  // namespace detail

std::string DriveFolder() { return detail::FindDrive().folder; }

}  // namespace platform
