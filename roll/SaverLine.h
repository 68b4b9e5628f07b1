#pragma once
// The design of lblCredits(0) in the saver's window, which the screen-saver
// module's window shares: white "Label1", transparent, centred, 12-point bold
// "MS Sans Serif", auto-sized from its design rectangle.
#include "platform/Label.h"

namespace roll {

void DesignSaverLine(platform::Label& line);

}  // namespace roll
