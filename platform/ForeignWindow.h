#pragma once
// Forms shown inside a window that another program owns, as a module of the
// X11 screen-saver daemon draws into the daemon's window.
//
// Form::ShowInside(id) makes the form's window a child of window `id`,
// filling it: the form gets its first resize there, and another one whenever
// that window's size changes; the program ends with status 0 when that window
// is destroyed. The form's window takes neither the focus nor any keyboard or
// mouse event: clicks fall through to the window it was put in. Given the
// root window, the form's window covers the screen below every other window,
// out of the window manager's hands.
#include <string>

namespace platform {

using WindowId = unsigned long;

struct DisplayCheck {
    std::string problem;  // empty when the display and the window are there
    WindowId root = 0;    // the root window of the display's default screen
    bool noAnswer = false;  // the display took the connection and never answered:
                            // the problem is the line every program ends with then
};

// Opens the display named by DISPLAY on a connection of its own (before the
// run time makes its application, which cannot start without one) and checks
// that `window`, unless 0, is a window on its default screen.
DisplayCheck CheckDisplay(WindowId window);

}  // namespace platform
