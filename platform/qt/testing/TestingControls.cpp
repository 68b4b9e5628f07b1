// Test helpers that work the controls as a user does: real mouse and key
// events sent to the controls' native widgets.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <map>

#include "platform/CommandButton.h"
#include "platform/Control.h"
#include "platform/HScrollBar.h"
#include "platform/qt/NativeQt.h"
#include "platform/testing/Testing.h"
#include "platform/TextBox.h"

namespace platform::testing {

namespace {

QWidget* widgetOf(const Control& control) { return detail::ControlWidget(control); }

// Delivered synchronously: the widget has handled the event when this returns. `held` is the state
// after the event, so a press passes the left button and a release none; a move is caused by no
// button, and its held button alone makes it a drag.
void sendMouse(QWidget* target, QEvent::Type type, const QPoint& at, Qt::MouseButtons held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

void clickAt(QWidget* target, const QPoint& at) {
    sendMouse(target, QEvent::MouseButtonPress, at, Qt::LeftButton);
    sendMouse(target, QEvent::MouseButtonRelease, at, Qt::NoButton);
}

// Both events go to the same widget, even when handling the press moves the focus elsewhere.
// sendEvent does not take ownership, so they can live on the stack.
void sendKey(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(target, &release);
}

// The cast is unchecked: it holds only while the native widget of an HScrollBar is a QScrollBar.
QScrollBar* scrollBarOf(const HScrollBar& bar) { return static_cast<QScrollBar*>(widgetOf(bar)); }

// Where the style draws a part of the scroll bar, in the bar's own pixels.
QRect partRect(const QScrollBar* bar, QStyle::SubControl part) {
    // Filled by hand, since QScrollBar's own initStyleOption is protected. The fields must match
    // the bar's present state, or the rectangles differ from what is on the screen.
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    // The thumb's position can differ from the value while it is dragged with tracking off, so
    // both are passed.
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    if (bar->orientation() == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}

// Where each dragged thumb was pressed, and where the mouse is now.
struct ThumbDrag {
    QPoint pressed;
    QPoint now;
};
// Keyed by the bar's address; an entry lives from PressThumb to ReleaseThumb.
std::map<const HScrollBar*, ThumbDrag>& thumbDrags() {
    static std::map<const HScrollBar*, ThumbDrag> drags;
    return drags;
}

}  // namespace

void PressKey(Form& form, int keyCode, int shift) {
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    // The bits add up: 3 is Shift with Ctrl, 6 is Ctrl with Alt.
    if (shift & 1) modifiers |= Qt::ShiftModifier;
    if (shift & 2) modifiers |= Qt::ControlModifier;
    if (shift & 4) modifiers |= Qt::AltModifier;
    QString text;
    // Letters carry text only without Ctrl and Alt. Key code 66 gives "b" with shift 0, "B" with
    // shift 1, and no text with shift 2.
    if (keyCode >= Key::A && keyCode <= Key::Z && !(shift & 6))
        text = QChar((shift & 1 ? 'A' : 'a') + (keyCode - Key::A));
    if (keyCode == Key::Space) text = QStringLiteral(" ");
    if (keyCode == Key::Enter) text = QStringLiteral("\r");
    if (keyCode == Key::Escape) text = QChar(27);
    if (keyCode == Key::Tab) text = QStringLiteral("\t");
    QWidget* window = detail::WidgetOf(form);
    // The window remembers its focus child even while it is not the active window. Without one,
    // the window itself gets the key.
    QWidget* focus = window->focusWidget();
    sendKey(focus ? focus : window, detail::QtKeyOf(keyCode), modifiers, text);
}

void Click(CommandButton& button) {
    QWidget* widget = widgetOf(button);
    clickAt(widget, widget->rect().center());
}

void TypeText(TextBox& box, const std::string& text) {
    QWidget* widget = widgetOf(box);
    const QString typed = detail::ToQString(text);
    for (qsizetype i = 0; i < typed.size(); ++i) {
        // A character outside the basic plane comes as its two halves in one key press.
        const qsizetype length = typed[i].isHighSurrogate() && i + 1 < typed.size() ? 2 : 1;
        // The text alone carries the character, so no key code has to be found for it.
        sendKey(widget, Qt::Key_unknown, Qt::NoModifier, typed.mid(i, length));
        // The loop adds the other one: a pair at index 3 is sent whole, and the next turn starts
        // at 5.
        i += length - 1;
    }
}

void SelectAllText(TextBox& box) { sendKey(widgetOf(box), Qt::Key_A, Qt::ControlModifier, QString()); }

void PasteText(TextBox& box, const std::string& text) {
    // The clipboard is shared by the whole application; what it held before is replaced and not
    // put back.
    QGuiApplication::clipboard()->setText(detail::ToQString(text));
    sendKey(widgetOf(box), Qt::Key_V, Qt::ControlModifier, QString());
}

void ClickBar(HScrollBar& bar, BarPart part) {
    QScrollBar* widget = scrollBarOf(bar);
    QStyle::SubControl control = QStyle::SC_ScrollBarSubLine;
    switch (part) {
    case BarPart::LeftArrow: control = QStyle::SC_ScrollBarSubLine; break;
    case BarPart::RightArrow: control = QStyle::SC_ScrollBarAddLine; break;
    case BarPart::TrackLeft: control = QStyle::SC_ScrollBarSubPage; break;
    case BarPart::TrackRight: control = QStyle::SC_ScrollBarAddPage; break;
    }
    const QRect rect = partRect(widget, control);
    if (rect.isEmpty()) return;  // no such part to click (the thumb stands at that end)
    clickAt(widget, rect.center());
}

void PressThumb(HScrollBar& bar) {
    QScrollBar* widget = scrollBarOf(bar);
    const QPoint at = partRect(widget, QStyle::SC_ScrollBarSlider).center();
    // Pressing again without a release starts the record afresh at the thumb's present middle.
    thumbDrags()[&bar] = ThumbDrag{at, at};
    sendMouse(widget, QEvent::MouseButtonPress, at, Qt::LeftButton);
}

void MoveThumb(HScrollBar& bar, int dx) {
    const auto drag = thumbDrags().find(&bar);
    if (drag == thumbDrags().end()) return;
    // Counted from the press, not from the last move: 10 and then 25 leaves the mouse 25 pixels to
    // the right, not 35.
    drag->second.now = drag->second.pressed + QPoint(dx, 0);
    sendMouse(scrollBarOf(bar), QEvent::MouseMove, drag->second.now, Qt::LeftButton);
}

void ReleaseThumb(HScrollBar& bar) {
    const auto drag = thumbDrags().find(&bar);
    if (drag == thumbDrags().end()) return;
    sendMouse(scrollBarOf(bar), QEvent::MouseButtonRelease, drag->second.now, Qt::NoButton);
    // Erased only after the release is sent, which still needs the position; until the next
    // PressThumb, moves and releases do nothing.
    thumbDrags().erase(drag);
}

int ThumbTravel(HScrollBar& bar) {
    QScrollBar* widget = scrollBarOf(bar);
    const QRect thumb = partRect(widget, QStyle::SC_ScrollBarSlider);
    const QRect groove = partRect(widget, QStyle::SC_ScrollBarGroove);
    // A groove 200 pixels wide with a thumb of 40 gives 160.
    return groove.width() - thumb.width();
}

PixelPlace PlaceOnForm(const Control& control) {
    const QWidget* widget = widgetOf(control);
    // mapTo adds up the offsets of the parents between: a control at 10 in a frame at 30 stands at
    // 40.
    const QPoint at = widget->mapTo(widget->window(), QPoint(0, 0));
    return {at.x(), at.y(), widget->width(), widget->height()};
}

double ScreenDpi() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    // 0 when there is no primary screen, so callers must not divide by it unchecked.
    return screen ? screen->logicalDotsPerInchY() : 0;
}

// close() sends a close event first, which its handler can refuse.
void CloseForm(Form& form) { detail::WidgetOf(form)->close(); }

const Control* FocusedControl(Form& form) {
    const QWidget* focus = detail::WidgetOf(form)->focusWidget();
    if (!focus) return nullptr;
    // Only a control's own native widget matches; focus on another widget in the window gives
    // null.
    for (const Control* control : form.Controls())
        if (widgetOf(*control) == focus) return control;
    return nullptr;
}

}  // namespace platform::testing
