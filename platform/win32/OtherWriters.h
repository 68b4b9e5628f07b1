#pragma once
// Inside the Win32 file layer: keeping other programs, which take no lock of
// ours, from changing a file while a save copies and replaces it, and
// noticing where Windows cannot keep them off.
//
// The file is held from before the copy until the new one is in its place by
// a handle that shares reading alone: nobody may write it, delete it or
// rename anything over it meanwhile, as each of those needs the file opened
// for writing or deleting (refused with a sharing violation; Wine refuses a
// rename over an open file with "access denied" too). The held file itself
// is renamed aside by its handle, and the new one moved into the free name
// without replacing anything: a program that puts a file there in that
// moment keeps it, and the save copies that one again. Where share modes do
// not hold (a file system without them; under Wine, a Linux program), the
// file's identity, size and time of last write are compared once more just
// before the old file is put aside.
#include "platform/win32/WindowsHeaders.h"

#include <string>

namespace platform::win32 {

// The file as the save began to copy it (GetFileInformationByHandle).
struct CopiedFile {
    DWORD volume = 0;
    DWORD indexHigh = 0;
    DWORD indexLow = 0;
    DWORD sizeHigh = 0;
    DWORD sizeLow = 0;
    FILETIME lastWrite{};
    FILETIME created{};
    DWORD attributes = 0;
};

// Opens `hostPath` as the save holds it: read, and renamed aside later, by
// this handle alone; others may only read it meanwhile. A program that has
// it open for writing (or holds it without sharing its reading or deletion)
// is waited for a moment. INVALID_HANDLE_VALUE with the last error set when
// that fails (ERROR_FILE_NOT_FOUND: there is no file).
HANDLE OpenHeld(const std::string& hostPath);

// After a sharing violation that outlasted the wait: whether the program
// holding the file has it open for writing (it shares reading and deletion,
// but not writing), rather than only reading it without sharing.
bool HeldForWriting(const std::string& hostPath);

// Records the held file; false when Windows cannot tell.
bool Record(HANDLE held, CopiedFile& copied);

// Whether the held file changed since it was recorded (written, truncated,
// touched), or the file at `hostPath` is no longer the one held.
bool ChangedSince(HANDLE held, const std::string& hostPath, const CopiedFile& copied);

// Gives the temporary file the old one's access and creation time, as
// ReplaceFileW would: its DACL (protected or inheriting as it was) and its
// time of creation. Returns the Windows error, 0 when it was done.
DWORD CopyIdentity(HANDLE held, const CopiedFile& copied, HANDLE temp);

enum class PutOutcome {
    InPlace,     // the new file is in place, the old one removed
    FileChanged  // nothing of this save is in place: another program's file is
};

// Puts the closed temporary file `temp` in the place of `target`. With a
// held old file: renames it aside to `aside` by its handle (still held),
// moves the temporary file into the free name and removes the old one; if
// another program put a file at the name in between, that file stays and the
// old one goes (FileChanged). On a failure the old file is put back and the
// error raised. Without one (`held` invalid), the temporary file is moved in
// only while there is still no file (FileChanged when there is one).
PutOutcome PutInPlace(HANDLE& held, const std::string& temp, const std::string& target, const std::string& aside);

}  // namespace platform::win32
