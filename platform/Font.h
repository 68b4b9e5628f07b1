#pragma once
#include <string>

#include "platform/Types.h"

namespace platform {

// A font as a form description gives it. "MS Sans Serif", which Linux does not
// have, is drawn with DejaVu Sans from Debian's fonts-dejavu-core.
struct Font {
    std::string Name = "MS Sans Serif";
    Single Size = 8;  // points
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
    bool Strikethrough = false;
};

}  // namespace platform
