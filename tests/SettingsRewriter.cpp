// Helper process of the crash-consistency tests: rewrites the settings file
// of $QUORVANE_DRIVE_C with the two credit sets in turn, for ever, until it
// is killed. It writes one byte to standard output when its first rewrite has
// begun, so that the test kills it inside the loop.
//
// Given a file step's number and a count, it kills itself (SIGKILL) instead
// at that occurrence of the step, just before the step; it ends with status
// 3 after 20 rewrites when the step never came.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/RuntimeError.h"
#include "platform/testing/FileFaults.h"
#include "settings/WriteSettings.h"
#include "tests/RewriteSets.h"

int main(int argc, char** argv) {
    const bool dieAtStep = argc == 3;
    if (dieAtStep)
        platform::testing::AtFileStep(static_cast<platform::testing::FileStep>(std::atoi(argv[1])),
                                      [] { ::raise(SIGKILL); }, std::atoi(argv[2]));
    roll::CreditSet sets[2] = {rewrite::Set(0), rewrite::Set(1)};
    bool told = false;
    for (int which = 1, done = 0;; which = 1 - which, ++done) {
        if (dieAtStep && done == 20) return 3;
        if (!told) {
            told = ::write(1, "r", 1) == 1;
        }
        try {
            settings::WriteSettings(sets[which]);
        } catch (const platform::RuntimeError& error) {
            std::fprintf(stderr, "rewrite failed: %s\n", error.Report().c_str());
            return 1;
        }
    }
}
