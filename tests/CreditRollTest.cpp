// The roll: layout of the lines and the scroll-and-fade tick.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/RuntimeError.h"
#include "platform/testing/Testing.h"
#include "platform/Text.h"
#include "roll/CreditRoll.h"
#include "tests/RollView.h"

using platform::Label;

namespace {

constexpr platform::Long kUnchanged = 0x123456;

}  // namespace

// One tick of one line, step 3: the line at `top` in a view `height` high
// gets the colour and then stands at `after`. Unless a row says otherwise the
// line is 20 high and the maxima are 255, 125, 80.
TEST(StepRoll, OneTickWrapsFadesAndMoves) {
    const struct Row {
        const char* what;
        int height;
        float top;
        platform::Long color;  // kUnchanged: the tick gives no new colour
        float after;
        float lineHeight = 20;
        int red = 255, green = 125, blue = 80;
    } rows[] = {
        {"halves to even: 128, 62, 40", 600, 450, 2637440, 447},
        {"3, 1, 1", 600, 597, 65795, 594},
        {"bottom edge: black", 600, 600, 0, 597},
        {"mid-height, both zones: the maxima", 600, 300, 5275135, 297},
        {"170, 83, 53", 600, 200, 3494826, 197},
        {"top edge: black", 600, 0, 0, -3},
        {"partly above the top: keeps its colour", 600, -19, kUnchanged, -22},
        {"wholly above: wraps, black", 600, -22, 0, 597},
        {"below the bottom edge", 600, 650, kUnchanged, 647},
        {"bottom edge exactly at the top edge wraps", 600, -20, 0, 597},
        {"odd height, fade-out only: 300 / 300.5 of the maxima", 601, 300, 5275135, 297},
        {"odd height, fade-in only: the same quotient", 601, 301, 5275135, 298},
        {"odd height, bottom edge", 601, 601, 0, 598},
        {"a line of height 0 wraps at the top edge", 90, 0, 0, 87, 0, 200, 0, 0},
        {"maxima outside the colour range are clamped", 600, 300, platform::RGB(255, 0, 255), 297, 20, 300, -50,
         32767},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.what) + ": H " + std::to_string(r.height) + ", t " + std::to_string(r.top));
        RollView view(800, r.height, r.lineHeight);
        view.set.LastLine = 0;
        view.set.MaxRed = static_cast<platform::Integer>(r.red);
        view.set.MaxGreen = static_cast<platform::Integer>(r.green);
        view.set.MaxBlue = static_cast<platform::Integer>(r.blue);
        roll::CreditRoll roll(view, view.lines, 3);
        ASSERT_EQ(view.ScaleHeight(), static_cast<float>(r.height));
        Label& line = view.lines[0];
        line.SetTop(r.top);
        line.SetForeColor(kUnchanged);
        roll.StepRoll(view.set);
        EXPECT_EQ(line.ForeColor(), r.color);
        EXPECT_EQ(line.Top(), r.after);
    }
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
        ASSERT_NO_THROW(roll.StepRoll(view.set));
        if (line.Top() == 0) {
            EXPECT_EQ(line.ForeColor(), 0);
        }
    }
    EXPECT_EQ(line.ForeColor(), 0);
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
    EXPECT_LT(narrow.lines[3].Left(), 0) << "a text wider than the view starts left of it";
}

TEST(Labels, AccessKeyMarkerIsNotMeasured) {
    RollView view(400, 100);
    Label& line = view.lines[0];
    line.SetCaption("Odrel");
    const float plain = line.Width();
    line.SetCaption("&Odrel");
    EXPECT_EQ(line.Width(), plain);
    line.SetCaption("Odrel&&");
    EXPECT_GT(line.Width(), plain);
}
