/*
 * Trace files are read again from the start at each call, so a caller gets what has been written
 * up to then, and a missing file counts as an empty one. WaitForTicks repeats such a read until
 * enough ticks are there.
 */
#include "tests/e2e/support/Traces.h"

#include <algorithm>
#include <ctime>
#include <sstream>

#include "tests/e2e/support/Files.h"
#include "tests/e2e/support/WaitFor.h"

namespace e2e {

namespace {
long long microseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    // Rounded down: 2 s and 500000999 ns give 2500000.
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}
}  // namespace

std::vector<FirstPaint> FirstPaints(const std::string& path) {
    std::istringstream lines(ReadFile(path));
    std::vector<FirstPaint> paints;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        FirstPaint paint;
        // A line that does not begin with a number is passed over; one without a second word keeps
        // an empty renderer.
        if (words >> paint.wallMicroseconds) {
            words >> paint.renderer;
            paints.push_back(paint);
        }
    }
    return paints;
}

std::vector<long long> Ticks(const std::string& path) {
    // A line the program is still writing has no line end yet: left out.
    const std::string text = ReadFile(path);
    // "10\n20\n3" gives 10 and 20. Without any line end rfind gives npos, which plus 1 is 0, so
    // nothing is read.
    std::istringstream lines(text.substr(0, text.rfind('\n') + 1));
    std::vector<long long> ticks;
    for (long long t; lines >> t;) ticks.push_back(t);
    return ticks;
}

::testing::AssertionResult WaitForTicks(const std::string& path, std::size_t count, double seconds, long long since) {
    std::size_t seen = 0;
    return WaitFor(seconds, std::to_string(count) + " ticks traced in " + path, [&] {
        const auto ticks = Ticks(path);
        // A tick at exactly `since` does not count. The number is kept outside the lambda for the
        // failure message.
        seen = static_cast<std::size_t>(std::count_if(ticks.begin(), ticks.end(), [&](long long t) { return t > since; }));
        return seen >= count;
    }, [&] { return std::to_string(seen) + " ticks"; });
}

long long WallMicroseconds() { return microseconds(CLOCK_REALTIME); }
long long MonotonicMicroseconds() { return microseconds(CLOCK_MONOTONIC); }

}  // namespace e2e
