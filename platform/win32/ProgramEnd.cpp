/*
 * Ends the process on the spot or shows a message box, widening UTF-8 text for the Unicode call.
 */
#include "platform/detail/ProgramEnd.h"

#include <cstdio>
#include <cstdlib>

#include "platform/win32/Win32.h"

namespace platform::detail {

void EndProgram() {
    // _Exit runs no destructors or atexit handlers and need not flush streams, so buffered output
    // goes out first.
    std::fflush(nullptr);
    std::_Exit(0);
}

void ReportUntrapped(const std::string& programName, const std::string& report) {
    MessageBoxW(GetActiveWindow(), Widen(report).c_str(), Widen(programName).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
    std::fflush(nullptr);
    std::_Exit(1);
}

void ShowMessageBox(const std::string& prompt, const std::string& title) {
    MessageBoxW(GetActiveWindow(), Widen(prompt).c_str(), Widen(title).c_str(), MB_OK | MB_ICONWARNING);
}

}  // namespace platform::detail
