#include "platform/Frame.h"

#include "platform/win32/ContainerPrivate.h"
#include "platform/win32/ControlPrivate.h"
#include "platform/win32/FormWindow.h"

namespace platform {

// The frame is a child window of its own class (FormWindow.cpp paints it):
// its controls are its child windows and count their places from its corner.
Frame::Frame(Container& parent) : Control(parent) {
    HWND window = CreateWindowExW(WS_EX_CONTROLPARENT, detail::kFrameClass, detail::Widen(caption_).c_str(),
                                  WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, 0, 0,
                                  ContainerPrivate::of(parent).window, nullptr, detail::Instance(), nullptr);
    // One window for both sides: the container side destroys it.
    ContainerPrivate::of(*this).window = window;
    ControlPrivate& control = ControlPrivate::of(*this);
    control.window = window;
    control.ownsWindow = false;
    Attach();
}

Frame::~Frame() = default;

void Frame::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    HWND window = ControlPrivate::of(*this).window;
    SetWindowTextW(window, detail::Widen(caption_).c_str());
    InvalidateRect(window, nullptr, FALSE);
}

void Frame::SetBackColor(Long color) {
    backColor_ = color;
    InvalidateRect(ControlPrivate::of(*this).window, nullptr, FALSE);
}

}  // namespace platform
