#pragma once
// Inside the canvas run time only: what a form or a frame holds here. There
// is no window: the client area is the one its canvas gives it, and fonts
// in points are drawn at the canvas's dots per inch.
#include <vector>

#include "platform/Container.h"

namespace platform {

class Label;

class ContainerPrivate {
public:
    static ContainerPrivate& of(const Container& container) { return *container.d_; }

    // The windowless labels placed on it, in creation order (the order they paint in).
    std::vector<Label*> labels;
    int width = 0, height = 0;  // device pixels
    // 96 a logical inch, times the scale of the output the form is shown on.
    double dotsPerInch = 96;
};

}  // namespace platform
