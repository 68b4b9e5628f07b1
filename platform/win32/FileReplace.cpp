// Replacing a file in one step on Windows, safely among other writers: the
// save lock on a lock file beside the file (never renamed, so every writer
// meets the same lock), the old file held against other programs' writes
// from before the copy until the new one has replaced it (see OtherWriters.h), and the writer's own temporary file created new, with the
// old file's attributes, creation time and own access entries, as
// ReplaceFileW would give them. Where Windows refuses the change in its own
// folder, the save goes into the user's own copy (see PerUserCopy.h).
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "platform/detail/FileSteps.h"
#include "platform/detail/FileTable.h"
#include "platform/Files.h"
#include "platform/RuntimeError.h"
#include "platform/win32/PerUserCopy.h"

namespace platform {

namespace {

using namespace detail;
using detail::FileStep;

// How long a save waits for another one to finish before it gives up.
constexpr auto kLockWait = std::chrono::seconds(10);

std::string nameOf(const std::string& hostPath) {
    const auto slash = hostPath.find_last_of("\\/");
    return slash == std::string::npos ? hostPath : hostPath.substr(slash + 1);
}

// The lock file: the file's name with ".lock", hidden, beside it. It stays
// when the save is over: removing it could let two writers lock two files of
// that name at once.
std::string lockPathOf(const std::string& target) { return target + ".lock"; }

HANDLE takeLock(const std::string& target) {
    const std::string path = lockPathOf(target);
    HANDLE lock = INVALID_HANDLE_VALUE;
    // Creating the lock file is this save's first write into the folder: a
    // refusal (a standard user in c:\Windows) shows here.
    const DWORD err = Attempt(FileStep::OpenOutput, [&] {
        lock = OpenRetrying(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN);
        return Opened(lock);
    });
    if (err) RaiseFor(err, target, true);
    const auto giveUp = std::chrono::steady_clock::now() + kLockWait;
    for (;;) {
        OVERLAPPED whole{};
        if (::LockFileEx(lock, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole)) return lock;
        const DWORD lockErr = ::GetLastError();
        if (lockErr != ERROR_LOCK_VIOLATION && lockErr != ERROR_IO_PENDING) {
            ::CloseHandle(lock);
            RaiseFor(lockErr, path);
        }
        if (std::chrono::steady_clock::now() >= giveUp) {
            ::CloseHandle(lock);
            RaiseFor(Err::FileAlreadyOpen, 0, target,
                     "another program kept saving this file for 10 seconds; nothing was written");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void releaseLock(Replacement& r) {
    if (r.lock == INVALID_HANDLE_VALUE) return;
    OVERLAPPED whole{};
    ::UnlockFileEx(r.lock, 0, 1, 0, &whole);
    ::CloseHandle(r.lock);
    r.lock = INVALID_HANDLE_VALUE;
}

bool isTemporaryName(const std::wstring& name, const std::wstring& prefix) {
    return name.compare(0, prefix.size(), prefix) == 0 && (name.size() == prefix.size() || name[prefix.size()] == L'.');
}

bool endsWith(const std::wstring& name, const std::wstring& end) {
    return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
}

// Cleans up after writers that were killed before they finished (called
// with the lock held, so none of those files is being filled). A writer
// stopped inside the replacing step may have left the old file under its
// backup name and none at the file's own: that file is put back first. The
// temporary files are removed; one that cannot be removed (held open,
// read-only) stays, and stands in nobody's way.
void cleanUpAfterKilledWriters(const std::string& prefixPath, const std::string& target) {
    const std::string folder = FolderOf(prefixPath);
    const std::wstring prefix = Wide(nameOf(prefixPath));
    const bool noFile = ::GetFileAttributesW(Wide(target).c_str()) == INVALID_FILE_ATTRIBUTES &&
                        ::GetLastError() == ERROR_FILE_NOT_FOUND;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(Wide(prefixPath + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    std::vector<std::wstring> stale;
    do {
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        if (isTemporaryName(found.cFileName, prefix)) stale.push_back(Wide(folder) + L"\\" + found.cFileName);
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    bool restored = !noFile;
    for (const std::wstring& path : stale) {
        if (!restored && endsWith(path, L".old"))
            restored = ::MoveFileExW(path.c_str(), Wide(target).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
        else
            Attempt(FileStep::Unlink, [&] { return ::DeleteFileW(path.c_str()); });
    }
}

std::string randomSuffix() {
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device device;
    std::seed_seq seed{device(), static_cast<unsigned>(::GetCurrentProcessId()),
                       static_cast<unsigned>(::GetTickCount64()), static_cast<unsigned>(::GetCurrentThreadId())};
    std::mt19937 mix(seed);
    std::string suffix;
    for (int i = 0; i < 8; ++i) suffix += digits[mix() % (sizeof digits - 1)];
    return suffix;
}

// Creates this writer's own temporary file: a new name, created new
// (CREATE_NEW: never an existing file, nor one another writer just made),
// shared with nobody while it is written, with the old file's attributes
// from the start (the move that puts it in place carries none over).
// Read-only is left out: it would stop the writing.
HANDLE createTemporaryFile(Replacement& r, DWORD oldAttributes) {
    constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                            FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD attributes = (oldAttributes & kKept) ? (oldAttributes & kKept) : FILE_ATTRIBUTE_NORMAL;
    HANDLE handle = INVALID_HANDLE_VALUE;
    for (int tries = 0; handle == INVALID_HANDLE_VALUE && tries < 16; ++tries) {
        r.temp = r.prefix + "." + randomSuffix();
        const DWORD err = Attempt(FileStep::OpenOutput, [&] {
            handle = ::CreateFileW(Wide(r.temp).c_str(), GENERIC_WRITE | DELETE | WRITE_DAC, 0, nullptr, CREATE_NEW,
                                   attributes, nullptr);
            return Opened(handle);
        });
        if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) continue;
        if (err) RaiseFor(err, r.temp, true);
    }
    if (handle == INVALID_HANDLE_VALUE) RaiseFor(ERROR_FILE_EXISTS, r.prefix + ".*", true);
    r.tempExists = true;
    return handle;
}

// Opens the file as the save holds it; a file that another program keeps
// open for writing is left to it.
HANDLE holdOldFile(const std::string& target) {
    HANDLE held = INVALID_HANDLE_VALUE;
    const DWORD err = Attempt(FileStep::OpenInput, [&] {
        held = win32::OpenHeld(target);
        return Opened(held);
    });
    if (!err || err == ERROR_FILE_NOT_FOUND) return held;
    if (IsSharingError(err) && win32::HeldForWriting(target))
        RaiseFor(Err::FileAlreadyOpen, 0, target,
                 std::string(kChangingMessage) + " (it keeps it open for writing); nothing was written");
    RaiseFor(err, target, true);
}

}  // namespace

namespace detail {

void AbandonReplacement(Replacement& r) {
    if (r.tempExists) ::DeleteFileW(Wide(r.temp).c_str());
    r.tempExists = false;
    releaseLock(r);
}

// The old file is held, not watched: closing it lets it go.
void StopWatching(Replacement&, OpenFile&) {}

bool EndReplacement(Replacement& r) {
    // The move was flushed (or written through) before it returned: nothing
    // is left to sync.
    releaseLock(r);
    return true;
}

// Windows has no signals to hold while a save runs.
void ReplacementOver() {}

}  // namespace detail

namespace {

// Begins the replacement of the file at host path `target`, with the
// temporary files named `temporaryName` beside it.
bool beginOn(const std::string& target, const std::string& temporaryName, int inputNumber, int outputNumber) {
    auto r = std::make_unique<Replacement>();
    r->target = target;
    r->prefix = FolderOf(r->target) + "\\" + temporaryName;
    const DWORD attributes = ::GetFileAttributesW(Wide(r->target).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        RaiseFor(Err::PathFileAccessError, 0, r->target,
                 "is a folder, not a regular file; nothing is ever written into it");

    r->lock = takeLock(r->target);
    std::unique_ptr<OpenFile> input;
    std::unique_ptr<OpenFile> output;
    try {
        cleanUpAfterKilledWriters(r->prefix, r->target);
        // Under the lock: the file as the last writer left it, held until
        // the new one is in its place.
        input = std::make_unique<OpenFile>();
        input->hostPath = r->target;
        input->handle = holdOldFile(r->target);
        const bool hadFile = input->handle != INVALID_HANDLE_VALUE;
        r->hadFile = hadFile;
        if (hadFile && ::GetFileType(input->handle) != FILE_TYPE_DISK)
            RaiseFor(Err::PathFileAccessError, 0, r->target,
                     "is a device, not a regular file; nothing is ever written into it");
        if (hadFile && !win32::Record(input->handle, r->copied)) RaiseFor(::GetLastError(), r->target, true);
        // Read-only: someone asked that it not be changed (ReplaceFileW too
        // refuses it).
        if (hadFile && (r->copied.attributes & FILE_ATTRIBUTE_READONLY))
            RaiseFor(Err::PathFileAccessError, 0, r->target,
                     "is read-only, so nothing was written; clear its read-only attribute to save the settings");
        output = std::make_unique<OpenFile>();
        output->mode = OpenMode::Output;
        output->handle = createTemporaryFile(*r, hadFile ? r->copied.attributes : 0);
        output->hostPath = r->temp;
        if (hadFile) {
            if (const DWORD err = win32::CopyIdentity(input->handle, r->copied, output->handle))
                RaiseFor(Err::PathFileAccessError, err, r->temp, "the access list of " + r->target +
                         " could not be given to the new file");
        }
        return AddReplacement(inputNumber, input, outputNumber, output, r);
    } catch (...) {
        // Closed first: the temporary file, shared with nobody, can be
        // removed only then.
        if (output && output->handle != INVALID_HANDLE_VALUE) ::CloseHandle(output->handle);
        if (input && input->handle != INVALID_HANDLE_VALUE) ::CloseHandle(input->handle);
        AbandonReplacement(*r);
        throw;
    }
}

}  // namespace

bool BeginReplace(std::string_view path, std::string_view temporaryPath, int inputNumber, int outputNumber) {
    RequireFreeNumbers(inputNumber, outputNumber);
    const std::string real = HostPath(path);
    const std::string copy = win32::PerUserCopyOf(real);
    const std::string temporaryName = nameOf(HostPath(temporaryPath));
    if (!copy.empty() && win32::Exists(copy)) return beginOn(copy, temporaryName, inputNumber, outputNumber);
    try {
        return beginOn(real, temporaryName, inputNumber, outputNumber);
    } catch (const WindowsFolderRefused& refused) {
        if (copy.empty()) throw;
        // Saved into the user's own copy, as Windows gives programs that
        // write into its folder; nothing tells the user, whose settings are
        // saved. Only when that copy cannot be written either is the refusal
        // reported.
        try {
            if (const DWORD err = win32::MakePerUserCopy(real, copy)) RaiseFor(err, copy, true);
            return beginOn(copy, temporaryName, inputNumber, outputNumber);
        } catch (const RuntimeError& alsoRefused) {
            Raise(refused.Number(), refused.Detail() + ". Your own copy of the file could not be written either: " +
                                        alsoRefused.Detail());
        }
    }
}

Commit CommitReplace(int outputNumber) {
    OpenFile& f = FileFor(outputNumber, OpenMode::Output);
    if (!f.replacing) Raise(Err::BadFileMode, f.hostPath + ": not replacing a file");
    Replacement& r = *f.replacing;
    win32::PutOutcome put = win32::PutOutcome::InPlace;
    try {
        WriteOut(f);
        if (const DWORD err = Attempt(FileStep::Sync, [&] { return ::FlushFileBuffers(f.handle); }))
            RaiseFor(err, f.hostPath);
        if (const DWORD err = CloseReporting(f.handle)) RaiseFor(err, f.hostPath);
        // The old file has been held all along; it is let go for the move.
        HANDLE none = INVALID_HANDLE_VALUE;
        HANDLE& held = r.inputNumber ? Files().at(r.inputNumber)->handle : none;
        put = win32::PutInPlace(held, r.temp, r.target, r.hadFile, r.copied);
    } catch (...) {
        AbandonReplace(outputNumber);
        throw;
    }
    return CommitOrAbandon(outputNumber, put == win32::PutOutcome::FileChanged);
}

}  // namespace platform
