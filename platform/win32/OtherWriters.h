#pragma once
// Inside the Win32 file layer: keeping other programs, which take no lock of
// ours, from changing a file while a save copies and replaces it, and
// noticing where Windows cannot keep them off.
//
// The file is held from before the copy until the new one is about to
// replace it, by a handle that reads and shares reading alone: other
// programs may read it meanwhile (the profile API's readers too), but nobody
// may write, delete or rename it. Windows will not move a file over one that
// is open, so the hold ends right before the move. The file's identity, size
// and time of last write, recorded as the copy began, are compared before the
// hold ends, and its size and time once more, by name, after it: a program
// that changed it (in that moment, or where share modes do not hold: a file
// system without them; under Wine, a Linux program) has its change copied
// again. Nothing slower than that look stands between the end of the hold and
// the move, so that a program waiting to write meets the file free as seldom
// as it can. The move replaces the file in one step: the name
// never stands empty, so a program that opens the file by name always finds
// one, the old or the new. The new file is opened for the move before the
// hold ends, and the last look is by name, without a handle to close, so that
// only the rename itself stands between that look and the replacing. A
// program that moves its own file over the old one within that instant still
// loses its change: Windows has no rename that replaces a file only while it
// is the one expected, nor one that keeps the file it replaced.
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

// Opens `hostPath` as the save holds it: read by this handle, which others
// may read beside but not write. A program that has it
// open for writing (or holds it without sharing its reading) is waited for a
// moment. INVALID_HANDLE_VALUE with the last error set when
// that fails (ERROR_FILE_NOT_FOUND: there is no file).
HANDLE OpenHeld(const std::string& hostPath);

// After a sharing violation that outlasted the wait: whether the program
// holding the file has it open for writing (it shares reading and deletion,
// but not writing), rather than only reading it without sharing.
bool HeldForWriting(const std::string& hostPath);

// Records the held file; false when Windows cannot tell.
bool Record(HANDLE held, CopiedFile& copied);

// Whether the file at `hostPath` is still the one recorded, unchanged
// (not written, truncated or touched, nor replaced by another file).
bool StillAsCopied(const std::string& hostPath, const CopiedFile& copied);

// Gives the temporary file what ReplaceFileW would keep of the old one: its
// time of creation and, where the old file had an access list of its own
// (protected, or with entries set on it beside those its folder gives), those
// entries. An access list that only follows the folder is left alone: the new
// file, made in the same folder, follows it too, and an inherited entry copied
// would become an explicit one. Returns the Windows error, 0 when it was done.
DWORD CopyIdentity(HANDLE held, const CopiedFile& copied, HANDLE temp);

enum class PutOutcome {
    InPlace,     // the new file is in place, the old one gone
    FileChanged  // nothing of this save is in place: another program's file is
};

// Puts the closed temporary file `temp` in the place of `target` in one
// step, while `target` is still the file recorded in `copied` (FileChanged
// when it is not). `held` is the save's hold on it, closed here for the move.
// A reader that holds the file for a moment is waited for. Without an old
// file (`hadFile` false) the new one is moved in only while there is still
// none. Raises on a failure; the target is then as it was.
PutOutcome PutInPlace(HANDLE& held, const std::string& temp, const std::string& target, bool hadFile,
                      const CopiedFile& copied);

}  // namespace platform::win32
