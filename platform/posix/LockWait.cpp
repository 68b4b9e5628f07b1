#include "platform/posix/LockWait.h"

#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>

namespace platform::posix {

namespace {

// A blocking lock call returns with EINTR when a signal with a handler and
// without SA_RESTART comes. Timers of this thread's own send it one at the
// deadline, and again every so often after it, in case the first came just
// before the call.
int wakeSignal() { return SIGRTMIN + 5; }
constexpr auto kRepeat = std::chrono::milliseconds(50);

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

timespec timespecOf(std::chrono::nanoseconds ns) {
    timespec when {};
    when.tv_sec = static_cast<time_t>(ns.count() / 1'000'000'000);
    when.tv_nsec = static_cast<long>(ns.count() % 1'000'000'000);
    return when;
}

}  // namespace

// Sends this thread the wake signal after `first`, then every `every`.
class LockWait::Timer {
public:
    Timer(std::chrono::nanoseconds first, std::chrono::nanoseconds every) {
        sigevent event {};
        event.sigev_notify = SIGEV_THREAD_ID;
        event.sigev_signo = wakeSignal();
        event._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
        armed_ = ::timer_create(CLOCK_MONOTONIC, &event, &timer_) == 0;
        if (!armed_) return;
        itimerspec when {};
        when.it_value = timespecOf(std::max(first, std::chrono::nanoseconds(1)));
        when.it_interval = timespecOf(every);
        ::timer_settime(timer_, 0, &when, nullptr);
    }
    ~Timer() {
        if (armed_) ::timer_delete(timer_);
    }
    bool Armed() const { return armed_; }
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

private:
    timer_t timer_{};
    bool armed_ = false;
};

LockWait::LockWait(std::chrono::milliseconds wait) : giveUp_(std::chrono::steady_clock::now() + wait) {}

LockWait::~LockWait() {
    looks_.reset();
    deadline_.reset();
    if (unblocked_) pthread_sigmask(SIG_SETMASK, &savedMask_, nullptr);
}

bool LockWait::arm() {
    if (!unblocked_) {
        installWakeHandler();
        sigset_t wake;
        sigemptyset(&wake);
        sigaddset(&wake, wakeSignal());
        pthread_sigmask(SIG_UNBLOCK, &wake, &savedMask_);
        unblocked_ = true;
    }
    if (!deadline_) deadline_ = std::make_unique<Timer>(giveUp_ - std::chrono::steady_clock::now(), kRepeat);
    if (!deadline_->Armed()) return false;
    if (look_ && !looks_) looks_ = std::make_unique<Timer>(lookEvery_, lookEvery_);
    return !looks_ || looks_->Armed();
}

LockWait::Outcome LockWait::Until(const std::function<int(bool block)>& attempt) {
    if (attempt(false) == 0) return Granted;
    if (errno != EAGAIN && errno != EACCES) return Failed;
    if (!arm()) return NoTimer;
    for (;;) {
        if (attempt(true) == 0) return Granted;
        if (errno != EINTR) return Failed;
        if (std::chrono::steady_clock::now() >= giveUp_) return TimedOut;
        if (look_ && !look_()) return Looked;
    }
}

void LockWait::LookEvery(std::chrono::milliseconds every, std::function<bool()> look) {
    looks_.reset();
    look_ = std::move(look);
    lookEvery_ = every;
}

void LockWait::StopLooking() {
    looks_.reset();
    look_ = nullptr;
}

}  // namespace platform::posix
