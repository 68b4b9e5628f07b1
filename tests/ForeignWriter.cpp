// Helper process of the other-writers tests and figures: another program
// that writes the settings file its own way and knows nothing of Quorvane's
// lock.
//
//   quorvane_foreign_writer in-place FILE CONTENT [STOP_AFTER]
//     opens FILE for reading and writing, empties it and writes the bytes
//     of the file CONTENT into it; with STOP_AFTER it stops itself
//     (SIGSTOP) once that many bytes are written, and writes the rest when
//     it is continued.
//   quorvane_foreign_writer rename FILE CONTENT
//     writes the bytes of CONTENT into a file of its own beside FILE, syncs
//     it and renames it over FILE.
//
// Prints "opening" just before it opens FILE (or its own file) and "done"
// at the end; exits 1 with a line on standard error when a call fails.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace {

void tell(const char* line) {
    (void)::write(1, line, std::strlen(line));
    (void)::write(1, "\n", 1);
}

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "quorvane_foreign_writer: %s: %s\n", what, std::strerror(errno));
    std::exit(1);
}

void writeAll(int fd, const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t wrote = ::write(fd, bytes, size);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) fail("write");
        bytes += wrote;
        size -= static_cast<std::size_t>(wrote);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s in-place|rename FILE CONTENT [STOP_AFTER]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const std::string file = argv[2];
    std::ifstream in(argv[3], std::ios::binary);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (mode == "in-place") {
        std::size_t stopAfter = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : content.size();
        if (stopAfter > content.size()) stopAfter = content.size();
        tell("opening");
        const int fd = ::open(file.c_str(), O_RDWR);
        if (fd < 0) fail("open");
        if (::ftruncate(fd, 0) != 0) fail("ftruncate");
        writeAll(fd, content.data(), stopAfter);
        if (argc > 4) ::raise(SIGSTOP);
        writeAll(fd, content.data() + stopAfter, content.size() - stopAfter);
        if (::close(fd) != 0) fail("close");
    } else if (mode == "rename") {
        const std::string own = file + ".foreign-" + std::to_string(::getpid());
        tell("opening");
        const int fd = ::open(own.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0) fail("open");
        writeAll(fd, content.data(), content.size());
        if (::fsync(fd) != 0) fail("fsync");
        if (::close(fd) != 0) fail("close");
        if (::rename(own.c_str(), file.c_str()) != 0) fail("rename");
    } else {
        std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
        return 2;
    }
    tell("done");
    return 0;
}
