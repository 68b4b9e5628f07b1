#include "platform/TextBox.h"

#include "platform/win32/ContainerPrivate.h"
#include "platform/win32/ControlPrivate.h"
#include "platform/win32/Fonts.h"
#include "platform/win32/FormWindow.h"

namespace platform {

namespace {

bool isLineBreak(wchar_t c) { return c == L'\r' || c == L'\n' || c == 0x2028 || c == 0x2029; }

// Each line break becomes one blank; CR LF is one line break.
std::wstring singleLine(std::wstring_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
        out += isLineBreak(text[i]) ? L' ' : text[i];
    }
    return out;
}

std::wstring clipboardText(HWND owner) {
    std::wstring text;
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(owner)) return text;
    if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
            text = chars;
            GlobalUnlock(data);
        }
    }
    CloseClipboard();
    return text;
}

// The edit control keeps its own behaviour but for pasting: a single-line
// edit control would keep only the first line of a pasted text, where the
// run time's text box keeps all of it on one line.
LRESULT CALLBACK editProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* control = reinterpret_cast<Control*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    const WNDPROC classProc = control ? ControlPrivate::of(*control).classProc : nullptr;
    if (!classProc) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_PASTE) {
        const std::wstring pasted = singleLine(clipboardText(window));
        CallWindowProcW(classProc, window, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(pasted.c_str()));
        return 0;
    }
    return CallWindowProcW(classProc, window, message, wParam, lParam);
}

HWND editOf(const TextBox& box) { return ControlPrivate::of(box).window; }

}  // namespace

TextBox::TextBox(Container& parent) : Control(parent) {
    HWND window = CreateWindowExW(WS_EX_CLIENTEDGE, L"EDIT", L"Text1", WS_CHILD | WS_CLIPSIBLINGS | ES_AUTOHSCROLL, 0,
                                  0, 0, 0, ContainerPrivate::of(parent).window, nullptr, detail::Instance(), nullptr);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(detail::ControlFont()), FALSE);
    SendMessageW(window, EM_SETLIMITTEXT, 0, 0);  // no length limit of its own
    ControlPrivate& native = ControlPrivate::of(*this);
    native.window = window;
    native.classProc =
        reinterpret_cast<WNDPROC>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(editProc)));
    Attach();
}

TextBox::~TextBox() = default;

std::string TextBox::Text() const {
    HWND window = editOf(*this);
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return detail::Narrow(text);
}

// Setting the text puts the cursor before its first character, so that a
// text longer than the box shows its beginning.
void TextBox::SetText(std::string_view text) {
    HWND window = editOf(*this);
    SetWindowTextW(window, singleLine(detail::Widen(text)).c_str());
    SendMessageW(window, EM_SETSEL, 0, 0);
    SendMessageW(window, EM_SCROLLCARET, 0, 0);
}

}  // namespace platform
