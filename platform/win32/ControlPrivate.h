#pragma once
// Inside the Win32 backend only: the native side of a windowed control.
#include <functional>

#include "platform/Control.h"
#include "platform/win32/Win32.h"

namespace platform {

class ControlPrivate {
public:
    static ControlPrivate& of(const Control& control) { return *control.d_; }

    // The control's child window; its GWLP_USERDATA points back at the control.
    HWND window = nullptr;
    // A frame's window is its container side's, which destroys it.
    bool ownsWindow = true;
    // The notification its container window received for it (WM_COMMAND,
    // WM_HSCROLL); the control's kind answers it.
    std::function<void(UINT message, WPARAM wParam)> notify;
    // A control whose window procedure the run time replaced keeps the
    // class's own here.
    WNDPROC classProc = nullptr;
};

}  // namespace platform
