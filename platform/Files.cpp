/*
 * Reads and writes Windows-1252 text files by number on a POSIX system, turning drive C paths into
 * paths under a host folder. Open checks the file and enters it in one table, where the later
 * calls look it up by number and mode. Reading goes through a buffer that is refilled when it runs
 * short, and output gathers in a buffer that is written out when it reaches kBufferSize, on a sync
 * or on Close. System errors are turned into the run time's error numbers and raised. A file
 * marked as replacing is not closed here but handed to AbandonReplace.
 */
#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/detail/DriveLookup.h"
#include "platform/detail/FileSteps.h"
#include "platform/detail/FileTable.h"
#include "platform/RuntimeError.h"
#include "platform/Text.h"

namespace platform {

namespace detail {

// The one table behind every file number, made on first use. A number is in use exactly while it
// has an entry here.
std::map<int, std::unique_ptr<OpenFile>>& Files() {
    static std::map<int, std::unique_ptr<OpenFile>> table;
    return table;
}

// Raises for a number that is not open or was opened in the other mode, so callers can use the
// buffer of that mode without checking again.
OpenFile& FileFor(int number, OpenMode mode) {
    auto it = Files().find(number);
    if (it == Files().end()) Raise(Err::BadFileNameOrNumber, "file number " + std::to_string(number));
    if (it->second->mode != mode) Raise(Err::BadFileMode, it->second->hostPath);
    return *it->second;
}

// ENOENT depends on the call: with `opening` set the file itself is reported missing, otherwise
// the path.
int ErrorNumberFor(int err, bool opening) {
    switch (err) {
    case ENOENT: return opening ? Err::FileNotFound : Err::PathNotFound;
    case ENOTDIR: return Err::PathNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return Err::DiskFull;  // a file-size limit is met like a full disk
    case EIO: return Err::DeviceIOError;
    case EEXIST: return Err::FileAlreadyExists;
    default: return Err::PathFileAccessError;  // EACCES, EPERM, EISDIR, ELOOP, EROFS ...
    }
}

void RaiseFor(int err, const std::string& hostPath, bool opening) {
    Raise(ErrorNumberFor(err, opening), hostPath + ": " + std::strerror(err));
}

// For errors the code finds itself: an `err` of 0 leaves out the system's text.
void RaiseFor(int number, int err, const std::string& hostPath, const std::string& what) {
    Raise(number, hostPath + ": " + what + (err ? std::string(": ") + std::strerror(err) : std::string()));
}

std::string KindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "not a regular file";
}

// One write may take only part of the buffer, so `done` counts what has gone: of 10 bytes with 6
// taken, the next round offers the last 4. An interrupted write is simply repeated.
void WriteOut(OpenFile& f) {
    std::size_t done = 0;
    while (done < f.out.size()) {
        ssize_t wrote = 0;
        const int err = Attempt(FileStep::Write, [&] {
            do wrote = ::write(f.fd, f.out.data() + done, f.out.size() - done);
            while (wrote < 0 && errno == EINTR);
            return wrote;
        });
        if (err) {
            // The buffer is emptied on failure too, so a later write or close does not send the
            // same bytes again.
            f.out.clear();
            RaiseFor(err, f.hostPath);
        }
        done += static_cast<std::size_t>(wrote);
    }
    f.out.clear();
}

// "/a/b" gives "/a", "/a" gives "/" and a bare "a" gives ".".
std::string FolderOf(const std::string& hostPath) {
    const auto slash = hostPath.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : hostPath.substr(0, slash));
}

}  // namespace detail

namespace {

using namespace detail;
using detail::FileStep;

// Makes sure at least `want` bytes lie ahead in the buffer, or all that is
// left of the file; returns how many lie ahead.
std::size_t ahead(OpenFile& f, std::size_t want) {
    // `pos` to `len` is the unread part of the buffer. `want` must not exceed the buffer's size,
    // or the read would be asked for 0 bytes and look like the end of the file.
    if (f.len - f.pos >= want) return f.len - f.pos;
    if (f.pos > 0) {
        // Unread bytes move to the front to make room behind them, so pointers and views into the
        // buffer do not outlive a call that refills.
        std::memmove(f.in.data(), f.in.data() + f.pos, f.len - f.pos);
        f.len -= f.pos;
        f.pos = 0;
    }
    while (f.len < want) {
        ssize_t got = 0;
        const int err = Attempt(FileStep::Read, [&] {
            do got = ::read(f.fd, f.in.data() + f.len, f.in.size() - f.len);
            while (got < 0 && errno == EINTR);
            return got;
        });
        if (err) RaiseFor(err, f.hostPath);
        if (got == 0) break;
        f.len += static_cast<std::size_t>(got);
    }
    return f.len - f.pos;
}

bool fill(OpenFile& f) { return ahead(f, 1) > 0; }

// The first CR or LF in [start, end), or end.
const char* lineEnd(const char* start, const char* end) {
    // Searching for CR only before the first LF keeps the scan short: in "ab\r\ncd" the LF is at 3
    // and the CR at 2 is returned.
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(end - start)));
    if (!lf) lf = end;
    const auto* cr = static_cast<const char*>(std::memchr(start, '\r', static_cast<std::size_t>(lf - start)));
    return cr ? cr : lf;
}

// Consumes the next line, handing its bytes (without the line end) to
// `piece` one buffer at a time, so that a line of any length takes no more
// memory than the buffer.
template <class Piece>
void consumeLine(OpenFile& f, Piece piece) {
    // Only a file with nothing left raises. If the data runs out later, inside the loop, the last
    // line merely had no line end and is complete.
    if (!fill(f)) Raise(Err::InputPastEndOfFile, f.hostPath);
    while (fill(f)) {
        const char* start = f.in.data() + f.pos;
        const char* end = f.in.data() + f.len;
        const char* stop = lineEnd(start, end);
        f.pos += static_cast<std::size_t>(stop - start);
        if (stop != start) piece(start, static_cast<std::size_t>(stop - start));
        // No line end in this buffer: the line goes on after the next refill.
        if (stop == end) continue;
        ++f.pos;
        // The CR may be the buffer's last byte, so `fill` runs before the LF is looked for.
        // `*stop` is read first, because a refill can overwrite it.
        if (*stop == '\r' && fill(f) && f.in[f.pos] == '\n') ++f.pos;
        return;
    }
}

void makeFolders(const std::string& path) {
    // mkdir -p: each prefix ending before a '/'.
    for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        // For "/a/b" the prefixes are "/a" and, once no slash is left, the whole path. Results of
        // mkdir are ignored, so folders that already exist do no harm.
        const std::string prefix = path.substr(0, slash);
        if (!prefix.empty()) ::mkdir(prefix.c_str(), 0777);
        if (slash == std::string::npos) break;
    }
}

}  // namespace

// With the drive folder as root, "C:\Windows\a.ini" becomes root + "/Windows/a.ini", and
// "c:a.txt", which has no slash, becomes root + "/a.txt". Any other drive raises.
std::string HostPath(std::string_view windowsPath) {
    if (windowsPath.size() < 2 || windowsPath[1] != ':' || (windowsPath[0] != 'c' && windowsPath[0] != 'C'))
        Raise(Err::PathNotFound, std::string(windowsPath));
    const detail::DriveLookup drive = detail::FindDrive();
    if (drive.fromDataHome) detail::RecordDrive(drive.folder);
    const std::string& root = drive.folder;
    struct stat windows {};
    // The Windows folder is made whenever it is missing, so even a mere lookup can create it.
    if (::stat((root + "/Windows").c_str(), &windows) != 0) makeFolders(root + "/Windows");
    std::string rest(windowsPath.substr(2));
    for (char& c : rest)
        if (c == '\\') c = '/';
    if (rest.empty() || rest[0] != '/') rest.insert(rest.begin(), '/');
    return root + rest;
}

void Open(std::string_view path, OpenMode mode, int fileNumber) {
    // The number is checked before the path is touched, since opening for output empties an
    // existing file.
    if (fileNumber < 1 || fileNumber > 511) Raise(Err::BadFileNameOrNumber, "file number " + std::to_string(fileNumber));
    if (Files().count(fileNumber)) Raise(Err::FileAlreadyOpen, "file number " + std::to_string(fileNumber));
    auto file = std::make_unique<OpenFile>();
    file->mode = mode;
    file->hostPath = HostPath(path);
    const bool input = mode == OpenMode::Input;
    // Input never waits: a FIFO or a device opens at once and is refused below.
    const int flags = input ? (O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                            : (O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // For output, a symbolic link as the last part of the path is refused with ELOOP, which
    // becomes a path/file access error.
    const int err = Attempt(input ? FileStep::OpenInput : FileStep::OpenOutput, [&] {
        file->fd = ::open(file->hostPath.c_str(), flags, 0666);
        return file->fd;
    });
    if (err) {
        if (file->fd >= 0) ::close(file->fd);
        RaiseFor(err, file->hostPath, true);
    }
    struct stat info {};
    // The descriptor is examined rather than the path, so the checks apply to the very file that
    // was opened.
    if (::fstat(file->fd, &info) != 0) {
        const int statErr = errno;
        ::close(file->fd);
        RaiseFor(statErr, file->hostPath, true);
    }
    // A folder can be opened for reading without an error, so it has to be refused here.
    if (S_ISDIR(info.st_mode)) {
        ::close(file->fd);
        RaiseFor(EISDIR, file->hostPath, true);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(file->fd);
        RaiseFor(Err::PathFileAccessError, 0, file->hostPath, "is " + KindOf(info.st_mode) + ", not a regular file");
    }
    ::fcntl(file->fd, F_SETFL, ::fcntl(file->fd, F_GETFL) & ~O_NONBLOCK);
    if (input) file->in.resize(kBufferSize);
    // The file enters the table only after every check has passed, so a failed Open leaves the
    // number free.
    Files()[fileNumber] = std::move(file);
}

bool EndOfFile(int fileNumber) { return !fill(FileFor(fileNumber, OpenMode::Input)); }

std::string LineInput(int fileNumber) {
    OpenFile& f = FileFor(fileNumber, OpenMode::Input);
    if (!fill(f)) Raise(Err::InputPastEndOfFile, f.hostPath);
    // A line that lies wholly in the buffer is decoded from there; one that
    // runs across refills is gathered first.
    std::string bytes;
    // Tells whether earlier parts of the line are already in `bytes`, since the buffer then holds
    // only its tail.
    bool gathered = false;
    while (fill(f)) {
        const char* start = f.in.data() + f.pos;
        const char* end = f.in.data() + f.len;
        const char* stop = lineEnd(start, end);
        f.pos += static_cast<std::size_t>(stop - start);
        if (stop == end) {
            bytes.append(start, stop);
            gathered = true;
            continue;
        }
        // Kept aside because the `fill` below may overwrite the buffer. For the same reason the
        // line is decoded before looking for the LF.
        const char ending = *stop;
        ++f.pos;
        std::string line = gathered ? (bytes.append(start, stop), DecodeWindows1252(bytes))
                                    : DecodeWindows1252(std::string_view(start, static_cast<std::size_t>(stop - start)));
        if (ending == '\r' && fill(f) && f.in[f.pos] == '\n') ++f.pos;
        return line;
    }
    // Reached when the file ends without a line end: what was gathered is the last line.
    return DecodeWindows1252(bytes);
}

// Consumes nothing. The view points into the file's buffer and holds only until the next read from
// it; it is shorter than `count` near the end of the file.
std::string_view PeekBytes(int fileNumber, std::size_t count) {
    OpenFile& f = FileFor(fileNumber, OpenMode::Input);
    if (count > kBufferSize) count = kBufferSize;
    const std::size_t got = ahead(f, count);
    return std::string_view(f.in.data() + f.pos, got < count ? got : count);
}

bool NextLineIs(int fileNumber, std::string_view text) {
    const std::optional<std::string> bytes = EncodeWindows1252(text);
    if (!bytes || bytes->size() >= kBufferSize) return false;
    // One byte more than the text shows whether the line ends there: for "ab", "ab\r" matches and
    // "abc" does not, while "ab" at the end of the file does.
    const std::string_view next = PeekBytes(fileNumber, bytes->size() + 1);
    if (next.substr(0, bytes->size()) != *bytes) return false;
    return next.size() == bytes->size() || next.back() == '\r' || next.back() == '\n';
}

void SkipLine(int fileNumber) {
    consumeLine(FileFor(fileNumber, OpenMode::Input), [](const char*, std::size_t) {});
}

// The bytes are copied without decoding, but the line end is always written as CR LF, whatever the
// input had.
void CopyLine(int inputNumber, int outputNumber) {
    OpenFile& in = FileFor(inputNumber, OpenMode::Input);
    OpenFile& out = FileFor(outputNumber, OpenMode::Output);
    consumeLine(in, [&](const char* bytes, std::size_t size) {
        out.out.append(bytes, size);
        if (out.out.size() >= kBufferSize) WriteOut(out);
    });
    out.out += "\r\n";
    if (out.out.size() >= kBufferSize) WriteOut(out);
}

void PrintLine(int fileNumber, std::string_view text) {
    OpenFile& f = FileFor(fileNumber, OpenMode::Output);
    const std::size_t before = f.out.size();
    if (!AppendWindows1252(f.out, text)) {
        // Takes back the part already encoded, so a refused line leaves nothing in the output.
        f.out.resize(before);
        Raise(Err::InvalidProcedureCall, f.hostPath + ": a character that Windows-1252 cannot hold");
    }
    f.out += "\r\n";
    if (f.out.size() >= kBufferSize) WriteOut(f);
}

void SyncFile(int fileNumber) {
    OpenFile& f = FileFor(fileNumber, OpenMode::Output);
    // fsync covers only what the system has been given, so the buffer goes first.
    WriteOut(f);
    if (const int err = Attempt(FileStep::Sync, [&] { return ::fsync(f.fd); })) RaiseFor(err, f.hostPath);
}

void Close(int fileNumber) {
    auto it = Files().find(fileNumber);
    if (it == Files().end()) return;  // closing a free number does nothing
    if (it->second->replacing) {
        // A replacement ends with CommitReplace or AbandonReplace only.
        AbandonReplace(fileNumber);
        Raise(Err::BadFileMode, "file number " + std::to_string(fileNumber) + " was replacing a file: abandoned");
    }
    // Taken out of the table first, so the number is free again even if the last write or the
    // close fails.
    std::unique_ptr<OpenFile> f = std::move(it->second);
    Files().erase(it);
    if (f->mode == OpenMode::Output) {
        try {
            WriteOut(*f);
        } catch (const RuntimeError&) {
            ::close(f->fd);
            throw;
        }
    }
    const int err = Attempt(FileStep::Close, [&] { return ::close(f->fd); });
    if (err) RaiseFor(err, f->hostPath);
}

// Output still in the buffer is dropped, not written.
void CloseQuietly(int fileNumber) {
    auto it = Files().find(fileNumber);
    if (it == Files().end()) return;
    if (it->second->replacing) {
        AbandonReplace(fileNumber);
        return;
    }
    ::close(it->second->fd);
    Files().erase(it);
}

void CloseAllQuietly() {
    // Numbers are collected first, so that AbandonReplace does not run while the table is being
    // walked.
    std::vector<int> replacing;
    for (auto& [number, f] : Files())
        if (f->replacing) replacing.push_back(number);
    for (const int number : replacing) AbandonReplace(number);
    for (auto& [number, f] : Files()) ::close(f->fd);
    Files().clear();
}

bool IsOpen(int fileNumber) { return Files().count(fileNumber) != 0; }

bool FileExists(std::string_view path) {
    struct stat info {};
    // lstat does not follow links, so a link with no target counts as existing, and so does a
    // folder.
    return ::lstat(HostPath(path).c_str(), &info) == 0;
}

void Kill(std::string_view path) {
    const std::string host = HostPath(path);
    struct stat info {};
    // Folders are refused up front with a fixed error, before unlink is tried.
    if (::lstat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) RaiseFor(EISDIR, host);
    if (const int err = Attempt(FileStep::Kill, [&] { return ::unlink(host.c_str()); })) RaiseFor(err, host, true);
}

void Name(std::string_view oldPath, std::string_view newPath) {
    const std::string from = HostPath(oldPath);
    const std::string to = HostPath(newPath);
    struct stat info {};
    // rename would silently replace an existing file, so a taken name is refused first.
    if (::lstat(to.c_str(), &info) == 0) RaiseFor(EEXIST, to);
    if (const int err = Attempt(FileStep::Rename, [&] { return ::rename(from.c_str(), to.c_str()); }))
        RaiseFor(err, from, true);
}

}  // namespace platform
