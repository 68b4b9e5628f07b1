/*
 * Answers from the environment, read anew at each call, which display the windows go to, and gets
 * Qt's X11 connection from the running application. An unset variable and an empty one count
 * alike.
 */
#include "platform/qt/Display.h"

#include <QGuiApplication>
#include <cstdlib>

namespace platform::detail {

namespace {
std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}
}  // namespace

std::string X11DisplayName() { return variable("DISPLAY"); }

bool DisplayAvailable() {
    return !variable("QT_QPA_PLATFORM").empty() || !X11DisplayName().empty() || !variable("WAYLAND_DISPLAY").empty();
}

bool WantsX11() {
    const std::string platform = variable("QT_QPA_PLATFORM");
    // Matches xcb as a prefix, so a value with options after it ("xcb:...") counts too.
    return (platform.empty() || platform.rfind("xcb", 0) == 0) && !X11DisplayName().empty();
}

xcb_connection_t* QtX11Connection() {
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

}  // namespace platform::detail
