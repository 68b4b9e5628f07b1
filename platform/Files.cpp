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

#include "platform/detail/FileSteps.h"
#include "platform/RuntimeError.h"
#include "platform/Text.h"

namespace platform {

namespace {

using detail::FileStep;

constexpr std::size_t kBufferSize = 64 * 1024;

struct OpenFile {
    int fd = -1;
    OpenMode mode = OpenMode::Input;
    std::string hostPath;
    std::vector<char> in;  // read buffer
    std::size_t pos = 0;
    std::size_t len = 0;
    std::string out;       // bytes not yet written
};

std::map<int, std::unique_ptr<OpenFile>>& files() {
    static std::map<int, std::unique_ptr<OpenFile>> table;
    return table;
}

int errorNumberFor(int err, bool opening) {
    switch (err) {
    case ENOENT: return opening ? Err::FileNotFound : Err::PathNotFound;
    case ENOTDIR: return Err::PathNotFound;
    case ENOSPC:
    case EDQUOT: return Err::DiskFull;
    case EIO: return Err::DeviceIOError;
    case EEXIST: return Err::FileAlreadyExists;
    default: return Err::PathFileAccessError;  // EACCES, EPERM, EISDIR, ELOOP, EROFS ...
    }
}

[[noreturn]] void raiseFor(int err, const std::string& hostPath, bool opening = false) {
    Raise(errorNumberFor(err, opening), hostPath + ": " + std::strerror(err));
}

// Runs a system call; returns errno or 0. The test library's build of this
// file can make the step fail first.
template <class Call>
int attempt([[maybe_unused]] FileStep step, Call call) {
#ifdef QUORVANE_FILE_FAULTS
    if (const int injected = detail::InjectedFault(step)) return injected;
#endif
    return call() < 0 ? errno : 0;
}

OpenFile& fileFor(int number, OpenMode mode) {
    auto it = files().find(number);
    if (it == files().end()) Raise(Err::BadFileNameOrNumber, "file number " + std::to_string(number));
    if (it->second->mode != mode) Raise(Err::BadFileMode, it->second->hostPath);
    return *it->second;
}

bool fill(OpenFile& f) {
    if (f.pos < f.len) return true;
    ssize_t got = 0;
    const int err = attempt(FileStep::Read, [&] {
        do got = ::read(f.fd, f.in.data(), f.in.size());
        while (got < 0 && errno == EINTR);
        return got;
    });
    if (err) raiseFor(err, f.hostPath);
    f.pos = 0;
    f.len = static_cast<std::size_t>(got);
    return f.len > 0;
}

void writeOut(OpenFile& f) {
    std::size_t done = 0;
    while (done < f.out.size()) {
        ssize_t wrote = 0;
        const int err = attempt(FileStep::Write, [&] {
            do wrote = ::write(f.fd, f.out.data() + done, f.out.size() - done);
            while (wrote < 0 && errno == EINTR);
            return wrote;
        });
        if (err) {
            f.out.clear();
            raiseFor(err, f.hostPath);
        }
        done += static_cast<std::size_t>(wrote);
    }
    f.out.clear();
}

std::string driveRoot() {
    if (const char* drive = std::getenv("QUORVANE_DRIVE_C"); drive && *drive) return drive;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data) return std::string(data) + "/quorvane/drive_c";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/share/quorvane/drive_c";
}

void makeFolders(const std::string& path) {
    // mkdir -p: each prefix ending before a '/'.
    for (std::size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (!prefix.empty()) ::mkdir(prefix.c_str(), 0777);
        if (slash == std::string::npos) break;
    }
}

std::string folderOf(const std::string& hostPath) {
    const auto slash = hostPath.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : hostPath.substr(0, slash));
}

}  // namespace

std::string HostPath(std::string_view windowsPath) {
    if (windowsPath.size() < 2 || windowsPath[1] != ':' || (windowsPath[0] != 'c' && windowsPath[0] != 'C'))
        Raise(Err::PathNotFound, std::string(windowsPath));
    const std::string root = driveRoot();
    struct stat windows {};
    if (::stat((root + "/Windows").c_str(), &windows) != 0) makeFolders(root + "/Windows");
    std::string rest(windowsPath.substr(2));
    for (char& c : rest)
        if (c == '\\') c = '/';
    if (rest.empty() || rest[0] != '/') rest.insert(rest.begin(), '/');
    return root + rest;
}

void Open(std::string_view path, OpenMode mode, int fileNumber) {
    if (fileNumber < 1 || fileNumber > 511) Raise(Err::BadFileNameOrNumber, "file number " + std::to_string(fileNumber));
    if (files().count(fileNumber)) Raise(Err::FileAlreadyOpen, "file number " + std::to_string(fileNumber));
    auto file = std::make_unique<OpenFile>();
    file->mode = mode;
    file->hostPath = HostPath(path);
    const bool input = mode == OpenMode::Input;
    const int flags = input ? (O_RDONLY | O_CLOEXEC) : (O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
    const int err = attempt(input ? FileStep::OpenInput : FileStep::OpenOutput, [&] {
        file->fd = ::open(file->hostPath.c_str(), flags, 0666);
        return file->fd;
    });
    if (err) {
        if (file->fd >= 0) ::close(file->fd);
        raiseFor(err, file->hostPath, true);
    }
    struct stat info {};
    if (::fstat(file->fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        ::close(file->fd);
        raiseFor(EISDIR, file->hostPath, true);
    }
    if (input) file->in.resize(kBufferSize);
    files()[fileNumber] = std::move(file);
}

bool EndOfFile(int fileNumber) { return !fill(fileFor(fileNumber, OpenMode::Input)); }

// The first CR or LF in [start, end), or end.
const char* lineEnd(const char* start, const char* end) {
    const auto* lf = static_cast<const char*>(std::memchr(start, '\n', static_cast<std::size_t>(end - start)));
    if (!lf) lf = end;
    const auto* cr = static_cast<const char*>(std::memchr(start, '\r', static_cast<std::size_t>(lf - start)));
    return cr ? cr : lf;
}

std::string LineInput(int fileNumber) {
    OpenFile& f = fileFor(fileNumber, OpenMode::Input);
    if (!fill(f)) Raise(Err::InputPastEndOfFile, f.hostPath);
    // A line that lies wholly in the buffer is decoded from there; one that
    // runs across refills is gathered first.
    std::string bytes;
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
        const char ending = *stop;
        ++f.pos;
        std::string line = gathered ? (bytes.append(start, stop), DecodeWindows1252(bytes))
                                    : DecodeWindows1252(std::string_view(start, static_cast<std::size_t>(stop - start)));
        if (ending == '\r' && fill(f) && f.in[f.pos] == '\n') ++f.pos;
        return line;
    }
    return DecodeWindows1252(bytes);
}

void PrintLine(int fileNumber, std::string_view text) {
    OpenFile& f = fileFor(fileNumber, OpenMode::Output);
    const std::size_t before = f.out.size();
    if (!AppendWindows1252(f.out, text)) {
        f.out.resize(before);
        Raise(Err::InvalidProcedureCall, f.hostPath + ": a character that Windows-1252 cannot hold");
    }
    f.out += "\r\n";
    if (f.out.size() >= kBufferSize) writeOut(f);
}

void SyncFile(int fileNumber) {
    OpenFile& f = fileFor(fileNumber, OpenMode::Output);
    writeOut(f);
    if (const int err = attempt(FileStep::Sync, [&] { return ::fsync(f.fd); })) raiseFor(err, f.hostPath);
}

void Close(int fileNumber) {
    auto it = files().find(fileNumber);
    if (it == files().end()) return;  // closing a free number does nothing
    std::unique_ptr<OpenFile> f = std::move(it->second);
    files().erase(it);
    if (f->mode == OpenMode::Output) {
        try {
            writeOut(*f);
        } catch (const RuntimeError&) {
            ::close(f->fd);
            throw;
        }
    }
    const int err = attempt(FileStep::Close, [&] { return ::close(f->fd); });
    if (err) raiseFor(err, f->hostPath);
}

void CloseQuietly(int fileNumber) {
    auto it = files().find(fileNumber);
    if (it == files().end()) return;
    ::close(it->second->fd);
    files().erase(it);
}

void CloseAllQuietly() {
    for (auto& [number, f] : files()) ::close(f->fd);
    files().clear();
}

bool IsOpen(int fileNumber) { return files().count(fileNumber) != 0; }

bool FileExists(std::string_view path) {
    struct stat info {};
    return ::lstat(HostPath(path).c_str(), &info) == 0;
}

void Kill(std::string_view path) {
    const std::string host = HostPath(path);
    struct stat info {};
    if (::lstat(host.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) raiseFor(EISDIR, host);
    if (const int err = attempt(FileStep::Kill, [&] { return ::unlink(host.c_str()); })) raiseFor(err, host, true);
}

void Name(std::string_view oldPath, std::string_view newPath) {
    const std::string from = HostPath(oldPath);
    const std::string to = HostPath(newPath);
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0) raiseFor(EEXIST, to);
    if (const int err = attempt(FileStep::Rename, [&] { return ::rename(from.c_str(), to.c_str()); }))
        raiseFor(err, from, true);
}

void ReplaceFile(std::string_view newPath, std::string_view targetPath) {
    const std::string from = HostPath(newPath);
    const std::string to = HostPath(targetPath);
    struct stat old {};
    if (::stat(to.c_str(), &old) == 0) {
        if (const int err = attempt(FileStep::Chmod, [&] { return ::chmod(from.c_str(), old.st_mode & 07777); }))
            raiseFor(err, from);
    }
    if (const int err = attempt(FileStep::Rename, [&] { return ::rename(from.c_str(), to.c_str()); }))
        raiseFor(err, to);
    // Make the new name itself durable.
    const int dir = ::open(folderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace platform
