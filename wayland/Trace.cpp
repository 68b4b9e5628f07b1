#include "wayland/Trace.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace wayland::trace {

namespace {
void appendLine(const char* variable, const std::string& line) {
    const char* path = std::getenv(variable);
    if (!path || !*path) return;
    // Closing at once flushes the line for an outside reader; if opening fails, the line is
    // dropped silently.
    if (FILE* file = std::fopen(path, "a")) {
        std::fprintf(file, "%s\n", line.c_str());
        std::fclose(file);
    }
}
}  // namespace

void FirstFrame(const std::string& output) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Widened before multiplying, against overflow; 12 s and 345678999 ns give 12345678.
    const long long micros = static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
    appendLine("QUORVANE_TRACE_FIRST_PAINT", std::to_string(micros) + " wayland " + output);
}

void InputEntered(const char* device, const std::string& output) {
    appendLine("QUORVANE_TRACE_INPUT", std::string(device) + " " + output);
}

void InputGone(const char* device) { appendLine("QUORVANE_TRACE_INPUT", std::string(device) + " gone"); }

void PointerMoved(double distance) {
    char line[48];
    std::snprintf(line, sizeof line, "motion %.1f", distance);
    appendLine("QUORVANE_TRACE_INPUT", line);
}

}  // namespace wayland::trace
