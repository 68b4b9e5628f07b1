// Unit tests run the forms run time on Qt's offscreen platform.
#include <gtest/gtest.h>

#include "platform/testing/Testing.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    platform::testing::InitRunTime(argc, argv);
    return RUN_ALL_TESTS();
}
