// Helper process of the concurrent-saves test: saves the settings file of
// $QUORVANE_DRIVE_C a given number of times, each time with a block of its
// own ("Writer 2 save 5" as its first credit line), and tells after each
// save, on standard output, what the writer reported:
//
//   ok <writer> <save>
//   fail <writer> <save> <the error's report>
//
// With "timed", each line has the milliseconds the save took (waiting for
// the lock included) after the save's number.
//
// quorvane_concurrent_rewriter <writer> <saves> [timed]
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/RuntimeError.h"
#include "settings/WriteSettings.h"
#include "tests/RewriteSets.h"

namespace {
void tell(const std::string& line) {
    const std::string text = line + "\n";
    for (std::size_t done = 0; done < text.size();) {
        const ssize_t wrote = ::write(1, text.data() + done, text.size() - done);
        if (wrote <= 0) return;
        done += static_cast<std::size_t>(wrote);
    }
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && !(argc == 4 && std::strcmp(argv[3], "timed") == 0)) return 2;
    const int writer = std::atoi(argv[1]);
    const int saves = std::atoi(argv[2]);
    const bool timed = argc == 4;
    for (int save = 1; save <= saves; ++save) {
        roll::CreditSet set = rewrite::Tagged(writer, save);
        std::string id = std::to_string(writer) + " " + std::to_string(save);
        const auto began = std::chrono::steady_clock::now();
        auto took = [&] {
            char ms[32];
            std::snprintf(ms, sizeof ms, " %.1f",
                          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count());
            return timed ? std::string(ms) : std::string();
        };
        try {
            settings::WriteSettings(set);
            tell("ok " + id + took());
        } catch (const platform::RuntimeError& error) {
            tell("fail " + id + took() + " " + error.Report());
        }
    }
    return 0;
}
