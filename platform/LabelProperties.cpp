// A label's properties and what a change of each one repaints. The backends
// measure and paint (refit, repaint, the areas); the rest is theirs in common.
#include <utility>

#include "platform/Label.h"
#include "platform/detail/LabelRepaint.h"

namespace platform {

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
    const detail::PixelArea before = detail::LabelArea(*this);
    field = value;
    detail::RepaintLabelChange(*this, before);
}

// A change of what the text looks like: the painting cache goes and an
// auto-sized label refits before the area is repainted.
template <class Change>
void Label::restyle(Change apply) {
    const detail::PixelArea before = detail::LabelArea(*this);
    apply();
    detail::DropLabelCache(*this);
    refit();
    detail::RepaintLabelChange(*this, before);
}

void Label::SetCaption(SharedText caption) {
    if (caption == caption_) return;
    restyle([&] { caption_ = std::move(caption); });
}

void Label::SetLeft(Single left) { change(left_, left); }
void Label::SetTop(Single top) { change(top_, top); }
void Label::SetWidth(Single width) { change(width_, width); }
void Label::SetHeight(Single height) { change(height_, height); }
void Label::SetBounds(Single left, Single top, Single width, Single height) {
    const detail::PixelArea before = detail::LabelArea(*this);
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    detail::RepaintLabelChange(*this, before);
}
void Label::SetForeColor(Long color) {
    if (color == foreColor_) return;
    foreColor_ = color;
    detail::RepaintLabelInPlace(*this);
}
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

}  // namespace platform
