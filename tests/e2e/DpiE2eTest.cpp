// The programs at the screen's DPI as a desktop sets it (Xft.dpi), on a real
// X server. CTest runs these with the other end-to-end tests (96 DPI) and
// again on large private servers at 120 and 192 DPI: QUORVANE_E2E_DPI names
// the DPI to set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/e2e/Desktop.h"

using namespace e2e;

namespace {

int dpi() {
    const char* set = std::getenv("QUORVANE_E2E_DPI");
    return set && *set ? std::atoi(set) : 96;
}

double devicePixels(double twips) { return twips * dpi() / 1440.0; }

// Sets the desktop's DPI for the programs started from now on, and takes it
// away again afterwards.
class DesktopDpi : public ::testing::Test {
protected:
    void SetUp() override {
        if (dpi() != 96) Sh("echo 'Xft.dpi: " + std::to_string(dpi()) + "' | xrdb -merge");
    }
    void TearDown() override {
        if (dpi() != 96) Sh("xrdb -remove");
    }
    std::string tag() const { return std::to_string(dpi()) + "dpi"; }
};

// The topmost row of the image where text shows at half its brightest or
// more, or -1. Line 0 climbs above the other lines and is the brightest in
// the lower half; a share of the brightest finds the same edge of its
// glyphs however far it has faded in.
int topmostTextRow(const Image& shot) {
    const auto ink = [](std::uint32_t p) { return Image::Red(p) + Image::Green(p) + Image::Blue(p); };
    int brightest = 0;
    for (const std::uint32_t p : shot.rgb) brightest = std::max(brightest, ink(p));
    if (brightest < 60) return -1;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (2 * ink(shot.Pixel(x, y)) >= brightest) return y;
    return -1;
}

}  // namespace

TEST_F(DesktopDpi, TheSaverCoversItsTwipsInDevicePixelsAndMovesThreeAPerTick) {
    const std::string drive = MakeTempDir();
    const std::string trace = drive + "/ticks";
    Program saver("Quorvane", {}, {{"QUORVANE_DRIVE_C", drive}, {"QUORVANE_TRACE_TICKS", trace}});
    const auto windows = WaitForWindows(saver.Pid(), 30);
    ASSERT_FALSE(windows.empty());
    const Geometry g = WindowGeometry(windows.front());
    // 12000 x 9000 twips: 1000 x 750 at 120 DPI, 1600 x 1200 at 192.
    EXPECT_EQ(g.width, std::lround(devicePixels(12000)));
    EXPECT_EQ(g.height, std::lround(devicePixels(9000)));

    // Two grabs of the window's middle while line 0
    // climbs through the lower half; the tick trace tells how many ticks lay
    // between them.
    const Geometry strip{g.x + g.width / 2 - 150, g.y, 300, g.height, true};
    const auto grab = [&](long long& before, long long& after) {
        before = MonotonicMicroseconds();
        Image image = GrabScreen(strip.x, strip.y, strip.width, strip.height);
        after = MonotonicMicroseconds();
        return image;
    };
    // The first grab once line 0 has climbed to 80 % of the height, the
    // second once it has come to 50 %.
    const auto grabWhenAt = [&](double share, long long& before, long long& after) {
        Image image;
        int row = -1;
        // A busy machine runs fewer ticks a second (a late tick is not made
        // up), and the line climbs as much slower.
        EXPECT_TRUE(WaitFor(60, "line 0 at " + std::to_string(share) + " of the height", [&] {
            image = grab(before, after);
            row = topmostTextRow(image);
            return row > 0 && row <= share * g.height;
        }, [&] { return "its top at row " + std::to_string(row); }, 0.001));
        return image;
    };
    long long aBefore = 0, aAfter = 0, bBefore = 0, bAfter = 0;
    const Image a = grabWhenAt(0.8, aBefore, aAfter);
    const Image b = grabWhenAt(0.5, bBefore, bAfter);
    Screenshot().SavePng(ShotPath("saver-" + tag() + ".png"));
    // Every tick up to the second grab is in the trace once a later one is.
    EXPECT_TRUE(WaitForTicks(trace, 1, 30, bAfter));
    Key(windows.front(), "shift");
    EXPECT_EQ(saver.Wait(30), 0);

    const int rowA = topmostTextRow(a), rowB = topmostTextRow(b);
    ASSERT_GT(rowA, 0);
    ASSERT_GT(rowB, 0);
    const auto ticks = Ticks(trace);
    const auto between = [&](long long from, long long to) {
        return std::count_if(ticks.begin(), ticks.end(), [&](long long t) { return from < t && t < to; });
    };
    // A screenshot shows the screen at some moment while it is taken.
    const double fewest = static_cast<double>(between(aAfter, bBefore));
    const double most = static_cast<double>(between(aBefore, bAfter));
    ASSERT_GT(fewest, 40);
    const double moved = rowA - rowB;
    std::printf("DPI %d: window %d x %d; line 0 from row %d to %d: %.0f pixels in %.0f to %.0f ticks, %.3f to %.3f a "
                "tick (grabs took %lld and %lld us)\n",
                dpi(), g.width, g.height, rowA, rowB, moved, fewest, most, moved / most, moved / fewest,
                aAfter - aBefore, bAfter - bBefore);
    // What a grab shows may lag the trace (the tick is traced as it starts,
    // the screen shows it once painted and once the server has drawn it, a
    // few ticks later on a busy machine), and the glyphs' edge may stand a
    // pixel off in either grab. A step of 3.75 (pixels that are logical ones
    // at 120 DPI) over the 75 ticks or more between the grabs is far outside.
    constexpr double kLagTicks = 3;
    EXPECT_GE(moved, 3.0 * (fewest - kLagTicks) - 2) << "less than 3 device pixels a tick";
    EXPECT_LE(moved, 3.0 * (most + kLagTicks) + 2) << "more than 3 device pixels a tick";
}

TEST_F(DesktopDpi, TheDialogIsItsTwipsInDevicePixelsWithTheSwatchInItsPlace) {
    const std::string drive = MakeTempDir();
    Program dialog("Quorvane", {"/c"}, {{"QUORVANE_DRIVE_C", drive}});
    const std::string window = WaitForWindow(dialog.Pid(), "Quorvane Setup", 30);
    ASSERT_FALSE(window.empty());
    // Placed and given the focus by the window manager.
    EXPECT_TRUE(WaitFor(30, "the dialog to have the focus", [&] { return HasFocus(window); }));
    const Geometry g = WindowGeometry(window);
    EXPECT_EQ(g.width, std::lround(devicePixels(5490)));
    EXPECT_EQ(g.height, std::lround(devicePixels(2520)));

    // The swatch shows the stored colour (the defaults, 255, 125, 80: no
    // settings file) in a black border; it stands in Frame2 at 120, 2040 and
    // is 1575 x 135. The screenshot once it is drawn.
    const auto swatchMiddle = [&](const Image& image) -> std::uint32_t {
        const int x = g.x + static_cast<int>(std::lround(devicePixels(2520 + 120 + 1575 / 2.0)));
        const int y = g.y + static_cast<int>(std::lround(devicePixels(120 + 2040 + 135 / 2.0)));
        return x < image.width && y < image.height ? image.Pixel(x, y) : 0;
    };
    Image shot;
    EXPECT_TRUE(WaitFor(30, "the swatch drawn", [&] { return swatchMiddle(shot = Screenshot()) == 0xFF7D50u; },
                        [&] { return "its middle " + std::to_string(swatchMiddle(shot)); }));
    shot.SavePng(ShotPath("dialog-" + tag() + ".png"));
    const std::uint32_t colour = swatchMiddle(shot);
    int left = g.width, top = g.height, right = -1, bottom = -1;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            if (shot.Pixel(g.x + x, g.y + y) == colour) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    std::printf("DPI %d: dialog %d x %d; swatch fill from (%d, %d) to (%d, %d), colour %06x\n", dpi(), g.width,
                g.height, left, top, right, bottom, colour);
    // Inside its one-pixel border.
    EXPECT_NEAR(left - 1, devicePixels(2520 + 120), 1.5);
    EXPECT_NEAR(top - 1, devicePixels(120 + 2040), 1.5);
    EXPECT_NEAR(right + 2, devicePixels(2520 + 120 + 1575), 1.5);
    EXPECT_NEAR(bottom + 2, devicePixels(120 + 2040 + 135), 1.5);
    CloseWindow(window);
    EXPECT_EQ(dialog.Wait(30), 0);
}
