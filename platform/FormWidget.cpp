#include "platform/FormWidget.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/NativeQt.h"
#include "platform/Trace.h"
#include "platform/x11/XRenderLabels.h"

namespace platform::detail {

FormWidget::FormWidget(Form& form) : QWidget(nullptr), form_(form) {
    // The form paints its whole background itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
}

FormWidget::~FormWidget() = default;

QPaintEngine* FormWidget::paintEngine() const { return native_ ? nullptr : QWidget::paintEngine(); }

void FormWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (nativeTried_) return;
    nativeTried_ = true;
    // Windowed controls paint through the backing store: such a form stays
    // with QPainter.
    if (!findChildren<QWidget*>().isEmpty() || !XRenderLabels::Draws(form_)) return;
    native_ = XRenderLabels::Create(*this, [this] { paintWithPainter(); });
    if (native_) setAttribute(Qt::WA_PaintOnScreen);
}

// From now on (a request failed, or a label the renderer does not draw
// appeared) the form is painted with QPainter, all of it at once.
void FormWidget::paintWithPainter() {
    if (!native_) return;
    native_.reset();
    setAttribute(Qt::WA_PaintOnScreen, false);
    update();
}

void FormWidget::paintEvent(QPaintEvent* event) {
    // A grab (render into an image) paints with QPainter whatever the screen uses.
    if (native_ && !redirected(nullptr)) {
        if (XRenderLabels::Draws(form_)) {
            native_->Paint(form_, form_.BackColor(), event->region());
            trace::Painted();
        } else {
            paintWithPainter();
        }
        return;
    }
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
    const auto x = static_cast<Single>(event->position().x() / ppu);
    const auto y = static_cast<Single>(event->position().y() / ppu);
    Deliver([&] { form_.Form_MouseDown(button, shift, x, y); });
}

void FormWidget::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    form_.NativeResized();
}

void FormWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) form_.NativeResized();
}

void FormWidget::closeEvent(QCloseEvent* event) {
    // The close box unloads the form; no handler of the form runs.
    event->accept();
    Deliver([&] { form_.Unload(); });
}

}  // namespace platform::detail
