#pragma once
// Everything the roll shows: seven credit lines (of 21 slots) and the colour
// the lines reach at mid-height.
#include <array>
#include <string>

#include "platform/SharedText.h"
#include "platform/Types.h"

namespace roll {

using platform::Boolean;
using platform::Integer;

// The programs show lines 0 to LastLine of the set, with LastLine 6.
constexpr Integer kLastLine = 6;

struct CreditSet {
    // Shared with the labels that show them: a line of any length is held once.
    std::array<platform::SharedText, 21> CreditText{};
    Integer LastLine = 0;
    Integer MaxRed = 0;
    Integer MaxGreen = 0;
    Integer MaxBlue = 0;
    Boolean SectionFound = platform::False;
};

// The saver's default set: lines 0 to 6 and the three maxima. LastLine,
// SectionFound and lines 7 to 20 are left as they are.
void ApplyDefaults(CreditSet& set);

}  // namespace roll
