#include "platform/Frame.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QPaintEvent>
#include <QStyle>

#include "platform/qt/NativeQt.h"

namespace platform {

namespace {

// The group box of a frame, drawn as a form designer draws a frame: its
// background, an etched border whose top edge runs through the middle of the
// caption, the caption near the left end of that edge, then the labels
// placed in the frame, which are windowless and so are the frame's to paint.
// (The style's own group box puts its border below the caption, where the
// designed places of the frame's first controls are.)
class FrameWidget : public QGroupBox {
public:
    FrameWidget(Frame& frame, QWidget* parent) : QGroupBox(parent), frame_(frame) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        const QColor back = detail::ToQColor(frame_.BackColor());
        painter.fillRect(event->rect(), back);
        const QFontMetrics metrics(font());
        const int edge = metrics.height() / 2;
        const QRect border(0, edge, width() - 1, height() - edge - 1);
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(border.adjusted(0, 0, -1, -1));
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(border.adjusted(1, 1, 0, 0));
        if (!title().isEmpty()) {
            constexpr int kCaptionLeft = 8;
            constexpr int kCaptionPad = 2;
            const int textWidth = metrics.horizontalAdvance(QString(title()).remove(QLatin1Char('&')));
            const QRect caption(kCaptionLeft, 0, textWidth + 2 * kCaptionPad, metrics.height());
            painter.fillRect(caption, back);
            style()->drawItemText(&painter, caption, Qt::AlignCenter | Qt::TextShowMnemonic, palette(), isEnabled(),
                                  title(), QPalette::WindowText);
        }
        detail::PaintLabels(painter, frame_, event->rect());
    }

private:
    Frame& frame_;
};

}  // namespace

Frame::Frame(Container& parent) : Control(parent) {
    auto* box = new FrameWidget(*this, detail::WidgetOf(parent));
    box->setTitle(detail::ToQString(caption_));
    box->setAttribute(Qt::WA_OpaquePaintEvent);
    // One widget for both sides: the container side deletes it.
    ContainerPrivate::of(*this).widget = box;
    ControlPrivate& control = ControlPrivate::of(*this);
    control.widget = box;
    control.ownsWidget = false;
    Attach();
}

// The group box is deleted with the container side of the frame.
Frame::~Frame() = default;

void Frame::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    if (auto* box = static_cast<QGroupBox*>(detail::ControlWidget(*this))) box->setTitle(detail::ToQString(caption_));
}

void Frame::SetBackColor(Long color) {
    backColor_ = color;
    if (QWidget* box = detail::ControlWidget(*this)) box->update();
}

}  // namespace platform
