/*
 * Turns traced text masks into a moving scene and emits the drawing requests each change needs. A
 * tick alters the lines one at a time, and each alteration marks window areas tagged with the
 * line's index; the paint that ends the tick consumes them. That paint first lets lines which can
 * overwrite their own old pixels do so without a fill, then fills the remaining areas and blends
 * lines over them. What each line last left on the window, and whether a clip is still set,
 * carries over between paints, so the requests must reach one window in order.
 */
#include "bench/ProgramScene.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace bench {

Box Box::operator&(const Box& o) const {
    const int l = std::max(x, o.x), t = std::max(y, o.y);
    const int r = std::min(right(), o.right()), b = std::min(bottom(), o.bottom());
    // Edges are exclusive, so boxes that only touch, such as x 0 to 10 and x 10 to 15, give the
    // zero box, not one of negative size.
    if (r <= l || b <= t) return {};
    return {l, t, r - l, b - t};
}

Box Box::operator|(const Box& o) const {
    // An empty box is left out, otherwise a default one would stretch the union to the origin.
    if (empty()) return o;
    if (o.empty()) return *this;
    const int l = std::min(x, o.x), t = std::min(y, o.y);
    return {l, t, std::max(right(), o.right()) - l, std::max(bottom(), o.bottom()) - t};
}

bool Box::contains(const Box& o) const {
    return !empty() && !o.empty() && o.x >= x && o.y >= y && o.right() <= right() && o.bottom() <= bottom();
}

// Each failure returns an empty list with `why` set; success leaves `why` untouched.
std::vector<TracedLine> ReadMaskTrace(const std::string& path, std::string& why) {
    std::ifstream in(path);
    if (!in) {
        why = "cannot read " + path;
        return {};
    }
    // Keyed by label index: a later record replaces an earlier one, and the walk below meets the
    // labels in ascending order.
    std::map<long, TracedLine> last;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word;
        long index = 0;
        int depth = 0;
        TracedLine t;
        if (!(fields >> word) || word != "mask") continue;
        fields >> index >> t.ticks >> t.left >> t.top >> t.width >> t.height >> t.part.x >> t.part.y >> t.part.w >>
            t.part.h >> t.ink.x >> t.ink.y >> t.ink.w >> t.ink.h >> depth;
        // One test covers all the fields, since a failed extraction leaves the stream failed for
        // those after it.
        if (!fields || depth != 8) {
            why = path + ": a mask record that is not one of depth 8";
            return {};
        }
        t.coverage.resize(static_cast<std::size_t>(t.part.w) * t.part.h);
        for (int y = 0; y < t.part.h; ++y) {
            std::string row;
            if (!std::getline(in, row) || row.size() < static_cast<std::size_t>(2 * t.part.w)) {
                why = path + ": a mask cut short";
                return {};
            }
            // Two hex digits a pixel, so "7f" becomes 127; anything past the part's width in a row
            // is ignored.
            for (int x = 0; x < t.part.w; ++x)
                t.coverage[static_cast<std::size_t>(y) * t.part.w + x] =
                    static_cast<std::uint8_t>(std::stoi(row.substr(2 * static_cast<std::size_t>(x), 2), nullptr, 16));
        }
        last[index] = std::move(t);
    }
    std::vector<TracedLine> lines;
    for (auto& [index, t] : last) {
        // Indices must run from 0 without a gap: with 0, 1 and 3, the 3 meets a count of 2 and the
        // trace is refused.
        if (index != static_cast<long>(lines.size())) {
            why = path + ": the masks of some labels are missing";
            return {};
        }
        lines.push_back(std::move(t));
    }
    if (lines.empty()) why = path + " holds no mask";
    return lines;
}

// `lines_` is sized from `traced_`, which is declared before it and so already holds the moved
// lines.
ProgramScene::ProgramScene(std::vector<TracedLine> lines, int width, int height, float step, std::uint32_t maxColour)
    : traced_(std::move(lines)), lines_(traced_.size()), window_{0, 0, width, height}, step_(step), maxColour_(maxColour) {
    // Every line where it stood when the first of them was traced (none
    // wraps before it is first drawn).
    firstTick_ = traced_.empty() ? 0 : traced_.front().ticks;
    for (const TracedLine& t : traced_) firstTick_ = std::min(firstTick_, t.ticks);
    // With a step of 3, a line traced at top 570 ten ticks after the first goes back to 600.
    for (std::size_t i = 0; i < traced_.size(); ++i)
        lines_[i].top = static_cast<float>(traced_[i].top + static_cast<double>(traced_[i].ticks - firstTick_) * step_);
}

// The whole pixels the line's rectangle meets, and 2 more on every side.
Box ProgramScene::paintArea(std::size_t i) const {
    const TracedLine& t = traced_[i];
    const double top = lines_[i].top;
    const int x0 = static_cast<int>(std::floor(t.left)), y0 = static_cast<int>(std::floor(top));
    const int x1 = static_cast<int>(std::ceil(t.left + t.width)), y1 = static_cast<int>(std::ceil(top + t.height));
    // A left of 10.25 and a width of 100 span pixels 10 to 111, so the box runs from 8 to 113.
    return {x0 - 2, y0 - 2, x1 - x0 + 4, y1 - y0 + 4};
}

// An area marked for the next paint: one label's areas that hold one
// another are merged.
void ProgramScene::mark(const Box& area, int by) {
    const Box visible = area & window_;
    if (visible.empty()) return;
    if (!pending_.empty()) {
        // Comparing with the latest area is enough for a tick, which finishes one line before the
        // next: the colour's area is absorbed by the larger one of the move that follows.
        Area& last = pending_.back();
        if (last.by == by && (last.box.contains(visible) || visible.contains(last.box))) {
            last.box = last.box | visible;
            return;
        }
    }
    pending_.push_back({visible, by});
}

void ProgramScene::setTop(std::size_t i, float top) {
    if (lines_[i].top == top) return;
    const Box before = paintArea(i);
    lines_[i].top = top;
    const Box after = paintArea(i);
    // Places that lie apart, as when a line wraps, stay two areas, so the window between them is
    // not repainted.
    if (!before.intersects(after)) {
        mark(before, static_cast<int>(i));
        mark(after, static_cast<int>(i));
    } else {
        mark(before | after, static_cast<int>(i));
    }
}

void ProgramScene::setColour(std::size_t i, std::uint32_t colour) {
    if (lines_[i].colour == colour) return;
    lines_[i].colour = colour;
    mark(paintArea(i), static_cast<int>(i));
}

void ProgramScene::Tick(Requests& out) {
    const float height = static_cast<float>(window_.h), half = height / 2;
    // Scales each channel separately: at a quotient of 0.5 a maximum of 255 gives 127.5, which the
    // default rounding mode takes to the even 128.
    auto fade = [&](double quotient) {
        auto channel = [&](int shift) {
            return static_cast<std::uint32_t>(std::nearbyint(quotient * ((maxColour_ >> shift) & 0xFF))) << shift;
        };
        return channel(0) | channel(8) | channel(16);
    };
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        const auto lineHeight = static_cast<float>(traced_[i].height);
        // The wrap comes before the colour and the step, so a wrapped line is faded for the bottom
        // edge and climbs in the same tick.
        if (lines_[i].top <= -lineHeight) setTop(i, height);
        float t = lines_[i].top;
        // Black at the bottom edge, full at the middle: with a height of 600, a top of 450 gives
        // 0.5. Above the top edge neither range applies and the last colour stays.
        if (half <= t && t <= height) setColour(i, fade(half == 0 ? 0.0 : (static_cast<double>(height) - t) / half));
        t = lines_[i].top;
        if (0 <= t && t <= half) setColour(i, fade(half == 0 ? 0.0 : static_cast<double>(t) / half));
        setTop(i, static_cast<float>(static_cast<double>(lines_[i].top) - step_));
    }
    paint(out);
}

void ProgramScene::Expose(Requests& out) {
    // Tagged -1, the area belongs to no line, so paint() cannot drop it when a line draws its own
    // move.
    pending_.push_back({window_, -1});
    paint(out);
}

bool ProgramScene::redrawnOver(std::size_t o, const Box& pixels) const {
    return std::any_of(pending_.begin(), pending_.end(), [&](const Area& r) {
        return (r.by == static_cast<int>(o) || r.by < 0) && r.box.contains(pixels);
    });
}

// A line drawn over what is there, its mask's whole part.
bool ProgramScene::compose(std::size_t i, Requests& out) {
    Line& l = lines_[i];
    // From the next paint on, the traced ink stands for this line instead of its wider paint area,
    // and it may draw its own move.
    if (!l.hasMask) {
        l.hasMask = true;
        l.shown = false;
    }
    const Box part = traced_[i].part.moved(l.cornerX, l.cornerY);
    out.Composite(true, l.colour, i, 0, 0, part);
    return true;
}

void ProgramScene::paint(Requests& out) {
    if (pending_.empty()) return;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Line& l = lines_[i];
        l.cornerX = static_cast<int>(std::floor(traced_[i].left));
        l.cornerY = static_cast<int>(std::floor(l.top));
        l.ink = (l.hasMask ? traced_[i].ink.moved(l.cornerX, l.cornerY) : paintArea(i)) & window_;
        l.moved = {};
        l.touched = l.drawn = l.unseen = false;
    }
    // Which lines draw their own move, from the last to the first.
    for (std::size_t k = lines_.size(); k-- > 0;) {
        Line& l = lines_[k];
        const TracedLine& t = traced_[k];
        if (!l.hasMask || !l.shown) continue;
        const int up = l.shownY - l.cornerY;
        const bool sameColumn = l.shownX == l.cornerX;
        if (up == 0 && sameColumn && l.shownColour == l.colour) continue;
        const bool wasSeen = !(t.ink.moved(l.shownX, l.shownY) & window_).empty();
        // Neither the old nor the new ink is on the window, so the line's areas need no drawing at
        // all.
        if (l.ink.empty() && !wasSeen) {
            l.unseen = true;
            continue;
        }
        // Old ink on the window must be overwritten by the same Composite, which works only
        // straight up and by at most 4 rows. With none there, any jump will do.
        if (wasSeen && (!sameColumn || up < 0 || up > 4)) continue;
        const int strip = wasSeen ? up : 0;
        const int top = l.cornerY + t.ink.y;
        const Box part = t.part.moved(l.cornerX, l.cornerY);
        // Shown at 100 and now at 97, with ink from row 2 of a 20-row part at offset 0, the box
        // covers rows 99 to 120, down to the old part's end.
        const Box moved = Box{part.x, top, part.w, part.bottom() + strip - top} & window_;
        if (moved.empty()) continue;
        bool alone = true;
        for (std::size_t o = 0; o < lines_.size() && alone; ++o) {
            if (o == k || !lines_[o].ink.intersects(moved)) continue;
            // SRC wipes whatever lies under the box, so an overlapped line must come later in the
            // order and be drawn again there, by its own move or over a fill.
            alone = o > k && (!lines_[o].moved.empty() || redrawnOver(o, moved & lines_[o].ink));
        }
        if (alone) l.moved = moved;
    }
    boxes_.clear();
    for (const Area& r : pending_) {
        // Areas of lines that draw themselves are dropped; filling them would erase what the
        // Composite puts there.
        if (r.by >= 0 && (!lines_[r.by].moved.empty() || lines_[r.by].unseen)) continue;
        boxes_.push_back(r.box);
    }
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        Line& l = lines_[i];
        if (l.moved.empty()) continue;
        // A clip left by an earlier paint would cut off these moves.
        if (clipped_) {
            out.Clip({});
            clipped_ = false;
        }
        const Box part = traced_[i].part.moved(l.cornerX, l.cornerY);
        // The mask offset follows the window's cut: a part at row -5 whose box starts at row 0 is
        // read from mask row 5.
        out.Composite(false, l.colour, i, l.moved.x - part.x, l.moved.y - part.y, l.moved);
        l.drawn = true;
    }
    if (!boxes_.empty()) {
        // If every touched line fits whole in one box, no clip is needed. Otherwise the clip keeps
        // OVER from blending a second time onto pixels that were not filled.
        bool inside = true;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            const Box area = paintArea(i) & window_;
            Line& l = lines_[i];
            l.touched = std::any_of(boxes_.begin(), boxes_.end(), [&](const Box& b) { return b.intersects(area); });
            if (l.touched)
                inside = inside && std::any_of(boxes_.begin(), boxes_.end(), [&](const Box& b) { return b.contains(area); });
        }
        if (!inside) {
            out.Clip(boxes_);
            clipped_ = true;
        } else if (clipped_) {
            out.Clip({});
            clipped_ = false;
        }
        out.Fill(boxes_);
        for (std::size_t i = 0; i < lines_.size(); ++i)
            if (lines_[i].touched && compose(i, out)) lines_[i].drawn = true;
    }
    for (Line& l : lines_) {
        if (!l.hasMask) continue;
        if (l.drawn || l.unseen) {
            l.shown = true;
            l.shownX = l.cornerX;
            l.shownY = l.cornerY;
            l.shownColour = l.colour;
        } else if (l.shownX != l.cornerX || l.shownY != l.cornerY || l.shownColour != l.colour) {
            // The window no longer matches this line's state, so its next change has to go through
            // a fill.
            l.shown = false;
        }
    }
    pending_.clear();
}

}  // namespace bench
