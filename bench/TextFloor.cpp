// What the bytes of a settings file cost by themselves, for the figures
// script to set beside the saver's start: reads the file whole into one
// buffer of its size (as a program that must hold the text does; with the
// same advice to back it with huge pages as the saver's reader gives), then sums
// a table of one value per byte value over it (as a measure of advances
// does). Prints the sum (so that no pass can be left out) and the peak
// resident memory in kB. No toolkit, no X connection.
//
// Usage: quorvane_text_floor FILE
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    const int fd = ::open(argv[1], O_RDONLY);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    const std::unique_ptr<unsigned char[]> bytes(new unsigned char[size + 1]);
    constexpr std::uintptr_t kHugePage = 2 << 20;
    const auto begin = (reinterpret_cast<std::uintptr_t>(bytes.get()) + kHugePage - 1) & ~(kHugePage - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(bytes.get()) + size) & ~(kHugePage - 1);
    if (size >= 4 * kHugePage && end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, bytes.get() + got, size - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    std::uint32_t table[256];
    for (unsigned b = 0; b < 256; ++b) table[b] = 400 + (b * 37) % 300;  // some advance per byte, in 64ths
    std::uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t i = 0;
    for (; i + 4 <= got; i += 4) {
        s0 += table[bytes[i]];
        s1 += table[bytes[i + 1]];
        s2 += table[bytes[i + 2]];
        s3 += table[bytes[i + 3]];
    }
    for (; i < got; ++i) s0 += table[bytes[i]];
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("%llu %ld\n", static_cast<unsigned long long>(s0 + s1 + s2 + s3), usage.ru_maxrss);
    return 0;
}
