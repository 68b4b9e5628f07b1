#include "platform/Terminate.h"

#include <signal.h>
#include <unistd.h>

namespace platform {

namespace {
// Only async-signal-safe calls here; the program writes no file that could be
// left half written.
void endAtOnce(int) { _exit(0); }
}  // namespace

void EndOnTerminate() {
    struct sigaction action {};
    action.sa_handler = endAtOnce;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace platform
