#include "platform/qt/LineText.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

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
    // fast (a long line is a pass of tens of millions of characters). A byte
    // that is a whole character by itself (printable ASCII but "&"; a TAB
    // is a blank) has its advance in the table's low half; any other byte
    // counts one in its high half, so that the sum over a run of bytes tells
    // whether the run holds anything that must be read character by
    // character.
    constexpr std::uint64_t kSlow = std::uint64_t{1} << 32;
    std::uint64_t table[256];
    for (unsigned b = 0; b < 256; ++b) table[b] = kSlow;
    for (char32_t c = ' '; c < 0x7F; ++c)
        if (c != '&') table[c] = static_cast<std::uint64_t>(std::llround(advanceOf(c) * 64));
    table[static_cast<unsigned char>('\t')] = table[static_cast<unsigned char>(' ')];
    std::int64_t x = 0;
    const std::size_t n = caption.size();
    const auto* bytes = reinterpret_cast<const unsigned char*>(caption.data());
    for (std::size_t at = 0; at < n;) {
        marks_.push_back({at, static_cast<double>(x) / 64});
        const std::size_t runEnd = std::min(n, at + kMarkEvery);
        // Eight bytes a load, four sums side by side, so that the additions
        // do not wait on each other.
        std::uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        std::size_t i = at;
        for (; i + 8 <= runEnd; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, bytes + i, 8);
            s0 += table[w & 0xFF] + table[(w >> 32) & 0xFF];
            s1 += table[(w >> 8) & 0xFF] + table[(w >> 40) & 0xFF];
            s2 += table[(w >> 16) & 0xFF] + table[(w >> 48) & 0xFF];
            s3 += table[(w >> 24) & 0xFF] + table[w >> 56];
        }
        for (; i < runEnd; ++i) s0 += table[bytes[i]];
        const std::uint64_t sum = s0 + s1 + s2 + s3;
        if (sum < kSlow) {
            x += static_cast<std::int64_t>(sum);
            at = runEnd;
            continue;
        }
        // The run holds other characters: read it character by character (the
        // last one may end a few bytes past the run).
        while (at < runEnd) {
            const std::uint64_t known = table[bytes[at]];
            if (known < kSlow) {
                x += static_cast<std::int64_t>(known);
                ++at;
                continue;
            }
            char32_t c;
            at = nextCharacter(caption, at, c);
            if (c) x += std::llround(advanceOf(c) * 64);
        }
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
