#include "platform/Application.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "platform/DisplayLoss.h"
#include "platform/Files.h"
#include "platform/NativeQt.h"
#include "platform/RunTimeState.h"
#include "platform/RuntimeError.h"
#include "platform/Text.h"

namespace platform {

namespace detail {

RunTimeState& State() {
    static RunTimeState state;
    return state;
}

void DeleteUnloadedForms() { State().unloaded.clear(); }

Form* FindLoaded(std::type_index type) {
    for (auto& [t, form] : State().forms)
        if (t == type) return form.get();
    return nullptr;
}

void Register(std::type_index type, std::unique_ptr<Form> form) { State().forms.emplace_back(type, std::move(form)); }

namespace {
std::string programName() {
    const auto& argv = State().argv;
    if (argv.empty() || !argv[0]) return "program";
    std::string name = argv[0];
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

bool hasDisplay() {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value && *value;
    };
    return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

void reportUntrapped(const std::string& report) {
    RunTimeState& state = State();
    std::cerr << programName() << ": " << report << std::endl;
    if (state.testMode) {
        state.untrappedError = report;
        state.ended = true;
        return;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QMessageBox::critical(nullptr, ToQString(programName()), ToQString(report));
    std::fflush(nullptr);
    std::_Exit(1);
}
}  // namespace

void EnsureApplication() {
    if (QCoreApplication::instance()) return;
    RunTimeState& state = State();
    if (!state.testMode && !hasDisplay()) {
        std::cerr << programName()
                  << ": no display to open a window on: DISPLAY is not set.\n"
                     "Run it inside a desktop session, or start a virtual X server first, for example:\n"
                     "  Xvfb :99 -screen 0 1024x768x24 & export DISPLAY=:99\n";
        std::_Exit(1);
    }
    if (!state.testMode) detail::RequireAnsweringDisplay(programName());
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
    if (!state.testMode) detail::EndOnLostDisplay(programName());
    auto* app = new QApplication(qtArgc, qtArgv);  // lives until the process ends
    app->setQuitOnLastWindowClosed(false);
    InstallFonts();
}

}  // namespace detail

namespace detail {
namespace {
int handlersRunning = 0;
}
bool InHandler() { return handlersRunning > 0; }
}  // namespace detail

void Deliver(const std::function<void()>& handler) {
    detail::RunTimeState& state = detail::State();
    if (state.ended) return;
    // When the outermost handler has run, what it changed on natively drawn
    // forms is drawn at once (no update request through the event loop).
    struct Running {
        Running() { ++detail::handlersRunning; }
        ~Running() {
            if (--detail::handlersRunning == 0) detail::DrawChangedForms();
        }
    } running;
    try {
        handler();
    } catch (const detail::EndSignal&) {
        // End in test mode: the program has ended; nothing more runs.
    } catch (const RuntimeError& error) {
        detail::reportUntrapped(error.Report());
    } catch (const std::exception& error) {
        detail::reportUntrapped(std::string("Run-time error: ") + error.what());
    }
}

void End() {
    detail::RunTimeState& state = detail::State();
    if (state.testMode) {
        state.ended = true;
        throw detail::EndSignal{};
    }
    std::fflush(nullptr);
    std::_Exit(0);
}

void MsgBox(const std::string& prompt, const std::string& title) {
    detail::RunTimeState& state = detail::State();
    state.lastMessage = prompt;
    if (state.testMode) return;
    detail::EnsureApplication();
    QMessageBox box(QMessageBox::Warning, detail::ToQString(title), detail::ToQString(prompt), QMessageBox::Ok);
    box.exec();
}

void Form::Unload() {
    detail::RunTimeState& state = detail::State();
    native_->widget->hide();
    auto& forms = state.forms;
    for (auto it = forms.begin(); it != forms.end(); ++it) {
        if (it->second.get() != this) continue;
        state.unloaded.push_back(std::move(it->second));
        forms.erase(it);
        break;
    }
    QTimer::singleShot(0, [] { detail::DeleteUnloadedForms(); });
    if (forms.empty()) {
        // The last form is gone: the program ends.
        if (state.testMode) state.ended = true;
        else if (state.loopRunning) QCoreApplication::exit(0);
    }
}

int Run(int argc, char** argv, const std::function<void()>& startUp) {
    detail::RunTimeState& state = detail::State();
    state.argc = argc;
    state.argv.assign(argv, argv + argc);
    state.argv.push_back(nullptr);
    std::string command;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command += ' ';
        command += argv[i];
    }
    SetCommand(command);
    Deliver(startUp);
    detail::DeleteUnloadedForms();
    if (state.forms.empty()) return 0;
    state.loopRunning = true;
    const int status = QCoreApplication::exec();
    state.loopRunning = false;
    // The loop may end before it came to deleting the last unloaded form;
    // its windows go now, while Qt is still there to take them down.
    detail::DeleteUnloadedForms();
    return status;
}

}  // namespace platform
