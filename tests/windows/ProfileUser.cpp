// Helper process of the Windows profile-API tests and figures: another
// program that keeps its own section of the settings file with the profile
// API, as programs of Windows do, and knows nothing of Quorvane's saves.
//
//   quorvane_profile_user write FILE STOP
//     writes the key Count of its section [Writer] with
//     WritePrivateProfileStringA, 1, 2, 3 ..., a millisecond apart, until
//     the file STOP exists;
//     then tells "last L failed F of N": the last value written, and how many
//     of its N writes Windows refused.
//   quorvane_profile_user read FILE STOP
//     reads the key Keep of the section [Untouched] with
//     GetPrivateProfileStringA, a millisecond apart, until the file STOP
//     exists, and looks whether
//     FILE is there before each read; then tells "missing M default D of N":
//     how often the name was missing and how often the read gave its
//     default, of N reads.
//
// Tells "started" once it has written or read once.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool exists(const char* path) { return ::GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES; }

void tell(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "write") != 0 && std::strcmp(argv[1], "read") != 0)) {
        std::fprintf(stderr, "usage: quorvane_profile_user write|read FILE STOP\n");
        return 2;
    }
    const char* file = argv[2];
    const char* stop = argv[3];
    const bool writing = std::strcmp(argv[1], "write") == 0;
    long tries = 0, refused = 0, missing = 0, last = 0;
    do {
        ++tries;
        if (writing) {
            if (::WritePrivateProfileStringA("Writer", "Count", std::to_string(tries).c_str(), file))
                last = tries;
            else
                ++refused;
        } else {
            if (!exists(file)) ++missing;
            char value[64] = {};
            ::GetPrivateProfileStringA("Untouched", "Keep", "(default)", value, sizeof value, file);
            if (std::strcmp(value, "(default)") == 0) ++refused;
        }
        if (tries == 1) tell("started");
        ::Sleep(1);  // a program's pace, not a tight loop
    } while (!exists(stop));
    if (writing)
        tell("last " + std::to_string(last) + " failed " + std::to_string(refused) + " of " + std::to_string(tries));
    else
        tell("missing " + std::to_string(missing) + " default " + std::to_string(refused) + " of " +
             std::to_string(tries));
    return 0;
}
