#include "platform/Form.h"

#include <cmath>
#include <utility>

#include "platform/RuntimeError.h"
#include "platform/canvas/ContainerPrivate.h"

namespace platform {

namespace {
double pixelsPerTwip(const Form& form) { return ContainerPrivate::of(form).dotsPerInch / 1440.0; }
}  // namespace

// A form on a canvas has no screen of its own: the forms' design values are
// taken at 96 dots per inch.
Single TwipsPerPixel() { return 15; }

Form::Form() = default;

Form::~Form() = default;

// The window's properties are the program's own to show (or not): a canvas
// keeps them and shows no window.
void Form::SetCaption(std::string caption) { caption_ = std::move(caption); }
void Form::SetBorderStyle(FormBorder border) { border_ = border; }
void Form::SetShowInTaskbar(bool show) { showInTaskbar_ = show; }
void Form::SetScaleMode(ScaleMode mode) { scaleMode_ = mode; }
void Form::SetStartUpPosition(StartUpPosition position) { startUp_ = position; }

void Form::SetClientSize(Single widthTwips, Single heightTwips) {
    ContainerPrivate& d = ContainerPrivate::of(*this);
    d.width = static_cast<int>(std::lround(widthTwips * pixelsPerTwip(*this)));
    d.height = static_cast<int>(std::lround(heightTwips * pixelsPerTwip(*this)));
}

void Form::SetClientPlace(Single leftTwips, Single topTwips) {
    clientLeft_ = leftTwips;
    clientTop_ = topTwips;
}

void Form::SetBackColor(Long color) { backColor_ = color; }

double Form::PixelsPerUnit() const { return scaleMode_ == ScaleMode::Pixels ? 1.0 : pixelsPerTwip(*this); }

Single Form::ScaleWidth() const { return static_cast<Single>(ContainerPrivate::of(*this).width / PixelsPerUnit()); }

Single Form::ScaleHeight() const { return static_cast<Single>(ContainerPrivate::of(*this).height / PixelsPerUnit()); }

// The program puts the form's canvas on screen; showing marks it shown.
void Form::Show() { shown_ = true; }

void Form::ShowInside(unsigned long) {
    Raise(Err::InvalidProcedureCall, "a form drawn on a canvas is not shown inside another window");
}

void Form::Unload() { shown_ = false; }

}  // namespace platform
