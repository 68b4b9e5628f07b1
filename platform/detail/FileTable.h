#pragma once
// Inside the file layer only: the table of open files by number, the
// buffers every open file has, and what the shared code (the lines, the
// file numbers, a replacement's files in the table) asks of the system's
// side, which is platform/posix/ on Linux and platform/win32/ on Windows.
#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/detail/FileSteps.h"
#include "platform/Files.h"

namespace platform::detail {

constexpr std::size_t kBufferSize = 64 * 1024;

// What an open file holds on either system: its mode, its host path and
// the bytes read ahead or not yet written.
struct FileBuffers {
    OpenMode mode = OpenMode::Input;
    std::string hostPath;
    std::vector<char> in;  // read buffer
    std::size_t pos = 0;
    std::size_t len = 0;
    std::string out;       // bytes not yet written
};

}  // namespace platform::detail

// OpenFile (FileBuffers and the system's handle) and Replacement.
#ifdef _WIN32
#include "platform/win32/OpenFile.h"
#else
#include "platform/posix/OpenFile.h"
#endif

namespace platform::detail {

std::map<int, std::unique_ptr<OpenFile>>& Files();
OpenFile& FileFor(int number, OpenMode mode);
// Puts a replacement's files in the table under their free numbers: the
// old file (when `input` holds one) and the temporary file. Both or
// neither: when memory runs out, it raises with both still held by the
// caller.
void AddReplacementFiles(int inputNumber, std::unique_ptr<OpenFile>& input, int outputNumber,
                         std::unique_ptr<OpenFile>& output);

// Puts a begun replacement's files in the table (see AddReplacementFiles):
// the old file, when there was one, read from its start; the replacement
// itself held by the output file. Whether there was a file to replace.
bool AddReplacement(int inputNumber, std::unique_ptr<OpenFile>& input, int outputNumber,
                    std::unique_ptr<OpenFile>& output, std::unique_ptr<Replacement>& replacement);
// The end of CommitReplace, once the system has tried to put the new file in
// place: abandoned when another program changed the file meanwhile
// (FileChanged); else the old file closed, the lock released and the output
// number freed.
Commit CommitOrAbandon(int outputNumber, bool fileChanged);

// What a save says when another program changes the file under it.
constexpr const char* kChangingMessage = "another program is changing this file";
// Raises 52 when a number is no file number (1 to 511), 55 when it is open.
void RequireFreeNumber(int number);
// The same for both numbers: a replacement takes both, and only free ones.
void RequireFreeNumbers(int inputNumber, int outputNumber);

// The system's side of opening, reading and writing.
//
// Opens the file at `path` (a path of drive c:) for `file.mode`: sets its
// host path and the system's handle. Raises the run-time error, with nothing
// left open, when it cannot or when the file is no regular file.
void OpenHandle(OpenFile& file, std::string_view path);
// Reads up to `room` bytes at the file's position into `into`: how many were
// read, 0 at the end of the file. Raises the run-time error on failure.
std::size_t ReadSome(OpenFile& f, char* into, std::size_t room);
// How many bytes of the file lie beyond those read so far: what a line read
// from here can hold at most. 0 when that cannot be known (not a plain file).
std::size_t BytesLeft(OpenFile& f);
// Tells the system that the `size` bytes at `bytes`, just allocated for a
// long line and about to be filled, are one large buffer: on Linux it may
// back them with huge pages, which fills them with a few hundred page faults
// instead of one for every 4 kB. Nothing when the system has no such thing.
void AdviseLargeBuffer(char* bytes, std::size_t size);
// Writes everything in f.out and empties it, also when writing fails (the
// run-time error is raised then).
void WriteOut(OpenFile& f);
// Closes the system's handle of the file; raises the run-time error when
// closing fails.
void CloseFile(OpenFile& f);
// Closes the system's handle of the file, whatever comes of it.
void CloseFileQuietly(OpenFile& f);

// The system's side of a replacement's end.
//
// Stops watching the replacement's old file for other writers, before it is
// closed; nothing where the system holds it against them instead (Windows).
void StopWatching(Replacement& r, OpenFile& old);
// Ends a replacement whose new file is in place: the folder synced where the
// system needs that for a durable name, and the lock released. Whether the
// new name is durable.
bool EndReplacement(Replacement& r);
// Ends a replacement that did not complete: its temporary file is removed
// and the lock released. Reports nothing.
void AbandonReplacement(Replacement& r);
// Called last, once a replacement has ended and left the table: on POSIX the
// termination signals held since BeginReplace are delivered (one may end the
// process here); nothing on Windows.
void ReplacementOver();

}  // namespace platform::detail
