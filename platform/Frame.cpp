#include "platform/Frame.h"

#include <QGroupBox>
#include <QPaintEvent>

#include "platform/NativeQt.h"

namespace platform {

namespace {

// The group box of a frame: its own background, then the box and caption as
// the style draws them, then the labels placed in the frame, which are
// windowless and so are the frame's to paint.
class FrameWidget : public QGroupBox {
public:
    FrameWidget(Frame& frame, QWidget* parent) : QGroupBox(parent), frame_(frame) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            QPainter background(this);
            background.fillRect(event->rect(), detail::ToQColor(frame_.BackColor()));
        }
        QGroupBox::paintEvent(event);
        QPainter painter(this);
        detail::PaintLabels(painter, frame_, event->rect());
    }

private:
    Frame& frame_;
};

}  // namespace

Frame::Frame(Container& parent) : Control(parent, Container::Native()) {
    auto* box = new FrameWidget(*this, detail::WidgetOf(parent));
    box->setTitle(detail::ToQString(caption_));
    box->setAttribute(Qt::WA_OpaquePaintEvent);
    Container::Native().widget = box;
    Attach();
}

// The group box is deleted with the container side of the frame.
Frame::~Frame() = default;

void Frame::SetCaption(std::string caption) {
    caption_ = std::move(caption);
    if (auto* box = static_cast<QGroupBox*>(detail::WidgetOf(*this))) box->setTitle(detail::ToQString(caption_));
}

void Frame::SetBackColor(Long color) {
    backColor_ = color;
    if (QWidget* box = detail::WidgetOf(*this)) box->update();
}

}  // namespace platform
