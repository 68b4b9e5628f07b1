#pragma once
// The design of lblCredits(0), the line the roll copies into lines 1 to
// LastLine. Every roll's line looks the same; its place is each window's own.
#include "platform/Label.h"

namespace roll {

// White "Label1", transparent, centred, 12-point bold "MS Sans Serif".
void DesignLine(platform::Label& line);

// The saver's line (which the screen-saver module's window shares): the
// design above at its design rectangle, auto-sized.
void DesignSaverLine(platform::Label& line);

}  // namespace roll
