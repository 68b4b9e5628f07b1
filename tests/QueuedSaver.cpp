// Helper process of the save-lock tests: one save that adds its tag to the
// settings file of $QUORVANE_DRIVE_C (tests/TaggedSave.h), and tells on
// standard output "ok" or "fail <the error's report>".
//
// quorvane_queued_saver <tag>
#include <cstdio>

#include "tests/TaggedSave.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const std::string outcome = tagged::Save(argv[1]);
    std::printf("%s\n", outcome.c_str());
    return outcome == "ok" ? 0 : 1;
}
