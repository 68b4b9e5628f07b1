#include "platform/qt/LineText.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/qt/NativeQt.h"

namespace platform::detail {

namespace {

constexpr int kLineFlags = Qt::TextShowMnemonic | Qt::TextSingleLine | Qt::AlignTop | Qt::AlignLeft;

// One drawn character of a caption from byte `at` on: "&&" draws "&", "&x"
// draws x (underlined), a lone "&" at the end draws nothing; a TAB draws a
// blank. Returns the byte after it; `c` is 0 when nothing is drawn.
std::size_t nextCharacter(const std::string& text, std::size_t at, char32_t& c) {
    const std::size_t n = text.size();
    if (text[at] == '&') {
        if (at + 1 >= n) {
            c = 0;
            return n;
        }
        if (text[at + 1] == '&') {
            c = '&';
            return at + 2;
        }
        ++at;
    }
    const auto b = static_cast<unsigned char>(text[at]);
    int extra = b < 0x80 ? 0 : b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
    if (extra < 0 || (extra > 0 && at + static_cast<std::size_t>(extra) >= n)) {
        c = 0xFFFD;  // not UTF-8: one byte, drawn as the replacement character
        return at + 1;
    }
    char32_t value = extra == 0 ? b : b & (0x3F >> extra);
    for (int i = 1; i <= extra; ++i) value = (value << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
    c = value == '\t' ? U' ' : value;
    return at + 1 + static_cast<std::size_t>(extra);
}

}  // namespace

QString LineOf(const std::string& text) {
    QString line = ToQString(text);
    line.replace(QLatin1Char('\t'), QLatin1Char(' '));
    return line;
}

LineText::LineText(const std::string& caption, const QFont& font) : long_(caption.size() > kLongText), font_(font) {
    height_ = QFontMetricsF(font).height();
    if (!long_) {
        short_ = LineOf(caption);
        width_ = QFontMetricsF(font).size(kLineFlags, short_).width();
        return;
    }
    font_.setKerning(false);
    latin_.assign(256, -1.0);
    // Advances are whole 64ths of a pixel: summed as integers, exactly and
    // fast (a long line is a pass of tens of millions of characters).
    std::int64_t ascii[128] = {};
    for (char32_t c = ' '; c < 0x7F; ++c) ascii[c] = std::llround(advanceOf(c) * 64);
    std::int64_t x = 0;
    std::size_t untilMark = 0;
    const std::size_t n = caption.size();
    const char* bytes = caption.data();
    for (std::size_t at = 0; at < n;) {
        if (untilMark-- == 0) {
            marks_.push_back({at, static_cast<double>(x) / 64});
            untilMark = kMarkEvery - 1;
        }
        // Most of a long line is printable ASCII: its advances are known.
        const auto b = static_cast<unsigned char>(bytes[at]);
        if (b >= ' ' && b < 0x7F && b != '&') {
            x += ascii[b];
            ++at;
            continue;
        }
        char32_t c;
        at = nextCharacter(caption, at, c);
        if (c) x += std::llround(advanceOf(c) * 64);
    }
    width_ = static_cast<double>(x) / 64;
}

double LineText::advanceOf(char32_t c) const {
    if (c < 256) {
        double& known = latin_[c];
        if (known < 0) known = QFontMetricsF(font_).horizontalAdvance(QChar(static_cast<char16_t>(c)));
        return known;
    }
    for (const auto& [character, advance] : others_)
        if (character == c) return advance;
    const double advance = QFontMetricsF(font_).horizontalAdvance(QString::fromUcs4(&c, 1));
    // Few characters beyond Latin-1 in one line as a rule; a line of many
    // different ones keeps the most recent.
    if (others_.size() >= 4096) others_.erase(others_.begin());
    others_.emplace_back(c, advance);
    return advance;
}

void LineText::DrawLong(QPainter& painter, const std::string& caption, double left, double top, double visibleLeft,
                        double visibleRight, int flags) const {
    if (marks_.empty() || visibleRight < visibleLeft) return;
    // Glyphs may reach beyond their advance; a few characters more on
    // either side cover that.
    const double margin = 4.0 * font_.pixelSize() > 0 ? 4.0 * font_.pixelSize() : 64.0;
    const double from = visibleLeft - left - margin, to = visibleRight - left + margin;
    if (to < 0 || from > width_) return;
    auto mark = std::upper_bound(marks_.begin(), marks_.end(), from, [](double v, const Mark& m) { return v < m.x; });
    if (mark != marks_.begin()) --mark;
    std::size_t at = mark->byte;
    double x = mark->x;
    // The first character that reaches into the stretch ...
    while (at < caption.size()) {
        char32_t c;
        const std::size_t next = nextCharacter(caption, at, c);
        const double advance = c ? advanceOf(c) : 0;
        if (x + advance >= from) break;
        x += advance;
        at = next;
    }
    const std::size_t start = at;
    const double startX = x;
    // ... and the first one past it.
    while (at < caption.size() && x <= to) {
        char32_t c;
        at = nextCharacter(caption, at, c);
        if (c) x += advanceOf(c);
    }
    painter.setFont(font_);
    painter.drawText(QRectF(left + startX, top, x - startX + 2, height_), flags,
                     LineOf(caption.substr(start, at - start)));
}

}  // namespace platform::detail
