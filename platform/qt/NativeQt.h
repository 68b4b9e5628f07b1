#pragma once
// Inside the run time only: the Qt side of forms, frames and labels.
#include <QColor>
#include <QFont>
#include <QMargins>
#include <QPainter>
#include <QRect>
#include <QString>
#include <QWidget>
#include <memory>
#include <string>

#include "platform/Container.h"
#include "platform/Control.h"
#include "platform/Font.h"
#include "platform/Types.h"
#include "platform/qt/ContainerPrivate.h"
#include "platform/qt/ControlPrivate.h"

namespace platform::detail {

// The form's window or the frame's group box.
inline QWidget* WidgetOf(const Container& container) { return ContainerPrivate::of(container).widget; }
// The control's own widget (a frame's is its group box).
inline QWidget* ControlWidget(const Control& control) { return ControlPrivate::of(control).widget; }

inline QString ToQString(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
inline std::string FromQString(const QString& text) { return text.toUtf8().toStdString(); }

inline QColor ToQColor(Long color) { return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }
inline Long FromQColor(const QColor& color) { return color.red() + 256 * color.green() + 65536 * color.blue(); }

// The Qt font for a font of a form description (see Font.h for the mapping).
QFont ToQFont(const Font& font);
// Loads the fonts the run time draws with; called once when the application starts.
void InstallFonts();

// Paints the container's visible labels that meet `area`, in creation order.
void PaintLabels(QPainter& painter, const Container& container, const QRect& area);
// Whether an event handler is running (inside Deliver).
bool InHandler();
// Draws what handlers changed on the forms whose labels are drawn natively;
// called when the outermost handler has returned.
void DrawChangedForms();
// Runs the tick of the timer whose kernel timer `notifier` watches, if it
// is one; false for any other object.
bool TickReady(QObject* notifier);
// Runs the tick of the timer whose kernel timer is `fd`; false when no
// ticking timer has it.
bool RunTickOf(int fd);
// Whether any timer ticks.
bool AnyTimerTicking();
// Makes the run time's event dispatcher the main thread's (TickWait.cpp);
// called before the application is made.
void InstallEventDispatcher();
// Lets the dispatcher's wait run the ticks of timers itself; called once the
// application is made.
void EnableTickWait();
// Ticks the dispatcher's wait ran, and its waits a signal cut short, so far.
unsigned long TicksRunInWait();
unsigned long WaitsInterrupted();

// Marks a part of a container's window for repainting (QWidget::update, or
// the form's own list of areas when its labels are drawn natively). `by` is
// the label whose own change (of place, colour, text) it is, if it is one.
void UpdateArea(QWidget& widget, const QRect& area, const Label* by = nullptr);
// Paints a label's text alone (no background, no border) in `color`, as
// PaintLabels does, at least where it meets `visible` (the painter's
// coordinates; a long text is drawn only there); a native renderer draws
// its masks with it.
void PaintLabelText(QPainter& painter, const Label& label, const QColor& color, const QRect& visible);
// The pixels a label's painting may touch; empty when it is hidden.
QRect LabelPaintArea(const Label& label);

// What a native renderer keeps for one label's text, held in the label's
// painting cache so that it goes when the caption or the font changes.
struct NativeTextCache {
    virtual ~NativeTextCache() = default;
};
std::unique_ptr<NativeTextCache>& NativeTextCacheOf(const Label& label);

// Pixel size of a value in the container's scale.
inline int ToPixels(const Container& container, Single value) {
    return qRound(static_cast<double>(value) * container.PixelsPerUnit());
}

// Keeps the top-level window off the taskbar; call before it is first shown.
void SkipTaskbar(QWidget* window);
// The frame the window manager will put round the top-level window (left,
// top, right, bottom), asked before it is first shown; none when unknown.
QMargins FrameExtentsAhead(QWidget* window);

// Key codes and shift state as the forms run time numbers them.
int KeyCodeOf(int qtKey);
int QtKeyOf(int keyCode);
int ShiftStateOf(Qt::KeyboardModifiers modifiers);
int ButtonOf(Qt::MouseButton button);

}  // namespace platform::detail
