// A label's line of text is measured as it is drawn: a TAB is one blank in
// both, and a line of any length is as wide as the sum of its characters'
// advances and drawn by the stretch a window shows, in its right place.
#include <gtest/gtest.h>

#include <string>

#include "platform/Text.h"
#include "platform/testing/Testing.h"
#include "tests/RollView.h"

using platform::testing::GrabFrame;
using platform::testing::Image;

namespace {

std::string repeated(const std::string& piece, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += piece;
    return text;
}

std::string tabsAsBlanks(std::string text) {
    for (char& c : text)
        if (c == '\t') c = ' ';
    return text;
}

// The frame of a 300 × 40 roll view showing one line at (left, 10).
Image frameOf(const std::string& caption, float left, float* width = nullptr) {
    RollView view(300, 40);
    platform::Label& line = view.lines[0];
    line.SetCaption(caption);
    line.SetLeft(left);
    line.SetTop(10);
    line.SetForeColor(platform::RGB(255, 200, 100));
    if (width) *width = line.Width();
    return GrabFrame(view);
}

// Columns of the frame that hold ink: first and last (-1 when none).
std::pair<int, int> inkColumns(const Image& frame) {
    int first = -1, last = -1;
    for (int x = 0; x < frame.width; ++x)
        for (int y = 0; y < frame.height; ++y)
            if (frame.Pixel(x, y) != 0) {
                if (first < 0) first = x;
                last = x;
                break;
            }
    return {first, last};
}

}  // namespace

// Measured with TABs as blanks and drawn with them expanded to tab stops, a
// line was cut off or stood off-centre. Now it is the line with blanks, in
// width and in every pixel, and its ink stays inside its width.
TEST(LineText, ATabIsMeasuredAndDrawnAsOneBlank) {
    const std::string cases[] = {"Name\tValue", "\tLeading", "Trailing\t", "a\t\tb", "&Key\tand &&\tmore",
                                 repeated("Long\tline, ", 5000)};
    for (const std::string& caption : cases) {
        SCOPED_TRACE(caption.substr(0, 24));
        float withTabs = 0, withBlanks = 0;
        const Image tabs = frameOf(caption, 20, &withTabs);
        const Image blanks = frameOf(tabsAsBlanks(caption), 20, &withBlanks);
        EXPECT_EQ(withTabs, withBlanks);
        EXPECT_EQ(tabs.rgb, blanks.rgb) << "drawn otherwise than measured";
        const auto [first, last] = inkColumns(tabs);
        ASSERT_GE(first, 0) << "nothing drawn";
        EXPECT_GE(first, 20 - 2);
        if (withTabs < 250) {
            EXPECT_LE(last, 20 + static_cast<int>(withTabs) + 2) << "ink beyond the width";
        }
    }
}

// A long line's width is the sum of its characters' advances: doubling the
// text doubles it (to the rounding of a pixel), and it agrees with the width
// of the same text laid out whole just below the length where that stops
// (kerning aside: within half a percent).
TEST(LineText, ALongLineIsAsWideAsTheSumOfItsCharacters) {
    const std::string piece = "Credit line, caf\xc3\xa9 & more ";
    RollView view(300, 40);
    platform::Label& line = view.lines[0];
    auto widthOf = [&](std::size_t copies) {
        std::string text;
        for (std::size_t i = 0; i < copies; ++i) text += piece;
        line.SetCaption(text);
        return static_cast<double>(line.Width());
    };
    const double one = widthOf(400), two = widthOf(800), four = widthOf(1600);
    EXPECT_NEAR(two, 2 * one, 1.0);
    EXPECT_NEAR(four, 2 * two, 1.0);
    // 4,000 bytes are laid out whole; 4,200 are summed.
    const double laidOut = widthOf(4000 / piece.size()) / (4000 / piece.size());
    const double summed = widthOf(4200 / piece.size()) / (4200 / piece.size());
    EXPECT_NEAR(summed / laidOut, 1.0, 0.005);
}

// Drawn by the stretch that meets the window, a long line must sit where the
// sum of the advances puts it: moved left by a few whole pixels, the frame is
// the same frame moved, whichever characters the stretch starts with.
TEST(LineText, ALongLineDrawsTheSameStretchWhereverTheWindowCutsIt) {
    const std::string text = repeated("Odrel 12345 Quorvane, ", 200000);
    for (const float left : {-4000.0f, -123456.5f, -1000000.25f}) {
        for (const int shift : {1, 7, 50, 133}) {
            SCOPED_TRACE(std::to_string(left) + " moved by " + std::to_string(shift));
            const Image at = frameOf(text, left);
            const Image moved = frameOf(text, left - static_cast<float>(shift));
            ASSERT_EQ(at.width, moved.width);
            int differing = 0, ink = 0;
            for (int y = 0; y < at.height; ++y)
                for (int x = 0; x + shift < at.width; ++x) {
                    differing += at.Pixel(x + shift, y) != moved.Pixel(x, y);
                    ink += moved.Pixel(x, y) != 0;
                }
            EXPECT_GT(ink, 500) << "no text in the window";
            EXPECT_EQ(differing, 0);
        }
    }
}

// Where the window cuts a line far to the right of its start, it shows the
// characters there: a line of one character and a different one in its
// middle shows the different one where the first part's width puts it.
TEST(LineText, ALongLineShowsTheCharactersThatStandInTheWindow) {
    const std::string head = repeated("x", 300000);
    float headWidth = 0;
    frameOf(head, 0, &headWidth);
    const std::string text = head + "HHHHHHHHHH" + repeated("x", 300000);
    // "H" is wider and taller than "x": the columns with ink in the top rows
    // of the line are those of the Hs.
    const Image frame = frameOf(text, 100 - headWidth);
    int first = -1, last = -1;
    for (int x = 0; x < frame.width; ++x)
        for (int y = 10; y < 14; ++y)
            if (frame.Pixel(x, y) != 0) {
                if (first < 0) first = x;
                last = x;
            }
    ASSERT_GE(first, 0) << "the Hs are not in the window";
    EXPECT_NEAR(first, 100, 3);
    EXPECT_GT(last - first, 60) << "ten Hs";
    EXPECT_LT(last - first, 160) << "ten Hs";
}
