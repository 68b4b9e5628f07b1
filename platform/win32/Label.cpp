#include "platform/Label.h"

#include <algorithm>
#include <cmath>

#include "platform/win32/ContainerPrivate.h"
#include "platform/win32/Fonts.h"
#include "platform/win32/LabelPrivate.h"
#include "platform/win32/Painting.h"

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
        label.d_ = std::make_unique<LabelPrivate>(detail::MakeFont(label.font_));
        label.d_->text = detail::Widen(label.caption_);
    }
    return *label.d_;
}

Label::Label(Container& parent) : parent_(parent) { ContainerPrivate::of(parent_).labels.push_back(this); }

Label::~Label() {
    repaint();
    std::erase(ContainerPrivate::of(parent_).labels, this);
}

std::unique_ptr<Label> Label::HiddenCopy() const {
    auto copy = std::make_unique<Label>(parent_);
    copy->caption_ = caption_;
    copy->left_ = left_;
    copy->top_ = top_;
    copy->width_ = width_;
    copy->height_ = height_;
    copy->foreColor_ = foreColor_;
    copy->backColor_ = backColor_;
    copy->backStyle_ = backStyle_;
    copy->border_ = border_;
    copy->alignment_ = alignment_;
    copy->autoSize_ = autoSize_;
    copy->font_ = font_;
    copy->visible_ = false;
    return copy;
}

template <class T>
void Label::change(T& field, T value) {
    if (field == value) return;
    const RECT before = detail::LabelPaintArea(*this);
    field = value;
    repaintChange(*this, before);
}

// A change of what the text looks like: the font goes and an auto-sized
// label refits before the area is repainted.
template <class Change>
void Label::restyle(Change apply) {
    const RECT before = detail::LabelPaintArea(*this);
    apply();
    d_.reset();
    refit();
    repaintChange(*this, before);
}

void Label::SetCaption(std::string caption) {
    if (caption == caption_) return;
    restyle([&] { caption_ = std::move(caption); });
}

void Label::SetLeft(Single left) { change(left_, left); }
void Label::SetTop(Single top) { change(top_, top); }
void Label::SetWidth(Single width) { change(width_, width); }
void Label::SetHeight(Single height) { change(height_, height); }
void Label::SetBounds(Single left, Single top, Single width, Single height) {
    const RECT before = detail::LabelPaintArea(*this);
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    repaintChange(*this, before);
}
void Label::SetForeColor(Long color) { change(foreColor_, color); }
void Label::SetBackColor(Long color) { change(backColor_, color); }
void Label::SetBackStyle(platform::BackStyle style) { change(backStyle_, style); }
void Label::SetBorderStyle(LabelBorder border) { change(border_, border); }
void Label::SetAlignment(platform::Alignment alignment) { change(alignment_, alignment); }
void Label::SetVisible(bool visible) {
    if (visible == visible_) return;
    visible_ = true;  // repaint the area whether it appears or goes
    repaint();
    visible_ = visible;
}

void Label::SetAutoSize(bool autoSize) {
    restyle([&] { autoSize_ = autoSize; });
}

void Label::SetFont(const platform::Font& font) {
    restyle([&] { font_ = font; });
}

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
