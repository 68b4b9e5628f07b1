/*
 * Repeats a question until it is answered with yes or the time is up, and makes the outcome a
 * gtest result that says what was waited for. Deadline uses the steady clock, so setting the
 * system's time does not change a wait.
 */
#include "tests/e2e/support/WaitFor.h"

#include <sstream>
#include <thread>

namespace e2e {

Deadline::Deadline(double seconds)
    : end_(std::chrono::steady_clock::now() +
           std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds))) {}

bool Deadline::Passed() const { return std::chrono::steady_clock::now() >= end_; }

double Deadline::SecondsLeft() const {
    const auto left = std::chrono::duration<double>(end_ - std::chrono::steady_clock::now()).count();
    // Not below 0, because poll takes a negative time as waiting for ever.
    return left > 0 ? left : 0;
}

::testing::AssertionResult WaitFor(double seconds, const std::string& what, const std::function<bool()>& holds,
                                   const std::function<std::string()>& describe, double interval) {
    const Deadline deadline(seconds);
    for (;;) {
        // Asked once more after the deadline has passed, so that a slow
        // question still gets its answer at the end.
        const bool last = deadline.Passed();
        if (holds()) return ::testing::AssertionSuccess();
        if (last) break;
        // The sleep is cut to the time left: with an interval of 0.25 and 0.1 seconds to go it
        // lasts 0.1.
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(interval, deadline.SecondsLeft())));
    }
    std::ostringstream message;
    message << "waited " << seconds << " s for " << what;
    if (describe) message << "; at the deadline: " << describe();
    return ::testing::AssertionFailure() << message.str();
}

}  // namespace e2e
