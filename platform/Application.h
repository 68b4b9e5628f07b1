#pragma once
// Start-up and end of a program on the run time.
#include <functional>
#include <string>

#include "platform/Form.h"

namespace platform {

// Sets the command-line text, runs `startUp` (a program's Main, or the load
// and show of its start-up form) and then the event loop for as long as a
// form is loaded. Returns the program's exit status.
int Run(int argc, char** argv, const std::function<void()>& startUp);

template <class F>
int RunStartupForm(int argc, char** argv) {
    return Run(argc, argv, [] { Load<F>().Show(); });
}

// Tells the run time, before the program's first form loads, that none of
// its forms takes typed text: it then starts no input method for it (the
// window system's compose handling, or the session's input-method service).
void TakesNoTypedText();

// Ends the program at once: the running handler is left and no further
// event is delivered.
[[noreturn]] void End();

// Runs an event handler as the run time delivers events: an untrapped error
// is reported (standard error and a message box) and ends the program with a
// non-zero status.
void Deliver(const std::function<void()>& handler);

// Shows a message box with an OK button and waits until it is closed.
void MsgBox(const std::string& prompt, const std::string& title);

}  // namespace platform
