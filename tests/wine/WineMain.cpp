// The Windows programs under Wine need a real X server and the Windows
// build; scripts/wine-e2e.sh provides both.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "tests/wine/Wine.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "the tests under Wine need an X server: run scripts/wine-e2e.sh, which starts Xvfb\n");
        return 1;
    }
    const std::string saver = wine::WindowsBinDir() + "/Quorvane.scr";
    if (access(saver.c_str(), R_OK) != 0) {
        std::fprintf(stderr, "no %s: build the Windows programs first (scripts/build-windows.sh)\n", saver.c_str());
        return 1;
    }
    return RUN_ALL_TESTS();
}
