// How a program on the canvas run time starts and ends, and what it shows at
// the edges: without a window system, messages go to standard error.
#include <cstdio>
#include <cstdlib>

#include "platform/FormCanvas.h"
#include "platform/detail/ProgramEnd.h"
#include "platform/detail/RunTimeState.h"

namespace platform {

void StartWithoutWindows(int argc, char** argv) {
    detail::RunTimeState& state = detail::State();
    state.argc = argc;
    state.argv.assign(argv, argv + argc);
    state.argv.push_back(nullptr);
}

namespace detail {

// Nothing to connect to: the program owns its window system.
void EnsureApplication() {}

// The canvas compares what its labels show before each frame.
void HandlersReturned() {}

void EndProgram() {
    std::fflush(nullptr);
    std::_Exit(0);
}

void ReportUntrapped(const std::string&, const std::string&) {
    std::fflush(nullptr);
    std::_Exit(1);
}

void ShowMessageBox(const std::string& prompt, const std::string& title) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), prompt.c_str());
}

}  // namespace detail

}  // namespace platform
