#pragma once
// The run time's text and number functions. Text is UTF-8 inside the system;
// files hold Windows-1252, converted at the file layer.
#include <optional>
#include <string>
#include <string_view>

#include "platform/Types.h"

namespace platform {

// The arguments after the program's name, joined by single blanks.
const std::string& Command();
void SetCommand(std::string text);

// The first `count` characters of `text` (all of it when shorter).
std::string Left(std::string_view text, long count);

// The number at the start of the text: blanks and tabs skipped, an optional
// minus sign, digits, an optional point and further digits; 0 when none.
double Val(std::string_view text);

// Nearest 16-bit integer, halves to even; Overflow (6) outside -32768..32767.
Integer CInt(double value);

// Plain decimal text: a minus sign when negative, no blanks.
std::string CStr(Integer value);

// red + 256 * green + 65536 * blue, each component clamped into 0..255.
Long RGB(int red, int green, int blue);

// Windows-1252: every byte has its own character, so decoding and encoding
// give back the same bytes. The five bytes the code page leaves undefined
// become the control characters of the same number.
std::string DecodeWindows1252(std::string_view bytes);
// The length in UTF-8 of the decoding of `bytes`.
std::size_t DecodedWindows1252Size(std::string_view bytes);
// Appends the decoding to `out` in one pass; when its capacity is short, it
// grows by what this piece needs, never to twice its size.
void AppendDecodedWindows1252(std::string& out, std::string_view bytes);
// Empty when the text holds a character the code page cannot hold (or is not
// valid UTF-8).
std::optional<std::string> EncodeWindows1252(std::string_view utf8);
// Appends the encoding to `out`; false (and `out` partly appended) when the
// text holds such a character.
bool AppendWindows1252(std::string& out, std::string_view utf8);
// The first character of the text that the code page cannot hold, as it
// stands in the text (a byte that is not UTF-8 counts as one, with the
// continuation bytes after it); empty when the code page holds all of it.
std::string FirstUnencodableCharacter(std::string_view utf8);

}  // namespace platform
