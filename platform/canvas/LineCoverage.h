#pragma once
// Inside the canvas run time only: one line of a label's text, laid out and
// rasterised once into coverage (0..255 a pixel), glyph by glyph, so that a
// frame only writes colour × coverage where the label stands.
//
// The text is shaped by HarfBuzz (kerning as the font's positioning table
// gives it), its glyphs are FreeType's unhinted outlines at the font's pixel
// size, each drawn at its pen position to a quarter pixel horizontally and
// to the whole pixel vertically. The advances are the unhinted ones, cut to
// 64ths of a pixel; ascent and descent are the font's, rounded to 64ths. The
// extent of a line is its advance and whatever ink of its last glyph reaches
// beyond it, in whole pixels. An underline is one solid row of whole pixels
// under its character's advance, a whole pixel or more below the baseline.
#include <cstdint>
#include <string>
#include <vector>

namespace platform::canvas {

// Which face of which font file, at how many pixels to the em.
struct FaceChoice {
    std::string file;
    double pixelSize = 16;
    bool kerning = true;
};

struct GlyphCoverage {
    int left = 0, top = 0;  // from the whole pixel of the line's top-left corner
    int width = 0, height = 0;
    std::vector<std::uint8_t> coverage;  // width × height, row by row
};

class LineCoverage {
public:
    // `at`: where the line's top-left corner lies within its pixel, in 64ths
    // (0..63 each way).
    struct Fraction {
        int x = 0, y = 0;
        bool operator==(const Fraction&) const = default;
    };
    // `underlined`: the places in `text` of the characters drawn underlined
    // (access keys).
    LineCoverage(const FaceChoice& face, const std::u32string& text, Fraction at,
                 const std::vector<std::size_t>& underlined = {});

    // The text's extent (unrounded) and the height of one line, in pixels.
    double Width() const { return width_; }
    double Height() const { return height_; }
    Fraction At() const { return at_; }
    // The glyphs in drawing order; each one blends over what lies below it.
    const std::vector<GlyphCoverage>& Glyphs() const { return glyphs_; }

    // Just the extent, without rasterising (auto-size).
    static void Measure(const FaceChoice& face, const std::u32string& text, double& width, double& height);
    // The advance of one character by itself, in 64ths of a pixel.
    static long Advance(const FaceChoice& face, char32_t c);

private:
    double width_ = 0, height_ = 0;
    Fraction at_;
    std::vector<GlyphCoverage> glyphs_;
};

}  // namespace platform::canvas
