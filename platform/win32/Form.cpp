#include "platform/Form.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "platform/Application.h"
#include "platform/Control.h"
#include "platform/detail/Forms.h"
#include "platform/detail/RunTimeState.h"
#include "platform/win32/ContainerPrivate.h"
#include "platform/win32/ControlPrivate.h"
#include "platform/win32/Fonts.h"
#include "platform/win32/FormWindow.h"

namespace platform {

namespace {

double pixelsPerTwip() { return detail::ScreenDpi() / 1440.0; }
LONG twipsToPixels(Single twips) { return static_cast<LONG>(std::lround(static_cast<double>(twips) * pixelsPerTwip())); }

HWND windowOf(const Form& form) { return ContainerPrivate::of(form).window; }

bool canTakeFocus(const Control& control) {
    return control.TakesFocus() && control.TabStop() && control.Visible() && control.Enabled();
}

// The window's outer rectangle for a client area of `client` at (0, 0).
RECT outerFor(HWND window, SIZE client) {
    RECT outer{0, 0, client.cx, client.cy};
    AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    return outer;
}

}  // namespace

Single TwipsPerPixel() { return static_cast<Single>(1.0 / pixelsPerTwip()); }

// The window is made at once, hidden, without a frame; its border and place
// are settled when it is first shown. (Made with a frame, Wine would hand it
// to the window manager for good, and a borderless saver window would not get
// the keyboard; see Show.) Messages that come while it is made (WM_SIZE among
// them) find no form yet and are not events.
Form::Form() {
    detail::EnsureApplication();
    HWND window = CreateWindowExW(0, detail::kFormClass, detail::Widen(caption_).c_str(),
                                  WS_POPUP | WS_CLIPCHILDREN, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr,
                                  nullptr, detail::Instance(), nullptr);
    ContainerPrivate::of(*this).window = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

Form::~Form() = default;

void Form::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    SetWindowTextW(windowOf(*this), detail::Widen(caption_).c_str());
}

// The client area takes the size at once: the load lays out the form on it
// before the window is shown.
void Form::SetClientSize(Single widthTwips, Single heightTwips) {
    ContainerPrivate& native = ContainerPrivate::of(*this);
    native.clientSize = SIZE{twipsToPixels(widthTwips), twipsToPixels(heightTwips)};
    const RECT outer = outerFor(native.window, native.clientSize);
    SetWindowPos(native.window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Form::SetBackColor(Long color) {
    if (color == backColor_) return;
    backColor_ = color;
    InvalidateRect(windowOf(*this), nullptr, FALSE);
}

double Form::PixelsPerUnit() const { return scaleMode_ == ScaleMode::Pixels ? 1.0 : pixelsPerTwip(); }

Single Form::ScaleWidth() const {
    HWND window = windowOf(*this);
    RECT client{};
    if (!IsIconic(window)) GetClientRect(window, &client);
    return static_cast<Single>(client.right / PixelsPerUnit());
}

Single Form::ScaleHeight() const {
    HWND window = windowOf(*this);
    RECT client{};
    if (!IsIconic(window)) GetClientRect(window, &client);
    return static_cast<Single>(client.bottom / PixelsPerUnit());
}

void Form::Show() {
    ContainerPrivate& native = ContainerPrivate::of(*this);
    HWND window = native.window;
    if (!shown_) {
        DWORD style = WS_CLIPCHILDREN | (border_ == FormBorder::None ? WS_POPUP : WS_OVERLAPPEDWINDOW);
        // Off the taskbar: a tool window (a borderless one shows no small caption).
        DWORD exStyle = showInTaskbar_ ? WS_EX_APPWINDOW : WS_EX_TOOLWINDOW;
        // A form with controls moves the focus among them as a dialog does.
        if (!tabOrder_.empty()) exStyle |= WS_EX_CONTROLPARENT;
        SetWindowLongPtrW(window, GWL_STYLE, static_cast<LONG_PTR>(style));
        SetWindowLongPtrW(window, GWL_EXSTYLE, static_cast<LONG_PTR>(exStyle));
        const RECT outer = outerFor(window, native.clientSize);
        const LONG width = outer.right - outer.left, height = outer.bottom - outer.top;
        // The client area's top-left corner at the designed place; the frame round it.
        LONG x = twipsToPixels(clientLeft_) + outer.left, y = twipsToPixels(clientTop_) + outer.top;
        if (startUp_ == StartUpPosition::CenterScreen) {
            // The whole window, frame included, in the middle of the screen's free area.
            RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
            SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
            x = work.left + (work.right - work.left - width) / 2;
            y = work.top + (work.bottom - work.top - height) / 2;
        }
        SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
        shown_ = true;
        // The first showing delivers one resize, inside Show, before any tick.
        RECT client{};
        GetClientRect(window, &client);
        native.delivered = SIZE{client.right, client.bottom};
        Form_Resize();
    }
    // A borderless window (the saver's) is shown first and then brought to
    // the foreground, which gives it the keyboard: shown without activation,
    // Wine maps it above the desktop and gives it the X input focus itself,
    // where a window manager (openbox) would not focus a tool window that no
    // input has come to yet. On Windows the two steps are one activation.
    ShowWindow(window, border_ == FormBorder::None ? SW_SHOWNOACTIVATE : SW_SHOW);
    SetForegroundWindow(window);
    // The window takes the keyboard: its first control that can, or itself.
    HWND focus = native.focus && IsWindow(native.focus) ? native.focus : nullptr;
    for (Control* control : tabOrder_)
        if (!focus && canTakeFocus(*control)) focus = ControlPrivate::of(*control).window;
    SetFocus(focus ? focus : window);
}

void Form::Unload() {
    ShowWindow(windowOf(*this), SW_HIDE);
    if (detail::MoveToUnloaded(*this)) {
        // The last form is gone: the program ends.
        detail::State().ended = true;
        if (detail::State().loopRunning) PostQuitMessage(0);
    }
}

void Form::joinTabOrder(Control& control, std::size_t place) {
    leaveTabOrder(control);
    tabOrder_.insert(tabOrder_.begin() + static_cast<std::ptrdiff_t>(std::min(place, tabOrder_.size())), &control);
    applyTabOrder();
}

void Form::leaveTabOrder(Control& control) { std::erase(tabOrder_, &control); }

// Tab follows the windows' order among their siblings (Windows walks the
// child windows of a form and of its frames in that order): the controls are
// stacked in tab order, each window below the one before it.
void Form::applyTabOrder() {
    std::vector<HWND> previousIn;  // per parent window: the last one placed
    std::vector<HWND> parents;
    for (Control* control : tabOrder_) {
        HWND child = ControlPrivate::of(*control).window;
        if (!child) continue;
        HWND parent = GetParent(child);
        const auto at = std::find(parents.begin(), parents.end(), parent);
        if (at == parents.end()) {
            parents.push_back(parent);
            previousIn.push_back(child);
            SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
            continue;
        }
        HWND& previous = previousIn[static_cast<std::size_t>(at - parents.begin())];
        SetWindowPos(child, previous, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        previous = child;
    }
}

}  // namespace platform
