#pragma once
// Inside the Win32 backend only: the native side of a form or a frame.
#include <vector>

#include "platform/Container.h"
#include "platform/win32/Win32.h"

namespace platform {

class Label;

class ContainerPrivate {
public:
    static ContainerPrivate& of(const Container& container) { return *container.d_; }
    ~ContainerPrivate();

    // The form's top-level window or the frame's child window; destroyed
    // with the container.
    HWND window = nullptr;
    // The windowless labels placed on it, in creation order (the order they paint in).
    std::vector<Label*> labels;
    // The back buffer a paint draws into before one copy to the window, as
    // large as the client area.
    HDC bufferDc = nullptr;
    HBITMAP buffer = nullptr;
    HGDIOBJ bufferBefore = nullptr;
    SIZE bufferSize{0, 0};
    // What handlers changed since the window was last told: invalidated in
    // one call when the outermost handler returns (each call to the window
    // system costs a round trip to the server under Wine).
    HRGN pending = nullptr;
    // A form's own device context, once a tick has drawn through it.
    HDC ownDc = nullptr;

    // Forms only: the designed client size in device pixels, the client
    // size the form was last told of by a resize (none before its first
    // showing), and the control that had the focus when the window was
    // last deactivated.
    SIZE clientSize{0, 0};
    SIZE delivered{-1, -1};
    HWND focus = nullptr;
};

}  // namespace platform
