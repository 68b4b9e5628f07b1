/*
 * Turns Qt's window events into calls of the form's handlers, with key, button and shift values
 * converted to the form's own codes first. Size changes and window state changes meet in one check
 * against the size last delivered, so a change that Qt reports twice reaches the form once.
 */
#include "platform/detail/FormWidget.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/detail/NativeQt.h"
#include "platform/Trace.h"

namespace platform::detail {

FormWidget::FormWidget(Form& form) : QWidget(nullptr), form_(form) {
    // The form paints its whole background itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
}

// A 300 × 200 window that is minimised and restored goes to 0 × 0 and back, so the form gets two
// Resizes although size() may never change.
QSize FormWidget::ClientSize() const { return isMinimized() ? QSize(0, 0) : size(); }

void FormWidget::clientSizeChanged() {
    if (!form_.Shown() || ClientSize() == delivered_) return;
    // Stored before the handler runs: if Form_Resize changes the size again, the nested call
    // compares with this size, not the older one.
    delivered_ = ClientSize();
    Deliver([this] { form_.Form_Resize(); });
}

void FormWidget::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), ToQColor(form_.BackColor()));
    PaintLabels(painter, form_, event->rect());
    trace::Painted();
}

void FormWidget::keyPressEvent(QKeyEvent* event) {
    const auto code = static_cast<Integer>(KeyCodeOf(event->key()));
    const auto shift = static_cast<Integer>(ShiftStateOf(event->modifiers()));
    Deliver([&] { form_.Form_KeyDown(code, shift); });
}

void FormWidget::mousePressEvent(QMouseEvent* event) {
    const auto button = static_cast<Integer>(ButtonOf(event->button()));
    const auto shift = static_cast<Integer>(ShiftStateOf(event->modifiers()));
    const double ppu = form_.PixelsPerUnit();
    // Device pixels to form units: at 2 pixels per unit, a press at pixel 150 arrives as 75.
    const auto x = static_cast<Single>(event->position().x() / ppu);
    const auto y = static_cast<Single>(event->position().y() / ppu);
    Deliver([&] { form_.Form_MouseDown(button, shift, x, y); });
}

void FormWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    clientSizeChanged();
}

void FormWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Minimising need not bring a resize event, so the state change is checked too.
    if (event->type() == QEvent::WindowStateChange) clientSizeChanged();
}

void FormWidget::closeEvent(QCloseEvent* event) {
    // The close box unloads the form; no handler of the form runs.
    event->accept();
    Deliver([&] { form_.Unload(); });
}

}  // namespace platform::detail
