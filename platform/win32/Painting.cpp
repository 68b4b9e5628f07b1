#include "platform/win32/Painting.h"

#include <cmath>
#include <vector>

#include "platform/Form.h"
#include "platform/win32/ContainerPrivate.h"
#include "platform/win32/FormWindow.h"
#include "platform/win32/LabelPrivate.h"
#include "platform/detail/RunTimeState.h"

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
    // The font stays selected in the back buffer from paint to paint: under
    // Wine each selection of a font asks the X resources for the font's
    // antialiasing, a few file opens every time.
    if (GetCurrentObject(dc, OBJ_FONT) != cache.font) SelectObject(dc, cache.font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ToColorRef(label.ForeColor()));
    const int length = static_cast<int>(cache.text.size());
    if (label.AutoSize() && cache.text.find(L'&') == std::wstring::npos) {
        // The lines of the roll: the text as it stands at the top-left
        // corner, without the access-key parsing and measuring of DrawText.
        ExtTextOutW(dc, rect.left, rect.top, 0, nullptr, cache.text.c_str(), static_cast<UINT>(length), nullptr);
    } else {
        DrawTextW(dc, cache.text.c_str(), length, &rect, flags);
    }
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

namespace {
std::vector<const Container*>& changedContainers() {
    static std::vector<const Container*> changed;
    return changed;
}
}  // namespace

void InvalidateArea(const Container& container, const RECT& area) {
    ContainerPrivate& native = ContainerPrivate::of(container);
    if (!native.window) return;
    if (!InHandler()) {
        InvalidateRect(native.window, &area, FALSE);
        return;
    }
    if (!native.pending) {
        native.pending = CreateRectRgnIndirect(&area);
        changedContainers().push_back(&container);
        return;
    }
    HRGN more = CreateRectRgnIndirect(&area);
    CombineRgn(native.pending, native.pending, more, RGN_OR);
    DeleteObject(more);
}

// A form draws what changed at once, through its own device context: a tick
// costs no WM_PAINT (its update region, BeginPaint and EndPaint are calls to
// the window system). A frame's changes wait for its next paint.
void InvalidateChanged() {
    auto& changed = changedContainers();
    for (const Container* container : changed) {
        ContainerPrivate& native = ContainerPrivate::of(*container);
        if (!native.pending) continue;
        const auto* form = dynamic_cast<const Form*>(container);
        if (!form) {
            InvalidateRgn(native.window, native.pending, FALSE);
        } else if (IsWindowVisible(native.window) && !IsIconic(native.window)) {
            // A hidden or minimised window shows nothing; it is painted whole when it shows.
            RECT box;
            GetRgnBox(native.pending, &box);
            // The window's own device context (its class has CS_OWNDC): taken
            // once, it lives as long as the window and needs no release.
            if (!native.ownDc) native.ownDc = GetDC(native.window);
            HDC dc = native.ownDc;
            SelectClipRgn(dc, native.pending);
            DrawArea(dc, native.window, *form, ToColorRef(form->BackColor()), nullptr, box, native.pending);
            SelectClipRgn(dc, nullptr);
        }
        DeleteObject(native.pending);
        native.pending = nullptr;
    }
    changed.clear();
}

void ForgetChanges(const Container& container) { std::erase(changedContainers(), &container); }

}  // namespace platform::detail
