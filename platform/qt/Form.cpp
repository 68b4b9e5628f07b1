#include "platform/Form.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <utility>
#include <vector>

#include "platform/Application.h"
#include "platform/Control.h"
#include "platform/qt/FormWidget.h"
#include "platform/detail/Forms.h"
#include "platform/qt/NativeQt.h"
#include "platform/detail/RunTimeState.h"

namespace platform {

namespace {

detail::FormWidget& windowOf(const Form& form) { return static_cast<detail::FormWidget&>(*detail::WidgetOf(form)); }

bool canTakeFocus(const Control& control) {
    return control.TakesFocus() && control.TabStop() && control.Visible() && control.Enabled();
}

double logicalDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}
double pixelsPerTwip() { return logicalDpi() / 1440.0; }
int twipsToPixels(Single twips) { return qRound(static_cast<double>(twips) * pixelsPerTwip()); }
}  // namespace

Single TwipsPerPixel() { return static_cast<Single>(1.0 / pixelsPerTwip()); }

Form::Form() { ContainerPrivate::of(*this).widget = new detail::FormWidget(*this); }

Form::~Form() = default;

void Form::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    detail::WidgetOf(*this)->setWindowTitle(detail::ToQString(caption_));
}

void Form::SetClientSize(Single widthTwips, Single heightTwips) {
    detail::WidgetOf(*this)->resize(twipsToPixels(widthTwips), twipsToPixels(heightTwips));
}

void Form::SetBackColor(Long color) {
    if (color == backColor_) return;
    backColor_ = color;
    detail::WidgetOf(*this)->update();
}

double Form::PixelsPerUnit() const { return scaleMode_ == ScaleMode::Pixels ? 1.0 : pixelsPerTwip(); }

Single Form::ScaleWidth() const {
    return static_cast<Single>(windowOf(*this).ClientSize().width() / PixelsPerUnit());
}

Single Form::ScaleHeight() const {
    return static_cast<Single>(windowOf(*this).ClientSize().height() / PixelsPerUnit());
}

void Form::Show() {
    QWidget* w = detail::WidgetOf(*this);
    if (!shown_) {
        Qt::WindowFlags flags = Qt::Window;
        if (border_ == FormBorder::None) flags |= Qt::FramelessWindowHint;
        w->setWindowFlags(flags);
        if (!showInTaskbar_) detail::SkipTaskbar(w);
        QPoint place(twipsToPixels(clientLeft_), twipsToPixels(clientTop_));
        w->winId();
        if (startUp_ == StartUpPosition::CenterScreen) {
            // The whole window, frame included, stands in the middle of the
            // screen's free area; the client area is placed inside its frame.
            const QScreen* screen = QGuiApplication::primaryScreen();
            const QRect desk = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
            const QMargins frame = detail::FrameExtentsAhead(w);
            const QSize whole = w->size().grownBy(frame);
            place = QPoint(desk.x() + (desk.width() - whole.width()) / 2 + frame.left(),
                           desk.y() + (desk.height() - whole.height()) / 2 + frame.top());
        }
        // Set on the native window, so the window manager is told that the
        // program chose the place (and does not place it itself).
        w->windowHandle()->setGeometry(QRect(place, w->size()));
        shown_ = true;
        // The first showing delivers one resize, inside Show, before any tick.
        windowOf(*this).ResizeDelivered();
        Form_Resize();
    }
    w->show();
    if (QGuiApplication::platformName() != QLatin1String("offscreen")) w->raise();  // offscreen has no stacking
    w->activateWindow();
}

void Form::Unload() {
    detail::WidgetOf(*this)->hide();
    const bool last = detail::MoveToUnloaded(*this);
    QTimer::singleShot(0, [] { detail::DeleteUnloadedForms(); });
    if (last) {
        // The last form is gone: the program ends.
        detail::State().ended = true;
        if (detail::State().loopRunning) QCoreApplication::exit(0);
    }
}

void Form::joinTabOrder(Control& control, std::size_t place) {
    leaveTabOrder(control);
    tabOrder_.insert(tabOrder_.begin() + static_cast<std::ptrdiff_t>(std::min(place, tabOrder_.size())), &control);
    // A form with controls never holds the focus itself: Tab goes round its controls.
    if (control.TakesFocus()) detail::WidgetOf(*this)->setFocusPolicy(Qt::NoFocus);
    applyTabOrder();
}

void Form::leaveTabOrder(Control& control) { std::erase(tabOrder_, &control); }

// Gives the native widgets the form's tab order. Until the form is first
// shown, the control first in that order holds the focus the window will
// give it when it opens.
void Form::applyTabOrder() {
    QWidget* previous = nullptr;
    for (Control* control : tabOrder_) {
        QWidget* widget = detail::ControlWidget(*control);
        if (!control->TakesFocus() || !widget) continue;
        if (previous) QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
    QWidget* window = detail::WidgetOf(*this);
    if (!window || window->isVisible()) return;
    for (Control* control : tabOrder_) {
        QWidget* widget = detail::ControlWidget(*control);
        if (widget && canTakeFocus(*control)) {
            widget->setFocus(Qt::OtherFocusReason);
            break;
        }
    }
}

}  // namespace platform
