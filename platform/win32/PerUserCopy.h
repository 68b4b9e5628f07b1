#pragma once
// Inside the Win32 file layer: the user's own copy of a file in the Windows
// folder. Since Windows Vista, a user who is not elevated (administrators
// included) may not change c:\Windows. For programs of earlier days that
// wrote there, Windows keeps a per-user copy under
// %LOCALAPPDATA%\VirtualStore and lets them read it in place of the real
// file once it exists. The file layer does the same for its own programs
// (which Windows does not virtualise): a save that Windows refuses in its
// folder goes into that copy, made from the real file so that every other
// program's lines are kept, and the copy is read, and saved, from then on.
// An elevated save, and a Windows that lets the user write there, keep
// writing the real file.
#include <string>

#include "platform/win32/WindowsHeaders.h"

namespace platform::win32 {

// The per-user copy of `hostPath`, a file of the Windows folder of drive c:
// (or of the folder standing for it); "" for any other file, or when the
// user has no local application data folder.
std::string PerUserCopyOf(const std::string& hostPath);

// Whether a file or folder of that host path exists.
bool Exists(const std::string& hostPath);

// The file a program reads for `hostPath`: its per-user copy when there is
// one, else the file itself.
std::string ReadPathOf(const std::string& hostPath);

// Makes the per-user copy `copy` of `real`, with its folders: a copy of the
// real file, or nothing when there is none (the save makes the file). A copy
// that another save made meanwhile is kept. Returns the Windows error, 0 when
// it was done.
DWORD MakePerUserCopy(const std::string& real, const std::string& copy);

}  // namespace platform::win32
