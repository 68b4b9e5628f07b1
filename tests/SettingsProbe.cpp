// Helper process of the odd-settings-file tests and the memory figures: runs
// the settings reader or the writer once on the drive of $QUORVANE_DRIVE_C
// and prints one line with the outcome and the process's peak memory.
//
//   quorvane_settings_probe read|write [memory limit in MB above the start]
//
// With a limit, the process's address space may grow by no more than that
// many megabytes: an allocation beyond it fails, and the probe reports it.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <new>
#include <string>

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

void limitGrowth(long megabytes) {
    const rlim_t now = static_cast<rlim_t>(statusKb("VmSize")) * 1024;
    const rlimit limit{now + static_cast<rlim_t>(megabytes) * 1024 * 1024, RLIM_INFINITY};
    setrlimit(RLIMIT_AS, &limit);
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
        std::fprintf(stderr, "usage: %s read|write [limit-MB]\n", argv[0]);
        return 2;
    }
    if (argc > 2) limitGrowth(std::atol(argv[2]));
    const bool reading = std::strcmp(argv[1], "read") == 0;
    std::string outcome;
    int status = 0;
    try {
        roll::CreditSet set = probeSet();
        if (reading) {
            settings::ReadSettings(set);
            outcome = std::string("read ") + (set.SectionFound ? "block" : "defaults") + " red=" +
                      std::to_string(set.MaxRed) + " line0=" + set.CreditText[0];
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
