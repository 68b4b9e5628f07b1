#pragma once
// What the Windows tests of the file layer share: Win32 calls on the test's
// own files, and the outcome of a step that may raise a run-time error.
#include "platform/win32/WindowsHeaders.h"

#include <filesystem>
#include <functional>
#include <string>

#include "platform/RuntimeError.h"

namespace win32test {

// The run-time error a step raised: its number (0 when it raised none) and
// its report.
struct Outcome {
    int number = 0;
    std::string report;
};

inline Outcome OutcomeOf(const std::function<void()>& step) {
    try {
        step();
    } catch (const platform::RuntimeError& e) {
        return {e.Number(), e.Report()};
    }
    return {};
}

// A handle on a file of the test, opened as another program would open it.
class Handle {
public:
    Handle(const std::filesystem::path& path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING)
        : handle_(::CreateFileW(path.wstring().c_str(), access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                                nullptr)),
          error_(handle_ == INVALID_HANDLE_VALUE ? ::GetLastError() : 0) {}
    ~Handle() { Close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool IsOpen() const { return handle_ != INVALID_HANDLE_VALUE; }
    DWORD Error() const { return error_; }
    HANDLE Get() const { return handle_; }
    void Close() {
        if (IsOpen()) ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_;
    DWORD error_;
};

// Whether the tests run under Wine, whose c:\Windows is the test run's own
// prefix, and not on a real Windows.
inline bool UnderWine() {
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace win32test
