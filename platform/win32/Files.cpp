// The Win32 side of the file layer: opening, reading, writing and closing
// by handle, and drive c: as the real drive or, for tests, a folder.
//
// Files are opened with share modes that keep their content whole while a
// line is read or written: a file read is shared for reading (and for
// deleting, which does not touch its content) but never for writing, so a
// program that writes it in place with the profile API at the same moment
// is made to wait or fail instead of changing the file under the reader.
// When such a program holds the file, opening tries again for a moment.
#include "platform/Files.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/detail/FileSteps.h"
#include "platform/detail/FileTable.h"
#include "platform/RuntimeError.h"
#include "platform/win32/PerUserCopy.h"

namespace platform {

namespace detail {

namespace {

// How long opening waits for a program that holds the file.
constexpr auto kSharingWait = std::chrono::seconds(2);

bool insideWindowsFolder(const std::string& hostPath) {
    std::string lower = hostPath;
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    for (char& c : lower)
        if (c == '/') c = '\\';
    // The user's own copies (VirtualStore\Windows) are no part of it.
    const auto at = lower.find("\\windows\\");
    return at != std::string::npos && lower.find("\\virtualstore\\windows\\") == std::string::npos;
}

// Sharing and lock violations are left out on purpose: they mean another program holds the file,
// and the advice about administrators in RaiseFor would mislead there.
bool isRefusal(DWORD err) {
    return err == ERROR_ACCESS_DENIED || err == ERROR_PRIVILEGE_NOT_HELD || err == ERROR_ELEVATION_REQUIRED ||
           err == ERROR_WRITE_PROTECT;
}

}  // namespace

std::wstring Wide(const std::string& text) {
    // The conversion call reports a length of 0 as an error, so empty text returns before it.
    if (text.empty()) return {};
    // The first call only measures, the second fills. With the length passed explicitly no
    // terminator is counted, so the string gets exactly the converted characters.
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
    return wide;
}

std::string Narrow(const std::wstring& text) {
    if (text.empty()) return {};
    const int size =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr,
                          nullptr);
    return narrow;
}

// Gives one line fit for the middle of a sentence: for error 5 on an English system, the text
// "Access is denied." with its line break becomes "Access is denied (Windows error 5)". A number
// without a system text still yields "Windows error" and the number.
std::string SystemMessage(DWORD err) {
    wchar_t* buffer = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer,
    // hence the cast; Windows allocates the text and LocalFree must release it. Inserts are
    // ignored because no arguments are passed for them.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, err,
        0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : std::wstring();
    if (buffer) ::LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' || text.back() == L'.'))
        text.pop_back();
    if (text.empty()) return "Windows error " + std::to_string(err);
    return Narrow(text) + " (Windows error " + std::to_string(err) + ")";
}

// The opening flag matters for one code only: a missing file is FileNotFound when a file is named
// to be opened, deleted or renamed, and PathNotFound otherwise.
int ErrorNumberFor(DWORD err, bool opening) {
    switch (err) {
    case ERROR_FILE_NOT_FOUND: return opening ? Err::FileNotFound : Err::PathNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY: return Err::PathNotFound;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_QUOTA_EXCEEDED:
    case ERROR_FILE_TOO_LARGE: return Err::DiskFull;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_NOT_READY:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_IO_DEVICE: return Err::DeviceIOError;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return Err::FileAlreadyExists;
    // Another program holds the file: the run time's "Permission denied".
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_UNABLE_TO_REMOVE_REPLACED: return Err::PermissionDenied;
    default: return Err::PathFileAccessError;  // ERROR_ACCESS_DENIED, ERROR_WRITE_PROTECT ...
    }
}

void RaiseFor(DWORD err, const std::string& hostPath, bool opening) {
    if (isRefusal(err) && insideWindowsFolder(hostPath))
        throw WindowsFolderRefused(
            ErrorNumberFor(err, opening),
            hostPath + ": Windows refused the change: " + SystemMessage(err) +
                ". On Windows Vista and later only an administrator may change files in the Windows folder; "
                "start the settings with \"Run as administrator\", or ask an administrator to change them");
    Raise(ErrorNumberFor(err, opening), hostPath + ": " + SystemMessage(err));
}

// For failures the caller classifies itself. An err of 0 means Windows reported nothing, and the
// message then ends after the given words.
void RaiseFor(int number, DWORD err, const std::string& hostPath, const std::string& what) {
    Raise(number, hostPath + ": " + what + (err ? ": " + SystemMessage(err) : std::string()));
}

bool IsSharingError(DWORD err) { return err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION; }

// Tries at least once and blocks the calling thread for about two seconds at most. Only sharing
// errors are tried again; a missing file or a refusal returns at once. On failure the caller finds
// the reason in GetLastError.
HANDLE OpenRetrying(const std::string& hostPath, DWORD access, DWORD share, DWORD disposition, DWORD attributes) {
    const std::wstring path = Wide(hostPath);
    const auto giveUp = std::chrono::steady_clock::now() + kSharingWait;
    for (;;) {
        const HANDLE handle = ::CreateFileW(path.c_str(), access, share, nullptr, disposition, attributes, nullptr);
        if (handle != INVALID_HANDLE_VALUE) return handle;
        // Taken before anything else runs, since later calls may overwrite the thread's last
        // error; it is put back before returning.
        const DWORD err = ::GetLastError();
        if (!IsSharingError(err) || std::chrono::steady_clock::now() >= giveUp) {
            ::SetLastError(err);
            return INVALID_HANDLE_VALUE;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Empties the output buffer into the file, going on after a partial write from the first byte not
// yet taken.
void WriteOut(OpenFile& f) {
    std::size_t done = 0;
    while (done < f.out.size()) {
        DWORD wrote = 0;
        // WriteFile counts in a DWORD, so a piece is capped at 1 GiB: a buffer of 2.5 GiB goes out
        // as 1, 1 and 0.5.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(f.out.size() - done, 1u << 30));
        const DWORD err = Attempt(FileStep::Write,
                                  [&] { return ::WriteFile(f.handle, f.out.data() + done, chunk, &wrote, nullptr); });
        if (err) {
            // Dropped before raising, so a later WriteOut does not write again the part that
            // already reached the file.
            f.out.clear();
            RaiseFor(err, f.hostPath);
        }
        done += wrote;
    }
    f.out.clear();
}

void AdviseLargeBuffer(char*, std::size_t) {}

// How much a reader can still expect, or 0 when that cannot be told, so 0 is no proof of the end
// of the file.
std::size_t BytesLeft(OpenFile& f) {
    LARGE_INTEGER size{}, at{}, none{};
    // Moving by zero from the current position changes nothing and reports where the handle
    // stands.
    if (::GetFileType(f.handle) != FILE_TYPE_DISK || !::GetFileSizeEx(f.handle, &size) ||
        !::SetFilePointerEx(f.handle, none, &at, FILE_CURRENT))
        return 0;
    // With size 100 and position 30 this gives 70. A position past the end, possible if the file
    // shrank, gives 0 instead of wrapping round to a huge unsigned number.
    return size.QuadPart > at.QuadPart ? static_cast<std::size_t>(size.QuadPart - at.QuadPart) : 0;
}

// May return fewer bytes than there is room for; 0 for a nonzero room means the end of the file,
// while a failure raises.
std::size_t ReadSome(OpenFile& f, char* into, std::size_t room) {
    DWORD got = 0;
    const DWORD want = static_cast<DWORD>(std::min<std::size_t>(room, 1u << 30));
    const DWORD err = Attempt(FileStep::Read, [&] { return ::ReadFile(f.handle, into, want, &got, nullptr); });
    if (err) RaiseFor(err, f.hostPath);
    return got;
}

DWORD CloseReporting(HANDLE& handle) {
    BOOL closed = FALSE;
    const DWORD err = Attempt(FileStep::Close, [&] { return closed = ::CloseHandle(handle); });
    if (!closed) ::CloseHandle(handle);  // a failure the seam made: the handle goes all the same
    // Marks the caller's handle as gone, so a later closeHandle does not close a number Windows
    // may have given to something else.
    handle = INVALID_HANDLE_VALUE;
    return err;
}

// For c:\Windows\win.ini this is c:\Windows; a bare name gives the current folder.
std::string FolderOf(const std::string& hostPath) {
    const auto slash = hostPath.find_last_of("\\/");
    return slash == std::string::npos ? "." : hostPath.substr(0, slash);
}

}  // namespace detail

namespace {

using namespace detail;
using detail::FileStep;

// The process's environment as Windows holds it (what the C run time's
// putenv changes too).
std::string environment(const wchar_t* name) {
    // Asked without a buffer, Windows returns the size with the terminator; the filling call
    // returns the length without it. An unset variable gives 0 here and so an empty string.
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(name, value.data(), size);
    // A length not below size means the variable grew between the two calls and the buffer was not
    // filled, so the value counts as empty.
    value.resize(length < size ? length : 0);
    return Narrow(value);
}

bool isFolder(const std::string& hostPath) {
    const DWORD attributes = ::GetFileAttributesW(Wide(hostPath).c_str());
    // The first test is needed because INVALID_FILE_ATTRIBUTES has every bit set, and a missing
    // path would otherwise pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The search starts at index 3, past a drive and its separator: d:\t\Windows makes d:\t, then
// d:\t\Windows.
void makeFolders(const std::string& path) {
    // Each prefix ending before a separator, the drive itself left out.
    for (std::size_t slash = path.find_first_of("\\/", 3);; slash = path.find_first_of("\\/", slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        // The result is ignored because a folder that exists already makes the call fail too; a
        // real failure shows when a file is opened there.
        if (!prefix.empty()) ::CreateDirectoryW(Wide(prefix).c_str(), nullptr);
        if (slash == std::string::npos) break;
    }
}

// Does nothing on a handle already closed, so error paths may call it freely.
void closeHandle(OpenFile& f) {
    if (f.handle != INVALID_HANDLE_VALUE) ::CloseHandle(f.handle);
    f.handle = INVALID_HANDLE_VALUE;
}

}  // namespace

// Drive c: is the real one, unless a test names a folder to stand for it.
std::string DriveFolder() {
    if (std::string drive = environment(L"QUORVANE_DRIVE_C"); !drive.empty()) return drive;
    return "c:";
}

// Only drive c: is accepted; anything else raises PathNotFound. With d:\t standing for the drive,
// C:/Windows/win.ini becomes d:\t\Windows\win.ini.
std::string HostPath(std::string_view windowsPath) {
    if (windowsPath.size() < 2 || windowsPath[1] != ':' || (windowsPath[0] != 'c' && windowsPath[0] != 'C'))
        Raise(Err::PathNotFound, std::string(windowsPath));
    const std::string root = DriveFolder();
    std::string rest(windowsPath.substr(2));
    for (char& c : rest)
        if (c == '/') c = '\\';
    // A path without a leading separator is taken from the root: c:win.ini becomes c:\win.ini, not
    // a file in the drive's current folder.
    if (rest.empty() || rest[0] != '\\') rest.insert(rest.begin(), '\\');
    // A test's folder gets its Windows folder on first use, so programs find it there as on a real
    // drive.
    if (root != "c:" && !isFolder(root + "\\Windows")) makeFolders(root + "\\Windows");
    return root + rest;
}

void detail::OpenHandle(OpenFile& file, std::string_view path) {
    const bool input = file.mode == OpenMode::Input;
    // A file of the Windows folder is read from the user's own copy once
    // there is one (see PerUserCopy.h).
    file.hostPath = input ? win32::ReadPathOf(HostPath(path)) : HostPath(path);
    if (isFolder(file.hostPath))
        RaiseFor(Err::PathFileAccessError, 0, file.hostPath, "is a folder, not a regular file");
    // Read: others may read, and delete or replace it, but not write it in
    // place meanwhile. Written: others may only read.
    const DWORD err = Attempt(input ? FileStep::OpenInput : FileStep::OpenOutput, [&] {
        file.handle = input ? OpenRetrying(file.hostPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                           OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN)
                            : OpenRetrying(file.hostPath, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS,
                                           FILE_ATTRIBUTE_NORMAL);
        return Opened(file.handle);
    });
    if (err) {
        closeHandle(file);
        RaiseFor(err, file.hostPath, true);
    }
    if (::GetFileType(file.handle) != FILE_TYPE_DISK) {
        closeHandle(file);
        RaiseFor(Err::PathFileAccessError, 0, file.hostPath, "is a device, not a regular file");
    }
}

void SyncFile(int fileNumber) {
    OpenFile& f = FileFor(fileNumber, OpenMode::Output);
    // Must come before the flush, which covers only bytes already handed to Windows.
    WriteOut(f);
    if (const DWORD err = Attempt(FileStep::Sync, [&] { return ::FlushFileBuffers(f.handle); }))
        RaiseFor(err, f.hostPath);
}

// Closes the handle and nothing more: bytes still in f.out are not written here, so WriteOut has
// to come first. Even when this raises, the handle is gone.
void detail::CloseFile(OpenFile& f) {
    if (const DWORD err = CloseReporting(f.handle)) RaiseFor(err, f.hostPath);
}

void detail::CloseFileQuietly(OpenFile& f) { closeHandle(f); }

bool FileExists(std::string_view path) {
    return ::GetFileAttributesW(Wide(win32::ReadPathOf(HostPath(path))).c_str()) != INVALID_FILE_ATTRIBUTES;
}

void Kill(std::string_view path) {
    const std::string host = HostPath(path);
    if (isFolder(host)) RaiseFor(Err::PathFileAccessError, 0, host, "is a folder, not a file");
    if (const DWORD err = Attempt(FileStep::Unlink, [&] { return ::DeleteFileW(Wide(host).c_str()); }))
        RaiseFor(err, host, true);
}

void Name(std::string_view oldPath, std::string_view newPath) {
    const std::string from = HostPath(oldPath);
    const std::string to = HostPath(newPath);
    // Checked first so that the error names the new path; failures of the move itself name the old
    // one.
    if (::GetFileAttributesW(Wide(to).c_str()) != INVALID_FILE_ATTRIBUTES) RaiseFor(ERROR_FILE_EXISTS, to);
    if (const DWORD err = Attempt(FileStep::Rename, [&] { return ::MoveFileW(Wide(from).c_str(), Wide(to).c_str()); }))
        RaiseFor(err, from, true);
}

}  // namespace platform
