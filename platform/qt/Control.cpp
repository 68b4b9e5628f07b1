/*
 * Keeps a control's position, visibility, enabled state and tab stop in its own fields and passes
 * them on to its Qt widget. A derived constructor sets the widget and then calls Attach, which
 * applies these fields and enters the control in its form's tab order; the destructor takes it out
 * again. Most methods skip a null widget, since Qt may delete it with its parent.
 */
#include "platform/Control.h"

#include <algorithm>
#include <string>

#include "platform/Form.h"
#include "platform/Frame.h"
#include "platform/detail/TabOrder.h"
#include "platform/qt/ControlPrivate.h"
#include "platform/qt/NativeQt.h"
#include "platform/RuntimeError.h"

namespace platform {

Control::Control(Container& parent) : parent_(parent), d_(std::make_unique<ControlPrivate>()) {}

Control::~Control() {
    detail::FormOf(parent_).leaveTabOrder(*this);
    if (d_->ownsWidget) delete d_->widget.data();  // a shared widget is deleted by its holder
}

// The widget must be set by now: it is used here without a null check.
void Control::Attach() {
    QWidget* widget = d_->widget;
    applyGeometry();
    applyFocusPolicy();
    widget->setVisible(visible_);  // shown with its container
    Form& form = detail::FormOf(parent_);
    // The current size as position puts a new control last.
    form.joinTabOrder(*this, form.tabOrder_.size());
}

void Control::applyGeometry() {
    QWidget* widget = d_->widget;
    if (!widget) return;
    const double ppu = parent_.PixelsPerUnit();
    // At 1.5 pixels per unit, a control at 1 of width 1 spans pixels 2 to 3, and its neighbour at
    // 2 starts at 3; a width rounded alone would be 2 and overlap it.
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

void Control::SetVisible(bool visible) {
    visible_ = visible;
    if (QWidget* widget = d_->widget) widget->setVisible(visible);
}

void Control::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (QWidget* widget = d_->widget) widget->setEnabled(enabled);
}

void Control::SetFocus() {
    QWidget* widget = d_->widget;
    // The control's own flags are tested, not Qt's visibility, which also depends on the container
    // being shown.
    if (!widget || !TakesFocus() || !visible_ || !enabled_)
        Raise(Err::InvalidProcedureCall, "this control cannot take the focus");
    widget->setFocus(Qt::OtherFocusReason);
}

}  // namespace platform
