#pragma once
// Inside the POSIX file layer: waiting in the kernel for a lock (a flock, a
// byte-range lock), with one deadline for all the steps of a wait.
#include <signal.h>

#include <chrono>
#include <functional>
#include <memory>

namespace platform::posix {

class LockWait {
public:
    enum Outcome {
        Granted,
        TimedOut,
        Failed,   // the lock call failed; errno is as it left it
        NoTimer,  // the wait could not be timed; errno tells why
        Looked,   // the look asked to stop waiting (see LookEvery)
    };

    explicit LockWait(std::chrono::milliseconds wait);
    ~LockWait();
    LockWait(const LockWait&) = delete;
    LockWait& operator=(const LockWait&) = delete;

    // `attempt(block)` is a lock call: 0 when granted, -1 with errno set.
    // It is tried at once; only when it must wait is the deadline's timer
    // armed (so a step that waits for nobody arms none), and then it is
    // called blocking until it is granted or fails or the deadline passes.
    Outcome Until(const std::function<int(bool block)>& attempt);

    // From now on a blocked wait also wakes every `every` and calls `look`,
    // which returns false to end the wait with Looked, until StopLooking.
    void LookEvery(std::chrono::milliseconds every, std::function<bool()> look);
    void StopLooking();

private:
    class Timer;
    bool arm();

    std::chrono::steady_clock::time_point giveUp_;
    std::function<bool()> look_;
    std::chrono::milliseconds lookEvery_{0};
    bool unblocked_ = false;  // the timers' signal, and the mask it had before
    sigset_t savedMask_{};
    std::unique_ptr<Timer> deadline_;
    std::unique_ptr<Timer> looks_;
};

}  // namespace platform::posix
