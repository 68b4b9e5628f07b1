#pragma once
// Helpers for tests: run the run time on Qt's offscreen platform, press keys,
// click, run timer ticks and grab what a form shows, without including Qt.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Form.h"
#include "platform/Timer.h"

namespace platform::testing {

// Makes the run time's application on the offscreen platform. In test mode
// End and untrapped errors do not stop the process; they are recorded.
void InitRunTime(int& argc, char** argv);

bool ProgramEnded();
// The report of the untrapped error that ended the program, or empty.
const std::string& UntrappedError();
// Unloads every form, closes every file and forgets that the program ended.
void ResetProgram();
// The text of the last message box (test mode shows none).
const std::string& LastMessage();

// Key codes as the forms run time numbers them.
namespace Key {
constexpr int Enter = 13, Shift = 16, Control = 17, Alt = 18, Escape = 27, Space = 32, Tab = 9;
constexpr int Left = 37, Right = 39;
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

}  // namespace platform::testing
