#pragma once
// Forms that a program puts on screen through a window system of its own (a
// Wayland compositor's surfaces, say): the canvas run time (platform/canvas)
// lays the form out and paints it into memory that the program owns; the
// program hands the pixels on and keeps the clock. Such a form never opens a
// window, and the run time needs neither a display nor a widget toolkit.
#include <cstdint>
#include <vector>

#include "platform/Form.h"

namespace platform {

// Starts the run time without a window system, with the program's own
// arguments (for its name in messages). Call it before the first form is made.
void StartWithoutWindows(int argc, char** argv);

// One tick of the run time's clock (1/64 second), which the program keeps in
// its own wait: every timer of every form that is due ticks, in the order
// the timers were made.
void TickTimers();

struct PixelRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};

// 32-bit pixels, 0xXXRRGGBB in native byte order (wl_shm's XRGB8888), rows
// `stride` bytes apart: the part of the client area whose top-left pixel is
// (left, top), width × height pixels. `zeroed`: every pixel is still 0 (new
// memory), which shows black already.
struct PixelBuffer {
    std::uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    int left = 0, top = 0;
    bool zeroed = false;
};

class FormCanvas {
public:
    // `scale`: device pixels per logical pixel of the output the form is
    // shown on; fonts in points grow with it (96 × scale dots per inch).
    explicit FormCanvas(Form& form, int scale = 1);
    FormCanvas(const FormCanvas&) = delete;
    FormCanvas& operator=(const FormCanvas&) = delete;
    ~FormCanvas();

    // Gives the form a client area of width × height device pixels and
    // delivers its resize; everything counts as changed afterwards.
    void Resize(int width, int height);
    int Width() const { return width_; }
    int Height() const { return height_; }

    // The parts of the client area whose pixels changed since the last call
    // (the places a label left and the places it took, its colour or text
    // changed): what a frame has to repaint and report as damage. A line that
    // moved a little is one rectangle.
    std::vector<PixelRect> TakeChanges();

    // Paints those parts of the form (background and labels) that lie in
    // the buffer's part of the client area into it.
    void Paint(const PixelBuffer& buffer, const std::vector<PixelRect>& areas) const;

    // The form's background as a pixel: all that shows outside InkColumn().
    std::uint32_t BackPixel() const;
    // The columns of the client area (its whole height) that the labels'
    // painting may touch where they stand now or as they move up and down,
    // from the leftmost to the rightmost, within the client area; empty
    // when no label paints.
    PixelRect InkColumn() const;

private:
    struct LabelState;
    std::vector<LabelState> snapshot() const;

    Form& form_;
    int width_ = 0, height_ = 0;
    bool wholeChanged_ = true;
    std::vector<LabelState> last_;
};

}  // namespace platform
