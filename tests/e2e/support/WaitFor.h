#pragma once
// Waiting for something a test can observe (a window, a trace line, a
// process ending, a pixel), with a deadline, instead of sleeping for a time
// and hoping it has happened.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>

namespace e2e {

// A moment `seconds` from now on the monotonic clock.
class Deadline {
public:
    explicit Deadline(double seconds);
    bool Passed() const;
    double SecondsLeft() const;  // 0 once passed

private:
    std::chrono::steady_clock::time_point end_;
};

// Asks `holds` again and again (every `interval` seconds, and once more at
// the deadline) until it is true or `seconds` have passed. On failure the
// result tells what was awaited and what `describe` reported at the
// deadline, so that `ASSERT_TRUE(WaitFor(...))` says what was seen.
::testing::AssertionResult WaitFor(double seconds, const std::string& what, const std::function<bool()>& holds,
                                   const std::function<std::string()>& describe = {}, double interval = 0.02);

}  // namespace e2e
