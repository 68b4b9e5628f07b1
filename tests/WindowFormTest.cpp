// The credits window of QuorvaneWindow, offscreen: its load, its roll and
// what the user can do to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/testing/Testing.h"
#include "tests/TempDrive.h"
#include "platform/Text.h"
#include "window/FrmMain.h"

using namespace platform;
using namespace platform::testing;
using window::FrmMain;

namespace {

// The designed view: 6855 x 1275 twips of client area; the design rectangle
// of line 0 is 6255 x 300 twips.
float pixels(float twips) { return twips / TwipsPerPixel(); }
const float kViewWidth = pixels(6855);
const float kViewHeight = pixels(1275);
const float kDesignWidth = pixels(6255);
const float kDesignHeight = pixels(300);

struct LineState {
    std::string caption;
    float left, top, width, height;
    Long color;
    bool visible;
    bool operator==(const LineState&) const = default;
};

std::vector<LineState> linesOf(const FrmMain& form) {
    std::vector<LineState> lines;
    for (int i = 0; i <= 6; ++i) {
        const Label& l = form.lblCredits[i];
        lines.push_back({l.Caption(), l.Left(), l.Top(), l.Width(), l.Height(), l.ForeColor(), l.Visible()});
    }
    return lines;
}

class CreditsWindow : public ::testing::Test {
protected:
    TempDrive drive_;

    // Starts the window as the run time starts a start-up form.
    FrmMain& start() {
        Deliver([] { Load<FrmMain>().Show(); });
        FrmMain* form = LoadedForm<FrmMain>();
        if (!form) throw std::runtime_error("the credits window did not load");
        return *form;
    }
};

}  // namespace

TEST_F(CreditsWindow, IsDesignedAsASmallPixelScaleWindow) {
    FrmMain& form = start();
    EXPECT_TRUE(form.Shown());
    EXPECT_EQ(form.Caption(), "Form1");
    EXPECT_EQ(form.BackColor(), 0) << "black from the load on";
    // At 96 dots per inch the designed client area is 457 x 85 pixels.
    EXPECT_EQ(kViewWidth, 457);
    EXPECT_EQ(kViewHeight, 85);
    EXPECT_EQ(form.ScaleWidth(), kViewWidth) << "pixel scale";
    EXPECT_EQ(form.ScaleHeight(), kViewHeight);
    EXPECT_FALSE(ProgramEnded());
}

TEST_F(CreditsWindow, LoadFillsTheWindowsOwnBuiltInSet) {
    FrmMain& form = start();
    const roll::CreditSet& set = form.CreditSet;
    EXPECT_EQ(set.LastLine, 6);
    EXPECT_EQ(set.CreditText[0], "Zentrillo");
    EXPECT_EQ(set.CreditText[1], "Credits..........");
    // Lines 2 to 4: a given and a family name, two full stops without spaces
    // around them, and an address under the reserved example domain.
    const std::regex contributor(R"([A-Z][a-z]+ [A-Z][a-z]+\.\.[a-z0-9._-]+@[a-z0-9-]+(\.[a-z0-9-]+)*\.example)");
    std::set<std::string> contributors;
    for (int i = 2; i <= 4; ++i) {
        EXPECT_TRUE(std::regex_match(set.CreditText[i].str(), contributor)) << i << ": " << set.CreditText[i];
        contributors.insert(set.CreditText[i]);
    }
    EXPECT_EQ(contributors.size(), 3u) << "three different contributors";
    for (int i = 5; i <= 20; ++i) EXPECT_EQ(set.CreditText[i], "") << i;
    EXPECT_EQ(set.MaxRed, 50);
    EXPECT_EQ(set.MaxGreen, 150);
    EXPECT_EQ(set.MaxBlue, 255);
    EXPECT_EQ(set.SectionFound, False);
}

TEST_F(CreditsWindow, LoadStacksTheLinesOnOneLeftEdgeBelowTheBottomEdge) {
    FrmMain& form = start();
    const float h = form.lblCredits[0].Height();
    ASSERT_GT(h, 0);
    // Every line was centred while it had the design width, so all share the
    // left edge ScaleWidth / 2 - 417 / 2, 20 pixels in the designed view,
    // and stacked on the design height before its text came.
    const float sharedLeft = static_cast<float>(kViewWidth / 2.0 - kDesignWidth / 2.0);
    EXPECT_EQ(sharedLeft, 20);
    std::set<float> widths;
    for (int i = 0; i <= 6; ++i) {
        const Label& line = form.lblCredits[i];
        SCOPED_TRACE("line " + std::to_string(i));
        EXPECT_EQ(line.Caption(), form.CreditSet.CreditText[i]);
        EXPECT_EQ(line.Left(), sharedLeft);
        EXPECT_EQ(line.Top(), kViewHeight + i * kDesignHeight);
        EXPECT_EQ(line.Height(), h) << "auto-size: one line of text in the line font";
        EXPECT_TRUE(line.Visible());
        EXPECT_EQ(line.ForeColor(), 0xFFFFFF) << "white until the first tick";
        widths.insert(line.Width());
    }
    // The texts are of different lengths; none of them is centred on its own.
    EXPECT_EQ(widths.size(), 6u) << "five texts of five widths, and the empty width";
    for (int i = 0; i <= 4; ++i) EXPECT_NE(2.0 * form.lblCredits[i].Left() + form.lblCredits[i].Width(), kViewWidth);
    // The two empty lines are there but have nothing to show.
    for (int i = 5; i <= 6; ++i) {
        EXPECT_EQ(form.lblCredits[i].Caption(), "");
        EXPECT_EQ(form.lblCredits[i].Width(), 0);
    }
    EXPECT_FALSE(form.lblCredits.Exists(7));
}

TEST_F(CreditsWindow, DesignedLineKeepsItsDesignRectangleUntilItsTextComes) {
    // The window as designed, before its load: line 0 is far wider than its
    // text "Label1" needs, and auto-size leaves it so until the text changes.
    FrmMain form;
    const Label& line = form.lblCredits[0];
    EXPECT_EQ(line.Caption(), "Label1");
    EXPECT_EQ(line.Left(), pixels(360));
    EXPECT_EQ(line.Top(), pixels(480));
    EXPECT_EQ(line.Width(), kDesignWidth);
    EXPECT_EQ(line.Height(), kDesignHeight);
    EXPECT_EQ(kDesignWidth, 417);
    EXPECT_EQ(kDesignHeight, 20);
    EXPECT_TRUE(line.AutoSize());
    EXPECT_EQ(line.ForeColor(), 0xFFFFFF);
    EXPECT_EQ(line.BackStyle(), BackStyle::Transparent);
    EXPECT_EQ(line.Alignment(), Alignment::Center);
    EXPECT_EQ(line.Font().Name, "MS Sans Serif");
    EXPECT_EQ(line.Font().Size, 12);
    EXPECT_TRUE(line.Font().Bold);
    EXPECT_FALSE(line.Font().Italic || line.Font().Underline || line.Font().Strikethrough);
    EXPECT_TRUE(line.Visible());
    EXPECT_FALSE(form.lblCredits.Exists(1));
}

TEST_F(CreditsWindow, LinesClimbOnePixelATickToTheBuiltInColourAtMidHeight) {
    // How a line fades by its height is the roll's (its tick table); the
    // window's own part is its step and its built-in colour. In a view of
    // even height a line at mid-height is in both fade zones and gets
    // exactly that colour.
    FrmMain& form = start();
    ResizeForm(form, 457, 100);
    ASSERT_EQ(form.ScaleHeight(), 100);
    Label& line = form.lblCredits[0];
    line.SetForeColor(0xFFFFFF);
    line.SetTop(50);
    Tick(form.Timer1);
    EXPECT_EQ(line.ForeColor(), RGB(50, 150, 255));
    EXPECT_EQ(line.Top(), 49) << "one pixel per tick";
    // What is painted: the text of that line has the colour.
    const Image frame = GrabFrame(form);
    int full = 0;
    for (int y = 0; y < frame.height; ++y)
        for (int x = 0; x < frame.width; ++x) full += frame.Pixel(x, y) == 0x3296FFu;  // 50, 150, 255
    EXPECT_GT(full, 0);
}

TEST_F(CreditsWindow, RollCyclesInTheDesignedView) {
    FrmMain& form = start();
    const float H = form.ScaleHeight();
    ASSERT_EQ(H, kViewHeight);
    const float h = form.lblCredits[0].Height();
    // One pixel per tick: a line climbs from the bottom edge until it is
    // wholly above the top edge, H + h ticks.
    const int cycle = static_cast<int>(H + h);
    const Label& first = form.lblCredits[0];
    for (int n = 1; n <= cycle; ++n) {
        Tick(form.Timer1);
        ASSERT_EQ(first.Top(), H - n) << "after tick " << n;
    }
    ASSERT_EQ(first.Top(), -h) << "the bottom edge at the top edge";
    // Line 0 is about to re-enter. The lines stacked after it (on the design
    // height, before their texts came) have climbed as far: each stands
    // cycle pixels above where the load put it.
    for (int i = 1; i <= 6; ++i) {
        const float top = H + i * kDesignHeight - cycle;
        EXPECT_EQ(form.lblCredits[i].Top(), top) << "line " << i;
    }
    // With a line height of 20 that is 25 px above the bottom edge for line 4,
    // 5 px above it for line 5 and 15 px below it for line 6.
    EXPECT_EQ(H - form.lblCredits[4].Top(), 5 + h);
    EXPECT_EQ(H - form.lblCredits[5].Top(), h - 15);
    EXPECT_EQ(H - form.lblCredits[6].Top(), h - 35);

    // The re-entry: line 0 goes back to the bottom edge, is judged there
    // (black) and moves one pixel up; nothing else changes its way.
    Tick(form.Timer1);
    EXPECT_EQ(first.Top(), H - 1);
    EXPECT_EQ(first.ForeColor(), 0);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(form.lblCredits[i].Top(), H + i * kDesignHeight - cycle - 1) << i;
    EXPECT_EQ(first.Top() - form.lblCredits[4].Top(), H + h - 4 * kDesignHeight) << "from line 4 back to line 0";

    // Once every line has re-entered, all of them run the same cycle: the
    // whole roll, places and colours, repeats every H + h ticks.
    Tick(form.Timer1, 3 * cycle);
    const auto settled = linesOf(form);
    for (const auto& line : settled) {
        EXPECT_GE(line.top, -h);
        EXPECT_LT(line.top, H);
    }
    Tick(form.Timer1, cycle - 1);
    EXPECT_NE(linesOf(form), settled);
    Tick(form.Timer1);
    EXPECT_EQ(linesOf(form), settled);
    EXPECT_FALSE(ProgramEnded());
}

TEST_F(CreditsWindow, PaintedLinesShareTheLeftEdge) {
    FrmMain& form = start();
    const int H = static_cast<int>(form.ScaleHeight());
    const int h = static_cast<int>(form.lblCredits[0].Height());
    Tick(form.Timer1, 110);
    const Image frame = GrabFrame(form);
    ASSERT_EQ(frame.width, 457);
    ASSERT_EQ(frame.height, H);
    auto leftmostLit = [&](int fromRow, int toRow) {
        int leftmost = frame.width;
        for (int y = std::max(fromRow, 0); y < std::min(toRow, frame.height); ++y)
            for (int x = 0; x < leftmost; ++x)
                if (frame.Pixel(x, y) != 0) leftmost = x;
        return leftmost;
    };
    // Nothing is painted left of the shared edge, 20 px in.
    EXPECT_GE(leftmostLit(0, H), 20);
    // Each text line wholly inside the view and not black starts at that edge
    // (within the side bearing of its first letter).
    int seen = 0;
    for (int i = 0; i <= 4; ++i) {
        const Label& line = form.lblCredits[i];
        const int top = static_cast<int>(line.Top());
        if (top < 0 || top + h > H || line.ForeColor() == 0) continue;
        ++seen;
        const int left = leftmostLit(top + 2, top + h - 2);
        EXPECT_GE(left, 20) << "line " << i;
        EXPECT_LE(left, 23) << "line " << i;
    }
    EXPECT_GE(seen, 3);
}

TEST_F(CreditsWindow, ResizingNeitherMovesNorRestartsTheRoll) {
    const struct {
        int width, height;
    } sizes[] = {{600, 200}, {300, 40}, {457, 84}, {1024, 700}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
        ResetProgram();
        FrmMain& form = start();
        Tick(form.Timer1, 40);
        const auto before = linesOf(form);
        ResizeForm(form, size.width, size.height);
        ASSERT_EQ(form.ScaleWidth(), size.width);
        ASSERT_EQ(form.ScaleHeight(), size.height);
        EXPECT_EQ(linesOf(form), before) << "the resize itself changes no line";
        Tick(form.Timer1);
        for (int i = 0; i <= 6; ++i) {
            EXPECT_EQ(form.lblCredits[i].Top(), before[i].top - 1) << i;
            EXPECT_EQ(form.lblCredits[i].Left(), before[i].left) << i;
        }
        // A line that leaves at the top now returns to the new bottom edge.
        const Label& first = form.lblCredits[0];
        while (first.Top() > -first.Height()) Tick(form.Timer1);
        Tick(form.Timer1);
        EXPECT_EQ(first.Top(), size.height - 1);
        EXPECT_EQ(first.ForeColor(), 0);
        EXPECT_FALSE(ProgramEnded());
    }
}

TEST_F(CreditsWindow, ViewWithoutHeightKeepsTheRollGoing) {
    // Minimising the window, or dragging its frame until the client area has
    // no height, leaves a view of height 0 while the ticks go on.
    FrmMain& form = start();
    Tick(form.Timer1, 30);
    ResizeForm(form, 457, 0);
    ASSERT_EQ(form.ScaleHeight(), 0);
    Tick(form.Timer1, 300);
    EXPECT_FALSE(ProgramEnded());
    EXPECT_EQ(UntrappedError(), "");
    // Every line has wrapped to the bottom edge, now the top edge, at least
    // once and climbs from there.
    for (int i = 0; i <= 6; ++i) EXPECT_LT(form.lblCredits[i].Top(), 0) << i;
    ResizeForm(form, 457, 85);
    const Label& first = form.lblCredits[0];
    while (first.Top() > -first.Height()) Tick(form.Timer1);
    Tick(form.Timer1);
    EXPECT_EQ(first.Top(), 84) << "back in the designed view, lines return to its bottom edge";
    EXPECT_FALSE(ProgramEnded());
}

TEST_F(CreditsWindow, KeysAndClicksChangeNothing) {
    FrmMain& form = start();
    Tick(form.Timer1, 50);  // line 0 in mid-view, under the clicks below
    const int keys[] = {Key::Escape, Key::Enter, Key::Space, Key::A,     Key::Z,       Key::F4,
                        Key::Left,   Key::Right, Key::Tab,   Key::Shift, Key::Control, Key::Alt};
    const struct {
        int button, x, y;
    } clicks[] = {
        {Button::Left, 30, 40},  {Button::Right, 30, 40}, {Button::Middle, 30, 40},
        {Button::Left, 2, 2},    {Button::Right, 450, 80},
    };
    // ProcessEvents also runs the form's own timer once its 1/64 s has come,
    // as it does on a loaded machine between two presses: the roll is held
    // still while the keys and clicks go in, and moved by Tick alone.
    form.Timer1.SetEnabled(false);
    const auto before = linesOf(form);
    for (int key : keys) {
        PressKey(form, key);
        ProcessEvents();
        EXPECT_FALSE(ProgramEnded()) << "key " << key;
        EXPECT_EQ(linesOf(form), before) << "key " << key;
    }
    for (const auto& c : clicks) {
        PressMouse(form, c.button, c.x, c.y);
        ProcessEvents();
        EXPECT_FALSE(ProgramEnded()) << "button " << c.button;
        EXPECT_EQ(linesOf(form), before) << "button " << c.button;
    }
    EXPECT_EQ(LoadedForm<FrmMain>(), &form);
    EXPECT_TRUE(form.Shown());
    EXPECT_FALSE(form.Timer1.Enabled()) << "a key or a click started the timer";
    form.Timer1.SetEnabled(true);
    Tick(form.Timer1);
    EXPECT_EQ(form.lblCredits[0].Top(), before[0].top - 1) << "the roll goes on";
}
