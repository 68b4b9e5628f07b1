#pragma once
// Inside the Win32 backend only: the window classes of forms and frames, and
// what their window procedures hand on to the run time.
#include <functional>

#include "platform/Container.h"
#include "platform/win32/Win32.h"

namespace platform::detail {

inline constexpr const wchar_t* kFormClass = L"QuorvaneForm";
inline constexpr const wchar_t* kFrameClass = L"QuorvaneFrame";

// Registers both classes; called once when the run time starts.
void RegisterWindowClasses();
HINSTANCE Instance();

using Decoration = std::function<void(HDC, const RECT& client)>;

// Paints the container's update region (WM_PAINT) with DrawArea.
void PaintContainer(HWND window, const Container& container, COLORREF back, const Decoration& decorate);
// Draws `area` of the container into `dc`: its background, what `decorate`
// adds (a frame's border and caption), then its labels, all into the back
// buffer, which is copied to the window once. `clip`, when given, is the
// part of the area that changed.
void DrawArea(HDC dc, HWND window, const Container& container, COLORREF back, const Decoration& decorate,
              const RECT& area, HRGN clip);

// A notification the container window got from a child control (WM_COMMAND,
// WM_HSCROLL), handed to that control.
void NotifyControl(HWND child, UINT message, WPARAM wParam);

// A WM_TIMER of a form's window: the timer with that id is due (Timer.cpp).
void TimerDue(UINT_PTR id);

}  // namespace platform::detail
