#include "platform/Application.h"

#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include "platform/RuntimeError.h"
#include "platform/Text.h"
#include "platform/qt/Display.h"
#include "platform/qt/DisplayLoss.h"
#include "platform/detail/Forms.h"
#include "platform/qt/NativeQt.h"
#include "platform/detail/ProgramEnd.h"
#include "platform/detail/RunTimeState.h"

namespace platform {

namespace detail {

namespace {
// The run time works in device pixels, as the one it stands for does: a
// form in pixels reads and writes the screen's pixels, twips and points
// convert at the screen's DPI (Xft.dpi), so a form and its fonts grow with
// it. Qt's own scaling would instead make every pixel a logical one (1.25
// screen pixels at 120 DPI), so it is switched off, and so are the factors
// a user may have set for Qt programs.
void UseDevicePixels() {
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    unsetenv("QT_SCALE_FACTOR");
    unsetenv("QT_SCREEN_SCALE_FACTORS");
    unsetenv("QT_AUTO_SCREEN_SCALE_FACTOR");
}

// The programs use no message bus. Qt asks for the session bus when a
// window is first shown (its accessibility bridge), and where the session
// has none the D-Bus library starts one of its own (dbus-launch
// --autolaunch): a bus that outlives the program, and, when two programs
// start at once on one display (the daemon's modules on two screens), one
// waits seconds for the other's, its screen black. With no bus in the
// session, the address given is one no transport takes, so nothing is
// started; a session that has a bus keeps it (a screen reader still works).
void StartNoMessageBus() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

// A program that takes no typed text needs no input method, yet Qt loads
// one as its application starts: the compose plugin, or the one the
// session names (an input-method service's).
// "none" loads none while the application is made; the user's setting is
// put back afterwards, for any program started from this one.
class NoInputMethod {
public:
    explicit NoInputMethod(bool wanted) : wanted_(wanted) {
        if (!wanted_) return;
        if (const char* setting = std::getenv(kVariable)) userSetting_ = setting;
        setenv(kVariable, "none", 1);
    }
    ~NoInputMethod() {
        if (!wanted_) return;
        if (userSetting_) setenv(kVariable, userSetting_->c_str(), 1);
        else unsetenv(kVariable);
    }
    NoInputMethod(const NoInputMethod&) = delete;
    NoInputMethod& operator=(const NoInputMethod&) = delete;

private:
    static constexpr const char* kVariable = "QT_IM_MODULE";
    bool wanted_;
    std::optional<std::string> userSetting_;
};

// The application: a timer's kernel timer that is ready goes to its tick at
// once. Qt's own delivery of it (the application's event filters, the
// notifier's event and signal) runs 64 times a second for nothing the
// run time uses.
class RunTimeApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override {
        if (event->type() == QEvent::SockAct && TickReady(receiver)) return true;
        return QApplication::notify(receiver, event);
    }
};

}  // namespace

void EnsureApplication() {
    if (QCoreApplication::instance()) return;
    RunTimeState& state = State();
    if (!DisplayAvailable()) {
        std::cerr << ProgramName()
                  << ": no display to open a window on: DISPLAY is not set.\n"
                     "Run it inside a desktop session, or start a virtual X server first, for example:\n"
                     "  Xvfb :99 -screen 0 1024x768x24 & export DISPLAY=:99\n";
        std::_Exit(1);
    }
    RequireAnsweringDisplay(ProgramName());
    static char name[] = "program";
    if (state.argv.empty() || !state.argv[0]) {
        state.argv = {name, nullptr};
        state.argc = 1;
    }
    // Qt is given the program's name only. The arguments belong to the
    // program (its command-line text); Qt's own options among them (-title,
    // -geometry, -style, -reverse, ...) would otherwise change its windows.
    static int qtArgc = 1;
    static char* qtArgv[] = {state.argv[0], nullptr};
    EndOnLostDisplay(ProgramName());
    UseDevicePixels();
    // Qt's own event dispatcher (poll and its timer list) instead of GLib's
    // main loop: a tick of the roll wakes the loop 64 times a second, and
    // GLib's source bookkeeping costs more than the tick's own work. Nothing
    // of the run time needs GLib's loop.
    setenv("QT_NO_GLIB", "1", 1);
    StartNoMessageBus();
    InstallEventDispatcher();
    RunTimeApplication* app = nullptr;
    {
        const NoInputMethod noInputMethod(!state.takesTypedText);
        app = new RunTimeApplication(qtArgc, qtArgv);  // lives until the process ends
    }
    ReleaseDisplayCheck();
    EnableTickWait();
    app->setQuitOnLastWindowClosed(false);
    InstallFonts();
}

}  // namespace detail

// What handlers changed on natively drawn forms is drawn at once (no
// update request through the event loop).
void detail::HandlersReturned() { detail::DrawChangedForms(); }

int Run(int argc, char** argv, const std::function<void()>& startUp) {
    detail::RunTimeState& state = detail::State();
    detail::KeepArguments(argc, argv);
    std::string command;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command += ' ';
        command += argv[i];
    }
    SetCommand(command);
    Deliver(startUp);
    detail::DeleteUnloadedForms();
    if (!detail::AnyFormLoaded()) return 0;
    state.loopRunning = true;
    const int status = QCoreApplication::exec();
    state.loopRunning = false;
    // The loop may end before it came to deleting the last unloaded form;
    // its windows go now, while Qt is still there to take them down.
    detail::DeleteUnloadedForms();
    return status;
}

}  // namespace platform
