// What every backend's run time does alike: the program's state, delivering
// events to handlers (an untrapped error reported and ending the program),
// End, and the message box. The backend makes its application, runs its
// event loop and draws what handlers changed (detail/RunTimeState.h).
// No <iostream>: its static start-up builds the C++ locale's facets in every
// program before main, which none of them needs.
#include <cstdio>

#include "platform/Application.h"
#include "platform/RuntimeError.h"
#include "platform/detail/ProgramEnd.h"
#include "platform/detail/RunTimeState.h"

namespace platform {

namespace detail {

RunTimeState& State() {
    static RunTimeState state;
    return state;
}

void KeepArguments(int argc, char** argv) {
    RunTimeState& state = State();
    state.argc = argc;
    state.argv.assign(argv, argv + argc);
    state.argv.push_back(nullptr);
}

// The name the program was started by, without its folder ("/" or, on
// Windows, "\" separates them).
std::string ProgramName() {
    const auto& argv = State().argv;
    if (argv.empty() || !argv[0]) return "program";
    std::string name = argv[0];
    const auto slash = name.find_last_of(kFolderSeparators);
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool InHandler() { return State().delivering > 0; }

namespace {
// The program has ended before its report shows: a message box's own event
// loop delivers no further event (a tick) to the forms.
void reportUntrapped(const std::string& report) {
    State().ended = true;
    std::fprintf(stderr, "%s: %s\n", ProgramName().c_str(), report.c_str());
    std::fflush(stderr);
    ReportUntrapped(ProgramName(), report);
}
}  // namespace

}  // namespace detail

void Deliver(const std::function<void()>& handler) {
    detail::RunTimeState& state = detail::State();
    if (state.ended) return;
    ++state.delivering;
    try {
        handler();
    } catch (const detail::EndSignal&) {
        // End unwound the handler: the program ends here.
        --state.delivering;
        detail::EndProgram();
        return;
    } catch (const RuntimeError& error) {
        detail::reportUntrapped(error.Report());
    } catch (const std::exception& error) {
        detail::reportUntrapped(std::string("Run-time error: ") + error.what());
    }
    if (--state.delivering == 0) detail::HandlersReturned();
}

void TakesNoTypedText() { detail::State().takesTypedText = false; }

// Inside a handler End leaves it at once (its locals are destroyed on the
// way out) and the program ends where the run time called the handler;
// elsewhere (the run time's own watchers) it ends the program right here.
void End() {
    detail::RunTimeState& state = detail::State();
    state.ended = true;
    if (state.delivering == 0) detail::EndProgram();
    throw detail::EndSignal{};
}

void MsgBox(const std::string& prompt, const std::string& title) {
    detail::EnsureApplication();
    detail::ShowMessageBox(prompt, title);
}

}  // namespace platform
