// The POSIX side of the file layer: opening, reading, writing and closing
// by file descriptor, and drive c: as a host folder.
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/detail/DriveLookup.h"
#include "platform/detail/FileSteps.h"
#include "platform/detail/FileTable.h"
#include "platform/RuntimeError.h"
#include "platform/Text.h"

namespace platform {

namespace detail {

// `opening` changes only the reading of ENOENT: FileNotFound when a file was named to be opened,
// deleted or renamed, PathNotFound otherwise. A code without a case of its own falls to
// PathFileAccessError, so no errno goes unmapped.
int ErrorNumberFor(int err, bool opening) {
    switch (err) {
    case ENOENT: return opening ? Err::FileNotFound : Err::PathNotFound;
    case ENOTDIR: return Err::PathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return Err::DiskFull;  // a file-size limit is met like a full disk
    case EIO: return Err::DeviceIOError;
    case EEXIST: return Err::FileAlreadyExists;
    default: return Err::PathFileAccessError;  // EACCES, EPERM, EISDIR, ELOOP, EROFS ...
    }
}

void RaiseFor(int err, const std::string& hostPath, bool opening) {
    Raise(ErrorNumberFor(err, opening), hostPath + ": " + std::strerror(err));
}

// For a caller that picks the number itself. With `err` 0 no system text is added, as when
// OpenHandle refuses a file that opened without error.
void RaiseFor(int number, int err, const std::string& hostPath, const std::string& what) {
    Raise(number, hostPath + ": " + what + (err ? std::string(": ") + std::strerror(err) : std::string()));
}

std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a regular file";
}

// write may take fewer bytes than asked, so the loop goes on from `done`: with 10 bytes buffered
// and 6 taken, the next call starts at byte 6 and asks for 4. An empty buffer makes no call.
void WriteOut(OpenFile& f) {
    std::size_t done = 0;
    while (done < f.out.size()) {
        ssize_t wrote = 0;
        const int err = Attempt(FileStep::Write, [&] {
            // Retried inside the step, so that a signal before any byte is written does not
            // surface as an error.
            do wrote = ::write(f.fd, f.out.data() + done, f.out.size() - done);
            while (wrote < 0 && errno == EINTR);
            return wrote;
        });
        if (err) {
            // Dropped before raising: part of the buffer may already be in the file, and a later
            // WriteOut would write it twice.
            f.out.clear();
            RaiseFor(err, f.hostPath);
        }
        done += static_cast<std::size_t>(wrote);
    }
    f.out.clear();
}

// "/a/b.txt" gives "/a", "/b.txt" gives "/" and "b.txt" gives ".".
std::string FolderOf(const std::string& hostPath) {
    const auto slash = hostPath.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : hostPath.substr(0, slash));
}

void AdviseLargeBuffer(char* bytes, std::size_t size) {
    constexpr std::uintptr_t kHugePage = 2 << 20;
    if (size < 4 * kHugePage) return;
    // The start is rounded up and the end down, so only whole 2 MiB pages inside the buffer are
    // advised: 8 MiB starting at address 3 MiB gives 4 to 10 MiB.
    const auto begin = (reinterpret_cast<std::uintptr_t>(bytes) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(bytes) + size) & ~(kHugePage - 1);
    // Only advice: a kernel without transparent huge pages refuses, and
    // the buffer is filled page by page as before.
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Counts from the descriptor's own position, which the seek by 0 reads without moving. A result of
// 0 may mean the end, a failed call or a file that is not regular, so it does not prove the end
// was reached.
std::size_t BytesLeft(OpenFile& f) {
    struct stat info {};
    if (::fstat(f.fd, &info) != 0 || !S_ISREG(info.st_mode)) return 0;
    const off_t at = ::lseek(f.fd, 0, SEEK_CUR);
    return at >= 0 && info.st_size > at ? static_cast<std::size_t>(info.st_size - at) : 0;
}

// May return less than `room`; 0 for a nonzero `room` means the end of the file.
std::size_t ReadSome(OpenFile& f, char* into, std::size_t room) {
    ssize_t got = 0;
    const int err = Attempt(FileStep::Read, [&] {
        do got = ::read(f.fd, into, room);
        while (got < 0 && errno == EINTR);
        return got;
    });
    if (err) RaiseFor(err, f.hostPath);
    return static_cast<std::size_t>(got);
}

}  // namespace detail

namespace {

using namespace detail;
using detail::FileStep;

void makeFolders(const std::string& path) {
    // mkdir -p: each prefix ending before a '/'.
    for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        // On the last pass `slash` is npos and the prefix is the whole path: "/a/b" makes "/a",
        // then "/a/b". mkdir's result is ignored, since folders that exist already fail with
        // EEXIST.
        const std::string prefix = path.substr(0, slash);
        if (!prefix.empty()) ::mkdir(prefix.c_str(), 0777);
        if (slash == std::string::npos) break;
    }
}

}  // namespace

// With the root "/r", "C:\Docs\a.txt" gives "/r/Docs/a.txt", and "c:a.txt" gives "/r/a.txt", as
// there is no current folder on the drive. Another drive raises PathNotFound.
std::string HostPath(std::string_view windowsPath) {
    if (windowsPath.size() < 2 || windowsPath[1] != ':' || (windowsPath[0] != 'c' && windowsPath[0] != 'C'))
        Raise(Err::PathNotFound, std::string(windowsPath));
    const detail::DriveLookup drive = detail::FindDrive();
    if (drive.fromDataHome) detail::RecordDrive(drive.folder);
    const std::string& root = drive.folder;
    struct stat windows {};
    // Making this folder also makes the missing folders above it, the drive's root included.
    if (::stat((root + "/Windows").c_str(), &windows) != 0) makeFolders(root + "/Windows");
    std::string rest(windowsPath.substr(2));
    for (char& c : rest)
        if (c == '\\') c = '/';
    if (rest.empty() || rest[0] != '/') rest.insert(rest.begin(), '/');
    return root + rest;
}

// `file.mode` must be set before the call. Output empties an existing regular file as it opens and
// refuses a symbolic link as the last part of the path.
void detail::OpenHandle(OpenFile& file, std::string_view path) {
    file.hostPath = HostPath(path);
    const bool input = file.mode == OpenMode::Input;
    // Input never waits: a FIFO or a device opens at once and is refused below.
    const int flags = input ? (O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                            : (O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    const int err = Attempt(input ? FileStep::OpenInput : FileStep::OpenOutput, [&] {
        file.fd = ::open(file.hostPath.c_str(), flags, 0666);
        return file.fd;
    });
    if (err) {
        if (file.fd >= 0) ::close(file.fd);
        RaiseFor(err, file.hostPath, true);
    }
    struct stat info {};
    if (::fstat(file.fd, &info) != 0) {
        // Kept because close may overwrite errno.
        const int statErr = errno;
        ::close(file.fd);
        RaiseFor(statErr, file.hostPath, true);
    }
    // A folder can be opened for reading without error, so it is refused here with the code that
    // opening it for writing gives.
    if (S_ISDIR(info.st_mode)) {
        ::close(file.fd);
        RaiseFor(EISDIR, file.hostPath, true);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(file.fd);
        RaiseFor(Err::PathFileAccessError, 0, file.hostPath, "is " + KindOf(info.st_mode) + ", not a regular file");
    }
    ::fcntl(file.fd, F_SETFL, ::fcntl(file.fd, F_GETFL) & ~O_NONBLOCK);
}

void SyncFile(int fileNumber) {
    OpenFile& f = FileFor(fileNumber, OpenMode::Output);
    // fsync reaches only what the kernel has been given, so the buffer goes out first.
    WriteOut(f);
    if (const int err = Attempt(FileStep::Sync, [&] { return ::fsync(f.fd); })) RaiseFor(err, f.hostPath);
}

// Does not write out `f.out`. Unlike read and write, close is not repeated after EINTR: Linux has
// already freed the descriptor, and its number may belong to another file by then.
void detail::CloseFile(OpenFile& f) {
    const int err = Attempt(FileStep::Close, [&] { return ::close(f.fd); });
    if (err) RaiseFor(err, f.hostPath);
}

void detail::CloseFileQuietly(OpenFile& f) {
    if (f.fd >= 0) ::close(f.fd);
}

// A folder counts as existing, and so does a link whose target is missing. A path off drive c:
// raises instead of returning false.
bool FileExists(std::string_view path) {
    struct stat info {};
    return ::lstat(HostPath(path).c_str(), &info) == 0;
}

// Removes a link itself, not its target. A missing file passes the folder check and is reported by
// unlink as FileNotFound.
void Kill(std::string_view path) {
    const std::string host = HostPath(path);
    struct stat info {};
    if (::lstat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) RaiseFor(EISDIR, host);
    if (const int err = Attempt(FileStep::Unlink, [&] { return ::unlink(host.c_str()); })) RaiseFor(err, host, true);
}

void Name(std::string_view oldPath, std::string_view newPath) {
    const std::string from = HostPath(oldPath);
    const std::string to = HostPath(newPath);
    struct stat info {};
    // rename would silently replace an existing file, so a taken name is refused first, even when
    // both names are the same.
    if (::lstat(to.c_str(), &info) == 0) RaiseFor(EEXIST, to);
    if (const int err = Attempt(FileStep::Rename, [&] { return ::rename(from.c_str(), to.c_str()); }))
        RaiseFor(err, from, true);
}

}  // namespace platform
