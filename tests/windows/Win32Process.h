#pragma once
// A helper process of the Windows tests, started with CreateProcessW, its
// standard output on a pipe that a thread of ours reads: a test waits, with
// a deadline, for a line it tells or for its end, and sees what it told.
#include "platform/win32/WindowsHeaders.h"

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace win32test {

// A program beside this one (the test helpers are built into one folder).
inline std::filesystem::path Beside(const std::wstring& name) {
    std::wstring self(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
        if (length < self.size()) {
            self.resize(length);
            break;
        }
        self.resize(self.size() * 2);
    }
    return std::filesystem::path(self).parent_path() / name;
}

class Process {
public:
    Process(const std::filesystem::path& program, const std::vector<std::string>& args) {
        std::wstring command = quoted(program.wstring());
        for (const std::string& arg : args) command += L" " + quoted(std::filesystem::path(arg).wstring());
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE write = INVALID_HANDLE_VALUE;
        if (!::CreatePipe(&read_, &write, &inherit, 0)) return;
        ::SetHandleInformation(read_, HANDLE_FLAG_INHERIT, 0);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = write;
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        PROCESS_INFORMATION info{};
        if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &info)) {
            process_ = info.hProcess;
            ::CloseHandle(info.hThread);
        } else {
            startError_ = ::GetLastError();
        }
        ::CloseHandle(write);  // the child's end: the pipe ends when the child does
        reader_ = std::thread([this] { readOutput(); });
    }
    ~Process() {
        Kill();
        if (reader_.joinable()) reader_.join();
        if (read_ != INVALID_HANDLE_VALUE) ::CloseHandle(read_);
        if (process_) ::CloseHandle(process_);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return process_ != nullptr; }

    // For a failure's message: whether it started, runs or ended, and how.
    std::string State() const {
        if (!process_) return "it did not start (Windows error " + std::to_string(startError_) + ")";
        DWORD code = 0;
        if (::WaitForSingleObject(process_, 0) != WAIT_OBJECT_0 || !::GetExitCodeProcess(process_, &code))
            return "it is running";
        return "it ended with status " + std::to_string(code);
    }

    // Waits until the process has told `line` (a whole line of its output);
    // false at the deadline or when its output ended without it.
    bool WaitTold(const std::string& line, std::chrono::milliseconds deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        return told_.wait_for(lock, deadline, [&] { return hasLine(line) || ended_; }) && hasLine(line);
    }

    // Waits until it has ended; its exit status, or -1 at the deadline.
    int Wait(std::chrono::milliseconds deadline) {
        if (!process_ || ::WaitForSingleObject(process_, static_cast<DWORD>(deadline.count())) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        ::GetExitCodeProcess(process_, &code);
        return static_cast<int>(code);
    }

    void Kill() {
        if (process_ && ::WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
            ::TerminateProcess(process_, 9);
            ::WaitForSingleObject(process_, 10000);
        }
    }

    // Everything it told until its output ended (it ended, and whatever it
    // started that shares its output too), at most until the deadline.
    std::string OutputToEnd(std::chrono::milliseconds deadline) {
        std::unique_lock<std::mutex> lock(mutex_);
        told_.wait_for(lock, deadline, [&] { return ended_; });
        return output_;
    }

    // Everything it told so far, carriage returns left out.
    std::string Output() {
        std::lock_guard<std::mutex> lock(mutex_);
        return output_;
    }

private:
    static std::wstring quoted(const std::wstring& arg) {
        std::wstring text = L"\"";
        for (const wchar_t c : arg) {
            if (c == L'"') text += L'\\';
            text += c;
        }
        return text + L"\"";
    }

    bool hasLine(const std::string& line) const {
        const std::string whole = "\n" + output_;
        return whole.find("\n" + line + "\n") != std::string::npos;
    }

    void readOutput() {
        char buffer[4096];
        DWORD got = 0;
        while (read_ != INVALID_HANDLE_VALUE && ::ReadFile(read_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            for (DWORD i = 0; i < got; ++i)
                if (buffer[i] != '\r') output_ += buffer[i];
            told_.notify_all();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        ended_ = true;
        told_.notify_all();
    }

    HANDLE read_ = INVALID_HANDLE_VALUE;
    HANDLE process_ = nullptr;
    DWORD startError_ = 0;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable told_;
    std::string output_;
    bool ended_ = false;
};

}  // namespace win32test
