#pragma once
// Inside the run time only: a label's one line of text as it is measured and
// drawn, whatever its length.
//
// A TAB is one blank, in the measure and in the drawing alike: a label has
// no tab stops of its own, and a blank keeps the width of a line the sum of
// its characters' advances wherever the line starts, so that a long line can
// be measured and cut to what a window shows without laying all of it out.
//
// A caption of up to kLongText bytes is measured and drawn whole, laid out by
// Qt. A longer one is measured as the sum of its characters' advances (one
// pass over its bytes, with an advance table per character, no glyphs laid
// out) and drawn as the stretch of characters that meets the area being
// drawn, placed where the sum of the advances before it puts it; it is drawn
// without kerning, so that the drawing agrees with that sum.
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <cstddef>
#include <string>
#include <vector>

namespace platform::detail {

class LineText {
public:
    static constexpr std::size_t kLongText = 4096;

    // `font` is the label's; "&" marks an access key.
    LineText(const std::string& caption, const QFont& font);

    bool Long() const { return long_; }
    // The text's extent in pixels (width unrounded, height of one line).
    double Width() const { return width_; }
    double Height() const { return height_; }
    // The font a long text is drawn with (the label's, without kerning).
    const QFont& DrawFont() const { return font_; }

    // What a short caption shows (TABs as blanks, "&" still marking).
    const QString& ShortText() const { return short_; }

    // Draws the text with its left edge at x = `left` and its top at `top`,
    // only the characters that meet [visibleLeft, visibleRight] (pixels, in
    // the painter's coordinates). `flags` are the drawText flags.
    void DrawLong(QPainter& painter, const std::string& caption, double left, double top, double visibleLeft,
                  double visibleRight, int flags) const;

private:
    struct Mark {
        std::size_t byte;  // where a run of characters starts in the caption
        double x;          // the sum of the advances before it
    };
    static constexpr std::size_t kMarkEvery = 1024;  // bytes between marks (at the next character)

    double advanceOf(char32_t c) const;

    bool long_ = false;
    double width_ = 0, height_ = 0;
    QFont font_;
    QString short_;
    std::vector<Mark> marks_;
    mutable std::vector<double> latin_;  // advances of U+0000 .. U+00FF; < 0 when not yet known
    mutable std::vector<std::pair<char32_t, double>> others_;
};

// The caption's text in Qt's form with its TABs as blanks.
QString LineOf(const std::string& text);

}  // namespace platform::detail
