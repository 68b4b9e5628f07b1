#include "platform/Control.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/Form.h"
#include "platform/Frame.h"
#include "platform/detail/TabOrder.h"
#include "platform/RuntimeError.h"
#include "platform/win32/ControlPrivate.h"

namespace platform {

namespace {

LONG rounded(double pixels) { return static_cast<LONG>(std::lround(pixels)); }

}  // namespace

Control::Control(Container& parent) : parent_(parent), d_(std::make_unique<ControlPrivate>()) {}

Control::~Control() {
    detail::FormOf(parent_).leaveTabOrder(*this);
    // A child window may already have gone with a frame destroyed before it.
    if (d_->ownsWindow && d_->window && IsWindow(d_->window)) {
        SetWindowLongPtrW(d_->window, GWLP_USERDATA, 0);
        DestroyWindow(d_->window);
    }
}

void Control::Attach() {
    HWND window = d_->window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    applyGeometry();
    applyFocusPolicy();
    ShowWindow(window, visible_ ? SW_SHOWNA : SW_HIDE);  // shown with its container
    Form& form = detail::FormOf(parent_);
    form.joinTabOrder(*this, form.tabOrder_.size());
}

void Control::applyGeometry() {
    HWND window = d_->window;
    if (!window) return;
    const double ppu = parent_.PixelsPerUnit();
    const LONG left = rounded(left_ * ppu);
    const LONG top = rounded(top_ * ppu);
    // Right and bottom edges are rounded on their own, so that controls that
    // meet in the container's scale also meet on the screen.
    const LONG right = rounded((static_cast<double>(left_) + width_) * ppu);
    const LONG bottom = rounded((static_cast<double>(top_) + height_) * ppu);
    MoveWindow(window, left, top, std::max<LONG>(0, right - left), std::max<LONG>(0, bottom - top), TRUE);
}

// Tab stops at a control with WS_TABSTOP; a click gives the focus to any
// control that takes it.
void Control::applyFocusPolicy() {
    HWND window = d_->window;
    if (!window) return;
    LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    if (TakesFocus() && tabStop_) style |= WS_TABSTOP;
    else style &= ~static_cast<LONG_PTR>(WS_TABSTOP);
    SetWindowLongPtrW(window, GWL_STYLE, style);
}

void Control::SetVisible(bool visible) {
    visible_ = visible;
    if (HWND window = d_->window) ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
}

void Control::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (HWND window = d_->window) EnableWindow(window, enabled ? TRUE : FALSE);
}

void Control::SetFocus() {
    HWND window = d_->window;
    if (!window || !TakesFocus() || !visible_ || !enabled_)
        Raise(Err::InvalidProcedureCall, "this control cannot take the focus");
    ::SetFocus(window);
}

}  // namespace platform
