#pragma once
// Inside the Win32 file layer only: an open file's handle, a file being
// replaced, and the helpers that Files.cpp and FileReplace.cpp share.
// Included by platform/detail/FileTable.h.
#include "platform/win32/WindowsHeaders.h"

#include <memory>
#include <string>

#include "platform/detail/FileSteps.h"
#include "platform/RuntimeError.h"
#include "platform/win32/OtherWriters.h"

namespace platform::detail {

// A file being put in the place of another one (see BeginReplace), held by
// the output file it is written through.
struct Replacement {
    std::string target;      // host path of the file replaced
    std::string temp;        // this writer's own temporary file, beside it
    std::string prefix;      // the temporary files' name, folder included
    HANDLE lock = INVALID_HANDLE_VALUE;  // the lock file, locked while this save runs
    int inputNumber = 0;     // the old file's number (held, see OtherWriters.h), 0 when there was none
    win32::CopiedFile copied;  // that file as the copy began
    bool hadFile = false;    // whether there was a file to replace
    bool tempExists = false;
};

struct OpenFile : FileBuffers {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::unique_ptr<Replacement> replacing;
};

// Runs a Win32 call that returns a BOOL or a handle; returns GetLastError()
// when it failed, 0 when it did. The test library's build of the file layer
// can make the step fail first, with an error code of its choosing.
template <class Call>
DWORD Attempt([[maybe_unused]] FileStep step, Call call) {
#ifdef QUORVANE_FILE_FAULTS
    if (const int injected = InjectedFault(step)) return static_cast<DWORD>(injected);
#endif
    return call() ? 0 : ::GetLastError();
}

// A handle that CreateFileW gave, as a BOOL for Attempt.
inline bool Opened(HANDLE handle) { return handle != INVALID_HANDLE_VALUE; }

// UTF-8 (the run time's text) and UTF-16 (the Win32 calls').
std::wstring Wide(const std::string& text);
std::string Narrow(const std::wstring& text);

// A change that Windows refused in its own folder, as it refuses every user
// who is not elevated since Windows Vista.
class WindowsFolderRefused : public RuntimeError {
public:
    using RuntimeError::RuntimeError;
};

// The system's own text for a Win32 error code.
std::string SystemMessage(DWORD err);
int ErrorNumberFor(DWORD err, bool opening);
// Raises the run-time error for a Win32 error; a refusal in the Windows
// folder as WindowsFolderRefused.
[[noreturn]] void RaiseFor(DWORD err, const std::string& hostPath, bool opening = false);
[[noreturn]] void RaiseFor(int number, DWORD err, const std::string& hostPath, const std::string& what);

// Whether another program holds the file in a way that a moment later may
// be over: a sharing or lock violation.
bool IsSharingError(DWORD err);
// Opens with CreateFileW, trying again for a short while when another
// program holds the file (a sharing violation); the last error is kept.
HANDLE OpenRetrying(const std::string& hostPath, DWORD access, DWORD share, DWORD disposition, DWORD attributes);

// Closes the handle (it is gone afterwards, whatever happened); returns the
// error closing gave, 0 when none.
DWORD CloseReporting(HANDLE& handle);

std::string FolderOf(const std::string& hostPath);

}  // namespace platform::detail
