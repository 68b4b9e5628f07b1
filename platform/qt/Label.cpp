#include "platform/Label.h"

#include <QFontMetricsF>
#include <QStaticText>
#include <algorithm>
#include <cmath>
#include <optional>

#include "platform/qt/ContainerPrivate.h"
#include "platform/qt/LabelPrivate.h"
#include "platform/qt/NativeQt.h"
#include "platform/qt/PixelRects.h"
#include "platform/detail/LabelRepaint.h"

namespace platform {

namespace {
constexpr int kTextFlags = Qt::TextShowMnemonic | Qt::TextSingleLine | Qt::AlignTop;
// Antialiased glyphs may reach a little beyond the text's advance.
constexpr int kInkMargin = 2;

int alignmentFlag(Alignment a) {
    switch (a) {
    case Alignment::RightJustify: return Qt::AlignRight;
    case Alignment::Center: return Qt::AlignHCenter;
    default: return Qt::AlignLeft;
    }
}

QRectF pixelRect(const Label& label) {
    const double ppu = label.Parent().PixelsPerUnit();
    return QRectF(label.Left() * ppu, label.Top() * ppu, label.Width() * ppu, label.Height() * ppu);
}

// The pixels a label's painting may touch; empty when it is hidden or paints
// nothing (no text, no background, no border), as the roll's empty lines.
QRect paintArea(const Label& label) {
    if (!label.Visible()) return {};
    if (label.Caption().empty() && label.BackStyle() == BackStyle::Transparent &&
        label.BorderStyle() == LabelBorder::None)
        return {};
    // The whole pixels the label's rectangle meets (as QRectF::toAlignedRect,
    // without the detour through it), kept with the label until it moves.
    const double ppu = label.Parent().PixelsPerUnit();
    const LabelPrivate* made = LabelPrivate::IfMade(label);
    if (made && made->area) {
        const LabelPrivate::PlacedArea& a = *made->area;
        if (a.left == label.Left() && a.top == label.Top() && a.width == label.Width() && a.height == label.Height() &&
            a.ppu == ppu)
            return a.pixels;
    }
    const double left = label.Left() * ppu, top = label.Top() * ppu;
    const int x0 = detail::FloorToInt(left), y0 = detail::FloorToInt(top);
    const int x1 = detail::CeilToInt(left + label.Width() * ppu), y1 = detail::CeilToInt(top + label.Height() * ppu);
    const QRect pixels(QPoint(x0 - kInkMargin, y0 - kInkMargin), QPoint(x1 - 1 + kInkMargin, y1 - 1 + kInkMargin));
    if (made) made->area = LabelPrivate::PlacedArea{label.Left(), label.Top(), label.Width(), label.Height(), ppu, pixels};
    return pixels;
}

// Marks for repainting the area the label covered before a change and the
// one it covers now. A line of the roll moves a few pixels and changes its
// colour on every tick: the two areas overlap (or are the same), and one
// rectangle holding both is marked instead of two.
void repaintChange(const Label& label, const QRect& before) {
    QWidget* widget = detail::WidgetOf(label.Parent());
    if (!widget) return;
    const QRect after = paintArea(label);
    if (!detail::Meet(before, after)) {
        if (!before.isEmpty()) detail::UpdateArea(*widget, before, &label);
        if (!after.isEmpty()) detail::UpdateArea(*widget, after, &label);
    } else {
        detail::UpdateArea(*widget, detail::Span(before, after), &label);
    }
}

// The pixels of a QRect and back: QRect's right and bottom are its last
// pixel's, an area's are one past it.
detail::PixelArea toArea(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
QRect toRect(const detail::PixelArea& a) { return QRect(QPoint(a.left, a.top), QSize(a.right - a.left, a.bottom - a.top)); }

}  // namespace

const LabelPrivate& LabelPrivate::of(const Label& label) {
    if (!label.d_) {
        auto made = std::make_unique<LabelPrivate>();
        made->font = detail::ToQFont(label.font_);
        made->line.emplace(label.caption_, made->font);
        if (label.autoSize_ && !made->line->Long() && label.caption_.str().find('&') == std::string::npos) {
            QStaticText text(made->line->ShortText());
            text.setTextFormat(Qt::PlainText);
            text.setPerformanceHint(QStaticText::AggressiveCaching);
            text.prepare(QTransform(), made->font);
            made->text = std::move(text);
        }
        label.d_ = std::move(made);
    }
    return *label.d_;
}

Label::Label(Container& parent) : parent_(parent) { ContainerPrivate::of(parent_).labels.push_back(this); }

Label::~Label() {
    repaint();
    std::erase(ContainerPrivate::of(parent_).labels, this);
}

detail::PixelArea detail::LabelArea(const Label& label) { return toArea(paintArea(label)); }

void detail::RepaintLabelChange(const Label& label, const PixelArea& before) { repaintChange(label, toRect(before)); }

// The colour changes no pixel's place: the area is marked once.
void detail::RepaintLabelInPlace(const Label& label) {
    if (QWidget* widget = detail::WidgetOf(label.Parent()); widget && label.Visible()) {
        const QRect area = paintArea(label);
        if (!area.isEmpty()) detail::UpdateArea(*widget, area, &label);
    }
}

void detail::DropLabelCache(const Label& label) { LabelPrivate::drop(label); }

void Label::refit() {
    if (!autoSize_) return;
    const detail::LineText& line = *LabelPrivate::of(*this).line;
    const double ppu = parent_.PixelsPerUnit();
    width_ = static_cast<Single>(std::ceil(line.Width()) / ppu);
    height_ = static_cast<Single>(std::ceil(line.Height()) / ppu);
}

void Label::repaint() const {
    QWidget* widget = detail::WidgetOf(parent_);
    if (!visible_ || !widget) return;
    detail::UpdateArea(*widget, paintArea(*this));
}

std::unique_ptr<detail::NativeTextCache>& detail::NativeTextCacheOf(const Label& label) {
    return LabelPrivate::of(label).native;
}

QRect detail::LabelPaintArea(const Label& label) { return paintArea(label); }

void detail::PaintLabelText(QPainter& painter, const Label& label, const QColor& color, const QRect& visible) {
    if (label.Caption().empty()) return;
    const QRectF rect = pixelRect(label);
    const LabelPrivate& cache = LabelPrivate::of(label);
    const LineText& line = *cache.line;
    if (line.Long()) {
        // Only what meets the area drawn; an auto-sized label is as wide as
        // its text, any other places it by its alignment and is cut to itself.
        painter.save();
        painter.setPen(color);
        double left = rect.left();
        QRectF shown = QRectF(visible);
        if (!label.AutoSize()) {
            painter.setClipRect(rect, Qt::IntersectClip);
            shown &= rect;
            if (label.Alignment() == Alignment::Center) left += (rect.width() - line.Width()) / 2;
            if (label.Alignment() == Alignment::RightJustify) left += rect.width() - line.Width();
        }
        line.DrawLong(painter, label.Caption(), left, rect.top(), shown.left(), shown.right(),
                      kTextFlags | Qt::AlignLeft);
        painter.restore();
        return;
    }
    if (cache.text) {
        // Auto-sized: the text starts at the label's top-left corner.
        painter.setFont(cache.font);
        painter.setPen(color);
        painter.drawStaticText(rect.topLeft(), *cache.text);
        return;
    }
    painter.save();
    if (!label.AutoSize()) painter.setClipRect(rect);
    painter.setFont(cache.font);
    painter.setPen(color);
    // An auto-sized label is as wide as its text: it starts at its left edge
    // (its text may be a fraction wider than the whole-pixel width).
    QRectF textRect = rect;
    int align = alignmentFlag(label.Alignment());
    if (label.AutoSize()) {
        textRect.setWidth(rect.width() + 1);
        align = Qt::AlignLeft;
    }
    painter.drawText(textRect, kTextFlags | align, line.ShortText());
    painter.restore();
}

void detail::PaintLabels(QPainter& painter, const Container& container, const QRect& area) {
    for (const Label* label : ContainerPrivate::of(container).labels) {
        if (!label->Visible()) continue;
        const QRectF rect = pixelRect(*label);
        if (!paintArea(*label).intersects(area)) continue;
        if (label->BackStyle() == BackStyle::Opaque) painter.fillRect(rect, ToQColor(label->BackColor()));
        if (label->BorderStyle() == LabelBorder::FixedSingle) {
            painter.setPen(QColor(Qt::black));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(rect.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        PaintLabelText(painter, *label, ToQColor(label->ForeColor()), area);
    }
}

}  // namespace platform
