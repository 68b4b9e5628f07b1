#pragma once
// Sequential text files reached by file number, on Windows paths. Drive c:
// is a host folder: $QUORVANE_DRIVE_C, else $XDG_DATA_HOME/quorvane/drive_c,
// else the folder that a program which saw XDG_DATA_HOME recorded in
// ~/.local/share/quorvane/drive_c-location, else
// ~/.local/share/quorvane/drive_c (platform/detail/DriveLookup.h). Lines are
// Windows-1252 on disk.
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

enum class OpenMode { Input, Output };

// Input: the file must exist (53). Output: creates the file or empties it;
// a symbolic link at the path is never followed (75). Either way the file
// must be a regular file (75): opening never waits, a FIFO or a device is
// refused at once.
void Open(std::string_view path, OpenMode mode, int fileNumber);
bool EndOfFile(int fileNumber);
// The next line without its line end: CR LF, a lone LF or a lone CR ends it.
// Input past end of file (62) when no line is left.
std::string LineInput(int fileNumber);
// Up to `count` bytes (at most 64 kB) that lie ahead in the file, as they are
// on disk, without reading past them; fewer at the end of the file.
std::string_view PeekBytes(int fileNumber, std::size_t count);
// Whether the next line is exactly `text`; reads nothing past it.
bool NextLineIs(int fileNumber, std::string_view text);
// Reads past the next line, however long it is, in pieces.
void SkipLine(int fileNumber);
// Copies the next line of the input file to the output file byte for byte,
// in pieces, with CR LF after it: a line of any length takes no more memory
// than the buffers.
void CopyLine(int inputNumber, int outputNumber);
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

// Replacing a file in one step, with other writers of the same file about:
//
// BeginReplace takes the save lock of the file's folder (waiting up to 10 s
// for another save to end), opens the file as it is now for input under
// `inputNumber` (nothing is opened there when there is no file yet; the
// result says whether there was one) and creates this writer's own
// temporary file for output under `outputNumber`. A symbolic link at `path`
// is kept: the file it leads to is the one replaced, in its own folder. A
// file that is not a regular one is refused (75) and nothing is made. The
// temporary file is named after `temporaryPath` with a suffix of its own
// ("ControlTemp.tmp.k3x9..."), created exclusively with the old file's mode
// and given its owner and group where the process may; temporary files that
// killed writers left are removed. From here to the end of the replacement,
// SIGTERM, SIGHUP and SIGINT are held (delivered when it ends) and a
// file-size limit is reported like a full disk (61).
bool BeginReplace(std::string_view path, std::string_view temporaryPath, int inputNumber, int outputNumber);
// Completes it: the temporary file is written out, synced and renamed over
// the file, the input closed, the folder synced and the lock released. At no
// moment is there no file. On failure the file is as it was, the temporary
// file removed and both numbers free. Returns false when everything was done
// but the folder could not be synced: the new file may not survive a crash
// of the system that comes soon.
bool CommitReplace(int outputNumber);
// Gives it up: both files closed, the temporary file removed, the lock
// released. Reports nothing.
void AbandonReplace(int outputNumber);

// The host folder that stands for drive c: (see the top of this file), as
// the environment names it now; nothing is created.
std::string DriveFolder();
// The host path of a Windows path on a mapped drive; creates the drive folder
// and its Windows folder when they are missing, and records a drive found
// through XDG_DATA_HOME for the programs that do not see that variable.
std::string HostPath(std::string_view windowsPath);

}  // namespace platform
