// Helper process of the crash-consistency test: rewrites the settings file of
// $QUORVANE_DRIVE_C with the two credit sets in turn, for ever, until it is
// killed. It writes one byte to standard output when its first rewrite has
// begun, so that the test kills it inside the loop.
#include <unistd.h>

#include <cstdio>

#include "platform/RuntimeError.h"
#include "settings/WriteSettings.h"
#include "tests/RewriteSets.h"

int main() {
    roll::CreditSet sets[2] = {rewrite::Set(0), rewrite::Set(1)};
    bool told = false;
    for (int which = 1;; which = 1 - which) {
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
