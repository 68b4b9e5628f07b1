#include "platform/CommandButton.h"

#include "platform/Application.h"
#include "platform/win32/ContainerPrivate.h"
#include "platform/win32/ControlPrivate.h"
#include "platform/win32/Fonts.h"
#include "platform/win32/FormWindow.h"

namespace platform {

// A plain push button, never the default one: Enter and Escape, which the
// form's dialog keys turn into IDOK and IDCANCEL, reach no button.
CommandButton::CommandButton(Container& parent) : Control(parent) {
    HWND window = CreateWindowExW(0, L"BUTTON", detail::Widen(caption_).c_str(),
                                  WS_CHILD | WS_CLIPSIBLINGS | BS_PUSHBUTTON, 0, 0, 0, 0,
                                  ContainerPrivate::of(parent).window, nullptr, detail::Instance(), nullptr);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(detail::ControlFont()), FALSE);
    ControlPrivate& native = ControlPrivate::of(*this);
    native.window = window;
    native.notify = [this](UINT message, WPARAM wParam) {
        if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) Deliver([this] { if (click_) click_(); });
    };
    Attach();
}

CommandButton::~CommandButton() = default;

void CommandButton::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    SetWindowTextW(ControlPrivate::of(*this).window, detail::Widen(caption_).c_str());
}

void CommandButton::OnClick(std::function<void()> handler) { click_ = std::move(handler); }

}  // namespace platform
