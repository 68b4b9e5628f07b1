#pragma once
// Inside the run time only: the program's state shared by start-up, forms,
// error reporting and the test library.
#include <string>
#include <vector>

namespace platform::detail {

// Thrown by End: unwinds the handler that called it up to the run time,
// which ends the program there.
struct EndSignal {};

struct RunTimeState {
    bool ended = false;
    bool loopRunning = false;
    int delivering = 0;  // handlers running, one inside another
    bool takesTypedText = true;  // until the program says otherwise
    int argc = 0;
    std::vector<char*> argv;
};

RunTimeState& State();
// Keeps the program's arguments as main was given them (argv closed by a
// null, as main's is).
void KeepArguments(int argc, char** argv);
// The program's name as started, for its messages.
std::string ProgramName();
// Whether an event handler is running (inside Deliver).
bool InHandler();

// What separates folders in a path the program is started by.
#ifdef _WIN32
inline constexpr const char* kFolderSeparators = "/\\";
#else
inline constexpr const char* kFolderSeparators = "/";
#endif

// The backend's part:
// Makes the application (the window system's connection) on first use.
void EnsureApplication();
// The outermost handler has returned: what it changed on the forms is drawn
// (or marked for drawing) now.
void HandlersReturned();

}  // namespace platform::detail
