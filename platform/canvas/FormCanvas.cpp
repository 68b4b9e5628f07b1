#include "platform/FormCanvas.h"

#include <algorithm>
#include <cmath>

#include "platform/Application.h"
#include "platform/Label.h"
#include "platform/SharedText.h"
#include "platform/canvas/ContainerPrivate.h"
#include "platform/canvas/LabelPrivate.h"

namespace platform {

namespace {

// Antialiased glyphs may reach a little beyond the text's advance.
constexpr int kInkMargin = 2;

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom one past the last pixel
    bool empty() const { return right <= left || bottom <= top; }
    bool operator==(const Box&) const = default;
    Box operator&(const Box& o) const {
        return {std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    }
    Box operator|(const Box& o) const {
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
    }
};

int pixel(double v) { return static_cast<int>(std::clamp(v, -2e9, 2e9)); }

// The pixels a label's painting may touch; empty when it is hidden or paints
// nothing (no text, no background, no border), as the roll's empty lines.
Box paintArea(const Label& label) {
    if (!label.Visible()) return {};
    if (label.Caption().empty() && label.BackStyle() == BackStyle::Transparent &&
        label.BorderStyle() == LabelBorder::None)
        return {};
    const double ppu = label.Parent().PixelsPerUnit();
    const double left = label.Left() * ppu, top = label.Top() * ppu;
    return {pixel(std::floor(left)) - kInkMargin, pixel(std::floor(top)) - kInkMargin,
            pixel(std::ceil(left + label.Width() * ppu)) + kInkMargin,
            pixel(std::ceil(top + label.Height() * ppu)) + kInkMargin};
}

std::uint32_t pixelOf(Long color) {
    const auto c = static_cast<std::uint32_t>(color);
    return 0xFF000000u | (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// x × a / 255 for each byte of x, rounded as the blending of antialiased
// text everywhere in the run time rounds it.
std::uint32_t byteMul(std::uint32_t x, std::uint32_t a) {
    std::uint32_t t = (x & 0xFF00FF) * a;
    t = (t + ((t >> 8) & 0xFF00FF) + 0x800080) >> 8;
    t &= 0xFF00FF;
    x = ((x >> 8) & 0xFF00FF) * a;
    x = x + ((x >> 8) & 0xFF00FF) + 0x800080;
    x &= 0xFF00FF00;
    return x | t;
}

// The colour over what lies below, by the coverage.
void blend(std::uint32_t& dst, std::uint32_t color, std::uint32_t coverage) {
    if (coverage == 255) {
        dst = color;
        return;
    }
    const std::uint32_t s = byteMul(color, coverage);
    dst = s + byteMul(dst, 255 - (s >> 24));
}

// The buffer's pixel at (x, y) of the client area.
std::uint32_t* pixelAt(const PixelBuffer& buffer, int x, int y) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(buffer.pixels) +
                                            static_cast<std::ptrdiff_t>(y - buffer.top) * buffer.stride) +
           (x - buffer.left);
}

void fill(const PixelBuffer& buffer, const Box& box, std::uint32_t color) {
    for (int y = box.top; y < box.bottom; ++y) {
        std::uint32_t* row = pixelAt(buffer, box.left, y);
        std::fill(row, row + (box.right - box.left), color);
    }
}

// A whole pixel and a 64th of it: positions are cut, not rounded, to 64ths.
struct Placed {
    int whole;
    int fraction;
};
Placed place(double v) {
    const auto fixed = static_cast<long long>(v * 64);
    return {static_cast<int>(fixed >> 6), static_cast<int>(fixed & 63)};
}

int roundHalfUp(double v) { return static_cast<int>(std::floor(v + 0.5)); }

void paintText(const PixelBuffer& buffer, const Label& label, const Box& area) {
    const LabelPrivate& d = LabelPrivate::of(label);
    if (d.text.empty()) return;
    const double ppu = label.Parent().PixelsPerUnit();
    double left = label.Left() * ppu;
    const double top = label.Top() * ppu, width = label.Width() * ppu, height = label.Height() * ppu;
    Box clip = area;
    if (!label.AutoSize()) {
        // Placed by its alignment and cut to the label.
        if (label.Alignment() == Alignment::Center) left += (width - d.width) / 2;
        if (label.Alignment() == Alignment::RightJustify) left += width - d.width;
        clip = clip & Box{roundHalfUp(label.Left() * ppu), roundHalfUp(top), roundHalfUp(label.Left() * ppu + width),
                          roundHalfUp(top + height)};
    }
    std::size_t from = 0, to = d.text.size();
    double origin = left;
    if (d.isLong) {
        // Only the stretch of characters that meets the area, a few more on
        // either side for glyphs that reach beyond their advances.
        const double margin = 4.0 * d.face.pixelSize;
        const long first = std::lround((area.left - left - margin) * 64), last = std::lround((area.right - left + margin) * 64);
        const long textEnd = std::lround(d.width * 64);
        if (last < 0 || first > textEnd) return;
        auto mark = std::upper_bound(d.marks.begin(), d.marks.end(), first);
        if (mark != d.marks.begin()) --mark;
        std::size_t at = static_cast<std::size_t>(mark - d.marks.begin()) * LabelPrivate::kMarkEvery;
        long pen = *mark;
        while (at < d.text.size()) {
            const long advance = d.advanceOf(d.text[at]);
            if (pen + advance >= first) break;
            pen += advance;
            ++at;
        }
        from = at;
        origin = left + static_cast<double>(pen) / 64;
        while (at < d.text.size() && pen <= last) pen += d.advanceOf(d.text[at++]);
        to = at;
    }
    const Placed x = place(origin), y = place(top);
    const canvas::LineCoverage::Fraction at{x.fraction, y.fraction};
    auto drawn = std::find_if(d.drawn.begin(), d.drawn.end(), [&](const LabelPrivate::Drawn& k) {
        return k.from == from && k.to == to && k.coverage.At() == at;
    });
    if (drawn == d.drawn.end()) {
        std::vector<std::size_t> underlined;
        for (std::size_t u : d.underlined)
            if (u >= from && u < to) underlined.push_back(u - from);
        if (d.drawn.size() >= LabelPrivate::kDrawnKept) d.drawn.erase(d.drawn.begin());
        d.drawn.push_back({from, to, canvas::LineCoverage(d.face, d.text.substr(from, to - from), at, underlined)});
        drawn = d.drawn.end() - 1;
    }
    const canvas::LineCoverage& coverage = drawn->coverage;
    const std::uint32_t color = pixelOf(label.ForeColor());
    for (const canvas::GlyphCoverage& g : coverage.Glyphs()) {
        const Box glyph{x.whole + g.left, y.whole + g.top, x.whole + g.left + g.width, y.whole + g.top + g.height};
        const Box shown = glyph & clip;
        if (shown.empty()) continue;
        for (int py = shown.top; py < shown.bottom; ++py) {
            std::uint32_t* row = pixelAt(buffer, shown.left, py);
            const std::uint8_t* cov =
                g.coverage.data() + static_cast<std::size_t>(py - glyph.top) * g.width + (shown.left - glyph.left);
            for (int px = 0; px < shown.right - shown.left; ++px)
                if (const std::uint32_t a = cov[px]) blend(row[px], color, a);
        }
    }
}

void paintLabel(const PixelBuffer& buffer, const Label& label, const Box& area) {
    const double ppu = label.Parent().PixelsPerUnit();
    const double left = label.Left() * ppu, top = label.Top() * ppu;
    const Box rect{roundHalfUp(left), roundHalfUp(top), roundHalfUp(left + label.Width() * ppu),
                   roundHalfUp(top + label.Height() * ppu)};
    if (label.BackStyle() == BackStyle::Opaque) fill(buffer, rect & area, pixelOf(label.BackColor()));
    if (label.BorderStyle() == LabelBorder::FixedSingle && !rect.empty()) {
        const std::uint32_t black = 0xFF000000u;
        fill(buffer, Box{rect.left, rect.top, rect.right, rect.top + 1} & area, black);
        fill(buffer, Box{rect.left, rect.bottom - 1, rect.right, rect.bottom} & area, black);
        fill(buffer, Box{rect.left, rect.top, rect.left + 1, rect.bottom} & area, black);
        fill(buffer, Box{rect.right - 1, rect.top, rect.right, rect.bottom} & area, black);
    }
    paintText(buffer, label, area);
}

// The parts of `box` outside `cut`: up to four boxes (the bands above and
// below it, and either side of it between them).
void subtract(const Box& box, const Box& cut, std::vector<Box>& out) {
    const Box common = box & cut;
    if (common.empty()) {
        out.push_back(box);
        return;
    }
    const Box parts[] = {{box.left, box.top, box.right, common.top},
                         {box.left, common.bottom, box.right, box.bottom},
                         {box.left, common.top, common.left, common.bottom},
                         {common.right, common.top, box.right, common.bottom}};
    for (const Box& part : parts)
        if (!part.empty()) out.push_back(part);
}

// The same pixels as the areas, each pixel in one box only: the places of
// neighbouring lines overlap, and a pixel painted once costs a third of the
// painting.
std::vector<Box> disjoint(const std::vector<Box>& areas) {
    std::vector<Box> out;
    for (const Box& area : areas) {
        std::vector<Box> pieces{area};
        for (const Box& taken : out) {
            std::vector<Box> left;
            for (const Box& piece : pieces) subtract(piece, taken, left);
            pieces = std::move(left);
        }
        out.insert(out.end(), pieces.begin(), pieces.end());
    }
    return out;
}

}  // namespace

// What a label shows: a change of any of it repaints the label's areas.
struct FormCanvas::LabelState {
    Box area;
    Long color = 0;
    SharedText caption;  // shared with the label: a snapshot copies no text
};

FormCanvas::FormCanvas(Form& form, int scale) : form_(form) {
    ContainerPrivate& d = ContainerPrivate::of(form_);
    d.dotsPerInch = 96.0 * std::max(1, scale);
    // Labels made before measure again at the canvas's dots per inch.
    for (Label* label : d.labels) {
        LabelPrivate::drop(*label);
        LabelPrivate::refit(*label);
    }
}

FormCanvas::~FormCanvas() = default;

void FormCanvas::Resize(int width, int height) {
    width_ = width;
    height_ = height;
    ContainerPrivate& d = ContainerPrivate::of(form_);
    d.width = width;
    d.height = height;
    Deliver([this] { form_.Form_Resize(); });
    wholeChanged_ = true;
}

std::vector<FormCanvas::LabelState> FormCanvas::snapshot() const {
    std::vector<LabelState> states;
    for (const Label* label : ContainerPrivate::of(form_).labels)
        states.push_back({paintArea(*label), label->ForeColor(), label->Caption()});
    return states;
}

std::vector<PixelRect> FormCanvas::TakeChanges() {
    std::vector<LabelState> now = snapshot();
    std::vector<Box> changed;
    const Box whole{0, 0, width_, height_};
    if (wholeChanged_ || now.size() != last_.size()) {
        changed.push_back(whole);
    } else {
        for (std::size_t i = 0; i < now.size(); ++i) {
            const LabelState& before = last_[i];
            const LabelState& after = now[i];
            if (before.area == after.area && before.color == after.color && before.caption == after.caption)
                continue;
            // A line moving a few pixels covers most of its old place: one
            // rectangle holds both.
            if (!before.area.empty() && !after.area.empty() && !(before.area & after.area).empty()) {
                changed.push_back(before.area | after.area);
            } else {
                changed.push_back(before.area);
                changed.push_back(after.area);
            }
        }
    }
    wholeChanged_ = false;
    last_ = std::move(now);
    std::vector<PixelRect> rects;
    for (const Box& b : changed) {
        const Box r = b & whole;
        if (!r.empty()) rects.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
    }
    return rects;
}

void FormCanvas::Paint(const PixelBuffer& buffer, const std::vector<PixelRect>& areas) const {
    const std::uint32_t back = BackPixel();
    const Box bounds = Box{0, 0, width_, height_} &
                       Box{buffer.left, buffer.top, buffer.left + buffer.width, buffer.top + buffer.height};
    std::vector<Box> boxes;
    for (const PixelRect& a : areas) {
        const Box area = Box{a.left, a.top, a.left + a.width, a.top + a.height} & bounds;
        if (!area.empty()) boxes.push_back(area);
    }
    // A black background over zeroed memory is there already: its X byte
    // is not shown, and text blends over it to the same colours.
    const bool filled = buffer.zeroed && (back & 0xFFFFFFu) == 0;
    for (const Box& area : disjoint(boxes)) {
        if (!filled) fill(buffer, area, back);
        for (const Label* label : ContainerPrivate::of(form_).labels) {
            if (!label->Visible() || (paintArea(*label) & area).empty()) continue;
            paintLabel(buffer, *label, area);
        }
    }
}

std::uint32_t FormCanvas::BackPixel() const { return pixelOf(form_.BackColor()); }

PixelRect FormCanvas::InkColumn() const {
    // Lines above or below the client area count too: they move into it.
    int left = width_, right = 0;
    for (const Label* label : ContainerPrivate::of(form_).labels) {
        const Box area = paintArea(*label);
        if (area.empty()) continue;
        left = std::min(left, std::max(area.left, 0));
        right = std::max(right, std::min(area.right, width_));
    }
    if (right <= left || height_ <= 0) return {};
    return {left, 0, right - left, height_};
}

}  // namespace platform
