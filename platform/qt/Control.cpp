#include "platform/Control.h"

#include <algorithm>
#include <string>

#include "platform/Form.h"
#include "platform/Frame.h"
#include "platform/qt/ControlPrivate.h"
#include "platform/qt/NativeQt.h"
#include "platform/RuntimeError.h"

namespace platform {

namespace {

// The form a container stands on: frames sit on forms or in other frames.
Form& formOf(Container& container) {
    Container* at = &container;
    while (auto* frame = dynamic_cast<Frame*>(at)) at = &frame->Parent();
    return dynamic_cast<Form&>(*at);
}

}  // namespace

Control::Control(Container& parent) : parent_(parent), d_(std::make_unique<ControlPrivate>()) {}

Control::~Control() {
    formOf(parent_).leaveTabOrder(*this);
    if (d_->ownsWidget) delete d_->widget.data();  // a shared widget is deleted by its holder
}

void Control::Attach() {
    QWidget* widget = d_->widget;
    applyGeometry();
    applyFocusPolicy();
    widget->setVisible(visible_);  // shown with its container
    Form& form = formOf(parent_);
    form.joinTabOrder(*this, form.tabOrder_.size());
}

void Control::applyGeometry() {
    QWidget* widget = d_->widget;
    if (!widget) return;
    const double ppu = parent_.PixelsPerUnit();
    const int left = qRound(left_ * ppu);
    const int top = qRound(top_ * ppu);
    // Right and bottom edges are rounded on their own, so that controls that
    // meet in the container's scale also meet on the screen.
    const int right = qRound((static_cast<double>(left_) + width_) * ppu);
    const int bottom = qRound((static_cast<double>(top_) + height_) * ppu);
    widget->setGeometry(left, top, std::max(0, right - left), std::max(0, bottom - top));
}

void Control::applyFocusPolicy() {
    QWidget* widget = d_->widget;
    if (!widget) return;
    if (!TakesFocus()) widget->setFocusPolicy(Qt::NoFocus);
    else widget->setFocusPolicy(tabStop_ ? Qt::StrongFocus : Qt::ClickFocus);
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
    if (QWidget* widget = d_->widget) widget->setVisible(visible);
}

void Control::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (QWidget* widget = d_->widget) widget->setEnabled(enabled);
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
    QWidget* widget = d_->widget;
    if (!widget || !TakesFocus() || !visible_ || !enabled_)
        Raise(Err::InvalidProcedureCall, "this control cannot take the focus");
    widget->setFocus(Qt::OtherFocusReason);
}

}  // namespace platform
