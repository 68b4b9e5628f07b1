// Replacing a file in one step, safely among other writers: the save lock,
// the writer's own temporary file beside the file it replaces, the file's
// mode, owner and group, and termination signals held while it runs.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/detail/FileSteps.h"
#include "platform/detail/FileTable.h"
#include "platform/Files.h"
#include "platform/RuntimeError.h"

namespace platform {

namespace {

using namespace detail;
using detail::FileStep;

// How long a save waits for another one to finish before it gives up.
constexpr auto kLockWait = std::chrono::seconds(10);
constexpr int kMaxLinks = 40;

std::string nameOf(const std::string& hostPath) {
    const auto slash = hostPath.rfind('/');
    return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

// --- Termination signals held while a file is being replaced ------------
//
// SIGTERM, SIGHUP and SIGINT that come in the middle of a replacement are
// held until it has completed or been abandoned, then delivered as they
// would have been: the process never ends with its temporary file left or
// the file half replaced. SIGXFSZ is ignored meanwhile, so that a file-size
// limit makes the write fail (EFBIG) instead of killing the process.

constexpr int kHeld[] = {SIGTERM, SIGHUP, SIGINT};
volatile sig_atomic_t heldSignal = 0;
struct sigaction savedActions[3];
struct sigaction savedFileSize;
int holding = 0;

extern "C" void holdSignal(int signal) { heldSignal = signal; }

void holdTerminationSignals() {
    if (holding++ > 0) return;
    heldSignal = 0;
    struct sigaction hold {};
    hold.sa_handler = holdSignal;
    sigemptyset(&hold.sa_mask);
    hold.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < std::size(kHeld); ++i) {
        sigaction(kHeld[i], nullptr, &savedActions[i]);
        if (savedActions[i].sa_handler != SIG_IGN) sigaction(kHeld[i], &hold, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &savedFileSize);
}

void releaseTerminationSignals() {
    if (holding == 0 || --holding > 0) return;
    for (std::size_t i = 0; i < std::size(kHeld); ++i) sigaction(kHeld[i], &savedActions[i], nullptr);
    sigaction(SIGXFSZ, &savedFileSize, nullptr);
    if (const int signal = heldSignal) {
        heldSignal = 0;
        ::raise(signal);
    }
}

// --- The file replaced ---------------------------------------------------

// Follows symbolic links from `hostPath` to the file they lead to (which
// may not exist yet); `info` is that file's status when it exists.
std::string resolveLinks(const std::string& hostPath, struct stat& info, bool& exists) {
    std::string path = hostPath;
    for (int hop = 0; hop <= kMaxLinks; ++hop) {
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT) {
                exists = false;
                return path;
            }
            RaiseFor(errno, path, true);
        }
        if (!S_ISLNK(info.st_mode)) {
            exists = true;
            return path;
        }
        std::string target(static_cast<std::size_t>(info.st_size > 0 ? info.st_size : 4096) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) RaiseFor(errno, path, true);
        target.resize(static_cast<std::size_t>(length));
        path = target.empty() || target[0] == '/' ? target : FolderOf(path) + "/" + target;
    }
    RaiseFor(ELOOP, hostPath, true);
}

std::string notRegular(const std::string& hostPath, const std::string& target, mode_t mode) {
    return (target == hostPath ? "is " : "is a link to " + target + ", which is ") + KindOf(mode) +
           ", not a regular file; nothing is ever written into it";
}

// Takes the save lock on the folder: the folder is never renamed, so every
// writer of the file meets the same lock (a lock on the file itself would
// move away with it at the rename).
void lockFolder(int folderFd, const std::string& folder) {
    const auto giveUp = std::chrono::steady_clock::now() + kLockWait;
    while (::flock(folderFd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR) RaiseFor(errno, folder);
        if (std::chrono::steady_clock::now() >= giveUp)
            RaiseFor(Err::PermissionDenied, 0, folder,
                     "another program kept saving this file for 10 seconds; nothing was written");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

bool isTemporaryName(const char* name, const std::string& prefix) {
    return std::strncmp(name, prefix.c_str(), prefix.size()) == 0 &&
           (name[prefix.size()] == '\0' || name[prefix.size()] == '.');
}

// Removes temporary files that writers killed before they finished left in
// the folder. Called with the lock held, so none of them is being filled.
// One that cannot be removed stays, and stands in nobody's way.
void removeStaleTemporaryFiles(int folderFd, const std::string& prefix) {
    const int listing = ::dup(folderFd);
    if (listing < 0) return;
    DIR* dir = ::fdopendir(listing);
    if (!dir) {
        ::close(listing);
        return;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTemporaryName(entry->d_name, prefix)) continue;
        struct stat info {};
        if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) continue;
        Attempt(FileStep::Kill, [&] { return ::unlinkat(folderFd, entry->d_name, 0); });
    }
    ::closedir(dir);
}

std::string randomSuffix() {
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char bytes[8] = {};
    if (::getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        for (std::size_t i = 0; i < sizeof bytes; ++i)
            bytes[i] = static_cast<unsigned char>((now >> (8 * i)) ^ (::getpid() >> i));
    }
    std::string suffix;
    for (const unsigned char b : bytes) suffix += digits[b % (sizeof digits - 1)];
    return suffix;
}

// Creates this writer's own temporary file: a new name, created exclusively,
// with the old file's mode from the start (the umask can only narrow it) and
// given the old file's owner and group before anything is written to it.
int createTemporaryFile(Replacement& r, const std::string& prefix, const struct stat* old) {
    const mode_t mode = old ? (old->st_mode & 0777) : 0666;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 16; ++tries) {
        r.tempName = prefix + "." + randomSuffix();
        const int err = Attempt(FileStep::OpenOutput, [&] {
            fd = ::openat(r.folderFd, r.tempName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
            return fd;
        });
        if (err == EEXIST) continue;
        if (err) RaiseFor(err, r.folder + "/" + r.tempName, true);
    }
    if (fd < 0) RaiseFor(EEXIST, r.folder + "/" + prefix + ".*", true);
    r.tempExists = true;
    if (old) {
        // Owner and group where the process may give them; a user who is
        // not the owner still keeps the group when he belongs to it.
        if ((old->st_uid != ::geteuid() || old->st_gid != ::getegid()) && ::fchown(fd, old->st_uid, old->st_gid) != 0)
            (void)::fchown(fd, static_cast<uid_t>(-1), old->st_gid);
        if (const int err = Attempt(FileStep::Chmod, [&] { return ::fchmod(fd, old->st_mode & 07777); })) {
            ::close(fd);
            RaiseFor(err, r.folder + "/" + r.tempName);
        }
    }
    return fd;
}

void releaseLock(Replacement& r) {
    if (r.folderFd >= 0) ::close(r.folderFd);  // closing drops the lock
    r.folderFd = -1;
}

}  // namespace

namespace detail {

void AbandonReplacement(Replacement& r) {
    if (r.tempExists && r.folderFd >= 0) ::unlinkat(r.folderFd, r.tempName.c_str(), 0);
    r.tempExists = false;
    releaseLock(r);
}

}  // namespace detail

bool BeginReplace(std::string_view path, std::string_view temporaryPath, int inputNumber, int outputNumber) {
    for (const int number : {inputNumber, outputNumber}) {
        if (number < 1 || number > 511) Raise(Err::BadFileNameOrNumber, "file number " + std::to_string(number));
        if (IsOpen(number)) Raise(Err::FileAlreadyOpen, "file number " + std::to_string(number));
    }
    const std::string hostPath = HostPath(path);
    const std::string prefix = nameOf(HostPath(temporaryPath));
    auto r = std::make_unique<Replacement>();
    struct stat info {};
    bool exists = false;
    r->target = resolveLinks(hostPath, info, exists);
    if (exists && S_ISDIR(info.st_mode)) RaiseFor(EISDIR, r->target, true);
    if (exists && !S_ISREG(info.st_mode))
        RaiseFor(Err::PathFileAccessError, 0, hostPath, notRegular(hostPath, r->target, info.st_mode));
    r->folder = FolderOf(r->target);
    r->folderFd = ::open(r->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (r->folderFd < 0) RaiseFor(errno, r->folder);

    try {
        lockFolder(r->folderFd, r->folder);
    } catch (...) {
        releaseLock(*r);
        throw;
    }
    holdTerminationSignals();
    auto input = std::make_unique<OpenFile>();
    try {
        // Under the lock: the file as the last writer left it.
        input->hostPath = r->target;
        const int err = Attempt(FileStep::OpenInput, [&] {
            input->fd = ::open(r->target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
            return input->fd;
        });
        if (err && err != ENOENT) RaiseFor(err, r->target, true);
        struct stat old {};
        if (input->fd >= 0) {
            if (::fstat(input->fd, &old) != 0) RaiseFor(errno, r->target, true);
            if (!S_ISREG(old.st_mode))
                RaiseFor(Err::PathFileAccessError, 0, hostPath, notRegular(hostPath, r->target, old.st_mode));
            ::fcntl(input->fd, F_SETFL, ::fcntl(input->fd, F_GETFL) & ~O_NONBLOCK);
        }
        removeStaleTemporaryFiles(r->folderFd, prefix);
        auto output = std::make_unique<OpenFile>();
        output->mode = OpenMode::Output;
        output->fd = createTemporaryFile(*r, prefix, input->fd >= 0 ? &old : nullptr);
        output->hostPath = r->folder + "/" + r->tempName;
        const bool hadFile = input->fd >= 0;
        if (hadFile) {
            input->in.resize(kBufferSize);
            r->inputNumber = inputNumber;
            Files()[inputNumber] = std::move(input);
        }
        output->replacing = std::move(r);
        Files()[outputNumber] = std::move(output);
        return hadFile;
    } catch (...) {
        if (input->fd >= 0) ::close(input->fd);
        AbandonReplacement(*r);
        releaseTerminationSignals();
        throw;
    }
}

bool CommitReplace(int outputNumber) {
    OpenFile& f = FileFor(outputNumber, OpenMode::Output);
    if (!f.replacing) Raise(Err::BadFileMode, f.hostPath + ": not replacing a file");
    Replacement& r = *f.replacing;
    try {
        WriteOut(f);
        if (const int err = Attempt(FileStep::Sync, [&] { return ::fsync(f.fd); })) RaiseFor(err, f.hostPath);
        const int fd = f.fd;
        f.fd = -1;
        if (const int err = Attempt(FileStep::Close, [&] { return ::close(fd); })) RaiseFor(err, f.hostPath);
        if (r.inputNumber) {
            const int input = r.inputNumber;
            r.inputNumber = 0;
            Close(input);
        }
        const std::string name = nameOf(r.target);
        if (const int err = Attempt(FileStep::Rename, [&] {
                return ::renameat(r.folderFd, r.tempName.c_str(), r.folderFd, name.c_str());
            }))
            RaiseFor(err, r.target);
    } catch (...) {
        AbandonReplace(outputNumber);
        throw;
    }
    r.tempExists = false;
    // The new name is durable only once the folder is on the disk.
    const bool durable = Attempt(FileStep::SyncFolder, [&] { return ::fsync(r.folderFd); }) == 0;
    releaseLock(r);
    Files().erase(outputNumber);
    releaseTerminationSignals();
    return durable;
}

void AbandonReplace(int outputNumber) {
    auto it = Files().find(outputNumber);
    if (it == Files().end()) return;
    std::unique_ptr<OpenFile> f = std::move(it->second);
    Files().erase(it);
    if (f->fd >= 0) ::close(f->fd);
    if (!f->replacing) return;
    if (f->replacing->inputNumber) CloseQuietly(f->replacing->inputNumber);
    AbandonReplacement(*f->replacing);
    releaseTerminationSignals();
}

}  // namespace platform
