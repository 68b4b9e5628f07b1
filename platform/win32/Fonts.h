#pragma once
// Inside the Win32 backend only: the screen's DPI and the GDI fonts of form
// descriptions.
#include "platform/Font.h"
#include "platform/win32/Win32.h"

namespace platform::detail {

// Dots per inch of the screen (the program is DPI-aware, so these are device pixels).
int ScreenDpi();
// A new GDI font for a font of a form description, in points at the screen's
// DPI; the caller deletes it.
HFONT MakeFont(const Font& font);
// The forms' default font (8 points), for controls without a font of their
// own; it lives as long as the program.
HFONT ControlFont();
// The GDI font of a label's font: one for each description, living as long
// as the program, so that labels of the same font share it and a paint that
// draws them one after another keeps it selected.
HFONT LabelFont(const Font& font);

}  // namespace platform::detail
