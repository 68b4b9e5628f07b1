#include "platform/win32/OtherWriters.h"

#include <aclapi.h>

#include <cstring>
#include <vector>

#include "platform/detail/FileTable.h"
#include "platform/RuntimeError.h"

namespace platform::win32 {

namespace {

using detail::Attempt;
using detail::FileStep;
using detail::Wide;

bool sameTime(const FILETIME& a, const FILETIME& b) {
    return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// Volume serial number and file index together identify a file whatever its name, so a file
// recreated at the same path does not match.
bool sameFile(const BY_HANDLE_FILE_INFORMATION& info, const CopiedFile& copied) {
    return info.dwVolumeSerialNumber == copied.volume && info.nFileIndexHigh == copied.indexHigh &&
           info.nFileIndexLow == copied.indexLow;
}

bool taken(DWORD err) { return err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS; }

// What a reader holding the file for a moment makes the move meet: Windows
// refuses to replace a file that is open without shared deletion (Wine says
// "access denied").
bool heldByAReader(DWORD err) { return detail::IsSharingError(err) || err == ERROR_ACCESS_DENIED; }

// What keeps the file from being replaced, where Windows said "access
// denied": a reader that holds it without sharing its deletion (a sharing
// violation for a program that would delete it) or a true refusal.
DWORD whyNotReplaced(const std::string& target, DWORD err) {
    const HANDLE deleting = ::CreateFileW(Wide(target).c_str(), DELETE,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, 0, nullptr);
    if (deleting == INVALID_HANDLE_VALUE) return ::GetLastError();
    ::CloseHandle(deleting);
    return err;
}

// How long the move waits for readers to let go of the file.
constexpr DWORD kReaderWaitMs = 2000;

// Whether the access list names entries of the file's own: a protected
// list, or one that takes part in inheritance and has entries set on the
// file beside the inherited ones. A list with neither mark (what Wine makes
// up from a file's Unix mode) is no list of the file's own either.
bool ownEntries(PSECURITY_DESCRIPTOR descriptor, PACL dacl) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!dacl || !::GetSecurityDescriptorControl(descriptor, &control, &revision)) return false;
    if (control & SE_DACL_PROTECTED) return true;
    if (!(control & SE_DACL_AUTO_INHERITED)) return false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        if (::GetAce(dacl, i, reinterpret_cast<void**>(&ace)) && !(ace->AceFlags & INHERITED_ACE)) return true;
    }
    return false;
}

// The entries set on the file itself, without the inherited ones (which the
// new file gets from the folder).
std::vector<unsigned char> explicitEntries(PACL dacl) {
    std::vector<unsigned char> list(dacl->AclSize);
    auto* copy = reinterpret_cast<PACL>(list.data());
    if (!::InitializeAcl(copy, dacl->AclSize, ACL_REVISION_DS)) return {};
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || (ace->AceFlags & INHERITED_ACE)) continue;
        if (!::AddAce(copy, ACL_REVISION_DS, MAXDWORD, ace, ace->AceSize)) return {};
    }
    return list;
}

// The last look, by name and without a handle to close afterwards: the
// file's size and time of last write as recorded (a program's own file
// moved over it was written later).
bool StillAtName(const std::wstring& path, const CopiedFile& copied) {
    WIN32_FILE_ATTRIBUTE_DATA now{};
    return ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &now) && now.nFileSizeHigh == copied.sizeHigh &&
           now.nFileSizeLow == copied.sizeLow && sameTime(now.ftLastWriteTime, copied.lastWrite);
}

// The full name as the system's own calls take it (a rename by handle is
// given no Win32 name): \??\C:\..., or \??\UNC\server\share\... .
std::wstring NtPathOf(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    DWORD size = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size >= full.size()) {
        full.resize(size);
        size = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    full.resize(size ? size : 0);
    if (full.empty()) full = path;
    if (full.compare(0, 4, L"\\\\?\\") == 0) return L"\\??\\" + full.substr(4);
    if (full.compare(0, 2, L"\\\\") == 0) return L"\\??\\UNC\\" + full.substr(2);
    return L"\\??\\" + full;
}

// The save's new file, open for its move: renamed by this handle
// (SetFileInformationByHandle), which is all a replacing rename asks of the
// system once the file is open. Once in place it is the settings file, which
// other programs may read and write while its name reaches the disk.
class Movable {
public:
    explicit Movable(const std::string& path)
        : handle_(::CreateFileW(Wide(path).c_str(), DELETE | GENERIC_WRITE | SYNCHRONIZE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~Movable() {
        if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
    }
    Movable(const Movable&) = delete;
    Movable& operator=(const Movable&) = delete;
    bool Opened() const { return handle_ != INVALID_HANDLE_VALUE; }
    bool ReplaceAt(const std::wstring& ntPath) {
        const DWORD nameBytes = static_cast<DWORD>(ntPath.size() * sizeof(wchar_t));
        std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
        auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
        info->ReplaceIfExists = TRUE;
        info->RootDirectory = nullptr;
        info->FileNameLength = nameBytes;
        std::memcpy(info->FileName, ntPath.data(), nameBytes);
        return ::SetFileInformationByHandle(handle_, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != 0;
    }
    DWORD Flush() { return ::FlushFileBuffers(handle_) ? 0 : ::GetLastError(); }

private:
    HANDLE handle_;
};

}  // namespace

HANDLE OpenHeld(const std::string& hostPath) {
    return detail::OpenRetrying(hostPath, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
}

bool HeldForWriting(const std::string& hostPath) {
    const std::wstring path = Wide(hostPath);
    // Whoever holds it shares reading; whether it also shares writing tells
    // whether it writes.
    const HANDLE sharingAll = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE |
                                            FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (sharingAll == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(sharingAll);
    const HANDLE notWriting =
        ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (notWriting != INVALID_HANDLE_VALUE) {
        ::CloseHandle(notWriting);
        return false;
    }
    // Only a sharing violation counts: if the file vanished between the two opens, the error is
    // another one and the answer is false.
    return ::GetLastError() == ERROR_SHARING_VIOLATION;
}

bool Record(HANDLE held, CopiedFile& copied) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(held, &info)) return false;
    copied.volume = info.dwVolumeSerialNumber;
    copied.indexHigh = info.nFileIndexHigh;
    copied.indexLow = info.nFileIndexLow;
    copied.sizeHigh = info.nFileSizeHigh;
    copied.sizeLow = info.nFileSizeLow;
    copied.lastWrite = info.ftLastWriteTime;
    copied.created = info.ftCreationTime;
    copied.attributes = info.dwFileAttributes;
    return true;
}

bool StillAsCopied(const std::string& hostPath, const CopiedFile& copied) {
    // Opened for its attributes alone, which no share mode refuses.
    const HANDLE atPath = ::CreateFileW(Wide(hostPath).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (atPath == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION now{};
    const bool same = ::GetFileInformationByHandle(atPath, &now) && sameFile(now, copied) &&
                      now.nFileSizeHigh == copied.sizeHigh && now.nFileSizeLow == copied.sizeLow &&
                      sameTime(now.ftLastWriteTime, copied.lastWrite);
    ::CloseHandle(atPath);
    return same;
}

DWORD CopyIdentity(HANDLE held, const CopiedFile& copied, HANDLE temp) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD err = ::GetSecurityInfo(held, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                  &descriptor);
    // A file system without access lists (FAT) has nothing to keep.
    if (err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION) err = 0;
    else if (!err && ownEntries(descriptor, dacl)) {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ::GetSecurityDescriptorControl(descriptor, &control, &revision);
        if (control & SE_DACL_PROTECTED) {
            err = ::SetSecurityInfo(temp, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, dacl, nullptr);
        } else {
            std::vector<unsigned char> own = explicitEntries(dacl);
            err = own.empty() ? ERROR_INVALID_ACL
                              : ::SetSecurityInfo(temp, SE_FILE_OBJECT,
                                                  DACL_SECURITY_INFORMATION | UNPROTECTED_DACL_SECURITY_INFORMATION,
                                                  nullptr, nullptr, reinterpret_cast<PACL>(own.data()), nullptr);
        }
    }
    if (descriptor) ::LocalFree(descriptor);
    if (err) return err;
    return ::SetFileTime(temp, &copied.created, nullptr, nullptr) ? 0 : ::GetLastError();
}

PutOutcome PutInPlace(HANDLE& held, const std::string& temp, const std::string& target, bool hadFile,
                      const CopiedFile& copied) {
    const std::wstring to = Wide(target);
    if (!hadFile) {
        // There was no file: it must still be missing.
        const std::wstring from = Wide(temp);
        const DWORD err = Attempt(FileStep::Rename,
                                  [&] { return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH); });
        if (!err) return PutOutcome::InPlace;
        if (taken(err)) return PutOutcome::FileChanged;
        detail::RaiseFor(err, target);
    }
    // The new file is opened for its move before the old one is let go, so
    // that nothing but the move itself is left between the last look and
    // the replacing.
    Movable moving(temp);
    if (!moving.Opened()) detail::RaiseFor(::GetLastError(), temp);
    const std::wstring ntTarget = NtPathOf(to);
    // Still the file copied, by its identity, while the hold keeps Windows
    // programs from writing or replacing it (a Linux program under Wine is
    // not kept off).
    if (!StillAsCopied(target, copied)) return PutOutcome::FileChanged;
    // Windows (Wine too) will not move a file over one that is open, the
    // save's own hold included: it ends here. Between the end of the hold and
    // the move there is only the quick look by name: a program waiting to
    // write (the profile API tries again every moment) would otherwise find
    // the file free, and every copy would have to be made again. After a
    // refused move the file was free all along and is looked at fully again.
    if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
    const ULONGLONG giveUp = ::GetTickCount64() + kReaderWaitMs;
    for (bool first = true;; first = false) {
        bool changed = false;
        const DWORD err = Attempt(FileStep::Rename, [&] {
            if ((!first && !StillAsCopied(target, copied)) || !StillAtName(to, copied)) return changed = true;
            return moving.ReplaceAt(ntTarget);
        });
        if (changed) return PutOutcome::FileChanged;
        if (!err) {
            // In place; its name reaches the disk before the save says so.
            if (const DWORD flushErr = moving.Flush()) detail::RaiseFor(flushErr, target);
            return PutOutcome::InPlace;
        }
        // A reader comes and goes in a moment; what still stands in the way
        // at the end of the wait is told by its own name.
        if (!heldByAReader(err)) detail::RaiseFor(err, target);
        if (::GetTickCount64() >= giveUp) detail::RaiseFor(whyNotReplaced(target, err), target);
        ::Sleep(1);
    }
}

}  // namespace platform::win32
