#pragma once
// Inside the Win32 backend only: painting the windowless labels.
#include "platform/Container.h"
#include "platform/Label.h"
#include "platform/win32/Win32.h"

namespace platform::detail {

// The pixels a label's painting may touch; empty when it is hidden.
RECT LabelPaintArea(const Label& label);
// Paints the container's visible labels that meet `area`, in creation order.
void PaintLabels(HDC dc, const Container& container, const RECT& area);
// Marks an area of the container's window for painting: at once outside a
// handler; inside one, collected and marked when the outermost handler
// returns (InvalidateChanged).
void InvalidateArea(const Container& container, const RECT& area);
// Marks what the handlers changed; called when the outermost handler returns.
void InvalidateChanged();
// Drops a container from the changed ones (it is being taken down).
void ForgetChanges(const Container& container);

}  // namespace platform::detail
