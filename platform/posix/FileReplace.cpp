// Replacing a file in one step, safely among other writers: the save lock,
// the writer's own temporary file beside the file it replaces with the
// file's access, other programs' changes noticed and never undone, and
// termination signals held while it runs.
#include <dirent.h>
#include <pwd.h>
#include <fcntl.h>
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
#include "platform/posix/FileAccess.h"
#include "platform/posix/HeldSignals.h"
#include "platform/posix/OtherWriters.h"
#include "platform/posix/SaveLock.h"
#include "platform/RuntimeError.h"

namespace platform {

namespace {

using namespace detail;
using detail::FileStep;

// How long a save waits for another one to finish before it gives up.
constexpr auto kLockWait = std::chrono::seconds(10);
constexpr int kMaxLinks = 40;
// How long a save waits for another program that has the file open for
// writing to close it: pauses that double from the first to the last.
constexpr auto kFirstWriterPause = std::chrono::milliseconds(10);
constexpr auto kLastWriterPause = std::chrono::milliseconds(640);

std::string nameOf(const std::string& hostPath) {
    const auto slash = hostPath.rfind('/');
    return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

// --- The file replaced ---------------------------------------------------

// "user alice (uid 1001)", or "uid 1001" for a user the system has no name for.
std::string userName(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry && entry->pw_name ? "user " + std::string(entry->pw_name) + " (uid " + std::to_string(uid) + ")"
                                   : "uid " + std::to_string(uid);
}

// The kernel's rule for protected symbolic links, which the save applies
// itself since it follows links itself: in a sticky folder that anyone may
// write (a /tmp), a link is followed only when it belongs to the folder's
// owner or to this user. Anyone else's link there may have been put in the
// user's way, to have a save rewrite the file it names.
void refuseForeignSharedLink(const std::string& link, const struct stat& info) {
    struct stat folder {};
    if (::stat(FolderOf(link).c_str(), &folder) != 0) RaiseFor(errno, FolderOf(link), true);
    const bool shared = (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
    if (!shared || info.st_uid == folder.st_uid || info.st_uid == ::geteuid()) return;
    RaiseFor(Err::PathFileAccessError, 0, link,
             "is a symbolic link of " + userName(info.st_uid) + " in a folder that anyone may write; "
             "it is not followed, and nothing was written");
}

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
        refuseForeignSharedLink(path, info);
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

// Takes the save lock on the folder, in turn with other saves.
void lockFolder(Replacement& r) {
    std::string lock;
    if (!posix::LockFolder(r.folderFd, r.folder, kLockWait, r.queueFd, lock))
        RaiseFor(Err::FileAlreadyOpen, 0, r.folder,
                 "another program held " + lock + " for 10 seconds (a save of this file, or any program that "
                 "locks it); nothing was written");
}

// Starts watching the file for other writers; while another program has it
// open for writing, waits a little for it to finish. Without a lease (only
// the file's owner, or a process with the privilege, may take one) a save
// cannot tell that nobody writes the file while it copies it: another
// user's file, which that user's programs may be writing, is then not
// replaced at all, since their lines would be lost under a save that said
// it saved.
void watchForWriters(int fd, const struct stat& old, posix::CopiedFile& copied, const std::string& target) {
    for (auto pause = kFirstWriterPause;; pause *= 2) {
        if (posix::WatchForWriters(fd, copied) == posix::Watch::Watching) {
            if (!copied.leased && old.st_uid != ::geteuid())
                RaiseFor(Err::PermissionDenied, 0, target,
                         "belongs to " + userName(old.st_uid) + ", whose programs may be writing it, and a save "
                         "cannot tell whether they are; it is only saved by its owner, nothing was written");
            return;
        }
        if (pause > kLastWriterPause)
            RaiseFor(Err::FileAlreadyOpen, 0, target,
                     std::string(kChangingMessage) + " (it keeps it open for writing); nothing was written");
        std::this_thread::sleep_for(pause);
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
        Attempt(FileStep::Unlink, [&] { return ::unlinkat(folderFd, entry->d_name, 0); });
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
// open to its owner alone at first, and given the old file's access (owner,
// group, attributes, ACL, mode) before anything is written to it.
int createTemporaryFile(Replacement& r, const std::string& prefix, int oldFd, const struct stat* old) {
    const mode_t mode = posix::CreationMode(old);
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
        try {
            posix::CopyAccess(oldFd, *old, fd, r.folder + "/" + r.tempName, r.target);
        } catch (...) {
            ::close(fd);
            throw;
        }
    }
    return fd;
}

void releaseLock(Replacement& r) {
    if (r.folderFd >= 0) ::close(r.folderFd);  // closing drops the lock
    r.folderFd = -1;
    if (r.queueFd >= 0) ::close(r.queueFd);  // and then the next save in the queue goes on
    r.queueFd = -1;
}

}  // namespace

namespace detail {

void AbandonReplacement(Replacement& r) {
    if (r.tempExists && r.folderFd >= 0) ::unlinkat(r.folderFd, r.tempName.c_str(), 0);
    r.tempExists = false;
    releaseLock(r);
}

void StopWatching(Replacement& r, OpenFile& old) { posix::StopWatching(old.fd, r.copied); }

bool EndReplacement(Replacement& r) {
    // The new name is durable only once the folder is on the disk.
    const bool durable = Attempt(FileStep::SyncFolder, [&] { return ::fsync(r.folderFd); }) == 0;
    releaseLock(r);
    return durable;
}

void ReplacementOver() { posix::ReleaseTerminationSignals(); }

}  // namespace detail

bool BeginReplace(std::string_view path, std::string_view temporaryPath, int inputNumber, int outputNumber) {
    RequireFreeNumbers(inputNumber, outputNumber);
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
        lockFolder(*r);
    } catch (...) {
        releaseLock(*r);
        throw;
    }
    posix::HoldTerminationSignals();
    std::unique_ptr<OpenFile> input;
    std::unique_ptr<OpenFile> output;
    try {
        // Under the lock: the file as the last writer left it.
        input = std::make_unique<OpenFile>();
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
            watchForWriters(input->fd, old, r->copied, r->target);
            r->hadFile = true;
        }
        removeStaleTemporaryFiles(r->folderFd, prefix);
        output = std::make_unique<OpenFile>();
        output->mode = OpenMode::Output;
        output->fd = createTemporaryFile(*r, prefix, input->fd, input->fd >= 0 ? &old : nullptr);
        output->hostPath = r->folder + "/" + r->tempName;
        return AddReplacement(inputNumber, input, outputNumber, output, r);
    } catch (...) {
        if (output && output->fd >= 0) ::close(output->fd);
        if (input && input->fd >= 0) {
            posix::StopWatching(input->fd, r->copied);
            ::close(input->fd);
        }
        AbandonReplacement(*r);
        posix::ReleaseTerminationSignals();
        throw;
    }
}

Commit CommitReplace(int outputNumber) {
    OpenFile& f = FileFor(outputNumber, OpenMode::Output);
    if (!f.replacing) Raise(Err::BadFileMode, f.hostPath + ": not replacing a file");
    Replacement& r = *f.replacing;
    posix::PutOutcome put = posix::PutOutcome::InPlace;
    try {
        WriteOut(f);
        if (const int err = Attempt(FileStep::Sync, [&] { return ::fsync(f.fd); })) RaiseFor(err, f.hostPath);
        const int fd = f.fd;
        f.fd = -1;
        if (const int err = Attempt(FileStep::Close, [&] { return ::close(fd); })) RaiseFor(err, f.hostPath);
        // The old file stays open (and watched) until the new one is in its
        // place.
        const int inputFd = r.inputNumber ? Files().at(r.inputNumber)->fd : -1;
        put = posix::PutInPlace(r.folderFd, r.tempName, nameOf(r.target), r.target, inputFd,
                                r.hadFile ? &r.copied : nullptr);
        if (put == posix::PutOutcome::OtherAside) {
            r.tempExists = false;  // it holds the other program's file now
            RaiseFor(Err::FileAlreadyOpen, 0, r.target,
                     std::string(kChangingMessage) + ": it put its own version in place during the save, which could not "
                     "be put back; this save's version is in place, the other program's kept as " + r.folder + "/" +
                         r.tempName);
        }
    } catch (...) {
        AbandonReplace(outputNumber);
        throw;
    }
    return CommitOrAbandon(outputNumber, put == posix::PutOutcome::FileChanged);
}

}  // namespace platform
