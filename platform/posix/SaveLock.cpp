#include "platform/posix/SaveLock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <mutex>
#include <optional>

#include "platform/detail/FileTable.h"

namespace platform::posix {

namespace {

// A blocking flock returns with EINTR when a signal with a handler and
// without SA_RESTART comes. A timer of this thread's own sends it one at the
// deadline, and again every so often after it, in case the first came just
// before the call.
int wakeSignal() { return SIGRTMIN + 5; }
constexpr long kRepeatNs = 50'000'000;

extern "C" void wakeUp(int) {}

// The handler stays for the life of the process: a timer's signal still
// queued after its timer is gone then does nothing, where the default
// action of a real-time signal would end the process.
void installWakeHandler() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction wake {};
        wake.sa_handler = wakeUp;
        sigemptyset(&wake.sa_mask);
        wake.sa_flags = 0;
        sigaction(wakeSignal(), &wake, nullptr);
    });
}

class DeadlineTimer {
public:
    explicit DeadlineTimer(std::chrono::milliseconds wait) {
        installWakeHandler();
        sigset_t wake;
        sigemptyset(&wake);
        sigaddset(&wake, wakeSignal());
        pthread_sigmask(SIG_UNBLOCK, &wake, &savedMask_);
        sigevent event {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = wakeSignal();
        event._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
        armed_ = ::timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
        if (!armed_) return;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
        itimerspec when {};
        when.it_value.tv_sec = static_cast<time_t>(ns / 1'000'000'000);
        when.it_value.tv_nsec = static_cast<long>(ns % 1'000'000'000);
        if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
        when.it_interval.tv_nsec = kRepeatNs;
        ::timer_settime(timer_, 0, &when, nullptr);
    }
    ~DeadlineTimer() {
        if (armed_) ::timer_delete(timer_);
        pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
    }
    bool Armed() const { return armed_; }
    DeadlineTimer(const DeadlineTimer&) = delete;
    DeadlineTimer& operator=(const DeadlineTimer&) = delete;

private:
    timer_t timer_{};
    bool armed_ = false;
    sigset_t savedMask_{};
};

// One deadline for every step of a wait. A step is tried at once; only
// when it must wait is the deadline's timer armed, so a save that finds
// nobody ahead of it arms none.
class Waiting {
public:
    // Failed: the lock call failed; NoTimer: the wait could not be timed.
    enum Outcome { Granted, TimedOut, Failed, NoTimer };

    explicit Waiting(std::chrono::milliseconds wait) : giveUp_(std::chrono::steady_clock::now() + wait) {}

    // `attempt(block)` is a lock call: 0 when granted, -1 with errno set.
    // Failed leaves errno as the call set it.
    template <class Attempt>
    Outcome Until(Attempt attempt) {
        if (attempt(false) == 0) return Granted;
        if (errno != EAGAIN && errno != EACCES) return Failed;
        if (!timer_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                giveUp_ - std::chrono::steady_clock::now());
            timer_.emplace(std::max(left, std::chrono::milliseconds(0)));
            if (!timer_->Armed()) return NoTimer;
        }
        for (;;) {
            if (attempt(true) == 0) return Granted;
            if (errno != EINTR) return Failed;
            if (std::chrono::steady_clock::now() >= giveUp_) return TimedOut;
        }
    }

private:
    std::chrono::steady_clock::time_point giveUp_;
    std::optional<DeadlineTimer> timer_;
};

// --- The queue -----------------------------------------------------------

// Byte 0 is held while a ticket is taken, so that two saves never take the
// same one; tickets are the bytes from 1 on. When the queue is empty the
// next ticket is 1 again, so tickets only grow while saves keep coming
// with no pause; should one ever reach kLastTicket the queue is not used.
constexpr off_t kTakingTicket = 0;
constexpr off_t kFirstTicket = 1;
constexpr off_t kLastTicket = std::numeric_limits<off_t>::max() / 2;

// Open file description locks: each save's own open of the queue holds its
// locks, so saves in threads of one process queue as separate saves do,
// and closing any other descriptor of the file drops nothing.
int lockBytes(int fd, bool block, short type, off_t start, off_t length) {
    struct flock bytes {};
    bytes.l_type = type;
    bytes.l_whence = SEEK_SET;
    bytes.l_start = start;
    bytes.l_len = length;
    return ::fcntl(fd, block ? F_OFD_SETLKW : F_OFD_SETLK, &bytes);
}

void unlockBytes(int fd, off_t start, off_t length) { lockBytes(fd, false, F_UNLCK, start, length); }

// The queue file of the folder, open for locking; -1 when it cannot be.
int openQueue(int folderFd) {
    const int fd = ::openat(folderFd, kQueueName, O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The highest ticket held by anyone, 0 when none is; -1 when that cannot
// be known or a lock reaches past kLastTicket. Each probe finds one lock
// at or after `from` and the next probe starts after it.
off_t highestTicket(int queueFd) {
    off_t highest = 0;
    for (off_t from = kFirstTicket;;) {
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = from;
        probe.l_len = 0;  // to the end
        if (::fcntl(queueFd, F_OFD_GETLK, &probe) != 0) return -1;
        if (probe.l_type == F_UNLCK) return highest;
        if (probe.l_len <= 0) return -1;
        const off_t last = probe.l_start + (probe.l_len - 1);
        if (last >= kLastTicket) return -1;
        highest = std::max(highest, last);
        from = last + 1;
    }
}

// Takes a ticket and waits until every save that took one before has
// gone: granted, the ticket's byte is held and `queueFd` must stay open
// until the save is over. Failed when the queue cannot be used here.
Waiting::Outcome waitInQueue(int queueFd, Waiting& waiting) {
    const auto taking = waiting.Until(
        [&](bool block) { return lockBytes(queueFd, block, F_WRLCK, kTakingTicket, 1); });
    if (taking != Waiting::Granted) return taking;
    const off_t highest = highestTicket(queueFd);
    const bool took = highest >= 0 && lockBytes(queueFd, false, F_WRLCK, highest + 1, 1) == 0;
    const int err = errno;
    unlockBytes(queueFd, kTakingTicket, 1);
    errno = err;
    if (!took) return Waiting::Failed;
    const off_t ticket = highest + 1;
    if (ticket == kFirstTicket) return Waiting::Granted;
    // A read lock on the bytes before the ticket is granted once none of
    // them is held by another save; it has served its purpose then.
    const auto turn = waiting.Until(
        [&](bool block) { return lockBytes(queueFd, block, F_RDLCK, kFirstTicket, ticket - kFirstTicket); });
    if (turn == Waiting::Granted) unlockBytes(queueFd, kFirstTicket, ticket - kFirstTicket);
    return turn;
}

}  // namespace

bool LockFolder(int folderFd, const std::string& folder, std::chrono::milliseconds wait, int& queueFd) {
    queueFd = -1;
    Waiting waiting(wait);
    int queue = openQueue(folderFd);
    if (queue >= 0) {
        switch (waitInQueue(queue, waiting)) {
        case Waiting::Granted:
            break;
        case Waiting::TimedOut:
            ::close(queue);
            return false;
        case Waiting::NoTimer: {
            const int err = errno;
            ::close(queue);
            detail::RaiseFor(err, folder + " (the timer of the wait for its save lock)");
        }
        case Waiting::Failed:
            // No byte-range locks here (or no timer): the flock alone.
            ::close(queue);
            queue = -1;
            break;
        }
    }
    // After its turn in the queue the flock is normally free; it is still
    // waited for, since a build without the queue may hold it.
    const auto held = waiting.Until([&](bool block) { return ::flock(folderFd, block ? LOCK_EX : LOCK_EX | LOCK_NB); });
    if (held == Waiting::Granted) {
        queueFd = queue;
        return true;
    }
    const int err = errno;
    if (queue >= 0) ::close(queue);
    if (held == Waiting::TimedOut) return false;
    detail::RaiseFor(err, folder + (held == Waiting::NoTimer ? " (the timer of the wait for its save lock)" : ""));
}

}  // namespace platform::posix
