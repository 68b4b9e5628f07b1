#include "platform/posix/SaveLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include "platform/detail/FileTable.h"
#include "platform/posix/LockWait.h"

namespace platform::posix {

namespace {

// Byte 0 is held while a ticket is taken, so that two saves never take the
// same one; tickets are the bytes from 1 on. When the queue is empty the
// next ticket is 1 again, so tickets only grow while saves keep coming
// with no pause; should one ever reach kLastTicket the queue is not used.
constexpr off_t kTakingTicket = 0;
constexpr off_t kFirstTicket = 1;
constexpr off_t kLastTicket = std::numeric_limits<off_t>::max() / 2;

// A save that stands first in the queue takes the flock at once when it is
// free. One that leaves it free (stopped while it waited, say) is passed
// by: those behind it look every kLookEvery, and pass it by when they have
// found the flock free with it first for kPassAfter.
constexpr auto kLookEvery = std::chrono::milliseconds(250);
constexpr auto kPassAfter = std::chrono::milliseconds(1000);

// Open file description locks: each save's own open of the queue holds its
// locks, so saves in threads of one process queue as separate saves do,
// and closing any other descriptor of the file drops nothing.
int lockBytes(int fd, bool block, short type, off_t start, off_t length) {
    struct flock bytes {};
    bytes.l_type = type;
    bytes.l_whence = SEEK_SET;
    bytes.l_start = start;
    bytes.l_len = length;
    const int err = detail::Attempt(detail::FileStep::LockBytes,
                                    [&] { return ::fcntl(fd, block ? F_OFD_SETLKW : F_OFD_SETLK, &bytes); });
    errno = err;
    return err ? -1 : 0;
}

void unlockBytes(int fd, off_t start, off_t length) { lockBytes(fd, false, F_UNLCK, start, length); }

// Some ticket held in [start, start + length) (length 0: to the end), as
// the kernel tells it; false when there is none or it cannot tell. A read
// lock asked about meets tickets only, never a waiter's read lock.
bool ticketIn(int queueFd, off_t start, off_t length, struct flock& found) {
    found = {};
    found.l_type = F_RDLCK;
    found.l_whence = SEEK_SET;
    found.l_start = start;
    found.l_len = length;
    return ::fcntl(queueFd, F_OFD_GETLK, &found) == 0 && found.l_type != F_UNLCK;
}

// The queue file open for one save: closing it gives up its ticket.
struct QueueFile {
    explicit QueueFile(int opened) : fd(opened) {}
    ~QueueFile() { Close(); }
    QueueFile(const QueueFile&) = delete;
    QueueFile& operator=(const QueueFile&) = delete;
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int Release() { return std::exchange(fd, -1); }
    int fd;
};

// Who may open the lock file: this user, and those who may change the
// folder anyway (its group, when it may write the folder; anyone, in a
// folder anyone may change that is not sticky). Anybody who may open it
// may hold its locks, and so hold up every save.
mode_t lockMode(int folderFd) {
    struct stat folder {};
    if (::fstat(folderFd, &folder) != 0) return 0600;
    mode_t mode = 0600;
    if (folder.st_mode & S_IWGRP) mode |= 0060;
    if ((folder.st_mode & S_IWOTH) && !(folder.st_mode & S_ISVTX)) mode |= 0006;
    return mode;
}

// The lock file of the folder, open for locking; -1 when it cannot be.
int openQueue(int folderFd) {
    const mode_t mode = lockMode(folderFd);
    const int fd = ::openat(folderFd, kQueueName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat info {};
    // A plain file of its own: a link to another file is never opened for
    // writing (it is never written, but an open for writing breaks leases).
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
        ::close(fd);
        return -1;
    }
    // This user's own lock file open to more than those: narrowed.
    if (info.st_uid == ::geteuid() && (info.st_mode & 07777) != mode) (void)::fchmod(fd, mode);
    return fd;
}

// The highest ticket held by anyone, 0 when none is; -1 when a lock reaches
// past kLastTicket. Each probe finds one lock after `from` (any one), and
// the next looks past it.
off_t highestTicket(int queueFd) {
    off_t highest = 0;
    struct flock found {};
    for (off_t from = kFirstTicket; ticketIn(queueFd, from, 0, found);) {
        if (found.l_len <= 0) return -1;
        const off_t last = found.l_start + (found.l_len - 1);
        if (last >= kLastTicket) return -1;
        highest = std::max(highest, last);
        from = last + 1;
    }
    return highest;
}

// The lowest ticket held in [from, before), 0 when none is: each probe
// looks below the one found before.
off_t lowestTicket(int queueFd, off_t from, off_t before) {
    off_t lowest = 0;
    struct flock found {};
    for (off_t end = before; end > from && ticketIn(queueFd, from, end - from, found); end = found.l_start) {
        lowest = std::max(found.l_start, from);
        if (found.l_start <= from) break;
    }
    return lowest;
}

bool flockIsFree(int lockFd) {
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) return false;
    ::flock(lockFd, LOCK_UN);
    return true;
}

// Waits until no ticket before `ticket` is held, but those passed by.
LockWait::Outcome waitForTurn(int queueFd, int lockFd, off_t ticket, LockWait& waiting) {
    off_t from = kFirstTicket;  // every ticket before it is gone or passed by
    // The first ticket ahead, and when it was first seen first with the
    // flock free. The flock may be taken in between by a save that passed
    // it by already: it is still in the way.
    off_t idle = 0;
    auto seenIdle = std::chrono::steady_clock::time_point();
    waiting.LookEvery(kLookEvery, [&] {
        const off_t first = lowestTicket(queueFd, from, ticket);
        if (first == 0) idle = 0;
        if (first == 0 || !flockIsFree(lockFd)) return true;
        const auto now = std::chrono::steady_clock::now();
        if (first != idle) {
            idle = first;
            seenIdle = now;
            return true;
        }
        if (now - seenIdle < kPassAfter) return true;
        from = first + 1;
        idle = 0;
        return false;
    });
    for (;;) {
        if (from >= ticket) break;
        // A read lock on the bytes before the ticket is granted once no
        // other save holds any of them; it has served its purpose then.
        const off_t start = from;
        const auto turn = waiting.Until([&](bool block) { return lockBytes(queueFd, block, F_RDLCK, start, ticket - start); });
        if (turn == LockWait::Granted) {
            unlockBytes(queueFd, start, ticket - start);
            break;
        }
        if (turn != LockWait::Looked) {
            waiting.StopLooking();
            return turn;
        }
    }
    waiting.StopLooking();
    return LockWait::Granted;
}

// Takes a ticket and waits for its turn: granted, the ticket's byte is
// held and `queueFd` must stay open until the save is over. Failed when
// the queue cannot be used here.
LockWait::Outcome waitInQueue(int queueFd, int lockFd, LockWait& waiting) {
    const auto taking =
        waiting.Until([&](bool block) { return lockBytes(queueFd, block, F_WRLCK, kTakingTicket, 1); });
    if (taking != LockWait::Granted) return taking;
    const off_t highest = highestTicket(queueFd);
    const bool took = highest >= 0 && lockBytes(queueFd, false, F_WRLCK, highest + 1, 1) == 0;
    const int err = errno;
    unlockBytes(queueFd, kTakingTicket, 1);
    errno = err;
    if (!took) return LockWait::Failed;
    return waitForTurn(queueFd, lockFd, highest + 1, waiting);
}

[[noreturn]] void raiseNoTimer(int err, const std::string& folder) {
    detail::RaiseFor(err, folder + " (the timer of the wait for its save lock)");
}

}  // namespace

bool LockFolder(int folderFd, const std::string& folder, std::chrono::milliseconds wait, int& queueFd,
                std::string& lockName) {
    queueFd = -1;
    LockWait waiting(wait);
    // Closed on every way out but success, a raised error (out of memory)
    // included: a ticket left held would stop every later save here.
    QueueFile queue(openQueue(folderFd));
    // The flock is the lock file's; the folder's only where there is none.
    const int lockFd = queue.fd >= 0 ? queue.fd : folderFd;
    lockName = queue.fd >= 0 ? "the save lock " + folder + "/" + kQueueName : "the save lock on the folder " + folder;
    if (queue.fd >= 0) {
        const auto turn = waitInQueue(queue.fd, lockFd, waiting);
        const int err = errno;
        if (turn == LockWait::TimedOut || turn == LockWait::NoTimer) queue.Close();
        if (turn == LockWait::TimedOut) return false;
        if (turn == LockWait::NoTimer) raiseNoTimer(err, folder);
        // Failed: no byte-range locks here; the flock alone, as it comes.
    }
    // After its turn in the queue the flock is normally free; it is still
    // waited for, since a save that found no byte-range locks may hold it.
    const auto held = waiting.Until([&](bool block) { return ::flock(lockFd, block ? LOCK_EX : LOCK_EX | LOCK_NB); });
    const int err = errno;
    if (held == LockWait::Granted) {
        queueFd = queue.Release();
        return true;
    }
    queue.Close();
    if (held == LockWait::TimedOut) return false;
    if (held == LockWait::NoTimer) raiseNoTimer(err, folder);
    detail::RaiseFor(err, folder);
}

}  // namespace platform::posix
