#include "platform/Label.h"

#include <algorithm>
#include <cmath>

#include "platform/win32/ContainerPrivate.h"
#include "platform/win32/Fonts.h"
#include "platform/win32/LabelPrivate.h"
#include "platform/win32/Painting.h"
#include "platform/detail/LabelRepaint.h"

namespace platform {

namespace {

bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool meet(const RECT& a, const RECT& b) {
    RECT both;
    return IntersectRect(&both, &a, &b) != FALSE;
}

// Marks for painting the area the label covered before a change and the one
// it covers now. A line of the roll moves a few pixels and changes its
// colour on every tick: the two areas overlap, and one rectangle holding
// both is marked instead of two.
void repaintChange(const Label& label, const RECT& before) {
    const RECT after = detail::LabelPaintArea(label);
    if (isEmpty(before) || isEmpty(after) || !meet(before, after)) {
        if (!isEmpty(before)) detail::InvalidateArea(label.Parent(), before);
        if (!isEmpty(after)) detail::InvalidateArea(label.Parent(), after);
        return;
    }
    RECT both;
    UnionRect(&both, &before, &after);
    detail::InvalidateArea(label.Parent(), both);
}

}  // namespace

const LabelPrivate& LabelPrivate::of(const Label& label) {
    if (!label.d_) {
        label.d_ = std::make_unique<LabelPrivate>(detail::LabelFont(label.font_));
        label.d_->text = detail::Widen(label.caption_.str());
    }
    return *label.d_;
}

Label::Label(Container& parent) : parent_(parent) { ContainerPrivate::of(parent_).labels.push_back(this); }

Label::~Label() {
    repaint();
    std::erase(ContainerPrivate::of(parent_).labels, this);
}

detail::PixelArea detail::LabelArea(const Label& label) {
    const RECT r = LabelPaintArea(label);
    return {static_cast<int>(r.left), static_cast<int>(r.top), static_cast<int>(r.right), static_cast<int>(r.bottom)};
}

void detail::RepaintLabelChange(const Label& label, const PixelArea& before) {
    repaintChange(label, RECT{before.left, before.top, before.right, before.bottom});
}

void detail::RepaintLabelInPlace(const Label& label) { RepaintLabelChange(label, LabelArea(label)); }

void detail::DropLabelCache(const Label& label) { LabelPrivate::drop(label); }

// The text's extent in the label's font, in whole pixels: "&" marks an
// access key and takes no room ("&&" stands for one "&").
void Label::refit() {
    if (!autoSize_) return;
    const LabelPrivate& cache = LabelPrivate::of(*this);
    HDC screen = GetDC(nullptr);
    const HGDIOBJ before = SelectObject(screen, cache.font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(screen, &metrics);
    RECT extent{0, 0, 0, 0};
    if (!cache.text.empty())
        DrawTextW(screen, cache.text.c_str(), static_cast<int>(cache.text.size()), &extent, DT_CALCRECT | DT_SINGLELINE);
    SelectObject(screen, before);
    ReleaseDC(nullptr, screen);
    const double ppu = parent_.PixelsPerUnit();
    width_ = static_cast<Single>((extent.right - extent.left) / ppu);
    height_ = static_cast<Single>(metrics.tmHeight / ppu);
}

void Label::repaint() const {
    if (!visible_) return;
    const RECT area = detail::LabelPaintArea(*this);
    if (!isEmpty(area)) detail::InvalidateArea(parent_, area);
}

}  // namespace platform
