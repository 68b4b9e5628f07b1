#include "platform/FormCanvas.h"

#include <QImage>
#include <QPainter>
#include <QRegion>
#include <cstdlib>

#include "platform/Application.h"
#include "platform/Label.h"
#include "platform/SharedText.h"
#include "platform/qt/ContainerPrivate.h"
#include "platform/qt/NativeQt.h"
#include "platform/detail/RunTimeState.h"

namespace platform {

// What a label shows: a change of any of it repaints the label's areas.
struct FormCanvas::LabelState {
    QRect area;
    Long color = 0;
    SharedText caption;  // shared with the label: a snapshot copies no text
};

void StartWithoutWindows(int argc, char** argv) {
    detail::KeepArguments(argc, argv);
    // Qt's offscreen platform: fonts and painting, and no connection to
    // any display.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    detail::EnsureApplication();
}

FormCanvas::FormCanvas(Form& form) : form_(form) {}

FormCanvas::~FormCanvas() = default;

void FormCanvas::Resize(int width, int height) {
    width_ = width;
    height_ = height;
    // The form's window is never shown; its size is the client area the
    // form reads.
    detail::WidgetOf(form_)->resize(width, height);
    Deliver([this] { form_.Form_Resize(); });
    wholeChanged_ = true;
}

std::vector<FormCanvas::LabelState> FormCanvas::snapshot() const {
    std::vector<LabelState> states;
    for (const Label* label : ContainerPrivate::of(form_).labels)
        states.push_back({detail::LabelPaintArea(*label), label->ForeColor(), label->Caption()});
    return states;
}

std::vector<PixelRect> FormCanvas::TakeChanges() {
    std::vector<LabelState> now = snapshot();
    QRegion changed;
    if (wholeChanged_ || now.size() != last_.size()) {
        changed = QRect(0, 0, width_, height_);
    } else {
        for (std::size_t i = 0; i < now.size(); ++i) {
            const LabelState& before = last_[i];
            const LabelState& after = now[i];
            if (before.area == after.area && before.color == after.color && before.caption == after.caption)
                continue;
            // A line moving a few pixels covers most of its old place: one
            // rectangle holds both.
            if (before.area.intersects(after.area)) changed += before.area.united(after.area);
            else changed += QRegion(before.area) + after.area;
        }
    }
    wholeChanged_ = false;
    last_ = std::move(now);
    std::vector<PixelRect> rects;
    for (const QRect& r : changed & QRect(0, 0, width_, height_)) rects.push_back({r.x(), r.y(), r.width(), r.height()});
    return rects;
}

void FormCanvas::Paint(const PixelBuffer& buffer, const std::vector<PixelRect>& areas) const {
    QImage image(reinterpret_cast<uchar*>(buffer.pixels), buffer.width, buffer.height, buffer.stride,
                 QImage::Format_RGB32);
    QPainter painter(&image);
    for (const PixelRect& a : areas) {
        const QRect area(a.left, a.top, a.width, a.height);
        painter.save();
        painter.setClipRect(area);
        painter.fillRect(area, detail::ToQColor(form_.BackColor()));
        detail::PaintLabels(painter, form_, area);
        painter.restore();
    }
}

}  // namespace platform
