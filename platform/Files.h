#pragma once
// Sequential text files reached by file number, on Windows paths. Drive c:
// is a host folder: $QUORVANE_DRIVE_C, else $XDG_DATA_HOME/quorvane/drive_c
// (~/.local/share/quorvane/drive_c). Lines are Windows-1252 on disk.
#include <string>
#include <string_view>

namespace platform {

enum class OpenMode { Input, Output };

// Input: the file must exist (53). Output: creates the file or empties it;
// a symbolic link at the path is never followed (75).
void Open(std::string_view path, OpenMode mode, int fileNumber);
bool EndOfFile(int fileNumber);
// The next line without its line end: CR LF, a lone LF or a lone CR ends it.
// Input past end of file (62) when no line is left.
std::string LineInput(int fileNumber);
// The text, encoded in Windows-1252, followed by CR LF.
void PrintLine(int fileNumber, std::string_view text);
// Writes out what is buffered and forces it to the disk.
void SyncFile(int fileNumber);
// Closes the file; the number is free afterwards even when writing out failed.
void Close(int fileNumber);
// Closes the file, reporting nothing (on the way out of a failure).
void CloseQuietly(int fileNumber);
void CloseAllQuietly();
bool IsOpen(int fileNumber);

bool FileExists(std::string_view path);
// Removes the file (a symbolic link itself, never what it points to).
void Kill(std::string_view path);
void Name(std::string_view oldPath, std::string_view newPath);
// Puts `newPath` in the place of `targetPath` in one step: `newPath` takes
// the permission bits of the old target, then is renamed over it, and the
// folder is synced. At no moment is there no file at `targetPath`.
void ReplaceFile(std::string_view newPath, std::string_view targetPath);

// The host path of a Windows path on a mapped drive; creates the drive folder
// and its Windows folder when they are missing.
std::string HostPath(std::string_view windowsPath);

}  // namespace platform
