#pragma once
// Inside the canvas run time only: what painting needs of a label's font and
// text, built when the label is first measured or painted and dropped when its
// caption or font changes; the coverage is drawn again when the fraction of a
// pixel the label stands at changes too (whole-pixel moves keep it).
#include <string>
#include <vector>

#include "platform/Label.h"
#include "platform/canvas/LineCoverage.h"

namespace platform {

class LabelPrivate {
public:
    static const LabelPrivate& of(const Label& label);
    static void drop(const Label& label) { label.d_.reset(); }
    static void refit(Label& label) { label.refit(); }

    // A caption longer than this many bytes is measured as the sum of its
    // characters' advances and drawn a stretch at a time: the one that meets
    // the area drawn, without kerning, where that sum puts it.
    static constexpr std::size_t kLongText = 4096;
    static constexpr std::size_t kMarkEvery = 1024;  // characters between marks

    canvas::FaceChoice face;
    std::u32string text;  // what is drawn: "&" markers taken out, TABs as blanks
    std::vector<std::size_t> underlined;  // the places in it of access keys
    double width = 0, height = 0;
    bool isLong = false;
    // A long text's pen positions (64ths) at every kMarkEvery-th character,
    // and the advances of U+0000..U+00FF.
    std::vector<long> marks;
    std::vector<long> latin;
    long advanceOf(char32_t c) const { return c < latin.size() ? latin[c] : canvas::LineCoverage::Advance(face, c); }
    // The coverage of what was drawn lately (the text, or stretches of a
    // long text from `from` to `to`: the areas of a frame that meet a long
    // line may each meet another stretch), at the fraction it was drawn at.
    struct Drawn {
        std::size_t from, to;
        canvas::LineCoverage coverage;
    };
    static constexpr std::size_t kDrawnKept = 4;
    mutable std::vector<Drawn> drawn;  // the latest last
};

namespace canvas {
// The font file for a font of the forms (name, bold, italic).
std::string FontFileFor(const Font& font);
}  // namespace canvas

}  // namespace platform
