/*
 * Maps a path under the Windows folder to its place in the user's VirtualStore and creates the
 * copy there. The mapping is pure text work plus one environment lookup; an empty result means "no
 * copy applies", which ReadPathOf turns back into the path it was given. Nothing is cached, so
 * each call sees the disk as it is then.
 */
#include "platform/win32/PerUserCopy.h"

#include <chrono>
#include <thread>

#include "platform/detail/FileTable.h"
#include "platform/Files.h"

namespace platform::win32 {

namespace {

using detail::Wide;

// Folds only ASCII letters and slashes, byte for byte, so the length stays the same and UTF-8
// sequences pass unharmed.
std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c == '/') c = '\\';
    }
    return text;
}

std::string localAppData() {
    const DWORD size = ::GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
    if (size == 0) return {};
    std::wstring value(size, L'\0');
    const DWORD length = ::GetEnvironmentVariableW(L"LOCALAPPDATA", value.data(), size);
    // The second call's length leaves out the terminator, so it is below size on success; a value
    // that grew in between gives "".
    value.resize(length < size ? length : 0);
    return detail::Narrow(value);
}

// Each folder above `path`, from the top (the drive left out).
DWORD makeFoldersAbove(const std::string& path) {
    const std::string folder = detail::FolderOf(path);
    for (std::size_t slash = folder.find_first_of("\\/", 3);; slash = folder.find_first_of("\\/", slash + 1)) {
        const std::string prefix = folder.substr(0, slash);
        if (!prefix.empty() && !::CreateDirectoryW(Wide(prefix).c_str(), nullptr)) {
            const DWORD err = ::GetLastError();
            // A refusal on an upper folder need not matter, as it may already exist; the check
            // after the loop decides.
            if (err != ERROR_ALREADY_EXISTS && err != ERROR_ACCESS_DENIED) return err;
        }
        if (slash == std::string::npos) break;
    }
    return Exists(folder) ? 0 : ERROR_PATH_NOT_FOUND;
}

}  // namespace

std::string PerUserCopyOf(const std::string& hostPath) {
    const std::string drive = DriveFolder();
    const std::string windows = lowered(drive + "\\Windows\\");
    if (lowered(hostPath).compare(0, windows.size(), windows) != 0) return {};
    const std::string local = localAppData();
    if (local.empty()) return {};
    // Cut from the unfolded path, keeping its case: with drive "c:", "c:\Windows\A.ini" adds
    // "\Windows\A.ini".
    return local + "\\VirtualStore" + hostPath.substr(drive.size());
}

bool Exists(const std::string& hostPath) {
    return ::GetFileAttributesW(Wide(hostPath).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string ReadPathOf(const std::string& hostPath) {
    const std::string copy = PerUserCopyOf(hostPath);
    return !copy.empty() && Exists(copy) ? copy : hostPath;
}

DWORD MakePerUserCopy(const std::string& real, const std::string& copy) {
    if (const DWORD err = makeFoldersAbove(copy)) return err;
    // Another program may hold the real file for a moment.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    for (;;) {
        // TRUE makes the copy fail rather than overwrite one that holds saved changes.
        if (::CopyFileW(Wide(real).c_str(), Wide(copy).c_str(), TRUE)) return 0;
        const DWORD err = ::GetLastError();
        if (err == ERROR_FILE_EXISTS || err == ERROR_ALREADY_EXISTS) return 0;  // made by another save
        if (err == ERROR_FILE_NOT_FOUND && !Exists(real)) return 0;
        if (!detail::IsSharingError(err) || std::chrono::steady_clock::now() >= giveUp) return err;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace platform::win32
