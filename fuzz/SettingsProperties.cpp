#include "fuzz/SettingsProperties.h"

#include <dirent.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <locale>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/Files.h"
#include "platform/RuntimeError.h"
#include "platform/Text.h"
#include "roll/CreditSet.h"
#include "settings/ReadSettings.h"
#include "settings/SettingsSection.h"
#include "settings/WriteSettings.h"

namespace fuzzcheck {

namespace {

using Lines = std::vector<std::string>;

// --- The model of the file format -------------------------------------

// The file's lines as bytes: CR LF, a lone LF or a lone CR ends a line; a
// last line without a line end counts; a line end at the very end of the
// file starts no further line.
Lines splitLines(std::string_view bytes) {
    Lines lines;
    std::string line;
    bool open = false;  // bytes of a line not yet ended
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
        } else {
            line += c;
            open = true;
        }
    }
    if (open) lines.push_back(line);
    return lines;
}

// A number line: blanks and tabs skipped, an optional minus sign, digits, an
// optional point and further digits; 0 when there is no number. Rounded to
// the nearest integer, halves to even; empty when that lies outside the
// 16-bit range. The value is taken with the standard stream conversion.
std::optional<std::int16_t> numberLine(std::string_view line) {
    std::size_t pos = 0;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    const std::size_t start = pos;
    if (pos < line.size() && line[pos] == '-') ++pos;
    auto digitsFrom = [&](std::size_t at) {
        while (at < line.size() && line[at] >= '0' && line[at] <= '9') ++at;
        return at;
    };
    std::size_t end = digitsFrom(pos);
    bool anyDigit = end > pos;
    if (end < line.size() && line[end] == '.') {
        const std::size_t fractionEnd = digitsFrom(end + 1);
        if (fractionEnd > end + 1 || anyDigit) {
            anyDigit = anyDigit || fractionEnd > end + 1;
            end = fractionEnd;
        }
    }
    if (!anyDigit) return 0;
    std::istringstream in(std::string(line.substr(start, end - start)));
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;  // out of range: the largest value of that sign
    const double rounded = std::nearbyint(value);
    if (!(rounded >= -32768.0 && rounded <= 32767.0)) return std::nullopt;
    return static_cast<std::int16_t>(rounded);
}

struct Values {
    bool found = false;
    std::string texts[7];
    std::int16_t red = 0, green = 0, blue = 0;
};

Values fromSet(const roll::CreditSet& set) {
    Values v;
    v.found = set.SectionFound != 0;
    for (int i = 0; i < 7; ++i) v.texts[i] = set.CreditText[static_cast<std::size_t>(i)];
    v.red = set.MaxRed;
    v.green = set.MaxGreen;
    v.blue = set.MaxBlue;
    return v;
}

// UTF-16 text: a byte-order mark, then, before the first 8-bit line end
// CR LF, characters of two bytes of which some have a zero high byte; or no
// CR LF at all. Only the first 64 kB count.
bool startsAsUtf16(std::string_view bytes) {
    const std::string_view mark = bytes.substr(0, 2);
    const bool little = mark == "\xFF\xFE";
    if (!little && mark != "\xFE\xFF") return false;
    const std::string_view sample = bytes.substr(0, 64 * 1024);
    const std::size_t lineEnd = sample.find("\r\n", 2);
    if (lineEnd == std::string_view::npos) return true;
    for (std::size_t first = 2; first + 2 <= lineEnd; first += 2) {
        const char high = little ? sample[first + 1] : sample[first];
        if (high == '\0') return true;
    }
    return false;
}

Values defaults() {
    roll::CreditSet set;
    roll::ApplyDefaults(set);
    set.SectionFound = 0;
    return fromSet(set);
}

// What reading the file must give.
Values readModel(std::string_view bytes) {
    if (startsAsUtf16(bytes)) return defaults();  // no text of the code page
    const Lines lines = splitLines(bytes);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != settings::kSectionHeader) continue;
        if (lines.size() - i - 1 < 10) return defaults();  // cut short
        Values v;
        v.found = true;
        for (int t = 0; t < 7; ++t) v.texts[t] = platform::DecodeWindows1252(lines[i + 1 + t]);
        const auto red = numberLine(lines[i + 8]);
        const auto green = numberLine(lines[i + 9]);
        const auto blue = numberLine(lines[i + 10]);
        if (!red || !green || !blue) return defaults();
        v.red = *red;
        v.green = *green;
        v.blue = *blue;
        return v;
    }
    return defaults();
}

// The new block's lines, as bytes.
Lines blockLines(const roll::CreditSet& set) {
    Lines block{std::string(settings::kSectionHeader)};
    for (int i = 0; i < 7; ++i) block.push_back(*platform::EncodeWindows1252(set.CreditText[static_cast<std::size_t>(i)]));
    for (const std::int16_t n : {set.MaxRed, set.MaxGreen, set.MaxBlue}) block.push_back(std::to_string(n));
    return block;
}

struct Rewrite {
    std::string bytes;
    bool replaced = false;
};

// What writing `set` must make of the file.
Rewrite writeModel(std::string_view bytes, const roll::CreditSet& set) {
    const Lines lines = splitLines(bytes);
    const Lines block = blockLines(set);
    Lines out;
    bool replaced = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] != settings::kSectionHeader) {
            out.push_back(lines[i]);
            continue;
        }
        out.insert(out.end(), block.begin(), block.end());
        replaced = true;
        if (lines.size() - i - 1 < 11) break;  // the block ends the file
        i += 11;
        out.push_back(lines[i]);  // the line after the old block, never compared
    }
    if (!replaced) {
        out.emplace_back();
        out.insert(out.end(), block.begin(), block.end());
        out.emplace_back();
    }
    Rewrite r;
    r.replaced = replaced;
    for (const std::string& line : out) r.bytes += line + "\r\n";
    return r;
}

// --- Running the real thing ---------------------------------------------

std::string settingsPath() { return platform::HostPath(settings::kSettingsFile); }
// A temporary file of a writer left in the settings file's folder
// ("ControlTemp.tmp" or a writer's own "ControlTemp.tmp.*"), or empty.
std::string temporaryFileLeft() {
    const std::string path = settingsPath();
    DIR* dir = opendir(path.substr(0, path.rfind('/')).c_str());
    if (!dir) return {};
    std::string found;
    while (const dirent* entry = readdir(dir))
        if (std::string_view(entry->d_name).substr(0, 15) == "ControlTemp.tmp") found = entry->d_name;
    closedir(dir);
    return found;
}

void writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string quoted(std::string_view bytes) {
    static const char* const hex = "0123456789abcdef";
    std::string out = "\"";
    for (const char ch : bytes.substr(0, 400)) {
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out += ch;
        } else {
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    if (bytes.size() > 400) out += "...";
    return out + "\"";
}

std::string describe(const Values& v) {
    std::string out = v.found ? "found" : "defaults";
    for (const auto& t : v.texts) out += " " + quoted(t);
    return out + " " + std::to_string(v.red) + " " + std::to_string(v.green) + " " + std::to_string(v.blue);
}

bool same(const Values& a, const Values& b) {
    if (a.found != b.found || a.red != b.red || a.green != b.green || a.blue != b.blue) return false;
    for (int i = 0; i < 7; ++i)
        if (a.texts[i] != b.texts[i]) return false;
    return true;
}

// Runs the reader; the set it filled, or an error.
std::string runReader(roll::CreditSet& set) {
    try {
        settings::ReadSettings(set);
    } catch (const std::exception& e) {
        platform::CloseAllQuietly();
        return std::string("ReadSettings threw: ") + e.what();
    }
    if (platform::IsOpen(settings::kInputFile)) {
        platform::CloseAllQuietly();
        return "ReadSettings left its file open";
    }
    return {};
}

// A credit set made from the input: its first seven lines as texts, and
// numbers across the whole 16-bit range from its first six bytes.
roll::CreditSet setFromInput(std::string_view bytes) {
    roll::CreditSet set;
    set.LastLine = 6;
    const Lines lines = splitLines(bytes);
    for (std::size_t i = 0; i < 7 && i < lines.size(); ++i) set.CreditText[i] = platform::DecodeWindows1252(lines[i]);
    auto number = [&](std::size_t at) {
        const auto lo = at < bytes.size() ? static_cast<unsigned char>(bytes[at]) : 0u;
        const auto hi = at + 1 < bytes.size() ? static_cast<unsigned char>(bytes[at + 1]) : 0u;
        return static_cast<std::int16_t>(static_cast<std::uint16_t>(lo | (hi << 8)));
    };
    set.MaxRed = number(0);
    set.MaxGreen = number(2);
    set.MaxBlue = number(4);
    set.CreditText[7] = "never written";
    return set;
}

// One rewrite of the file now on the drive with `set`, checked.
std::string checkOneWrite(roll::CreditSet set, const char* which) {
    const std::string where = std::string(" (writing the ") + which + " set)";
    const std::optional<std::string> before = readFile(settingsPath());
    const Rewrite expected = writeModel(before.value_or(""), set);
    set.SectionFound = -1;  // the writer must set it either way
    try {
        settings::WriteSettings(set);
    } catch (const std::exception& e) {
        platform::CloseAllQuietly();
        return std::string("WriteSettings threw: ") + e.what() + where;
    }
    if (platform::IsOpen(settings::kInputFile) || platform::IsOpen(settings::kOutputFile)) {
        platform::CloseAllQuietly();
        return "WriteSettings left a file open" + where;
    }
    if (const std::string left = temporaryFileLeft(); !left.empty())
        return "WriteSettings left its temporary file " + left + " behind" + where;
    const std::optional<std::string> after = readFile(settingsPath());
    if (!after) return "no settings file after WriteSettings" + where;
    if (*after != expected.bytes)
        return "rewritten file differs from the model" + where + "\n  was:      " + quoted(before.value_or("")) +
               "\n  became:   " + quoted(*after) + "\n  expected: " + quoted(expected.bytes);
    if ((set.SectionFound != 0) != expected.replaced)
        return std::string("SectionFound is ") + (set.SectionFound ? "true" : "false") + " after the rewrite" + where;

    roll::CreditSet back;
    if (std::string error = runReader(back); !error.empty()) return error + " on the rewritten file" + where;
    Values written = fromSet(set);
    written.found = true;
    if (!same(fromSet(back), written))
        return "reading the rewritten file gave " + describe(fromSet(back)) + ", written were " + describe(written) + where;
    return {};
}

}  // namespace

std::string CheckReader(std::string_view fileBytes) {
    writeFile(settingsPath(), fileBytes);
    roll::CreditSet set;
    set.CreditText[0] = "not read";
    set.MaxRed = 999;
    if (std::string error = runReader(set); !error.empty()) return error;
    const Values expected = readModel(fileBytes);
    if (!same(fromSet(set), expected))
        return "ReadSettings gave " + describe(fromSet(set)) + ", the model " + describe(expected) +
               "\n  file: " + quoted(fileBytes);
    if (readFile(settingsPath()) != std::string(fileBytes)) return "ReadSettings changed the file";
    return {};
}

std::string CheckWriter(std::string_view fileBytes) {
    writeFile(settingsPath(), fileBytes);
    if (startsAsUtf16(fileBytes)) {
        // The copy would mangle two-byte text: refused, nothing changed.
        roll::CreditSet set = setFromInput(fileBytes);
        try {
            settings::WriteSettings(set);
            return "WriteSettings rewrote a UTF-16 file";
        } catch (const platform::RuntimeError&) {
        }
        if (platform::IsOpen(settings::kInputFile) || platform::IsOpen(settings::kOutputFile))
            return "WriteSettings left a file open refusing a UTF-16 file";
        if (readFile(settingsPath()) != std::string(fileBytes)) return "WriteSettings changed a UTF-16 file";
        if (!temporaryFileLeft().empty()) return "WriteSettings left its temporary file refusing a UTF-16 file";
        return {};
    }
    roll::CreditSet defaults;
    defaults.LastLine = 6;
    roll::ApplyDefaults(defaults);
    if (std::string error = checkOneWrite(setFromInput(fileBytes), "input's"); !error.empty()) return error;
    if (std::string error = checkOneWrite(defaults, "default"); !error.empty()) return error;
    const std::optional<std::string> once = readFile(settingsPath());
    if (std::string error = checkOneWrite(defaults, "default"); !error.empty()) return error + ", a second time";
    if (readFile(settingsPath()) != once) return "writing the same set again changed the file";
    return {};
}

}  // namespace fuzzcheck
