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

bool sameFile(const BY_HANDLE_FILE_INFORMATION& info, const CopiedFile& copied) {
    return info.dwVolumeSerialNumber == copied.volume && info.nFileIndexHigh == copied.indexHigh &&
           info.nFileIndexLow == copied.indexLow;
}

bool exists(const std::string& hostPath) {
    return ::GetFileAttributesW(Wide(hostPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool taken(DWORD err) { return err == ERROR_ALREADY_EXISTS || err == ERROR_FILE_EXISTS; }

// Renames the file open as `handle` (with DELETE access) to `hostPath`,
// which must be free.
BOOL renameByHandle(HANDLE handle, const std::string& hostPath) {
    const std::wstring name = Wide(hostPath);
    const DWORD nameBytes = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes + sizeof(wchar_t), 0);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = FALSE;
    info->RootDirectory = nullptr;
    info->FileNameLength = nameBytes;
    std::memcpy(info->FileName, name.c_str(), nameBytes + sizeof(wchar_t));
    return ::SetFileInformationByHandle(handle, FileRenameInfo, info, static_cast<DWORD>(buffer.size()));
}

// Removes the held file, which goes when its handle is closed. One that
// cannot be removed stays under its temporary name, which the next save
// cleans up.
void removeHeld(HANDLE& held) {
    FILE_DISPOSITION_INFO gone{};
    gone.DeleteFile = TRUE;
    (void)Attempt(FileStep::Unlink,
                  [&] { return ::SetFileInformationByHandle(held, FileDispositionInfo, &gone, sizeof gone); });
    ::CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
}

}  // namespace

HANDLE OpenHeld(const std::string& hostPath) {
    return detail::OpenRetrying(hostPath, GENERIC_READ | DELETE, FILE_SHARE_READ, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN);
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

bool ChangedSince(HANDLE held, const std::string& hostPath, const CopiedFile& copied) {
    BY_HANDLE_FILE_INFORMATION now{};
    if (!::GetFileInformationByHandle(held, &now) || !sameFile(now, copied) || now.nFileSizeHigh != copied.sizeHigh ||
        now.nFileSizeLow != copied.sizeLow || !sameTime(now.ftLastWriteTime, copied.lastWrite))
        return true;
    // Opened for its attributes alone, which no share mode refuses.
    const HANDLE atPath = ::CreateFileW(Wide(hostPath).c_str(), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (atPath == INVALID_HANDLE_VALUE) return true;
    BY_HANDLE_FILE_INFORMATION there{};
    const bool same = ::GetFileInformationByHandle(atPath, &there) && sameFile(there, copied);
    ::CloseHandle(atPath);
    return !same;
}

DWORD CopyIdentity(HANDLE held, const CopiedFile& copied, HANDLE temp) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    DWORD err = ::GetSecurityInfo(held, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                  &descriptor);
    // A file system without access lists (FAT) has nothing to keep.
    if (err == ERROR_NOT_SUPPORTED || err == ERROR_INVALID_FUNCTION) err = 0;
    else if (!err) {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ::GetSecurityDescriptorControl(descriptor, &control, &revision);
        const SECURITY_INFORMATION what =
            DACL_SECURITY_INFORMATION |
            ((control & SE_DACL_PROTECTED) ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
        err = ::SetSecurityInfo(temp, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
    }
    if (descriptor) ::LocalFree(descriptor);
    if (err) return err;
    return ::SetFileTime(temp, &copied.created, nullptr, nullptr) ? 0 : ::GetLastError();
}

PutOutcome PutInPlace(HANDLE& held, const std::string& temp, const std::string& target, const std::string& aside) {
    const std::wstring from = Wide(temp);
    const std::wstring to = Wide(target);
    auto moveIn = [&] {
        return Attempt(FileStep::Rename, [&] { return ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH); });
    };
    if (held == INVALID_HANDLE_VALUE) {
        // There was no file: it must still be missing.
        const DWORD err = moveIn();
        if (!err) return PutOutcome::InPlace;
        if (taken(err)) return PutOutcome::FileChanged;
        detail::RaiseFor(err, target);
    }
    if (const DWORD err = Attempt(FileStep::Rename, [&] { return renameByHandle(held, aside); }))
        detail::RaiseFor(err, target);
    // The name is free for a moment: a file another program puts there now
    // is kept.
    const DWORD err = moveIn();
    if (!err || taken(err) || exists(target)) {
        removeHeld(held);
        return err ? PutOutcome::FileChanged : PutOutcome::InPlace;
    }
    if (renameByHandle(held, target)) detail::RaiseFor(err, target);
    if (exists(target)) {
        removeHeld(held);
        return PutOutcome::FileChanged;
    }
    // Neither name could be given back: the old file stays beside it, where
    // the next save finds it and puts it back.
    detail::RaiseFor(Err::PathFileAccessError, err, target,
                     "the new file could not be put in place, nor the old one back; the old one is kept as " + aside);
}

}  // namespace platform::win32
