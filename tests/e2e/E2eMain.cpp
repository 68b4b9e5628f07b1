// End-to-end tests need a real X server; the test script provides one.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    const char* display = std::getenv("DISPLAY");
    if ((!display || !*display) && !::testing::GTEST_FLAG(list_tests)) {
        std::fprintf(stderr, "end-to-end tests need an X server: run scripts/test.sh, which starts Xvfb\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
