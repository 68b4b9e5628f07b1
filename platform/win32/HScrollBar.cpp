#include "platform/HScrollBar.h"

#include <algorithm>
#include <string>

#include "platform/Application.h"
#include "platform/detail/ScrollRange.h"
#include "platform/win32/ContainerPrivate.h"
#include "platform/win32/ControlPrivate.h"
#include "platform/win32/FormWindow.h"

namespace platform {

// The bar's position runs from the lower to the higher end of its range,
// left to right. A Min above Max turns the bar round: Min stays at the left
// end, so the value there is the higher end.
class HScrollBarPrivate {
public:
    Integer value = 0;
    bool dragging = false;
    Integer valueAtPress = 0;
};

namespace {

HWND barOf(const HScrollBar& bar) { return ControlPrivate::of(bar).window; }

int lowEnd(const HScrollBar& bar) { return std::min(bar.Min(), bar.Max()); }
int highEnd(const HScrollBar& bar) { return std::max(bar.Min(), bar.Max()); }
bool turned(const HScrollBar& bar) { return bar.Min() > bar.Max(); }

int positionFor(const HScrollBar& bar, int value) { return turned(bar) ? lowEnd(bar) + highEnd(bar) - value : value; }
int valueAt(const HScrollBar& bar, int position) { return positionFor(bar, position); }

}  // namespace

HScrollBar::HScrollBar(Container& parent) : Control(parent), d_(std::make_unique<HScrollBarPrivate>()) {
    HWND window = CreateWindowExW(0, L"SCROLLBAR", L"", WS_CHILD | WS_CLIPSIBLINGS | SBS_HORZ, 0, 0, 0, 0,
                                  ContainerPrivate::of(parent).window, nullptr, detail::Instance(), nullptr);
    ControlPrivate& native = ControlPrivate::of(*this);
    native.window = window;
    SetScrollRange(window, SB_CTL, lowEnd(*this), highEnd(*this), FALSE);
    SetScrollPos(window, SB_CTL, positionFor(*this, d_->value), FALSE);
    // What the user does to the bar comes as WM_HSCROLL to its container:
    // an arrow or a click in the track moves it (a change), a dragged thumb
    // scrolls at every movement and changes once when it is let go at a
    // new value. The control moves nothing itself.
    native.notify = [this](UINT message, WPARAM wParam) {
        if (message != WM_HSCROLL) return;
        HWND bar = barOf(*this);
        SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
        GetScrollInfo(bar, SB_CTL, &info);
        int position = info.nPos;
        switch (LOWORD(wParam)) {
        case SB_LINELEFT: position -= smallChange_; break;
        case SB_LINERIGHT: position += smallChange_; break;
        case SB_PAGELEFT: position -= largeChange_; break;
        case SB_PAGERIGHT: position += largeChange_; break;
        case SB_LEFT: position = lowEnd(*this); break;
        case SB_RIGHT: position = highEnd(*this); break;
        case SB_THUMBTRACK:
            if (!d_->dragging) {
                d_->dragging = true;
                d_->valueAtPress = Value();
            }
            if (info.nTrackPos == info.nPos) return;
            SetScrollPos(bar, SB_CTL, info.nTrackPos, TRUE);
            d_->value = static_cast<Integer>(valueAt(*this, info.nTrackPos));
            Deliver([this] { if (scroll_) scroll_(); });
            return;
        case SB_THUMBPOSITION: {
            const Integer before = d_->dragging ? d_->valueAtPress : d_->value;
            d_->dragging = false;
            SetScrollPos(bar, SB_CTL, info.nTrackPos, TRUE);
            d_->value = static_cast<Integer>(valueAt(*this, info.nTrackPos));
            if (d_->value != before) Deliver([this] { if (change_) change_(); });
            return;
        }
        default: return;  // SB_ENDSCROLL
        }
        position = std::clamp(position, lowEnd(*this), highEnd(*this));
        if (position == info.nPos) return;
        SetScrollPos(bar, SB_CTL, position, TRUE);
        d_->value = static_cast<Integer>(valueAt(*this, position));
        Deliver([this] { if (change_) change_(); });
    };
    Attach();
}

HScrollBar::~HScrollBar() = default;

Integer HScrollBar::Value() const { return d_->value; }

// SetScrollPos tells no one: the change event is raised here, inside the
// statement that set the value.
void HScrollBar::SetValue(Integer value) {
    detail::CheckScrollValue(value, min_, max_);
    if (d_->value == value) return;
    d_->value = value;
    SetScrollPos(barOf(*this), SB_CTL, positionFor(*this, value), TRUE);
    fireChange();
}

void HScrollBar::SetSmallChange(Integer change) {
    detail::CheckScrollStep("SmallChange", change);
    smallChange_ = change;
}

void HScrollBar::SetLargeChange(Integer change) {
    detail::CheckScrollStep("LargeChange", change);
    largeChange_ = change;
}

// A value that the new range leaves outside is moved into it, and that is a
// change. The value is kept when Min and Max swap (the bar turns round).
void HScrollBar::applyRange() {
    HWND bar = barOf(*this);
    if (!bar || !d_) return;
    const Integer before = d_->value;
    d_->value = static_cast<Integer>(std::clamp<int>(before, lowEnd(*this), highEnd(*this)));
    SetScrollRange(bar, SB_CTL, lowEnd(*this), highEnd(*this), FALSE);
    SetScrollPos(bar, SB_CTL, positionFor(*this, d_->value), TRUE);
    if (d_->value != before) fireChange();
}

}  // namespace platform
