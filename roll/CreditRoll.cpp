#include "roll/CreditRoll.h"

#include "platform/Text.h"

namespace roll {

using platform::CInt;
using platform::Label;
using platform::Long;

namespace {

// Sizes are Single; the arithmetic on them is double, stored back as Single.
Single centredLeft(Single scaleWidth, Single width) {
    return static_cast<Single>(static_cast<double>(scaleWidth) / 2.0 - static_cast<double>(width) / 2.0);
}

// The colour `quotient` of the way from black to the maxima.
Long fadeColor(double quotient, const CreditSet& set) {
    return platform::RGB(CInt(quotient * set.MaxRed), CInt(quotient * set.MaxGreen), CInt(quotient * set.MaxBlue));
}

}  // namespace

CreditRoll::CreditRoll(const platform::Form& view, platform::ControlArray<Label>& lines, Single rollStep)
    : view_(view), lines_(lines), rollStep_(rollStep) {}

void CreditRoll::BuildRoll(const CreditSet& set) {
    // New elements are copies of element 0, so until their texts come they
    // all have its size; placing them after they exist gives the same stack.
    const Integer last = set.LastLine;
    for (int i = 1; i <= last; ++i) lines_.Load(i);
    RestartRoll(set);
    for (int i = 1; i <= last; ++i) lines_[i].SetVisible(true);
}

void CreditRoll::AssignTexts(const CreditSet& set) {
    const Integer last = set.LastLine;
    for (int i = 0; i <= last; ++i) lines_[i].SetCaption(set.CreditText[static_cast<std::size_t>(i)]);
}

void CreditRoll::RestartRoll(const CreditSet& set) {
    const Single scaleWidth = view_.ScaleWidth();
    Label& first = lines_[0];
    first.SetTop(view_.ScaleHeight());
    first.SetLeft(centredLeft(scaleWidth, first.Width()));
    const Integer last = set.LastLine;
    for (int i = 1; i <= last; ++i) {
        Label& line = lines_[i];
        const Label& above = lines_[i - 1];
        line.SetTop(static_cast<Single>(static_cast<double>(above.Height()) + above.Top()));
        line.SetLeft(centredLeft(scaleWidth, line.Width()));
    }
}

void CreditRoll::StepRoll(const CreditSet& set) {
    // Nothing inside a tick changes the view, so its height is read once.
    const Single height = view_.ScaleHeight();
    const Single half = height / 2;
    const Integer last = set.LastLine;
    for (int i = 0; i <= last; ++i) {
        Label& line = lines_[i];
        // Wrap: a line wholly above the top edge goes back to the bottom edge.
        if (line.Top() <= -line.Height()) line.SetTop(height);
        // Fade in between the bottom edge and mid-height.
        Single t = line.Top();
        if (half <= t && t <= height) {
            const double quotient = half == 0 ? 0.0 : (static_cast<double>(height) - t) / half;
            line.SetForeColor(fadeColor(quotient, set));
        }
        // Fade out between mid-height and the top edge. A view without height
        // leaves a line at 0 black instead of dividing 0 by 0.
        t = line.Top();
        if (0 <= t && t <= half) {
            const double quotient = half == 0 ? 0.0 : static_cast<double>(t) / half;
            line.SetForeColor(fadeColor(quotient, set));
        }
        // Move up by the step.
        line.SetTop(static_cast<Single>(static_cast<double>(line.Top()) - rollStep_));
    }
}

}  // namespace roll
