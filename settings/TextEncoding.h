#pragma once
// Byte-order marks of UTF-16 text: a settings file that starts with one holds
// two bytes per character, which neither the reader nor the writer can take
// line by line in the settings file's 8-bit code page.
#include <string_view>

namespace settings {

inline bool StartsAsUtf16(std::string_view firstBytes) {
    return firstBytes == "\xFF\xFE" || firstBytes == "\xFE\xFF";
}

}  // namespace settings
