#include "platform/qt/FormWidget.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <algorithm>
#include <typeinfo>

#include "platform/Application.h"
#include "platform/Form.h"
#include "platform/qt/DisplayLoss.h"
#include "platform/qt/NativeQt.h"
#include "platform/qt/PixelRects.h"
#include "platform/detail/Trace.h"
#include "platform/qt/XRenderLabels.h"

namespace platform::detail {

FormWidget::FormWidget(Form& form) : QWidget(nullptr), form_(form) {
    // The form paints its whole background itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
}

namespace {
// Natively drawn forms with areas to draw when the running handler returns.
std::vector<FormWidget*>& changedForms() {
    static std::vector<FormWidget*> forms;
    return forms;
}
}  // namespace

void DrawChangedForms() {
    auto& forms = changedForms();
    if (forms.empty()) return;
    // Swapped with a list kept for the purpose, so that a tick allocates
    // nothing (a form may be marked again while it draws).
    static std::vector<FormWidget*> now;
    now.swap(forms);
    for (FormWidget* form : now) form->DrawPending();
    now.clear();
}

FormWidget::~FormWidget() {
    auto& forms = changedForms();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
}

void FormWidget::DrawPending() {
    // A minimised window shows nothing; showing it again draws all of it.
    if (!native_ || pending_.empty() || isMinimized()) return;
    drawNatively(nullptr);
}

void FormWidget::drawNatively(const QRegion* exposed) {
    if (!XRenderLabels::Draws(form_)) {
        paintWithPainter();
        return;
    }
    // What the window system asks for (an expose, a resize) and what the
    // labels marked.
    if (exposed)
        for (const QRect& r : *exposed) pending_.push_back({r, nullptr});
    native_->Paint(form_, form_.BackColor(), pending_);
    pending_.clear();
    trace::Painted("xrender");
}

QPaintEngine* FormWidget::paintEngine() const { return native_ ? nullptr : QWidget::paintEngine(); }

void FormWidget::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    EndOnDestroyedWindow();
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
    pending_.clear();
    setAttribute(Qt::WA_PaintOnScreen, false);
    update();
}

void UpdateArea(QWidget& widget, const QRect& area, const Label* by) {
    // A form's window is a FormWidget and nothing derives from it: the type
    // is compared, not searched for (this runs for every change of a line).
    if (typeid(widget) == typeid(FormWidget)) static_cast<FormWidget&>(widget).Invalidate(area, by);
    else widget.update(area);
}

void FormWidget::Invalidate(const QRect& area, const Label* by) {
    if (!native_) {
        update(area);
        return;
    }
    const QRect visible = Common(area, rect());
    if (visible.isEmpty()) return;
    // A line of the roll changes colour and place in one tick: the two
    // changes mark the same area, or one holds the other. Only one label's
    // areas are merged: each stays its label's own, so that a line drawn by
    // its own move needs none of them filled (two lines at the top edge,
    // clipped to it, would otherwise make one area of no label).
    if (!pending_.empty()) {
        ChangedArea& last = pending_.back();
        if (last.by == by && (Holds(last.rect, visible) || Holds(visible, last.rect))) {
            last.rect = Span(last.rect, visible);
            return;
        }
    }
    if (pending_.empty()) {
        // Drawn when the handler that changed it returns; a change outside a
        // handler goes through an update request.
        if (InHandler()) changedForms().push_back(this);
        else update(visible);
    }
    // While nothing is painted (the window minimised) the list stays short.
    if (pending_.size() >= 64) {
        QRect all = visible;
        for (const ChangedArea& r : pending_) all |= r.rect;
        pending_.assign(1, {all, nullptr});
        return;
    }
    pending_.push_back({visible, by});
}

QSize FormWidget::ClientSize() const { return isMinimized() ? QSize(0, 0) : size(); }

void FormWidget::clientSizeChanged() {
    if (!form_.Shown() || ClientSize() == delivered_) return;
    delivered_ = ClientSize();
    Deliver([this] { form_.Form_Resize(); });
}

void FormWidget::paintEvent(QPaintEvent* event) {
    // A grab (render into an image) paints with QPainter whatever the screen uses.
    if (native_ && !redirected(nullptr)) {
        drawNatively(&event->region());
        return;
    }
    QPainter painter(this);
    painter.fillRect(event->rect(), ToQColor(form_.BackColor()));
    PaintLabels(painter, form_, event->rect());
    trace::Painted("qpainter");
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
    clientSizeChanged();
}

void FormWidget::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) clientSizeChanged();
}

void FormWidget::closeEvent(QCloseEvent* event) {
    // The close box unloads the form; no handler of the form runs.
    event->accept();
    Deliver([&] { form_.Unload(); });
}

}  // namespace platform::detail
