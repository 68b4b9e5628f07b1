#pragma once
// A windowed control on a form or in a frame: text boxes, scroll bars,
// command buttons and frames. Its place and size are in its container's
// scale; its place counts from the container's top-left corner. Every
// control of a form has a place in the form's tab order: creation order,
// unless TabIndex moves it.
#include <memory>

#include "platform/Container.h"
#include "platform/Types.h"

namespace platform {

class ControlPrivate;

class Control {
public:
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;
    virtual ~Control();

    Container& Parent() const { return parent_; }

    Single Left() const { return left_; }
    void SetLeft(Single left);
    Single Top() const { return top_; }
    void SetTop(Single top);
    Single Width() const { return width_; }
    void SetWidth(Single width);
    Single Height() const { return height_; }
    void SetHeight(Single height);
    void SetBounds(Single left, Single top, Single width, Single height);

    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);

    // The place in the form's tab order, from 0. Setting it moves the control
    // to that place; the controls from there on move one place back.
    int TabIndex() const;
    void SetTabIndex(int index);
    // A control without a tab stop is passed over by Tab but still takes the
    // focus when clicked.
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool tabStop);
    // Whether this kind of control takes the focus at all (a frame does not).
    virtual bool TakesFocus() const = 0;
    // Moves the focus to this control (Invalid procedure call when it cannot
    // take it).
    void SetFocus();

protected:
    // The derived class makes its native widget, hands it to the control and
    // then calls Attach.
    explicit Control(Container& parent);
    // Places the native widget, shows it with its container and gives the
    // control its place at the end of the tab order.
    void Attach();

private:
    friend class ControlPrivate;
    void applyGeometry();
    void applyFocusPolicy();

    Container& parent_;
    std::unique_ptr<ControlPrivate> d_;
    Single left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    bool visible_ = true;
    bool enabled_ = true;
    bool tabStop_ = true;
};

}  // namespace platform
