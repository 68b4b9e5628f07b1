// Helper process of the Windows other-writers tests and figures: another
// program that writes the settings file its own way and knows nothing of
// Quorvane's lock.
//
//   quorvane_foreign_writer in-place FILE CONTENT [PAUSE_AFTER EVENT]
//     opens FILE for reading and writing as an editor does (shared for
//     reading only; made when missing), empties it and writes the bytes of
//     the file CONTENT into it; with PAUSE_AFTER it tells "paused" once that
//     many bytes are written and waits for the named event EVENT (made by
//     whoever runs it) before it writes the rest.
//   quorvane_foreign_writer rename FILE CONTENT
//     writes CONTENT into a file of its own beside FILE and moves that over
//     FILE (MoveFileExW, MOVEFILE_REPLACE_EXISTING).
//   quorvane_foreign_writer replace FILE CONTENT
//     the same with ReplaceFileW (a move when there is no FILE).
//
// When Windows refuses it the file (another program holds it), it tries
// again every few milliseconds for up to 30 seconds, as programs that share
// files do, and tells "refused" the first time. Given first as
// "after-refusal=EVENT", it waits after that first refusal for the named
// event before it tries again, so that a test decides when the next try
// comes. Tells "opening" before its
// first try and "done" at the end; exits 1 with a line on standard error
// when it gives up or a call fails.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

// The event to wait for after the first refusal; none by default.
HANDLE afterRefusal = nullptr;

void tell(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "quorvane_foreign_writer: %s: Windows error %lu\n", what, ::GetLastError());
    std::exit(1);
}

// ReplaceFileW tells a file that another program holds as "unable to
// remove the replaced file", or (Wine) "unable to move the replacement file":
// both leave every file as it was.
bool isRefusal(DWORD err) {
    return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION || err == ERROR_ACCESS_DENIED ||
           err == ERROR_UNABLE_TO_REMOVE_REPLACED || err == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
}

// Runs `attempt` until it succeeds or Windows gives another reason than
// that someone holds the file, for at most 30 s.
template <class Attempt>
void retrying(const char* what, Attempt attempt) {
    ULONGLONG giveUp = ::GetTickCount64() + 30000;
    bool refused = false;
    while (!attempt()) {
        if (!isRefusal(::GetLastError()) || ::GetTickCount64() >= giveUp) fail(what);
        if (!refused) {
            tell("refused");
            if (afterRefusal) {
                if (::WaitForSingleObject(afterRefusal, 120000) != WAIT_OBJECT_0) fail("WaitForSingleObject");
                giveUp = ::GetTickCount64() + 30000;
            }
        }
        refused = true;
        ::Sleep(5);
    }
}

void writeAll(HANDLE file, const char* bytes, std::size_t size) {
    while (size > 0) {
        DWORD wrote = 0;
        if (!::WriteFile(file, bytes, static_cast<DWORD>(size), &wrote, nullptr) || wrote == 0) fail("WriteFile");
        bytes += wrote;
        size -= wrote;
    }
}

std::wstring wide(const char* text) {
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), size);
    out.resize(static_cast<std::size_t>(size > 0 ? size - 1 : 0));
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string option = "after-refusal=";
    if (argc > 1 && std::string(argv[1]).rfind(option, 0) == 0) {
        if (!(afterRefusal = ::OpenEventW(SYNCHRONIZE, FALSE, wide(argv[1] + option.size()).c_str()))) fail("OpenEventW");
        --argc;
        ++argv;
    }
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s [after-refusal=EVENT] in-place|rename|replace FILE CONTENT [PAUSE_AFTER EVENT]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const std::wstring file = wide(argv[2]);
    std::ifstream in(argv[3], std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (mode == "in-place") {
        const bool pauses = argc > 5;
        std::size_t pauseAfter = pauses ? std::strtoul(argv[4], nullptr, 10) : content.size();
        if (pauseAfter > content.size()) pauseAfter = content.size();
        HANDLE resume = nullptr;
        if (pauses && !(resume = ::OpenEventW(SYNCHRONIZE, FALSE, wide(argv[5]).c_str()))) fail("OpenEventW");
        tell("opening");
        HANDLE f = INVALID_HANDLE_VALUE;
        retrying("CreateFileW", [&] {
            f = ::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
            return f != INVALID_HANDLE_VALUE;
        });
        if (!::SetEndOfFile(f)) fail("SetEndOfFile");  // at its start: emptied
        writeAll(f, content.data(), pauseAfter);
        if (pauses) {
            tell("paused");
            if (::WaitForSingleObject(resume, 120000) != WAIT_OBJECT_0) fail("WaitForSingleObject");
        }
        writeAll(f, content.data() + pauseAfter, content.size() - pauseAfter);
        if (!::CloseHandle(f)) fail("CloseHandle");
    } else if (mode == "rename" || mode == "replace") {
        const std::wstring own = file + L".foreign-" + std::to_wstring(::GetCurrentProcessId());
        tell("opening");
        const HANDLE f = ::CreateFileW(own.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (f == INVALID_HANDLE_VALUE) fail("CreateFileW");
        writeAll(f, content.data(), content.size());
        if (!::FlushFileBuffers(f)) fail("FlushFileBuffers");
        if (!::CloseHandle(f)) fail("CloseHandle");
        retrying(mode == "rename" ? "MoveFileExW" : "ReplaceFileW", [&] {
            if (mode == "replace") {
                if (::ReplaceFileW(file.c_str(), own.c_str(), nullptr, 0, nullptr, nullptr)) return true;
                if (::GetLastError() != ERROR_FILE_NOT_FOUND) return false;
                // No file to replace: its own is moved into the free name.
            }
            return ::MoveFileExW(own.c_str(), file.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        });
    } else {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    tell("done");
    return 0;
}
