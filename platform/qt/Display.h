#pragma once
// Inside the Qt backend only: which display the programs show their windows
// on, and Qt's own connection to it. Asked here and nowhere else.
#include <string>

struct xcb_connection_t;

namespace platform::detail {

// The X11 display DISPLAY names; empty when it is unset or empty.
std::string X11DisplayName();
// Whether there is anything to open a window on: a Qt platform asked for
// (QT_QPA_PLATFORM), or an X11 or Wayland display named.
bool DisplayAvailable();
// Whether the windows go to an X server: an X11 display is named and no Qt
// platform but xcb was asked for.
bool WantsX11();
// Qt's connection to the X server, once the application is made; null when
// Qt runs on another platform.
xcb_connection_t* QtX11Connection();

}  // namespace platform::detail
