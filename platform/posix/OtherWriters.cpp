#include "platform/posix/OtherWriters.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

#include "platform/detail/FileTable.h"

namespace platform::posix {

namespace {

using detail::Attempt;
using detail::FileStep;

// Linux tells a lease's holder of its break with a signal (SIGIO, whose
// default ends the process, unless another is asked for), and holds up the
// other program's open until the lease is gone. The save's own signal lets
// the lease go at once, so the other program waits no longer than that; the
// save sees the lease gone when it looks before the rename, and copies the
// file again. The handler restarts whatever call it comes in, in whichever
// thread, and stays for the life of the process, as a break may be told
// after the lease is gone.
int leaseSignal() { return SIGRTMIN + 6; }

extern "C" void leaseBroken(int, siginfo_t* info, void*) {
    const int saved = errno;
    if (info && info->si_fd >= 0) ::fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
    errno = saved;
}

void installLeaseHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction told {};
        told.sa_sigaction = leaseBroken;
        sigemptyset(&told.sa_mask);
        told.sa_flags = SA_RESTART | SA_SIGINFO;
        sigaction(leaseSignal(), &told, nullptr);
    });
}

bool same(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool isCopied(const struct stat& info, const CopiedFile& copied) {
    return info.st_dev == copied.device && info.st_ino == copied.inode;
}

// Written or truncated since: its size or its time of last change of
// content differs. `changedToo` adds the status change time, which a
// rename of the file itself moves as well.
bool rewritten(int fd, const CopiedFile& copied, bool changedToo) {
    struct stat now {};
    if (::fstat(fd, &now) != 0) return true;
    if (now.st_size != copied.size || !same(now.st_mtim, copied.modified)) return true;
    if (changedToo && !same(now.st_ctim, copied.changed)) return true;
    return copied.leased && ::fcntl(fd, F_GETLEASE) != F_RDLCK;
}

}  // namespace

Watch WatchForWriters(int fd, CopiedFile& copied) {
    installLeaseHandler();
    copied.leased = false;
    if (::fcntl(fd, F_SETSIG, leaseSignal()) == 0) {
        if (::fcntl(fd, F_SETLEASE, F_RDLCK) == 0) copied.leased = true;
        else if (errno == EAGAIN) return Watch::OpenForWriting;
        // EACCES: not the file's owner; EINVAL: no leases here.
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) return Watch::OpenForWriting;  // cannot watch: do not trust it
    copied.device = info.st_dev;
    copied.inode = info.st_ino;
    copied.size = info.st_size;
    copied.modified = info.st_mtim;
    copied.changed = info.st_ctim;
    return Watch::Watching;
}

bool ChangedSince(int folderFd, const std::string& name, int fd, const CopiedFile& copied) {
    if (rewritten(fd, copied, true)) return true;
    struct stat atPath {};
    return ::fstatat(folderFd, name.c_str(), &atPath, AT_SYMLINK_NOFOLLOW) != 0 || !isCopied(atPath, copied);
}

PutOutcome PutInPlace(int folderFd, const std::string& tempName, const std::string& name, const std::string& target,
                      int fd, const CopiedFile* copied) {
    if (!copied) {
        // There was no file: it must still be missing.
        int err = Attempt(FileStep::Rename, [&] {
            return ::renameat2(folderFd, tempName.c_str(), folderFd, name.c_str(), RENAME_NOREPLACE);
        });
        if (err == EINVAL || err == ENOSYS) {
            struct stat there {};
            if (::fstatat(folderFd, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0) return PutOutcome::FileChanged;
            err = ::renameat(folderFd, tempName.c_str(), folderFd, name.c_str()) == 0 ? 0 : errno;
        }
        if (err == EEXIST) return PutOutcome::FileChanged;
        if (err) detail::RaiseFor(err, target);
        return PutOutcome::InPlace;
    }
    if (ChangedSince(folderFd, name, fd, *copied)) return PutOutcome::FileChanged;
    bool swapped = true;
    const int err = Attempt(FileStep::Rename, [&] {
        int done = ::renameat2(folderFd, tempName.c_str(), folderFd, name.c_str(), RENAME_EXCHANGE);
        if (done != 0 && (errno == EINVAL || errno == ENOSYS)) {
            swapped = false;
            done = ::renameat(folderFd, tempName.c_str(), folderFd, name.c_str());
        }
        return done;
    });
    if (err) detail::RaiseFor(err, target);
    if (!swapped) return PutOutcome::InPlace;

    // What came out must be the file copied, as it was copied (the swap has
    // moved its status change time, not its content's).
    struct stat out {};
    const bool ours = ::fstatat(folderFd, tempName.c_str(), &out, AT_SYMLINK_NOFOLLOW) == 0 && isCopied(out, *copied) &&
                      !rewritten(fd, *copied, false);
    if (ours) {
        // The old file goes; one that cannot be removed now is a stale
        // temporary file that the next save removes.
        (void)Attempt(FileStep::Unlink, [&] { return ::unlinkat(folderFd, tempName.c_str(), 0); });
        return PutOutcome::InPlace;
    }
    // Another program's file came out: it goes back in place, and this
    // save's file out again (removed by the caller).
    if (::renameat2(folderFd, tempName.c_str(), folderFd, name.c_str(), RENAME_EXCHANGE) != 0 &&
        ::renameat(folderFd, tempName.c_str(), folderFd, name.c_str()) != 0)
        return PutOutcome::OtherAside;
    return PutOutcome::FileChanged;
}

void StopWatching(int fd, const CopiedFile& copied) {
    if (copied.leased) ::fcntl(fd, F_SETLEASE, F_UNLCK);
}

}  // namespace platform::posix
