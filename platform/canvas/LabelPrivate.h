#pragma once
// Inside the canvas run time only: what painting needs of a label's font and
// text, built when the label is first measured or painted and dropped when its
// caption or font changes; the coverage is drawn again when the fraction of a
// pixel the label stands at changes too (whole-pixel moves keep it).
#include <optional>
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

    canvas::FaceSpec face;
    std::u32string text;  // what is drawn: "&" markers taken out, TABs as blanks
    std::vector<std::size_t> underlined;  // the places in it of access keys
    double width = 0, height = 0;
    // The text's coverage at the fraction it was last drawn at.
    mutable std::optional<canvas::LineCoverage> coverage;
};

namespace canvas {
// The font file for a font of the forms (name, bold, italic).
std::string FontFileFor(const Font& font);
}  // namespace canvas

}  // namespace platform
