// What the run time paints: labels at their exact (fractional) places.
#include <gtest/gtest.h>

#include "platform/testing/Testing.h"
#include "platform/Text.h"
#include "tests/RollView.h"

using platform::testing::GrabFrame;
using platform::testing::Image;

namespace {

// The brightness-weighted mean column of the frame's pixels.
double inkCentre(const Image& frame) {
    // Green alone serves as the brightness. With equal ink in columns 10 and 11 the result is
    // 10.5, so a shift smaller than a pixel shows up in the mean.
    double sum = 0, weight = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const double v = Image::Green(frame.Pixel(x, y));
            sum += v * x;
            weight += v;
        }
    // A frame without ink gives -1, which no real column can be.
    return weight > 0 ? sum / weight : -1;
}

// Each call builds a fresh view, so two results differ only by `left`.
double centreWithLeft(float left) {
    RollView view(200, 40);
    platform::Label& line = view.lines[0];
    line.SetCaption("Odrel");
    line.SetLeft(left);
    line.SetTop(10);
    return inkCentre(GrabFrame(view));
}

}  // namespace

TEST(Painting, HalfPixelLeftIsDrawnAtItsPlace) {
    const double whole = centreWithLeft(50);
    const double half = centreWithLeft(50.5);
    const double next = centreWithLeft(51);
    // Also stops the test when nothing was drawn, since the centre is then -1.
    ASSERT_GT(whole, 50);
    EXPECT_NEAR(next - whole, 1.0, 0.1);
    // A left rounded to whole pixels would give a difference near 0 or 1, both outside 0.3 to 0.7.
    EXPECT_NEAR(half - whole, 0.5, 0.2);
}

TEST(Painting, OnlyTheTextIsDrawnOnTheBackground) {
    RollView view(200, 40);
    platform::Label& line = view.lines[0];
    line.SetCaption("Odrel");
    line.SetLeft(20);
    line.SetTop(10);
    line.SetForeColor(platform::RGB(0, 200, 0));
    const Image frame = GrabFrame(view);
    int ink = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const auto p = frame.Pixel(x, y);
            EXPECT_EQ(Image::Red(p), 0);
            EXPECT_EQ(Image::Blue(p), 0);
            // Two pixels of slack on each side let glyph edges spill a little over the label's
            // box.
            const bool inLabel = x >= 18 && x <= 22 + line.Width() && y >= 8 && y <= 12 + line.Height();
            if (Image::Green(p) > 0) {
                ++ink;
                EXPECT_TRUE(inLabel) << x << "," << y;
            }
        }
    // A blank frame would pass every check in the loop, so a minimum of ink is required.
    EXPECT_GT(ink, 50);
}
