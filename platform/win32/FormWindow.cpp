// The window procedures of forms and frames: each message becomes the
// form's event, delivered as the run time delivers events.
#include "platform/win32/FormWindow.h"

#include <windowsx.h>

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/Frame.h"
#include "platform/win32/ContainerPrivate.h"
#include "platform/win32/ControlPrivate.h"
#include "platform/win32/Fonts.h"
#include "platform/win32/Painting.h"
#include "platform/detail/Trace.h"

namespace platform::detail {

namespace {

Integer shiftState() {
    return static_cast<Integer>((GetKeyState(VK_SHIFT) < 0 ? 1 : 0) | (GetKeyState(VK_CONTROL) < 0 ? 2 : 0) |
                                (GetKeyState(VK_MENU) < 0 ? 4 : 0));
}

Integer buttonOf(UINT message) {
    switch (message) {
    case WM_LBUTTONDOWN: return 1;
    case WM_RBUTTONDOWN: return 2;
    case WM_MBUTTONDOWN: return 4;
    default: return 0;
    }
}

SIZE clientSizeOf(HWND window) {
    if (IsIconic(window)) return SIZE{0, 0};
    RECT client{};
    GetClientRect(window, &client);
    return SIZE{client.right, client.bottom};
}

// The back buffer as large as the client area, made again when it grew.
HDC bufferFor(ContainerPrivate& native, HDC screen, const RECT& client) {
    const LONG width = std::max<LONG>(client.right, 1), height = std::max<LONG>(client.bottom, 1);
    if (native.bufferDc && native.bufferSize.cx >= width && native.bufferSize.cy >= height) return native.bufferDc;
    if (native.bufferDc) {
        SelectObject(native.bufferDc, native.bufferBefore);
        DeleteDC(native.bufferDc);
        DeleteObject(native.buffer);
    }
    native.bufferDc = CreateCompatibleDC(screen);
    native.buffer = CreateCompatibleBitmap(screen, width, height);
    native.bufferBefore = SelectObject(native.bufferDc, native.buffer);
    native.bufferSize = SIZE{width, height};
    return native.bufferDc;
}

// Tells the form of a new client size, once it has been shown: the size
// changes that come while the window is made and placed (before the first
// showing, which delivers the first resize itself) are not events.
void clientSizeChanged(Form& form, HWND window) {
    ContainerPrivate& native = ContainerPrivate::of(form);
    const SIZE now = clientSizeOf(window);
    if (!form.Shown() || (now.cx == native.delivered.cx && now.cy == native.delivered.cy)) return;
    native.delivered = now;
    Deliver([&form] { form.Form_Resize(); });
}

bool isOurChild(HWND window, HWND child) { return child && child != window && IsChild(window, child); }

// The first control of the form in its tab order that can take the focus.
HWND firstFocus(const Form& form) {
    for (Control* control : form.Controls()) {
        HWND child = ControlPrivate::of(*control).window;
        if (control->TakesFocus() && control->TabStop() && control->Visible() && control->Enabled()) return child;
    }
    return nullptr;
}

LRESULT CALLBACK formProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* form = reinterpret_cast<Form*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_ERASEBKGND: return 1;  // the paint fills the background itself
    case WM_PAINT:
        PaintContainer(window, *form, ToColorRef(form->BackColor()), nullptr);
        trace::Painted("gdi");
        return 0;
    case WM_SIZE:
        clientSizeChanged(*form, window);
        return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        const auto code = static_cast<Integer>(wParam);
        const Integer shift = shiftState();
        Deliver([&] { form->Form_KeyDown(code, shift); });
        // Alt with F4 and the system menu's keys stay the system's.
        if (message == WM_SYSKEYDOWN) return DefWindowProcW(window, message, wParam, lParam);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_XBUTTONDOWN: {
        const Integer button = buttonOf(message);
        const Integer shift = shiftState();
        const double ppu = form->PixelsPerUnit();
        const auto x = static_cast<Single>(GET_X_LPARAM(lParam) / ppu);
        const auto y = static_cast<Single>(GET_Y_LPARAM(lParam) / ppu);
        Deliver([&] { form->Form_MouseDown(button, shift, x, y); });
        return message == WM_XBUTTONDOWN ? TRUE : 0;
    }
    case WM_CLOSE:
        // The close box unloads the form; no handler of the form runs.
        Deliver([form] { form->Unload(); });
        return 0;
    case WM_TIMER:
        TimerDue(wParam);
        return 0;
    case WM_COMMAND:
    case WM_HSCROLL:
        if (lParam) NotifyControl(reinterpret_cast<HWND>(lParam), message, wParam);
        return 0;
    case WM_ACTIVATE: {
        // The focus comes back to the control that had it, as in a dialog.
        ContainerPrivate& native = ContainerPrivate::of(*form);
        if (LOWORD(wParam) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (isOurChild(window, focus)) native.focus = focus;
            return 0;
        }
        HWND target = native.focus && IsWindow(native.focus) ? native.focus : firstFocus(*form);
        SetFocus(target ? target : window);
        return 0;
    }
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

// A frame: a captioned etched border that holds controls and labels. It
// paints itself as a group box does, and hands its controls' notifications
// on as a form does.
LRESULT CALLBACK frameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* control = reinterpret_cast<Control*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    auto* frame = static_cast<Frame*>(control);
    if (!frame) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_ERASEBKGND: return 1;
    case WM_PAINT:
        PaintContainer(window, *frame, ToColorRef(frame->BackColor()), [frame, window](HDC dc, const RECT& client) {
            const HGDIOBJ before = SelectObject(dc, ControlFont());
            TEXTMETRICW metrics{};
            GetTextMetricsW(dc, &metrics);
            RECT border = client;
            border.top = metrics.tmHeight / 2;
            DrawEdge(dc, &border, EDGE_ETCHED, BF_RECT);
            const std::wstring caption = Widen(frame->Caption());
            if (!caption.empty()) {
                constexpr LONG kCaptionLeft = 8, kCaptionPad = 2;
                RECT text{0, 0, 0, 0};
                DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &text, DT_CALCRECT | DT_SINGLELINE);
                RECT box{kCaptionLeft, 0, kCaptionLeft + text.right + 2 * kCaptionPad, metrics.tmHeight};
                SetDCBrushColor(dc, ToColorRef(frame->BackColor()));
                FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
                SetBkMode(dc, TRANSPARENT);
                SetTextColor(dc, GetSysColor(IsWindowEnabled(window) ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
                DrawTextW(dc, caption.c_str(), static_cast<int>(caption.size()), &box, DT_CENTER | DT_SINGLELINE);
            }
            SelectObject(dc, before);
        });
        return 0;
    case WM_COMMAND:
    case WM_HSCROLL:
        if (lParam) NotifyControl(reinterpret_cast<HWND>(lParam), message, wParam);
        return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

void RegisterWindowClasses() {
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = formProc;
    form.hInstance = Instance();
    form.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    // A device context of its own: a tick draws through it at once, without
    // fetching one for each frame.
    form.style = CS_OWNDC;
    // The programs' icon is resource 1; a program without one gets the system's.
    form.hIcon = LoadIconW(Instance(), MAKEINTRESOURCEW(1));
    form.lpszClassName = kFormClass;
    RegisterClassExW(&form);

    WNDCLASSEXW frame{};
    frame.cbSize = sizeof frame;
    frame.lpfnWndProc = frameProc;
    frame.hInstance = Instance();
    frame.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    frame.lpszClassName = kFrameClass;
    RegisterClassExW(&frame);
}

void PaintContainer(HWND window, const Container& container, COLORREF back, const Decoration& decorate) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    DrawArea(dc, window, container, back, decorate, paint.rcPaint, nullptr);
    EndPaint(window, &paint);
}

void DrawArea(HDC dc, HWND window, const Container& container, COLORREF back, const Decoration& decorate,
              const RECT& area, HRGN clip) {
    if (area.right <= area.left || area.bottom <= area.top) return;
    RECT client{};
    GetClientRect(window, &client);
    HDC buffer = bufferFor(ContainerPrivate::of(container), dc, client);
    // The clip is set and taken off again rather than saved and restored
    // with the DC's state, which would select its font again every paint.
    SelectClipRgn(buffer, clip);
    IntersectClipRect(buffer, area.left, area.top, area.right, area.bottom);
    SetDCBrushColor(buffer, back);
    FillRect(buffer, &area, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
    if (decorate) decorate(buffer, client);
    PaintLabels(buffer, container, area);
    SelectClipRgn(buffer, nullptr);
    BitBlt(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, buffer, area.left, area.top,
           SRCCOPY);
}

void NotifyControl(HWND child, UINT message, WPARAM wParam) {
    auto* control = reinterpret_cast<Control*>(GetWindowLongPtrW(child, GWLP_USERDATA));
    if (!control) return;
    const ControlPrivate& native = ControlPrivate::of(*control);
    if (native.window == child && native.notify) native.notify(message, wParam);
}

}  // namespace platform::detail
