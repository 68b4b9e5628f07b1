#pragma once
// The column of LastLine + 1 text lines that climbs through a window: laid
// out at load (BuildRoll, AssignTexts), restacked on request (RestartRoll)
// and moved and coloured on every tick (StepRoll). The roll keeps no credit
// set: each call is handed the one that holds LastLine, the texts and the
// maxima.
#include "platform/ControlArray.h"
#include "platform/Form.h"
#include "platform/Label.h"
#include "roll/CreditSet.h"

namespace roll {

using platform::Single;

class CreditRoll {
public:
    // `view` gives the client area; `lines` is the window's lblCredits with
    // element 0 as designed.
    CreditRoll(const platform::Form& view, platform::ControlArray<platform::Label>& lines, Single rollStep);

    // Creates elements 1 to LastLine and stacks all of them below the bottom
    // edge, each centred by its width at that moment.
    void BuildRoll(const CreditSet& set);
    // Gives line i the text CreditText(i); auto-size refits, nothing moves.
    void AssignTexts(const CreditSet& set);
    // Stacks lines 0 to LastLine below the bottom edge again, centred on their widths.
    void RestartRoll(const CreditSet& set);
    // One tick: for each line wrap, fade in towards the maxima, fade out, move.
    void StepRoll(const CreditSet& set);

private:
    const platform::Form& view_;
    platform::ControlArray<platform::Label>& lines_;
    Single rollStep_;
};

}  // namespace roll
