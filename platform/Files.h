#pragma once
// Sequential text files reached by file number, on Windows paths. Drive c:
// is $QUORVANE_DRIVE_C when set; on Windows otherwise the real one; on other
// systems a host folder: $XDG_DATA_HOME/quorvane/drive_c, else the folder
// that a program which saw XDG_DATA_HOME recorded in
// ~/.local/share/quorvane/drive_c-location, else
// ~/.local/share/quorvane/drive_c (platform/detail/DriveLookup.h). Lines are
// Windows-1252 on disk.
#include <cstddef>
#include <functional>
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
// ReplaceFile puts in the place of the file at `path` what `write` writes
// to `outputNumber` while it reads the file from `inputNumber` (`hadFile`
// false: there was none, and nothing is open there). It takes the save lock
// of the file's folder (saves take turns; it waits up to 10 s for the others
// before it gives up with 55), copies, and puts the copy in place in one
// step. Other programs that take no lock are noticed: one that has the file
// open for writing when the save begins is waited for a moment; one that
// rewrites the file in place, or puts a file of its own in its place, while
// the copy runs makes the save copy it again. (On Windows the file is held
// from before the copy until the new one is in place, shared for reading
// only: such a program is refused the file until the save is done; one that
// puts a file into the moment the name is free makes the save copy again.)
// After 5 copies the save gives up with 55 "another program is changing this
// file", leaving the file as that program left it. An error raised by
// `write` abandons the save.
// Returns false when everything was done but the folder could not be
// synced: the new file may not survive a crash of the system that comes
// soon.
//
// The steps, for callers that need them one by one:
//
// BeginReplace takes the save lock, opens the file as it is now for input
// under `inputNumber` (nothing is opened there when there is no file yet;
// the result says whether there was one) and creates this writer's own
// temporary file for output under `outputNumber`. A symbolic link at `path`
// is kept: the file it leads to is the one replaced, in its own folder. A
// file that is not a regular one is refused (75) and nothing is made. The
// temporary file is named after `temporaryPath` with a suffix of its own
// ("ControlTemp.tmp.k3x9..."), created exclusively, open to its owner alone
// until it has the old file's owner, group, extended attributes, ACL and
// mode (never more than the old file gave anyone); temporary files that
// killed writers left are removed. From here to the end of the replacement,
// the signals that would end the process (SIGTERM, SIGHUP, SIGINT, SIGQUIT,
// SIGPIPE, SIGUSR1, ...) are held and delivered when it ends, and a
// file-size limit is reported like a full disk (61).
bool BeginReplace(std::string_view path, std::string_view temporaryPath, int inputNumber, int outputNumber);
enum class Commit {
    Done,        // in place, and durable
    NotDurable,  // in place, but the folder could not be synced
    FileChanged  // another program changed the file: nothing was put in place
};
// Completes it: the temporary file is written out, synced and put in the
// file's place, the input closed, the folder synced and the lock released.
// At no moment is there no file. When the file is no longer the one copied
// the replacement is abandoned instead (FileChanged). On failure the file is
// as it was, the temporary file removed and both numbers free.
Commit CommitReplace(int outputNumber);
// Gives it up: both files closed, the temporary file removed, the lock
// released. Reports nothing.
void AbandonReplace(int outputNumber);
bool ReplaceFile(std::string_view path, std::string_view temporaryPath, int inputNumber, int outputNumber,
                 const std::function<void(bool hadFile)>& write);

// The host folder that stands for drive c: (see the top of this file), as
// the environment names it now; nothing is created.
std::string DriveFolder();
// The host path of a Windows path on a mapped drive; creates the drive folder
// and its Windows folder when they are missing, and records a drive found
// through XDG_DATA_HOME for the programs that do not see that variable.
std::string HostPath(std::string_view windowsPath);

}  // namespace platform
