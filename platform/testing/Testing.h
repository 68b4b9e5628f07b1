#pragma once
// Helpers for tests: run the run time on Qt's offscreen platform, press keys,
// click, run timer ticks and grab what a form shows, without including Qt.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Form.h"
#include "platform/Timer.h"
#include "platform/detail/Forms.h"

namespace platform {
class CommandButton;
class Control;
class HScrollBar;
class TextBox;
}  // namespace platform

namespace platform::testing {

// Makes the run time's application on the offscreen platform. Under the test
// library End and untrapped errors do not stop the process; they are recorded.
void InitRunTime(int& argc, char** argv);

bool ProgramEnded();
// The report of the untrapped error that ended the program, or empty.
const std::string& UntrappedError();
// Unloads every form, closes every file and forgets that the program ended.
void ResetProgram();
// The text of the last message box (the test library shows none).
const std::string& LastMessage();

// Key codes as the forms run time numbers them.
namespace Key {
constexpr int Enter = 13, Shift = 16, Control = 17, Alt = 18, Escape = 27, Space = 32, Tab = 9;
constexpr int PageUp = 33, PageDown = 34, End = 35, Home = 36, Left = 37, Up = 38, Right = 39, Down = 40;
constexpr int A = 65, Z = 90, F4 = 115;
}  // namespace Key
namespace Button {
constexpr int Left = 1, Right = 2, Middle = 4;
}

// The loaded form of that class, or null.
template <class F>
F* LoadedForm() {
    return static_cast<F*>(detail::FindLoaded(typeid(F)));
}

// Changes the form's client size, in pixels, as dragging its frame does.
void ResizeForm(Form& form, int width, int height);

void PressKey(Form& form, int keyCode);
void PressMouse(Form& form, int button, int x, int y);
void MoveMouse(Form& form, int x, int y);
void Tick(Timer& timer, int count = 1);
void ProcessEvents();
// Runs the event loop for that long, as the program's loop runs: timers
// tick when their time comes.
void RunEventLoop(int milliseconds);
// What the event loop's own machinery runs, for tests of the loop itself:
// `work` runs when the loop next turns (an event posted to it), or once
// after `milliseconds` on a timer of the loop's own.
void PostToEventLoop(std::function<void()> work);
void AfterLoopTimer(int milliseconds, std::function<void()> work);
// Ticks run inside the event loop's wait, without a turn of Qt's loop, and
// waits a signal cut short, since the program started.
unsigned long TicksRunInWait();
unsigned long WaitsInterrupted();
// Paints what changes since the last paint marked for repainting (only the
// areas of the labels that moved or changed), as the event loop does when it
// comes to a window's pending update request.
void PaintPendingUpdates();
// Paints the form's whole client area now, as when its window is uncovered.
void RepaintWhole(Form& form);

struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;  // 0xRRGGBB per pixel, row by row
    std::uint32_t Pixel(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
    static int Red(std::uint32_t p) { return (p >> 16) & 0xFF; }
    static int Green(std::uint32_t p) { return (p >> 8) & 0xFF; }
    static int Blue(std::uint32_t p) { return p & 0xFF; }
    bool SavePng(const std::string& path) const;
    // An empty image (width 0) when the file cannot be read.
    static Image LoadPng(const std::string& path);
};

// What the form's client area shows now, painted afresh.
Image GrabFrame(Form& form);

// Controls, worked as a user works them: mouse and key events go to the
// control's window.
//
// A key pressed with Shift, Ctrl and Alt held as `shift` tells (1, 2, 4, as
// KeyDown numbers them), to the control that has the focus.
void PressKey(Form& form, int keyCode, int shift);
// The control that has the focus in the form's window, or null.
const Control* FocusedControl(Form& form);
// Closes the form as its close box does.
void CloseForm(Form& form);
// Presses and releases the left mouse button on the middle of the button.
void Click(CommandButton& button);
// Types the text into the text box at its cursor, one key a character.
void TypeText(TextBox& box, const std::string& text);
// Selects the whole text of the box, as Ctrl+A does.
void SelectAllText(TextBox& box);
// Puts the text on the clipboard and pastes it into the box, as Ctrl+V does.
void PasteText(TextBox& box, const std::string& text);
// A click on an arrow of a scroll bar, or in its track left or right of the thumb.
enum class BarPart { LeftArrow, RightArrow, TrackLeft, TrackRight };
void ClickBar(HScrollBar& bar, BarPart part);
// Dragging the thumb: press the left button on its middle, move the mouse
// `dx` pixels from there (as often as wanted), let go where the mouse is.
void PressThumb(HScrollBar& bar);
void MoveThumb(HScrollBar& bar, int dx);
void ReleaseThumb(HScrollBar& bar);
// How far the thumb can travel, in pixels, from one end of the track to the other.
int ThumbTravel(HScrollBar& bar);

// Where a control stands on its form's client area, in device pixels
// (through the frames it is in).
struct PixelPlace {
    int left = 0, top = 0, width = 0, height = 0;
};
PixelPlace PlaceOnForm(const Control& control);
// The screen's dots per inch, as the run time converts twips and points.
double ScreenDpi();

}  // namespace platform::testing
