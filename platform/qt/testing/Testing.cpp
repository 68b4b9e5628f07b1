/*
 * Drives forms from a test through Qt and reads back what they drew. Input is built as Qt events
 * and sent straight to the chosen widget, so its handlers have run when the call returns. Work
 * that was posted or timed waits until one of the event functions delivers it. Run-time state and
 * the recorded messages are shared by the whole process, so they carry over between tests until
 * they are reset.
 */
#include "platform/testing/Testing.h"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <cstdlib>

#include "platform/Files.h"
#include "platform/detail/Forms.h"
#include "platform/qt/NativeQt.h"
#include "platform/detail/RunTimeState.h"
#include "platform/testing/Recorded.h"

namespace platform::testing {

namespace {
QWidget* keyTarget(Form& form) {
    QWidget* window = detail::WidgetOf(form);
    QWidget* focus = window->focusWidget();
    return focus ? focus : window;
}

// Takes window coordinates and maps them to the child under the point, or to the window itself
// where there is no child.
void sendMouse(Form& form, QEvent::Type type, Qt::MouseButton button, int x, int y) {
    QWidget* window = detail::WidgetOf(form);
    QWidget* target = window->childAt(x, y);
    if (!target) target = window;
    const QPointF local = target->mapFrom(window, QPointF(x, y));
    const QPointF global = window->mapToGlobal(QPointF(x, y));
    // Qt reports the buttons held after the event, so a release lists none.
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::NoButton;
    QMouseEvent event(type, local, global, button, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

Qt::MouseButton qtButton(int button) {
    switch (button) {
    case Button::Right: return Qt::RightButton;
    case Button::Middle: return Qt::MiddleButton;
    default: return Qt::LeftButton;
    }
}
}  // namespace

void InitRunTime(int& argc, char** argv) {
    detail::KeepArguments(argc, argv);
    // Qt reads this variable when the application object is built, so it must be set first; a
    // value already in the environment wins.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    detail::EnsureApplication();
}

bool ProgramEnded() { return detail::State().ended; }
const std::string& UntrappedError() { return Recorded().untrappedError; }
const std::string& LastMessage() { return Recorded().lastMessage; }

void ResetProgram() {
    detail::DiscardAllForms();
    CloseAllQuietly();
    // While this flag stays set, Tick fires nothing.
    detail::State().ended = false;
    Recorded() = {};
}

void ResizeForm(Form& form, int width, int height) { detail::WidgetOf(form)->resize(width, height); }

void PressKey(Form& form, int keyCode) {
    const int key = detail::QtKeyOf(keyCode);
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    if (keyCode == Key::Shift) modifiers = Qt::ShiftModifier;
    if (keyCode == Key::Control) modifiers = Qt::ControlModifier;
    if (keyCode == Key::Alt) modifiers = Qt::AltModifier;
    QString text;
    // Letters are sent in lower case: Key::A + 2 gives "c".
    if (keyCode >= Key::A && keyCode <= Key::Z) text = QChar('a' + (keyCode - Key::A));
    if (keyCode == Key::Space) text = " ";
    if (keyCode == Key::Enter) text = "\r";
    if (keyCode == Key::Escape) text = QChar(27);
    // Looked up once, so the release reaches the same widget even if the press moves the focus.
    QWidget* target = keyTarget(form);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(target, &release);
}

void PressMouse(Form& form, int button, int x, int y) {
    sendMouse(form, QEvent::MouseButtonPress, qtButton(button), x, y);
    sendMouse(form, QEvent::MouseButtonRelease, qtButton(button), x, y);
}

void MoveMouse(Form& form, int x, int y) { sendMouse(form, QEvent::MouseMove, Qt::NoButton, x, y); }

void Tick(Timer& timer, int count) {
    // The flag is read before each firing, so a handler that ends the program stops the remaining
    // ticks.
    for (int i = 0; i < count && !ProgramEnded(); ++i) timer.Fire();
}

void ProcessEvents() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

void RunEventLoop(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Queued even when called from the application's own thread, so the work never runs inside this
// call.
void PostToEventLoop(std::function<void()> work) {
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

void AfterLoopTimer(int milliseconds, std::function<void()> work) {
    QTimer::singleShot(milliseconds, Qt::PreciseTimer, QCoreApplication::instance(), std::move(work));
}

unsigned long TicksRunInWait() { return detail::TicksRunInWait(); }
unsigned long WaitsInterrupted() { return detail::WaitsInterrupted(); }

// Delivers posted events only; timers and window-system input stay pending, unlike in
// ProcessEvents.
void PaintPendingUpdates() { QCoreApplication::sendPostedEvents(); }

void RepaintWhole(Form& form) { detail::WidgetOf(form)->repaint(); }

namespace {
Image fromQImage(const QImage& source) {
    // RGB32 guarantees 32-bit pixels, which the cast of each row to QRgb relies on.
    const QImage frame = source.convertToFormat(QImage::Format_RGB32);
    Image image;
    image.width = frame.width();
    image.height = frame.height();
    image.rgb.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(frame.constScanLine(y));
        // Drops the top byte, leaving 0xRRGGBB; at width 4, pixel (1, 2) lands at index 9.
        for (int x = 0; x < image.width; ++x) image.rgb[static_cast<std::size_t>(y) * image.width + x] = row[x] & 0xFFFFFF;
    }
    return image;
}
}  // namespace

Image GrabFrame(Form& form) { return fromQImage(detail::WidgetOf(form)->grab().toImage()); }

// A file that cannot be loaded gives a default Image, not an error.
Image Image::LoadPng(const std::string& path) {
    QImage loaded;
    if (!loaded.load(detail::ToQString(path), "PNG")) return {};
    return fromQImage(loaded);
}

bool Image::SavePng(const std::string& path) const {
    QImage out(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) out.setPixel(x, y, 0xFF000000u | Pixel(x, y));
    return out.save(detail::ToQString(path), "PNG");
}

}  // namespace platform::testing
