#include "platform/win32/Painting.h"

#include <cmath>

#include "platform/win32/ContainerPrivate.h"
#include "platform/win32/LabelPrivate.h"

namespace platform::detail {

namespace {

// Antialiased glyphs may reach a little beyond the text's advance.
constexpr LONG kInkMargin = 2;

// The label's rectangle in device pixels: each edge rounded on its own, so
// that labels that meet in the container's scale also meet on the screen.
RECT pixelRect(const Label& label) {
    const double ppu = label.Parent().PixelsPerUnit();
    const double left = label.Left(), top = label.Top();
    return RECT{static_cast<LONG>(std::lround(left * ppu)), static_cast<LONG>(std::lround(top * ppu)),
                static_cast<LONG>(std::lround((left + label.Width()) * ppu)),
                static_cast<LONG>(std::lround((top + label.Height()) * ppu))};
}

UINT alignmentFlag(Alignment alignment) {
    switch (alignment) {
    case Alignment::RightJustify: return DT_RIGHT;
    case Alignment::Center: return DT_CENTER;
    default: return DT_LEFT;
    }
}

void fill(HDC dc, const RECT& area, COLORREF color) {
    SetDCBrushColor(dc, color);
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

void paintText(HDC dc, const Label& label, RECT rect) {
    if (label.Caption().empty()) return;
    const LabelPrivate& cache = LabelPrivate::of(label);
    UINT flags = DT_SINGLELINE | DT_TOP;
    if (label.AutoSize()) {
        // As wide as its text: it starts at its left edge and is not clipped
        // (its text may be a fraction wider than the whole-pixel width).
        flags |= DT_LEFT | DT_NOCLIP;
    } else {
        flags |= alignmentFlag(label.Alignment());
    }
    const HGDIOBJ before = SelectObject(dc, cache.font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ToColorRef(label.ForeColor()));
    DrawTextW(dc, cache.text.c_str(), static_cast<int>(cache.text.size()), &rect, flags);
    SelectObject(dc, before);
}

}  // namespace

RECT LabelPaintArea(const Label& label) {
    if (!label.Visible()) return RECT{0, 0, 0, 0};
    RECT area = pixelRect(label);
    InflateRect(&area, kInkMargin, kInkMargin);
    return area;
}

void PaintLabels(HDC dc, const Container& container, const RECT& area) {
    for (const Label* label : ContainerPrivate::of(container).labels) {
        if (!label->Visible()) continue;
        const RECT paintArea = LabelPaintArea(*label);
        RECT meeting;
        if (!IntersectRect(&meeting, &paintArea, &area)) continue;
        const RECT rect = pixelRect(*label);
        if (label->BackStyle() == BackStyle::Opaque) fill(dc, rect, ToColorRef(label->BackColor()));
        if (label->BorderStyle() == LabelBorder::FixedSingle)
            FrameRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        paintText(dc, *label, rect);
    }
}

void InvalidateArea(const Container& container, const RECT& area) {
    if (HWND window = ContainerPrivate::of(container).window) InvalidateRect(window, &area, FALSE);
}

}  // namespace platform::detail
