#pragma once
// Inside the run time only: what a label's backend-independent property code
// asks of the backend that paints it.
#include "platform/Label.h"

namespace platform::detail {

// Whole pixels of the label's container; right and bottom are one past the
// last pixel, so an area with right <= left or bottom <= top holds none.
struct PixelArea {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The pixels the label's painting may touch now; empty when it paints nothing.
PixelArea LabelArea(const Label& label);
// Marks for painting what the label covered before a change and covers now.
void RepaintLabelChange(const Label& label, const PixelArea& before);
// Marks the label's area once: a new colour moves no pixel.
void RepaintLabelInPlace(const Label& label);
// Drops what painting keeps of the label's font and text, so that the next
// paint or measure builds it anew.
void DropLabelCache(const Label& label);

}  // namespace platform::detail
