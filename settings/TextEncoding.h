#pragma once
// Telling UTF-16 text from the settings file's 8-bit code page: a UTF-16
// file holds two bytes per character, which neither the reader nor the
// writer can take line by line. Two bytes FF FE (or FE FF) alone do not make
// one: in Windows-1252 they are "ÿþ", which may well start an 8-bit file.
#include <cstddef>
#include <string_view>

namespace settings {

// How much of the start of a file the decision looks at.
constexpr std::size_t kUtf16Sample = 64 * 1024;

// UTF-16 is a byte-order mark followed by text that reads as UTF-16 up to
// its first 8-bit line end CR LF (all of the sample when there is none): a
// NUL in the high byte of some character there (as text that is mostly
// ASCII has everywhere), or no 8-bit CR LF at all (UTF-16 writes its line
// ends as 0D 00 0A 00). An 8-bit file that happens to start with those two
// bytes has its CR LF and no NULs before it. Only the text before the first
// CR LF counts, since that is the first line, which a save copies through
// unchanged: whatever a save writes into an 8-bit file (a credit line
// holding a NUL, say) the file still reads as 8-bit afterwards.
inline bool LooksLikeUtf16(std::string_view start) {
    const bool little = start.substr(0, 2) == "\xFF\xFE";
    const bool big = start.substr(0, 2) == "\xFE\xFF";
    if (!little && !big) return false;
    const std::size_t lineEnd = start.find("\r\n", 2);
    if (lineEnd == std::string_view::npos) return true;
    const std::string_view firstLine = start.substr(2, lineEnd - 2);
    for (std::size_t unit = 0; unit + 1 < firstLine.size(); unit += 2)
        if (firstLine[unit + (little ? 1 : 0)] == '\0') return true;
    return false;
}

}  // namespace settings
