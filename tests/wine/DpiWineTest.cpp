// Under Wine at 120 dots per inch: the programs are DPI-aware, so the
// designs in twips become device pixels at that DPI (12 twips a pixel).
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/e2e/Desktop.h"
#include "tests/wine/Wine.h"

using namespace e2e;

namespace {

// The prefix's screen DPI, which programs started afterwards read; back at
// 96 when the test ends.
class DpiWine : public ::testing::Test {
protected:
    static void logPixels(int dpi) {
        ASSERT_EQ(std::system(("wine reg add 'HKCU\\Control Panel\\Desktop' /v LogPixels /t REG_DWORD /d " +
                               std::to_string(dpi) + " /f >/dev/null 2>&1")
                                  .c_str()),
                  0);
    }
    void SetUp() override { logPixels(120); }
    void TearDown() override { logPixels(96); }
};

}  // namespace

TEST_F(DpiWine, TwipsBecomeDevicePixelsAt120Dpi) {
    {
        wine::Program saver("Quorvane.scr", {"/s"});
        const std::string window = wine::WaitForWindow(saver, "Form1", 60);
        ASSERT_FALSE(window.empty());
        const Geometry g = WindowGeometry(window);
        EXPECT_EQ(g.width, 1000) << "12000 twips";
        EXPECT_EQ(g.height, 750) << "9000 twips";
        Key(window, "a");
        EXPECT_EQ(saver.Wait(60), 0);
    }
    wine::Program dialog("Quorvane.scr", {"/c"});
    const std::string window = wine::WaitForWindow(dialog, "Quorvane Setup", 60);
    ASSERT_FALSE(window.empty());
    const Geometry g = WindowGeometry(window);
    EXPECT_EQ(g.width, 458) << "5490 twips";
    EXPECT_EQ(g.height, 210) << "2520 twips";
    CloseWindow(window);
    EXPECT_EQ(dialog.Wait(60), 0);
}
