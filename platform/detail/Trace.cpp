#include "platform/detail/Trace.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace platform::trace {

namespace {

long long microseconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// The file named by the variable, opened once for appending; null when unset.
std::FILE* openTrace(const char* variable) {
    const char* path = std::getenv(variable);
    if (!path || !*path) return nullptr;
    return std::fopen(path, "a");
}

}  // namespace

void Painted(const char* renderer) {
    static bool done = false;
    if (done) return;
    done = true;
    if (std::FILE* out = openTrace("QUORVANE_TRACE_FIRST_PAINT")) {
        std::fprintf(out, "%lld %s\n", microseconds(CLOCK_REALTIME), renderer);
        std::fclose(out);
    }
}

namespace {
long long ticksStarted = 0;
}  // namespace

long long TicksStarted() { return ticksStarted; }

void TickStarted() {
    ++ticksStarted;
    static std::FILE* const out = openTrace("QUORVANE_TRACE_TICKS");
    if (!out) return;
    static long long lastFlush = 0;
    const long long now = microseconds(CLOCK_MONOTONIC);
    // Formatted by hand: the trace must cost the tick next to nothing.
    char line[24];
    char* end = std::to_chars(line, line + sizeof line - 1, now).ptr;
    *end++ = '\n';
    std::fwrite(line, 1, static_cast<std::size_t>(end - line), out);
    if (now - lastFlush >= 1000000) {
        std::fflush(out);
        lastFlush = now;
    }
}

}  // namespace platform::trace
