#include "platform/Label.h"

#include <algorithm>
#include <cmath>

#include "platform/canvas/ContainerPrivate.h"
#include "platform/canvas/LabelPrivate.h"
#include "platform/detail/LabelRepaint.h"

namespace platform {

namespace {

// Antialiased glyphs may reach a little beyond the text's advance.
constexpr int kInkMargin = 2;

// The caption as it is drawn: "&&" is one "&", "&x" is x underlined (its
// place goes to `underlined`), a lone "&" at the end is nothing, a TAB is a
// blank, and a byte that is not UTF-8 is the replacement character.
std::u32string drawnText(const std::string& caption, std::vector<std::size_t>& underlined) {
    std::u32string out;
    const std::size_t n = caption.size();
    for (std::size_t at = 0; at < n;) {
        if (caption[at] == '&') {
            if (at + 1 >= n) break;
            if (caption[at + 1] == '&') {
                out += U'&';
                at += 2;
                continue;
            }
            ++at;
            underlined.push_back(out.size());
        }
        const auto b = static_cast<unsigned char>(caption[at]);
        const int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
        if (extra < 0 || at + static_cast<std::size_t>(extra) >= n + (extra == 0 ? 1 : 0)) {
            out += U'\uFFFD';
            ++at;
            continue;
        }
        char32_t value = extra == 0 ? b : b & (0x3F >> extra);
        for (int i = 1; i <= extra; ++i) value = (value << 6) | (static_cast<unsigned char>(caption[at + i]) & 0x3F);
        out += value == U'\t' ? U' ' : value;
        at += 1 + static_cast<std::size_t>(extra);
    }
    return out;
}

}  // namespace

const LabelPrivate& LabelPrivate::of(const Label& label) {
    if (!label.d_) {
        auto made = std::make_unique<LabelPrivate>();
        const double dpi = ContainerPrivate::of(label.parent_).dotsPerInch;
        // Whole pixels to the em, as the fonts of the run time's other
        // Linux backend are drawn.
        made->face = {canvas::FontFileFor(label.font_), std::round(label.font_.Size * dpi / 72.0)};
        made->text = drawnText(label.caption_.str(), made->underlined);
        canvas::LineCoverage::Measure(made->face, U"", made->width, made->height);
        if (label.caption_.str().size() > kLongText) {
            made->isLong = true;
            made->face.kerning = false;
            // Advances are whole 64ths: their sum is exact.
            for (char32_t ch = 0; ch < 256; ++ch) made->latin.push_back(canvas::LineCoverage::Advance(made->face, ch));
            long x = 0;
            for (std::size_t i = 0; i < made->text.size(); ++i) {
                if (i % kMarkEvery == 0) made->marks.push_back(x);
                x += made->advanceOf(made->text[i]);
            }
            made->width = static_cast<double>(x) / 64;
        } else {
            canvas::LineCoverage::Measure(made->face, made->text, made->width, made->height);
        }
        label.d_ = std::move(made);
    }
    return *label.d_;
}

Label::Label(Container& parent) : parent_(parent) { ContainerPrivate::of(parent_).labels.push_back(this); }

Label::~Label() { std::erase(ContainerPrivate::of(parent_).labels, this); }

// The canvas compares what its labels show before each frame: nothing is
// marked as a label changes.
detail::PixelArea detail::LabelArea(const Label&) { return {}; }
void detail::RepaintLabelChange(const Label&, const PixelArea&) {}
void detail::RepaintLabelInPlace(const Label&) {}
void detail::DropLabelCache(const Label& label) { LabelPrivate::drop(label); }

void Label::refit() {
    if (!autoSize_) return;
    const LabelPrivate& d = LabelPrivate::of(*this);
    const double ppu = parent_.PixelsPerUnit();
    width_ = static_cast<Single>(std::ceil(d.width) / ppu);
    height_ = static_cast<Single>(std::ceil(d.height) / ppu);
}

void Label::repaint() const {}

}  // namespace platform
