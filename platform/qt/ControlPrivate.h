#pragma once
// Inside the run time only: the Qt side of a windowed control.
#include <QPointer>
#include <QWidget>

#include "platform/Control.h"

namespace platform {

class ControlPrivate {
public:
    static ControlPrivate& of(const Control& control) { return *control.d_; }

    // The control's native widget; null once Qt has deleted it with its parent.
    QPointer<QWidget> widget;
    // A frame's widget is its container side's, which deletes it.
    bool ownsWidget = true;
};

}  // namespace platform
