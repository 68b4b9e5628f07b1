#include "platform/Control.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "platform/Form.h"
#include "platform/Frame.h"
#include "platform/RuntimeError.h"
#include "platform/win32/ControlPrivate.h"

namespace platform {

namespace {

// The form a container stands on: frames sit on forms or in other frames.
Form& formOf(Container& container) {
    Container* at = &container;
    while (auto* frame = dynamic_cast<Frame*>(at)) at = &frame->Parent();
    return dynamic_cast<Form&>(*at);
}

LONG rounded(double pixels) { return static_cast<LONG>(std::lround(pixels)); }

}  // namespace

Control::Control(Container& parent) : parent_(parent), d_(std::make_unique<ControlPrivate>()) {}

Control::~Control() {
    formOf(parent_).leaveTabOrder(*this);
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
    Form& form = formOf(parent_);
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

void Control::SetLeft(Single left) { SetBounds(left, top_, width_, height_); }
void Control::SetTop(Single top) { SetBounds(left_, top, width_, height_); }
void Control::SetWidth(Single width) { SetBounds(left_, top_, width, height_); }
void Control::SetHeight(Single height) { SetBounds(left_, top_, width_, height); }

void Control::SetBounds(Single left, Single top, Single width, Single height) {
    if (width < 0 || height < 0) Raise(Err::InvalidPropertyValue, "a negative width or height");
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    applyGeometry();
}

void Control::SetVisible(bool visible) {
    visible_ = visible;
    if (HWND window = d_->window) ShowWindow(window, visible ? SW_SHOWNA : SW_HIDE);
}

void Control::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (HWND window = d_->window) EnableWindow(window, enabled ? TRUE : FALSE);
}

int Control::TabIndex() const {
    const auto& order = formOf(parent_).tabOrder_;
    const auto at = std::find(order.begin(), order.end(), this);
    return at == order.end() ? 0 : static_cast<int>(at - order.begin());
}

void Control::SetTabIndex(int index) {
    if (index < 0) Raise(Err::InvalidPropertyValue, "TabIndex " + std::to_string(index));
    formOf(parent_).joinTabOrder(*this, static_cast<std::size_t>(index));
}

void Control::SetTabStop(bool tabStop) {
    tabStop_ = tabStop;
    applyFocusPolicy();
}

void Control::SetFocus() {
    HWND window = d_->window;
    if (!window || !TakesFocus() || !visible_ || !enabled_)
        Raise(Err::InvalidProcedureCall, "this control cannot take the focus");
    ::SetFocus(window);
}

}  // namespace platform
