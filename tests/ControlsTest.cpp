// The run time's windowed controls on a small form of their own: tab order
// and focus, and the change and scroll events of a scroll bar.
#include <gtest/gtest.h>

#include "platform/CommandButton.h"
#include "platform/Form.h"
#include "platform/Frame.h"
#include "platform/HScrollBar.h"
#include "platform/RuntimeError.h"
#include "platform/testing/Testing.h"
#include "tests/TempDrive.h"
#include "platform/TextBox.h"

using namespace platform;
using namespace platform::testing;

namespace {

class ControlsForm : public Form {
public:
    ControlsForm() {
        SetScaleMode(ScaleMode::Pixels);
        SetClientSize(4500, 3000);
        frame.SetBounds(10, 10, 150, 100);
        inFrame.SetBounds(10, 30, 120, 20);
        onForm.SetBounds(170, 10, 100, 20);
        button.SetBounds(170, 40, 80, 25);
        bar.SetBounds(10, 120, 150, 17);
        bar.SetMax(100);
        bar.SetLargeChange(10);
        bar.OnChange([this] { ++changes; });
        bar.OnScroll([this] { ++scrolls; });
    }
    Frame frame{*this};
    TextBox inFrame{frame};
    TextBox onForm{*this};
    CommandButton button{*this};
    HScrollBar bar{*this};
    int changes = 0;
    int scrolls = 0;
};

ControlsForm& showForm() {
    ControlsForm& form = Load<ControlsForm>();
    form.Show();
    return form;
}

}  // namespace

TEST(Controls, TabIndexMovesAControlAndTabPassesOverWhatCannotTakeTheFocus) {
    TempDrive drive;
    ControlsForm& form = showForm();
    EXPECT_EQ(form.frame.TabIndex(), 0);
    EXPECT_EQ(form.inFrame.TabIndex(), 1);
    EXPECT_EQ(form.bar.TabIndex(), 4);
    form.button.SetTabIndex(1);  // the others from there move one place back
    EXPECT_EQ(form.frame.TabIndex(), 0);
    EXPECT_EQ(form.button.TabIndex(), 1);
    EXPECT_EQ(form.inFrame.TabIndex(), 2);
    EXPECT_EQ(form.onForm.TabIndex(), 3);
    EXPECT_EQ(form.bar.TabIndex(), 4);

    const std::vector<const Control*> order = {&form.button, &form.inFrame, &form.onForm, &form.bar};
    form.button.SetFocus();
    for (std::size_t step = 1; step <= 4; ++step) {
        PressKey(form, Key::Tab);
        EXPECT_EQ(FocusedControl(form), order[step % 4]) << "Tab " << step;
    }
    // Without a tab stop, disabled or hidden: passed over.
    for (const char* how : {"no tab stop", "disabled", "hidden"}) {
        SCOPED_TRACE(how);
        const std::string h = how;
        if (h == "no tab stop") form.onForm.SetTabStop(false);
        if (h == "disabled") form.onForm.SetEnabled(false);
        if (h == "hidden") form.onForm.SetVisible(false);
        form.inFrame.SetFocus();
        PressKey(form, Key::Tab);
        EXPECT_EQ(FocusedControl(form), &form.bar);
        form.onForm.SetTabStop(true);
        form.onForm.SetEnabled(true);
        form.onForm.SetVisible(true);
    }
    EXPECT_THROW(form.frame.SetFocus(), RuntimeError);
}

TEST(Controls, ScrollBarChangeAndScrollEvents) {
    TempDrive drive;
    ControlsForm& form = showForm();
    HScrollBar& bar = form.bar;
    // Set by code: Change inside the statement, only for a new value.
    bar.SetValue(50);
    EXPECT_EQ(form.changes, 1);
    bar.SetValue(50);
    EXPECT_EQ(form.changes, 1);
    EXPECT_THROW(bar.SetValue(101), RuntimeError);
    EXPECT_THROW(bar.SetValue(-1), RuntimeError);
    EXPECT_EQ(form.changes, 1);
    EXPECT_EQ(bar.Value(), 50);
    // A range that leaves the value outside moves it in, which is a change.
    bar.SetMax(40);
    EXPECT_EQ(bar.Value(), 40);
    EXPECT_EQ(form.changes, 2);
    bar.SetMax(100);
    EXPECT_EQ(form.changes, 2);

    // Arrows and the track: Change, never Scroll.
    ClickBar(bar, BarPart::RightArrow);
    ClickBar(bar, BarPart::TrackLeft);
    EXPECT_EQ(bar.Value(), 31);
    EXPECT_EQ(form.changes, 4);
    EXPECT_EQ(form.scrolls, 0);

    // Dragging: Scroll at every movement, one Change when let go elsewhere.
    PressThumb(bar);
    MoveThumb(bar, 20);
    MoveThumb(bar, 40);
    EXPECT_EQ(form.scrolls, 2);
    EXPECT_EQ(form.changes, 4);
    ReleaseThumb(bar);
    EXPECT_GT(bar.Value(), 31);
    EXPECT_EQ(form.changes, 5);
    // Dragged away and back to where it started: no Change.
    PressThumb(bar);
    MoveThumb(bar, 30);
    MoveThumb(bar, 0);
    ReleaseThumb(bar);
    EXPECT_EQ(form.scrolls, 4);
    EXPECT_EQ(form.changes, 5);

    EXPECT_THROW(bar.SetLargeChange(0), RuntimeError);
}

TEST(Controls, TextBoxHoldsNoLineBreak) {
    TempDrive drive;
    ControlsForm& form = showForm();
    const struct {
        std::string set;
        std::string held;
    } cases[] = {
        {"plain", "plain"},
        {"a\r\nb", "a b"},
        {"\r\r\n\n", "   "},
        {"caf\xC3\xA9\nline", "caf\xC3\xA9 line"},
        {"", ""},
    };
    for (const auto& c : cases) {
        form.onForm.SetText(c.set);
        EXPECT_EQ(form.onForm.Text(), c.held);
    }
    // Typed at the cursor, which setting the text puts at the start.
    form.onForm.SetText("end");
    TypeText(form.onForm, "the ");
    EXPECT_EQ(form.onForm.Text(), "the end");
}
