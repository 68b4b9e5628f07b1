// Helper process of the odd-settings-file tests and the memory figures: runs
// the settings reader or the writer once on the drive of $QUORVANE_DRIVE_C
// and prints one line with the outcome and the process's peak memory.
//
//   quorvane_settings_probe read|write [options]
//     --limit-mb N        the address space may grow by no more than N MB
//                         from here: an allocation beyond fails, and the
//                         probe reports it
//     --fsize BYTES       a file-size limit (RLIMIT_FSIZE) for the process
//     --signal STEP SIG   raises SIG (TERM, HUP, INT, QUIT, PIPE, USR1, USR2,
//                         ALRM) when the file layer comes to STEP (OpenInput,
//                         Read, Write, Rename, ...); a signal that dumps core
//                         leaves no core file
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>
#include <string>

#include "platform/testing/FileFaults.h"
#include "platform/RuntimeError.h"
#include "roll/CreditSet.h"
#include "settings/ReadSettings.h"
#include "settings/WriteSettings.h"

namespace {

// A field of /proc/self/status in kB (VmSize, VmHWM).
long statusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(status, line))
        if (line.compare(0, prefix.size(), prefix) == 0) return std::atol(line.c_str() + prefix.size());
    return -1;
}

// A line as the outcome tells it: a long one by its start and its length.
std::string shownLine(const std::string& line) {
    if (line.size() <= 40) return line;
    return line.substr(0, 40) + "... (" + std::to_string(line.size()) + " bytes)";
}

void limitGrowth(long megabytes) {
    const rlim_t now = static_cast<rlim_t>(statusKb("VmSize")) * 1024;
    const rlimit limit{now + static_cast<rlim_t>(megabytes) * 1024 * 1024, RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
}

using platform::testing::FileStep;

bool stepNamed(const std::string& name, FileStep& step) {
    const struct {
        const char* name;
        FileStep step;
    } steps[] = {{"OpenInput", FileStep::OpenInput}, {"OpenOutput", FileStep::OpenOutput}, {"Read", FileStep::Read},
                 {"Write", FileStep::Write},         {"Sync", FileStep::Sync},             {"Close", FileStep::Close},
                 {"Unlink", FileStep::Unlink},           {"Rename", FileStep::Rename},         {"Chmod", FileStep::Chmod},
                 {"SyncFolder", FileStep::SyncFolder}};
    for (const auto& s : steps)
        if (name == s.name) {
            step = s.step;
            return true;
        }
    return false;
}

int signalNamed(const std::string& name) {
    const struct {
        const char* name;
        int number;
    } signals[] = {{"TERM", SIGTERM}, {"HUP", SIGHUP},   {"INT", SIGINT},   {"QUIT", SIGQUIT},
                   {"PIPE", SIGPIPE}, {"USR1", SIGUSR1}, {"USR2", SIGUSR2}, {"ALRM", SIGALRM}};
    for (const auto& s : signals)
        if (name == s.name) return s.number;
    return 0;
}

roll::CreditSet probeSet() {
    roll::CreditSet set;
    set.LastLine = 6;
    for (std::size_t i = 0; i < 7; ++i) set.CreditText[i] = "Probe line " + std::to_string(i);
    set.MaxRed = 1;
    set.MaxGreen = 2;
    set.MaxBlue = 3;
    return set;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (std::strcmp(argv[1], "read") != 0 && std::strcmp(argv[1], "write") != 0)) {
        std::fprintf(stderr, "usage: %s read|write [--limit-mb N] [--fsize BYTES] [--signal STEP SIG]\n", argv[0]);
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--limit-mb" && i + 1 < argc) {
            limitGrowth(std::atol(argv[++i]));
        } else if (option == "--fsize" && i + 1 < argc) {
            const rlim_t bytes = static_cast<rlim_t>(std::atoll(argv[++i]));
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_FSIZE, &limit);
        } else if (option == "--signal" && i + 2 < argc) {
            FileStep step{};
            const int signal = signalNamed(argv[i + 2]);
            if (!stepNamed(argv[i + 1], step) || !signal) return 2;
            const rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);
            platform::testing::AtFileStep(step, [signal] { ::raise(signal); });
            i += 2;
        } else {
            std::fprintf(stderr, "unknown option %s\n", option.c_str());
            return 2;
        }
    }
    const bool reading = std::strcmp(argv[1], "read") == 0;
    std::string outcome;
    int status = 0;
    try {
        roll::CreditSet set = probeSet();
        if (reading) {
            settings::ReadSettings(set);
            outcome = std::string("read ") + (set.SectionFound ? "block" : "defaults") + " red=" +
                      std::to_string(set.MaxRed) + " line0=" + shownLine(set.CreditText[0]);
        } else {
            settings::WriteSettings(set);
            outcome = std::string("write saved ") + (set.SectionFound ? "replaced" : "appended");
        }
    } catch (const platform::RuntimeError& error) {
        outcome = std::string(reading ? "read" : "write") + " error " + error.Report();
    } catch (const std::bad_alloc&) {
        outcome = "out of memory";
        status = 3;
    } catch (const std::exception& error) {
        outcome = std::string("exception ") + error.what();
        status = 3;
    }
    std::printf("%s\npeak_kb=%ld\n", outcome.c_str(), statusKb("VmHWM"));
    return status;
}
