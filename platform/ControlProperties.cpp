// What a control is apart from its native window: its place and size, which
// the backend then applies, and its place in its form's tab order, which the
// form keeps (creation order unless TabIndex moves it). Frames hold controls
// but have no tab order of their own; their controls are in their form's.
#include <algorithm>
#include <string>

#include "platform/Control.h"
#include "platform/Form.h"
#include "platform/Frame.h"
#include "platform/RuntimeError.h"
#include "platform/detail/TabOrder.h"

namespace platform {

Form& detail::FormOf(Container& container) {
    Container* at = &container;
    while (auto* frame = dynamic_cast<Frame*>(at)) at = &frame->Parent();
    return dynamic_cast<Form&>(*at);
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

int Control::TabIndex() const {
    const auto& order = detail::FormOf(parent_).tabOrder_;
    const auto at = std::find(order.begin(), order.end(), this);
    return at == order.end() ? 0 : static_cast<int>(at - order.begin());
}

void Control::SetTabIndex(int index) {
    if (index < 0) Raise(Err::InvalidPropertyValue, "TabIndex " + std::to_string(index));
    detail::FormOf(parent_).joinTabOrder(*this, static_cast<std::size_t>(index));
}

void Control::SetTabStop(bool tabStop) {
    tabStop_ = tabStop;
    applyFocusPolicy();
}

}  // namespace platform
