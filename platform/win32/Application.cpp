#include "platform/Application.h"

#include <iostream>

#include "platform/RuntimeError.h"
#include "platform/Text.h"
#include "platform/detail/Forms.h"
#include "platform/detail/ProgramEnd.h"
#include "platform/detail/RunTimeState.h"
#include "platform/win32/ContainerPrivate.h"
#include "platform/win32/FormWindow.h"
#include "platform/win32/Painting.h"

namespace platform {

namespace detail {

namespace {

// The command line as Windows gives it, without the program's own name
// (quoted or not) and the blanks after it: "/c:1234" stays as it is.
std::string argumentText() {
    const wchar_t* line = GetCommandLineW();
    if (!line) return {};
    if (*line == L'"') {
        ++line;
        while (*line && *line != L'"') ++line;
        if (*line == L'"') ++line;
    } else {
        while (*line && *line != L' ' && *line != L'\t') ++line;
    }
    while (*line == L' ' || *line == L'\t') ++line;
    return Narrow(line);
}

// The top-level window whose controls take Tab, the arrow keys and access
// keys as a dialog's do; a form without controls gets every key itself.
HWND dialogWindowOf(HWND window) {
    if (!window) return nullptr;
    HWND root = GetAncestor(window, GA_ROOT);
    if (!root || !(GetWindowLongPtrW(root, GWL_EXSTYLE) & WS_EX_CONTROLPARENT)) return nullptr;
    return root;
}

}  // namespace

void EnsureApplication() {
    static bool started = false;
    if (started) return;
    started = true;
    RegisterWindowClasses();
}

}  // namespace detail

// What handlers changed is marked for painting, in one call per window.
void detail::HandlersReturned() { detail::InvalidateChanged(); }

int Run(int argc, char** argv, const std::function<void()>& startUp) {
    detail::RunTimeState& state = detail::State();
    detail::KeepArguments(argc, argv);
    SetCommand(detail::argumentText());
    detail::EnsureApplication();
    Deliver(startUp);
    detail::DeleteUnloadedForms();
    if (!detail::AnyFormLoaded()) return 0;
    state.loopRunning = true;
    MSG message;
    int status = 0;
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) {
            status = static_cast<int>(message.wParam);
            break;
        }
        if (got < 0) break;
        HWND dialog = detail::dialogWindowOf(message.hwnd);
        if (!dialog || !IsDialogMessageW(dialog, &message)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        // Forms unloaded by a handler go once no handler of theirs runs.
        if (state.delivering == 0) detail::DeleteUnloadedForms();
    }
    state.loopRunning = false;
    detail::DeleteUnloadedForms();
    return status;
}

}  // namespace platform
