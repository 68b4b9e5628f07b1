#pragma once
// Inside the run time only: the Qt side of a form or a frame.
#include <QPointer>
#include <QWidget>
#include <vector>

#include "platform/Container.h"

namespace platform {

class Label;

class ContainerPrivate {
public:
    static ContainerPrivate& of(const Container& container) { return *container.d_; }

    // The form's window or the frame's group box; deleted with the container.
    QPointer<QWidget> widget;
    // The windowless labels placed on it, in creation order (the order they paint in).
    std::vector<Label*> labels;
};

}  // namespace platform
