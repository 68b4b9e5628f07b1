// Helper process of the concurrent-saves test: saves the settings file of
// $QUORVANE_DRIVE_C a given number of times, each time with a block of its
// own ("Writer 2 save 5" as its first credit line), and tells after each
// save, on standard output, what the writer reported:
//
//   ok <writer> <save>
//   fail <writer> <save> <the error's report>
//
// quorvane_concurrent_rewriter <writer> <saves>
#include <unistd.h>

#include <cstdlib>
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
    if (argc != 3) return 2;
    const int writer = std::atoi(argv[1]);
    const int saves = std::atoi(argv[2]);
    for (int save = 1; save <= saves; ++save) {
        roll::CreditSet set = rewrite::Tagged(writer, save);
        const std::string id = std::to_string(writer) + " " + std::to_string(save);
        try {
            settings::WriteSettings(set);
            tell("ok " + id);
        } catch (const platform::RuntimeError& error) {
            tell("fail " + id + " " + error.Report());
        }
    }
    return 0;
}
