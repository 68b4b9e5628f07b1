#include "platform/Container.h"

#include "platform/win32/ContainerPrivate.h"
#include "platform/win32/Painting.h"

namespace platform {

ContainerPrivate::~ContainerPrivate() {
    if (bufferDc) {
        SelectObject(bufferDc, bufferBefore);
        DeleteDC(bufferDc);
    }
    if (buffer) DeleteObject(buffer);
    if (pending) DeleteObject(pending);
}

Container::Container() : d_(std::make_unique<ContainerPrivate>()) {}

// The window goes with its child windows; its procedure no longer reaches
// the container, which is being taken down.
Container::~Container() {
    detail::ForgetChanges(*this);
    if (d_->window && IsWindow(d_->window)) {
        SetWindowLongPtrW(d_->window, GWLP_USERDATA, 0);
        DestroyWindow(d_->window);
    }
}

}  // namespace platform
