#pragma once
// The QUORVANE_TRACE_MASKS trace (see platform/detail/Trace.h): every text
// mask the X11 label renderer uploads, so that a bare client measured
// against the program can draw the very same coverage in the same places.
//
// One record a mask, in text:
//   mask <label> <ticks> <left> <top> <width> <height> <px> <py> <pw> <ph> <ix> <iy> <iw> <ih> <depth>
//   <ph lines of 2 * pw hexadecimal digits: the coverage of a row>
// where <label> is the label's index among its container's labels, <ticks>
// the timer ticks started so far, the label's rectangle is in window pixels,
// p… is the mask's part and i… its ink, both relative to the label's
// whole-pixel corner, and <depth> 8 (one coverage a pixel; a mask of depth
// 32 is noted without its rows).
#include <QRect>
#include <cstddef>
#include <cstdint>

namespace platform {
class Label;
}

namespace platform::detail {

void TraceMask(const Label& label, const QRect& part, const QRect& ink, int depth, const std::uint8_t* bits,
               std::size_t stride);

}  // namespace platform::detail
