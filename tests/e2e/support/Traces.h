#pragma once
// The run time's traces, read by the tests: QUORVANE_TRACE_FIRST_PAINT=<file>
// gets a line when a window's first paint is done (wall-clock microseconds
// and "xrender" or "qpainter"); QUORVANE_TRACE_TICKS=<file> a line per timer
// tick (monotonic microseconds), written out by the program at least once a
// second, so a tick shows in the file up to a second after it happened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace e2e {

struct FirstPaint {
    long long wallMicroseconds = 0;
    std::string renderer;
};
// The first paints traced in the file so far (one a process that wrote to it).
std::vector<FirstPaint> FirstPaints(const std::string& path);
// The ticks traced in the file so far.
std::vector<long long> Ticks(const std::string& path);

// Waits until the file holds `count` ticks traced after the moment `since`
// (monotonic microseconds; 0: all of them), at most `seconds`.
::testing::AssertionResult WaitForTicks(const std::string& path, std::size_t count, double seconds,
                                        long long since = 0);

long long WallMicroseconds();       // CLOCK_REALTIME, as the first-paint trace
long long MonotonicMicroseconds();  // CLOCK_MONOTONIC, as the tick trace

}  // namespace e2e
