#include "platform/posix/SaveLock.h"

#include <signal.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>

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

}  // namespace

bool LockFolder(int folderFd, const std::string& folder, std::chrono::milliseconds wait) {
    if (::flock(folderFd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK) detail::RaiseFor(errno, folder);
    const auto giveUp = std::chrono::steady_clock::now() + wait;
    DeadlineTimer timer(wait);
    if (!timer.Armed()) detail::RaiseFor(errno, folder + " (the timer of the wait for its save lock)");
    for (;;) {
        if (::flock(folderFd, LOCK_EX) == 0) return true;
        if (errno != EINTR) detail::RaiseFor(errno, folder);
        if (std::chrono::steady_clock::now() >= giveUp) return false;
    }
}

}  // namespace platform::posix
