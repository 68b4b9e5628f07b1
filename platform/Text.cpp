#include "platform/Text.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "platform/RuntimeError.h"

namespace platform {

namespace {

std::string& commandText() {
    static std::string text;
    return text;
}

// Characters of bytes 0x80..0x9F; the undefined five map to themselves.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Decodes one UTF-8 character at `pos`; false on a malformed sequence.
bool nextUtf8(std::string_view s, std::size_t& pos, char32_t& c) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    int extra = 0;
    if (b0 < 0x80) { c = b0; extra = 0; }
    else if ((b0 & 0xE0) == 0xC0) { c = b0 & 0x1F; extra = 1; }
    else if ((b0 & 0xF0) == 0xE0) { c = b0 & 0x0F; extra = 2; }
    else if ((b0 & 0xF8) == 0xF0) { c = b0 & 0x07; extra = 3; }
    else return false;
    if (pos + extra >= s.size()) return false;
    for (int i = 1; i <= extra; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return false;
        c = (c << 6) | (b & 0x3F);
    }
    pos += extra + 1;
    return true;
}

}  // namespace

const std::string& Command() { return commandText(); }
void SetCommand(std::string text) { commandText() = std::move(text); }

std::string Left(std::string_view text, long count) {
    if (count <= 0) return {};
    std::size_t pos = 0;
    for (long n = 0; n < count && pos < text.size(); ++n) {
        ++pos;  // skip the continuation bytes of this character
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) ++pos;
    }
    return std::string(text.substr(0, pos));
}

double Val(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    const std::size_t start = pos;
    if (pos < text.size() && text[pos] == '-') ++pos;
    const std::size_t digitsStart = pos;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') ++pos;
    const std::string_view whole = text.substr(digitsStart, pos - digitsStart);
    bool anyDigit = pos > digitsStart;
    if (pos < text.size() && text[pos] == '.') {
        const std::size_t fraction = pos + 1;
        std::size_t end = fraction;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        if (end > fraction || anyDigit) pos = end;
        anyDigit = anyDigit || end > fraction;
    }
    if (!anyDigit) return 0.0;
    double value = 0.0;
    // from_chars is locale-independent; it accepts exactly the form kept here.
    const auto [end, error] = std::from_chars(text.data() + start, text.data() + pos, value);
    if (error == std::errc::result_out_of_range) {
        // Beyond a double (over 308 digits before the point): infinitely
        // large, so that CInt reports the overflow; below the smallest double
        // (nothing but zeros before the point): 0.
        if (whole.find_first_not_of('0') == std::string_view::npos) return 0.0;
        return text[start] == '-' ? -HUGE_VAL : HUGE_VAL;
    }
    return value == 0.0 ? 0.0 : value;  // no negative zero
}

Integer CInt(double value) {
    const double rounded = std::nearbyint(value);
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) Raise(Err::Overflow);
    return static_cast<Integer>(rounded);
}

std::string CStr(Integer value) { return std::to_string(value); }

Long RGB(int red, int green, int blue) {
    auto clamp = [](int c) { return c < 0 ? 0 : (c > 255 ? 255 : c); };
    return clamp(red) + 256 * clamp(green) + 65536 * clamp(blue);
}

namespace {
// The length of the run of ASCII characters at the start of `text`; ASCII is
// the same in UTF-8 and in Windows-1252, so such a run is copied whole. Many
// bytes are looked at a time: a long line is tens of millions of them.
std::size_t asciiRun(std::string_view text) {
    constexpr std::uint64_t kHighBits = 0x8080808080808080u;
    const char* const begin = text.data();
    const std::size_t size = text.size();
    std::size_t n = 0;
    // Four words a step, their high bits tested together.
    for (; n + 32 <= size; n += 32) {
        std::uint64_t words[4];
        std::memcpy(words, begin + n, 32);
        if ((words[0] | words[1] | words[2] | words[3]) & kHighBits) break;
    }
    for (; n + 8 <= size; n += 8) {
        std::uint64_t word;
        std::memcpy(&word, begin + n, 8);
        if (word & kHighBits) break;
    }
    while (n < size && static_cast<unsigned char>(begin[n]) < 0x80) ++n;
    return n;
}

// The UTF-8 length of the decoding of the bytes from 0x80 on.
std::size_t decodedSize(unsigned char b) { return b >= 0xA0 || kHighControls[b - 0x80] < 0x800 ? 2 : 3; }
}  // namespace

std::size_t DecodedWindows1252Size(std::string_view bytes) {
    std::size_t size = bytes.size();
    for (std::size_t i = asciiRun(bytes); i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b >= 0x80) size += decodedSize(b) - 1;
    }
    return size;
}

void AppendDecodedWindows1252(std::string& out, std::string_view bytes) {
    const std::size_t start = asciiRun(bytes);
    const std::size_t size = start == bytes.size() ? start : DecodedWindows1252Size(bytes);
    // reserve() would round a growth of less than twice up to twice.
    if (out.capacity() < out.size() + size) {
        std::string grown;
        grown.reserve(out.size() + size);
        grown.append(out);
        out.swap(grown);
    }
    out.append(bytes.data(), start);
    std::size_t pos = start;
    while (pos < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[pos++]);
        appendUtf8(out, b < 0xA0 ? kHighControls[b - 0x80] : b);
        const std::size_t run = asciiRun(bytes.substr(pos));
        out.append(bytes.data() + pos, run);
        pos += run;
    }
}

std::string DecodeWindows1252(std::string_view bytes) {
    std::string out;
    AppendDecodedWindows1252(out, bytes);
    return out;
}

namespace {
// The Windows-1252 byte of a character, if the code page holds it.
std::optional<char> windows1252Byte(char32_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
    return std::nullopt;
}
}  // namespace

bool AppendWindows1252(std::string& out, std::string_view utf8) {
    out.reserve(out.size() + utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t run = asciiRun(utf8.substr(pos));
        out.append(utf8.data() + pos, run);
        pos += run;
        if (pos == utf8.size()) break;
        char32_t c = 0;
        if (!nextUtf8(utf8, pos, c)) return false;
        const std::optional<char> byte = windows1252Byte(c);
        if (!byte) return false;
        out += *byte;
    }
    return true;
}

std::string FirstUnencodableCharacter(std::string_view utf8) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t start = pos;
        char32_t c = 0;
        if (!nextUtf8(utf8, pos, c)) {
            // Not UTF-8: the lead byte with the continuation bytes after it.
            std::size_t end = start + 1;
            while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
            return std::string(utf8.substr(start, end - start));
        }
        if (!windows1252Byte(c)) return std::string(utf8.substr(start, pos - start));
    }
    return {};
}

std::optional<std::string> EncodeWindows1252(std::string_view utf8) {
    std::string out;
    if (!AppendWindows1252(out, utf8)) return std::nullopt;
    return out;
}

}  // namespace platform
