// What the run time paints of its windowless labels: at their exact
// (fractional) places, only their text on the background, from a cache of
// their font and laid-out text that must draw exactly what laying the text
// out draws, and with a change of caption, font or colour in the next frame.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/testing/Testing.h"
#include "platform/Text.h"
#include "tests/RollView.h"

using platform::testing::GrabFrame;
using platform::testing::Image;

namespace {

// The brightness-weighted mean column of the frame's pixels.
double inkCentre(const Image& frame) {
    double sum = 0, weight = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) {
            const double v = Image::Green(frame.Pixel(x, y));
            sum += v * x;
            weight += v;
        }
    return weight > 0 ? sum / weight : -1;
}

double centreWithLeft(float left) {
    RollView view(200, 40);
    platform::Label& line = view.lines[0];
    line.SetCaption("Odrel");
    line.SetLeft(left);
    line.SetTop(10);
    return inkCentre(GrabFrame(view));
}

int inkPixels(const Image& frame) {
    int ink = 0;
    for (const std::uint32_t p : frame.rgb) ink += p != 0;
    return ink;
}

}  // namespace

// An auto-sized label takes the cached path; a fixed-size, left-aligned label
// wide enough for its text is drawn by laying the text out on every paint.
// Both must give the same pixels, at whole and at fractional places.
TEST(LabelPaint, CachedTextIsDrawnPixelForPixelAsLaidOutText) {
    for (const float left : {20.0f, 20.5f, 31.25f}) {
        for (const char* caption : {"Odrel", "For a free game to play, visit", "www.motocross-track.example", "\xc3\x84rger"}) {
            RollView cached(400, 40);
            cached.lines[0].SetCaption(caption);
            cached.lines[0].SetLeft(left);
            cached.lines[0].SetTop(10);
            cached.lines[0].SetForeColor(platform::RGB(200, 120, 40));

            RollView laidOut(400, 40, 20);
            laidOut.lines[0].SetCaption(caption);
            laidOut.lines[0].SetBounds(left, 10, 360, cached.lines[0].Height());
            laidOut.lines[0].SetForeColor(platform::RGB(200, 120, 40));

            const Image a = GrabFrame(cached);
            const Image b = GrabFrame(laidOut);
            SCOPED_TRACE(std::string(caption) + " at " + std::to_string(left));
            ASSERT_GT(inkPixels(a), 20);
            // The fixed-size label is clipped to its rectangle, which starts
            // at `left`; the auto-sized one is not. Every column from there on
            // must match.
            int differ = 0;
            for (int y = 0; y < a.height; ++y)
                for (int x = static_cast<int>(std::ceil(left)); x < a.width; ++x) differ += a.Pixel(x, y) != b.Pixel(x, y);
            EXPECT_EQ(differ, 0);
        }
    }
}

TEST(LabelPaint, ChangesOfCaptionFontAndColourShowInTheNextFrame) {
    RollView view(300, 40);
    platform::Label& line = view.lines[0];
    line.SetLeft(10);
    line.SetTop(5);
    line.SetCaption("Odrel");
    const Image first = GrabFrame(view);

    auto freshFrame = [](const std::string& caption, const platform::Font& font, platform::Long color) {
        RollView fresh(300, 40);
        fresh.lines[0].SetFont(font);
        fresh.lines[0].SetLeft(10);
        fresh.lines[0].SetTop(5);
        fresh.lines[0].SetCaption(caption);
        fresh.lines[0].SetForeColor(color);
        return GrabFrame(fresh);
    };

    line.SetCaption("Quorvane");
    const Image renamed = GrabFrame(view);
    EXPECT_NE(renamed.rgb, first.rgb);
    EXPECT_EQ(renamed.rgb, freshFrame("Quorvane", platform::Font{"MS Sans Serif", 12, true}, 0xFFFFFF).rgb);

    const platform::Font smaller{"MS Sans Serif", 8, false};
    line.SetFont(smaller);
    const Image refonted = GrabFrame(view);
    EXPECT_NE(refonted.rgb, renamed.rgb);
    EXPECT_EQ(refonted.rgb, freshFrame("Quorvane", smaller, 0xFFFFFF).rgb);

    line.SetForeColor(platform::RGB(0, 0, 255));
    const Image recoloured = GrabFrame(view);
    EXPECT_EQ(recoloured.rgb, freshFrame("Quorvane", smaller, platform::RGB(0, 0, 255)).rgb);
}


TEST(Painting, HalfPixelLeftIsDrawnAtItsPlace) {
    const double whole = centreWithLeft(50);
    const double half = centreWithLeft(50.5);
    const double next = centreWithLeft(51);
    ASSERT_GT(whole, 50);
    EXPECT_NEAR(next - whole, 1.0, 0.1);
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
            const bool inLabel = x >= 18 && x <= 22 + line.Width() && y >= 8 && y <= 12 + line.Height();
            if (Image::Green(p) > 0) {
                ++ink;
                EXPECT_TRUE(inLabel) << x << "," << y;
            }
        }
    EXPECT_GT(ink, 50);
}
