#include "platform/posix/HeldSignals.h"

#include <signal.h>

#include <cstddef>
#include <iterator>

namespace platform::posix {

namespace {

// Those that come from another process, a terminal or a timer. SIGIO is not
// among them: a lease's break arrives on a signal of its own (see
// OtherWriters.cpp), and nothing of the program asks for SIGIO.
constexpr int kHeld[] = {SIGTERM, SIGHUP,  SIGINT,    SIGQUIT, SIGPIPE, SIGUSR1,
                         SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR};
constexpr std::size_t kCount = std::size(kHeld);

volatile sig_atomic_t arrived[kCount] = {};
struct sigaction savedActions[kCount];
struct sigaction savedFileSize;
int holding = 0;

extern "C" void holdSignal(int signal) {
    for (std::size_t i = 0; i < kCount; ++i)
        if (kHeld[i] == signal) arrived[i] = 1;
}

}  // namespace

void HoldTerminationSignals() {
    if (holding++ > 0) return;
    struct sigaction hold {};
    hold.sa_handler = holdSignal;
    sigemptyset(&hold.sa_mask);
    hold.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < kCount; ++i) {
        arrived[i] = 0;
        sigaction(kHeld[i], nullptr, &savedActions[i]);
        // One the program ignores stays ignored.
        if (savedActions[i].sa_handler != SIG_IGN) sigaction(kHeld[i], &hold, nullptr);
    }
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGXFSZ, &ignore, &savedFileSize);
}

void ReleaseTerminationSignals() {
    if (holding == 0 || --holding > 0) return;
    for (std::size_t i = 0; i < kCount; ++i) sigaction(kHeld[i], &savedActions[i], nullptr);
    sigaction(SIGXFSZ, &savedFileSize, nullptr);
    for (std::size_t i = 0; i < kCount; ++i) {
        if (!arrived[i]) continue;
        arrived[i] = 0;
        ::raise(kHeld[i]);
    }
}

}  // namespace platform::posix
