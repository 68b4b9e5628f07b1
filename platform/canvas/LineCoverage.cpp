#include "platform/canvas/LineCoverage.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace platform::canvas {

namespace {

// Positions are 64ths of a pixel, as FreeType's and HarfBuzz's are.
using Fixed = long;

Fixed floorPixel(Fixed v) { return v >> 6; }
Fixed roundPixel(Fixed v) { return (v + 32) >> 6; }

// A font file opened once for the whole run: FreeType draws its glyphs,
// HarfBuzz shapes with its tables.
struct OpenFace {
    FT_Face ft = nullptr;
    hb_face_t* hb = nullptr;
    double sizeSet = -1;
};

FT_Library library() {
    static FT_Library lib = [] {
        FT_Library made = nullptr;
        if (FT_Init_FreeType(&made) != 0) throw std::runtime_error("cannot start FreeType");
        return made;
    }();
    return lib;
}

OpenFace& openFace(const FaceChoice& choice) {
    static std::map<std::string, OpenFace> faces;
    OpenFace& face = faces[choice.file];
    if (!face.ft) {
        if (FT_New_Face(library(), choice.file.c_str(), 0, &face.ft) != 0) {
            faces.erase(choice.file);
            throw std::runtime_error("cannot read the font " + choice.file);
        }
        hb_blob_t* blob = hb_blob_create_from_file(choice.file.c_str());
        face.hb = hb_face_create(blob, 0);
        hb_blob_destroy(blob);
    }
    if (face.sizeSet != choice.pixelSize) {
        FT_Set_Char_Size(face.ft, 0, static_cast<FT_F26Dot6>(std::lround(choice.pixelSize * 64)), 72, 72);
        face.sizeSet = choice.pixelSize;
    }
    return face;
}

// The unhinted advance cut to 64ths (FreeType keeps it in 65536ths).
hb_position_t advanceOf(hb_font_t*, void* data, hb_codepoint_t glyph, void*) {
    auto* ft = static_cast<FT_Face>(data);
    if (FT_Load_Glyph(ft, glyph, FT_LOAD_NO_HINTING) != 0) return 0;
    return static_cast<hb_position_t>(ft->glyph->linearHoriAdvance >> 10);
}

hb_font_funcs_t* advanceFuncs() {
    static hb_font_funcs_t* funcs = [] {
        hb_font_funcs_t* made = hb_font_funcs_create();
        hb_font_funcs_set_glyph_h_advance_func(made, advanceOf, nullptr, nullptr);
        hb_font_funcs_make_immutable(made);
        return made;
    }();
    return funcs;
}

// A value of the font's design units at the size, rounded to 64ths.
Fixed scaled(long units, const OpenFace& face, double pixelSize) {
    const double v = static_cast<double>(units) * pixelSize * 64 / face.ft->units_per_EM;
    return static_cast<Fixed>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5));
}

struct Shaped {
    std::vector<unsigned> glyphs;
    std::vector<unsigned> clusters;  // the place in the text of each glyph's character
    std::vector<Fixed> pens, advances;
    std::vector<Fixed> x, y;  // pen positions from the line's origin
    Fixed advance = 0, ascent = 0, descent = 0;
    Fixed overhang = 0;  // ink of the last glyph beyond its advance, whole pixels
};

// How far a glyph's ink reaches right of its advance, in whole pixels (its
// box widened to whole pixels, its advance rounded): what the extent of a
// line adds for its last glyph.
Fixed overhangOf(FT_Face face, unsigned glyph) {
    if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING) != 0) return 0;
    const FT_Glyph_Metrics& m = face->glyph->metrics;
    const Fixed right = (m.horiBearingX + m.width + 63) & ~63;
    const Fixed advance = (face->glyph->advance.x + 32) & ~63;
    return std::max<Fixed>(0, right - advance);
}

Shaped shape(const FaceChoice& choice, const std::u32string& text) {
    OpenFace& face = openFace(choice);
    Shaped out;
    out.ascent = scaled(face.ft->ascender, face, choice.pixelSize);
    out.descent = scaled(-face.ft->descender, face, choice.pixelSize);
    if (text.empty()) return out;
    hb_font_t* parent = hb_font_create(face.hb);
    const int scale = static_cast<int>(std::lround(choice.pixelSize * 64));
    hb_font_set_scale(parent, scale, scale);
    hb_font_t* font = hb_font_create_sub_font(parent);
    hb_font_set_funcs(font, advanceFuncs(), face.ft, nullptr);
    hb_buffer_t* buffer = hb_buffer_create();
    hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(text.data()), static_cast<int>(text.size()), 0,
                        static_cast<int>(text.size()));
    hb_buffer_guess_segment_properties(buffer);
    // A long line is drawn a stretch at a time, without kerning, so that the
    // stretches stand where the sum of the advances before them puts them.
    hb_feature_t noKerning{};
    hb_feature_from_string("-kern", -1, &noKerning);
    hb_shape(font, buffer, choice.kerning ? nullptr : &noKerning, choice.kerning ? 0 : 1);
    unsigned count = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
    Fixed pen = 0;
    for (unsigned i = 0; i < count; ++i) {
        out.glyphs.push_back(info[i].codepoint);
        out.clusters.push_back(info[i].cluster);
        out.pens.push_back(pen);
        out.advances.push_back(pos[i].x_advance);
        out.x.push_back(pen + pos[i].x_offset);
        out.y.push_back(-pos[i].y_offset);
        pen += pos[i].x_advance;
    }
    out.advance = pen;
    if (count > 0) out.overhang = overhangOf(face.ft, info[count - 1].codepoint);
    hb_buffer_destroy(buffer);
    hb_font_destroy(font);
    hb_font_destroy(parent);
    return out;
}

// Glyphs are drawn at four places within a pixel: the pen's fraction (a
// 64th past it) cut down to a quarter.
Fixed quarterOf(Fixed fraction) {
    if (fraction == 0) return 0;
    return ((fraction + 1) * 4 / 64) * 16;
}

// The underline of glyph i: under its advance, from the whole pixel its pen
// stands in to the one its advance ends in. The font gives the line's middle
// and thickness below the baseline; its top is taken down to the next whole
// pixel and a half (but kept within the descent), and the line covers the
// rows whose middles it holds, one row at least.
GlyphCoverage underlineOf(const OpenFace& face, const Shaped& s, std::size_t i,
                          LineCoverage::Fraction at) {
    const Fixed thickness = FT_MulFix(face.ft->underline_thickness, face.ft->size->metrics.y_scale);
    const Fixed middle = -FT_MulFix(face.ft->underline_position, face.ft->size->metrics.y_scale);
    const double top = static_cast<double>(middle - thickness / 2) / 64, descent = static_cast<double>(s.descent) / 64;
    double below = std::ceil(top) + 0.5;
    if (top <= descent) below = std::min(below, descent - 0.5);
    const double centre = static_cast<double>(at.y + s.ascent) / 64 + below, half = static_cast<double>(thickness) / 128;
    GlyphCoverage g;
    const Fixed x = at.x + s.pens[i];
    g.left = static_cast<int>(floorPixel(x));
    g.width = std::max(0, static_cast<int>(floorPixel(x + s.advances[i])) - g.left);
    if (thickness <= 64) {
        g.top = static_cast<int>(std::floor(centre));
        g.height = 1;
    } else {
        g.top = static_cast<int>(std::floor(centre - half - 0.5)) + 1;
        g.height = std::max(1, static_cast<int>(std::floor(centre + half - 0.5)) + 1 - g.top);
    }
    g.coverage.assign(static_cast<std::size_t>(g.width) * g.height, 255);
    return g;
}

// The glyph's coverage with its pen at (x, y), 64ths of a pixel from the
// whole pixel of the line's corner; none for a glyph without ink.
std::optional<GlyphCoverage> glyphAt(const OpenFace& face, unsigned glyph, Fixed x, Fixed y) {
    if (FT_Load_Glyph(face.ft, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) return std::nullopt;
    FT_GlyphSlot slot = face.ft->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) FT_Outline_Translate(&slot->outline, quarterOf(x & 63), 0);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return std::nullopt;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.width == 0 || bitmap.rows == 0 || bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return std::nullopt;
    GlyphCoverage g;
    g.left = static_cast<int>(floorPixel(x)) + slot->bitmap_left;
    g.top = static_cast<int>(roundPixel(y)) - slot->bitmap_top;
    g.width = static_cast<int>(bitmap.width);
    g.height = static_cast<int>(bitmap.rows);
    g.coverage.resize(static_cast<std::size_t>(g.width) * g.height);
    for (int row = 0; row < g.height; ++row)
        for (int col = 0; col < g.width; ++col)
            g.coverage[static_cast<std::size_t>(row) * g.width + col] = bitmap.buffer[row * bitmap.pitch + col];
    return g;
}

}  // namespace

long LineCoverage::Advance(const FaceChoice& choice, char32_t c) {
    OpenFace& face = openFace(choice);
    return advanceOf(nullptr, face.ft, FT_Get_Char_Index(face.ft, c), nullptr);
}

void LineCoverage::Measure(const FaceChoice& face, const std::u32string& text, double& width, double& height) {
    const Shaped s = shape(face, text);
    width = static_cast<double>(s.advance + s.overhang) / 64;
    height = static_cast<double>(s.ascent + s.descent) / 64;
}

LineCoverage::LineCoverage(const FaceChoice& choice, const std::u32string& text, Fraction at,
                           const std::vector<std::size_t>& underlined)
    : at_(at) {
    const Shaped s = shape(choice, text);
    width_ = static_cast<double>(s.advance + s.overhang) / 64;
    height_ = static_cast<double>(s.ascent + s.descent) / 64;
    OpenFace& face = openFace(choice);
    for (std::size_t i = 0; i < s.glyphs.size(); ++i) {
        if (auto g = glyphAt(face, s.glyphs[i], at.x + s.x[i], at.y + s.ascent + s.y[i]))
            glyphs_.push_back(std::move(*g));
        if (std::find(underlined.begin(), underlined.end(), s.clusters[i]) != underlined.end())
            glyphs_.push_back(underlineOf(face, s, i, at));
    }
}

}  // namespace platform::canvas
