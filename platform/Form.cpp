/*
 * Keeps a form's window properties and applies them to its Qt widget, converting twips to pixels
 * by the primary screen's DPI. Border, taskbar, place and start position are only stored by their
 * setters: the first Show reads them, and later calls of Show do not. From then on FormWidget
 * reports size and window-state changes to NativeResized, which raises Form_Resize when the pixel
 * size really differs.
 */
#include "platform/Form.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "platform/Application.h"
#include "platform/detail/FormWidget.h"
#include "platform/detail/NativeQt.h"

namespace platform {

namespace {
double logicalDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}
double pixelsPerTwip() { return logicalDpi() / 1440.0; }
// Rounds to the nearest whole pixel: at 96 DPI, 100 twips are 6.67 pixels and become 7.
int twipsToPixels(Single twips) { return qRound(static_cast<double>(twips) * pixelsPerTwip()); }
}  // namespace

Single TwipsPerPixel() { return static_cast<Single>(1.0 / pixelsPerTwip()); }

Form::Form() { native_->widget = new detail::FormWidget(*this); }

Form::~Form() = default;

void Form::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    native_->widget->setWindowTitle(detail::ToQString(caption_));
}

void Form::SetBorderStyle(FormBorder border) { border_ = border; }
void Form::SetShowInTaskbar(bool show) { showInTaskbar_ = show; }
void Form::SetScaleMode(ScaleMode mode) { scaleMode_ = mode; }
void Form::SetStartUpPosition(StartUpPosition position) { startUp_ = position; }

void Form::SetClientSize(Single widthTwips, Single heightTwips) {
    native_->widget->resize(twipsToPixels(widthTwips), twipsToPixels(heightTwips));
}

void Form::SetClientPlace(Single leftTwips, Single topTwips) {
    clientLeft_ = leftTwips;
    clientTop_ = topTwips;
}

void Form::SetBackColor(Long color) {
    if (color == backColor_) return;
    backColor_ = color;
    native_->widget->update();
}

// Read afresh at each call, so a change of scale mode takes effect at once in ScaleWidth and
// ScaleHeight.
double Form::PixelsPerUnit() const { return scaleMode_ == ScaleMode::Pixels ? 1.0 : pixelsPerTwip(); }

Single Form::ScaleWidth() const {
    const QWidget* w = native_->widget;
    return w->isMinimized() ? 0.0F : static_cast<Single>(w->width() / PixelsPerUnit());
}

Single Form::ScaleHeight() const {
    const QWidget* w = native_->widget;
    return w->isMinimized() ? 0.0F : static_cast<Single>(w->height() / PixelsPerUnit());
}

void Form::Show() {
    QWidget* w = native_->widget;
    if (!shown_) {
        Qt::WindowFlags flags = Qt::Window;
        if (border_ == FormBorder::None) flags |= Qt::FramelessWindowHint;
        w->setWindowFlags(flags);
        if (!showInTaskbar_) detail::SkipTaskbar(w);
        QPoint place(twipsToPixels(clientLeft_), twipsToPixels(clientTop_));
        // Centring replaces the stored place: a 400 × 300 window on the fallback desk, whose
        // centre is (511, 383), goes to (311, 233).
        if (startUp_ == StartUpPosition::CenterScreen) {
            const QScreen* screen = QGuiApplication::primaryScreen();
            const QRect desk = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
            place = desk.center() - QPoint(w->width() / 2, w->height() / 2);
        }
        // Set on the native window, so the window manager is told that the
        // program chose the place (and does not place it itself).
        w->winId();
        w->windowHandle()->setGeometry(QRect(place, w->size()));
        // Set only after the geometry, so that resizes up to here are dropped by NativeResized,
        // and before Form_Resize, so that a handler calling Show does not start the first showing
        // again.
        shown_ = true;
        // The first showing delivers one resize, inside Show, before any tick.
        resizedWidth_ = qRound(ScaleWidth() * PixelsPerUnit());
        // Recorded before the window appears: a resize event of the same size from show() then
        // raises no second Form_Resize.
        resizedHeight_ = qRound(ScaleHeight() * PixelsPerUnit());
        Form_Resize();
    }
    w->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) w->raise();  // offscreen has no stacking
    w->activateWindow();
}

void Form::NativeResized() {
    if (!shown_) return;
    // Multiplying by the scale gives back whole pixels, whatever the scale mode. A minimised form
    // counts as 0 × 0, so minimising and restoring each raise a resize.
    const int width = qRound(ScaleWidth() * PixelsPerUnit());
    const int height = qRound(ScaleHeight() * PixelsPerUnit());
    if (width == resizedWidth_ && height == resizedHeight_) return;
    resizedWidth_ = width;
    resizedHeight_ = height;
    Deliver([this] { Form_Resize(); });
}

}  // namespace platform
