#include "platform/Control.h"

#include <algorithm>
#include <map>
#include <vector>

#include "platform/Frame.h"
#include "platform/detail/NativeQt.h"
#include "platform/RuntimeError.h"

namespace platform {

namespace {

// The tab order of each form: its controls, frames included, in order.
std::map<const Container*, std::vector<Control*>>& tabLists() {
    static std::map<const Container*, std::vector<Control*>> lists;
    return lists;
}

// The form a container stands on: frames sit on forms or in other frames.
const Container& formOf(const Container& container) {
    const Container* at = &container;
    while (const auto* frame = dynamic_cast<const Frame*>(at)) at = &frame->Parent();
    return *at;
}

bool canTakeFocus(const Control& control) {
    return control.TakesFocus() && control.TabStop() && control.Visible() && control.Enabled();
}

// Gives the native widgets the form's tab order. Until the form is first
// shown, the control first in that order holds the focus the window will
// give it when it opens.
void applyTabOrder(const Container& form) {
    const auto& list = tabLists()[&form];
    QWidget* previous = nullptr;
    for (Control* control : list) {
        QWidget* widget = control->NativeControl().widget;
        if (!control->TakesFocus() || !widget) continue;
        if (previous) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    QWidget* window = detail::WidgetOf(form);
    if (!window || window->isVisible()) return;
    for (Control* control : list) {
        QWidget* widget = control->NativeControl().widget;
        if (widget && canTakeFocus(*control)) {
            widget->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

// Forgets the widget when Qt deletes it with its parent, so that nothing
// deletes it twice.
void watch(detail::Native& native) {
    QObject::connect(native.widget, &QObject::destroyed, [n = &native] { n->widget = nullptr; });
}

}  // namespace

const std::vector<Control*>& detail::TabOrderOf(const Container& form) {
    static const std::vector<Control*> none;
    const auto lists = tabLists().find(&form);
    return lists == tabLists().end() ? none : lists->second;
}

Control::Control(Container& parent)
    : parent_(parent), own_(std::make_unique<detail::Native>()), native_(own_.get()) {}

Control::Control(Container& parent, detail::Native& shared) : parent_(parent), native_(&shared) {}

Control::~Control() {
    const Container& form = formOf(parent_);
    auto lists = tabLists().find(&form);
    if (lists != tabLists().end()) {
        auto& list = lists->second;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
        if (list.empty()) tabLists().erase(lists);
    }
    if (own_) delete own_->widget;  // a shared widget is deleted by its holder
}

void Control::Attach() {
    QWidget* widget = native_->widget;
    watch(*native_);
    applyGeometry();
    applyFocusPolicy();
    widget->setVisible(visible_);  // shown with its container
    const Container& form = formOf(parent_);
    tabLists()[&form].push_back(this);
    // A form with controls never holds the focus itself: Tab goes round its controls.
    if (TakesFocus())
        if (QWidget* window = detail::WidgetOf(form)) window->setFocusPolicy(Qt::NoFocus);
    applyTabOrder(form);
}

void Control::applyGeometry() {
    QWidget* widget = native_->widget;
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
    QWidget* widget = native_->widget;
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
    if (QWidget* widget = native_->widget) widget->setVisible(visible);
}

void Control::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (QWidget* widget = native_->widget) widget->setEnabled(enabled);
}

int Control::TabIndex() const {
    const auto lists = tabLists().find(&formOf(parent_));
    if (lists == tabLists().end()) return 0;
    const auto& list = lists->second;
    const auto at = std::find(list.begin(), list.end(), this);
    return at == list.end() ? 0 : static_cast<int>(at - list.begin());
}

void Control::SetTabIndex(int index) {
    if (index < 0) Raise(Err::InvalidPropertyValue, "TabIndex " + std::to_string(index));
    const Container& form = formOf(parent_);
    auto& list = tabLists()[&form];
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    const auto place = std::min(static_cast<std::size_t>(index), list.size());
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(place), this);
    applyTabOrder(form);
}

void Control::SetTabStop(bool tabStop) {
    tabStop_ = tabStop;
    applyFocusPolicy();
}

void Control::SetFocus() {
    QWidget* widget = native_->widget;
    if (!widget || !TakesFocus() || !visible_ || !enabled_)
        Raise(Err::InvalidProcedureCall, "this control cannot take the focus");
    widget->setFocus(Qt::OtherFocusReason);
}

}  // namespace platform
