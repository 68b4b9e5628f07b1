// The roll: layout of the lines and the scroll-and-fade tick.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/RuntimeError.h"
#include "platform/testing/Testing.h"
#include "platform/Text.h"
#include "roll/CreditRoll.h"
#include "tests/RollView.h"

using platform::Label;

namespace {

// Drives roll::CreditRoll against a RollView, a view of chosen size that holds the labels and the
// credit set, and checks tops, lefts and colours exactly. The StepRoll tests place lines by hand
// and run the tick; a table helper does this for one line, and the other tests set up special
// heights, maxima or several lines. The RollLayout tests follow the order the roll needs: build
// the lines, assign the texts, then restart. The last test checks how a label measures ampersands,
// since centring depends on the width.
constexpr platform::Long kUnchanged = 0x123456;

// One tick on one line: the top it starts from, the colour it must get and the top it must end at.
// In a view of height 600, top 450 is halfway through the fade-in, so the maxima become 127.5,
// 62.5 and 40. Rounding halves to even gives 128, 62 and 40, packed as 128 + 62 * 256 + 40 * 65536
// = 2637440.
struct TickCase {
    float top;
    platform::Long color;  // kUnchanged: the tick gives no new colour
    float after;
};

// One line of height 20, maxima 255, 125, 80, step 3.
void runTickTable(int viewHeight, const std::vector<TickCase>& cases) {
    RollView view(800, viewHeight, 20);
    view.set.LastLine = 0;
    view.set.MaxRed = 255;
    view.set.MaxGreen = 125;
    view.set.MaxBlue = 80;
    roll::CreditRoll roll(view, view.lines, 3);
    // The expected colours are worked out from this height, so with another one the rows would
    // mean nothing.
    ASSERT_EQ(view.ScaleHeight(), static_cast<float>(viewHeight));
    Label& line = view.lines[0];
    for (const auto& c : cases) {
        line.SetTop(c.top);
        // Reset before each tick, so that a tick which sets no colour leaves this marker to be
        // seen and not the colour of the previous row.
        line.SetForeColor(kUnchanged);
        roll.StepRoll(view.set);
        EXPECT_EQ(line.ForeColor(), c.color) << "H " << viewHeight << ", t " << c.top;
        EXPECT_EQ(line.Top(), c.after) << "H " << viewHeight << ", t " << c.top;
    }
}

}  // namespace

TEST(StepRoll, WorkedExample) {
    // The rows fit a wrap that comes before the colour and the move: from -22 the bottom edge is
    // at -2, so the line goes to 600, is black there and moves on to 597. From -19 the bottom edge
    // is still at 1, so the line moves to -22 and has to wait for a later tick to wrap.
    runTickTable(600, {
                          {450, 2637440, 447},      // halves to even: 128, 62, 40
                          {597, 65795, 594},        // 3, 1, 1
                          {600, 0, 597},            // bottom edge: black
                          {300, 5275135, 297},      // mid-height, both zones: the maxima
                          {200, 3494826, 197},      // 170, 83, 53
                          {0, 0, -3},               // top edge: black
                          {-19, kUnchanged, -22},   // partly above the top: keeps its colour
                          {-22, 0, 597},            // wholly above: wraps, black
                          {650, kUnchanged, 647},   // below the bottom edge
                          {-20, 0, 597},            // bottom edge exactly at the top edge wraps
                      });
}

TEST(StepRoll, OddHeightHasNoPointInBothZones) {
    // Half of 601 is 300.5, so a whole-pixel top lies in one zone or the other. From 300 the
    // quotient is 300 / 300.5, from 301 it is (601 - 301) / 300.5, the same; 255 times that is
    // about 254.6, which rounds back to 255.
    runTickTable(601, {
                          {300, 5275135, 297},  // fade-out only: 300 / 300.5 of the maxima
                          {301, 5275135, 298},  // fade-in only: the same quotient
                          {601, 0, 598},
                      });
}

TEST(StepRoll, LineOfHeightZeroWrapsAtTheTopEdge) {
    RollView view(100, 90, 0);
    view.set.LastLine = 0;
    view.set.MaxRed = 200;
    roll::CreditRoll roll(view, view.lines, 3);
    // Without height the bottom edge equals the top, so a line at 0 is already gone: it wraps to
    // 90 and the step takes it to 87. A wrap that waited for a bottom edge below 0 would leave it
    // at -3.
    view.lines[0].SetTop(0);
    roll.StepRoll(view.set);
    EXPECT_EQ(view.lines[0].Top(), 87);
    EXPECT_EQ(view.lines[0].ForeColor(), 0);
}

TEST(StepRoll, ViewWithoutHeightKeepsRunningAndLinesAtZeroAreBlack) {
    RollView view(100, 0, 20);
    ASSERT_EQ(view.ScaleHeight(), 0);
    view.set.LastLine = 0;
    view.set.MaxRed = 255;
    view.set.MaxGreen = 125;
    view.set.MaxBlue = 80;
    roll::CreditRoll roll(view, view.lines, 3);
    Label& line = view.lines[0];
    line.SetTop(0);
    line.SetForeColor(kUnchanged);
    for (int i = 0; i < 30; ++i) {
        // The fade zones have length 0 here, so a quotient taken directly at top 0 would be 0 / 0.
        // Thirty ticks come back to that point several times: seven steps take the line from 0 to
        // -21, and the next tick wraps it.
        ASSERT_NO_THROW(roll.StepRoll(view.set));
        if (line.Top() == 0) {
            EXPECT_EQ(line.ForeColor(), 0);
        }
    }
    // The marker colour must be gone by now, which shows that a tick did paint the line black and
    // did not merely skip it.
    EXPECT_EQ(line.ForeColor(), 0);
}

TEST(StepRoll, MaximaOutsideTheColourRangeAreClamped) {
    RollView view(100, 600, 20);
    view.set.LastLine = 0;
    view.set.MaxRed = 300;
    view.set.MaxGreen = -50;
    view.set.MaxBlue = 32767;
    roll::CreditRoll roll(view, view.lines, 3);
    // At top 300 of 600 the quotient is 1, so the colour shows the clamped maxima themselves: 300
    // becomes 255, -50 becomes 0 and 32767 becomes 255.
    view.lines[0].SetTop(300);
    roll.StepRoll(view.set);
    EXPECT_EQ(view.lines[0].ForeColor(), platform::RGB(255, 0, 255));
}

TEST(StepRoll, LinesCycleOnTheirOwnInIndexOrder) {
    RollView view(100, 90, 20);
    view.set.LastLine = 2;
    roll::CreditRoll roll(view, view.lines, 3);
    roll.BuildRoll(view.set);
    // Line 0 right at the wrap, line 1 just below it and line 2 below the view.
    view.lines[0].SetTop(-20);
    view.lines[1].SetTop(-19);
    view.lines[2].SetTop(95);
    roll.StepRoll(view.set);
    EXPECT_EQ(view.lines[0].Top(), 87);
    EXPECT_EQ(view.lines[1].Top(), -22);
    EXPECT_EQ(view.lines[2].Top(), 92);
}

TEST(RollLayout, BuildStacksCopiesOfTheDesignLineBelowTheBottomEdge) {
    RollView view(800, 600);
    view.set.LastLine = 6;
    roll::ApplyDefaults(view.set);
    roll::CreditRoll roll(view, view.lines, 3);
    const float h = view.lines[0].Height();
    const float w = view.lines[0].Width();
    ASSERT_GT(h, 0);
    roll.BuildRoll(view.set);
    for (int i = 0; i <= 6; ++i) {
        const Label& line = view.lines[i];
        EXPECT_EQ(line.Top(), 600 + i * h) << i;
        EXPECT_EQ(line.Left(), static_cast<float>(400.0 - w / 2.0)) << i;
        EXPECT_EQ(line.Caption(), "Label1");
        EXPECT_EQ(line.ForeColor(), 0xFFFFFF);
        EXPECT_TRUE(line.Visible());
    }
    // Texts come afterwards: each line fits its text and keeps the shared left edge.
    roll.AssignTexts(view.set);
    for (int i = 0; i <= 6; ++i) {
        EXPECT_EQ(view.lines[i].Caption(), view.set.CreditText[i]);
        EXPECT_EQ(view.lines[i].Left(), view.lines[0].Left());
    }
    // Guards the check on the left edges: with texts of equal width, centring each line would give
    // equal lefts too.
    EXPECT_NE(view.lines[3].Width(), view.lines[0].Width());
    // Building twice would create existing elements.
    try {
        roll.BuildRoll(view.set);
        ADD_FAILURE() << "a second build created the elements again";
    } catch (const platform::RuntimeError& e) {
        EXPECT_EQ(e.Number(), platform::Err::ObjectAlreadyLoaded);
    }
}

TEST(RollLayout, RestartCentresEachLineOnItsOwnWidth) {
    for (const int width : {800, 801}) {
        RollView view(width, 600);
        view.set.LastLine = 6;
        roll::ApplyDefaults(view.set);
        view.set.CreditText[5] = "";
        roll::CreditRoll roll(view, view.lines, 3);
        roll.BuildRoll(view.set);
        roll.AssignTexts(view.set);
        for (int i = 0; i <= 6; ++i) view.lines[i].SetTop(100 + 7 * i);  // somewhere mid-window
        view.lines[2].SetForeColor(0x00FF00);
        roll.RestartRoll(view.set);
        float top = 600;
        bool halfPixel = false;
        for (int i = 0; i <= 6; ++i) {
            const Label& line = view.lines[i];
            EXPECT_EQ(line.Top(), top) << i;
            EXPECT_EQ(2.0 * line.Left() + line.Width(), width) << i;  // centred, halves kept
            halfPixel = halfPixel || line.Left() != std::floor(line.Left());
            top += line.Height();
        }
        EXPECT_TRUE(halfPixel) << "some line of odd width difference should stand on a half pixel";
        EXPECT_EQ(view.lines[2].ForeColor(), 0x00FF00) << "a restart keeps the colours";
        EXPECT_EQ(view.lines[5].Width(), 0) << "an empty line has no width";
        EXPECT_EQ(view.lines[5].Height(), view.lines[0].Height()) << "and the height of one line";
    }
}

TEST(RollLayout, EdgeViews) {
    RollView narrow(100, 0);
    narrow.set.LastLine = 6;
    roll::ApplyDefaults(narrow.set);
    roll::CreditRoll roll(narrow, narrow.lines, 3);
    roll.BuildRoll(narrow.set);
    roll.AssignTexts(narrow.set);
    roll.RestartRoll(narrow.set);
    EXPECT_EQ(narrow.lines[0].Top(), 0);
    EXPECT_EQ(narrow.lines[1].Top(), narrow.lines[0].Height());
    // Centring does not stop at 0: a text 140 wide in this view of 100 would get left -20.
    EXPECT_LT(narrow.lines[3].Left(), 0) << "a text wider than the view starts left of it";
}

TEST(Labels, AccessKeyMarkerIsNotMeasured) {
    RollView view(400, 100);
    Label& line = view.lines[0];
    line.SetCaption("Odrel");
    const float plain = line.Width();
    line.SetCaption("&Odrel");
    // A single ampersand marks the access key and is not drawn, so counting it would shift a
    // centred line. Doubled, it is drawn as one ampersand, so the width has to grow.
    EXPECT_EQ(line.Width(), plain);
    line.SetCaption("Odrel&&");
    EXPECT_GT(line.Width(), plain);
}
