#pragma once
// Inside the Win32 backend only: the Windows headers, and the conversions at
// the run time's edge (UTF-8 text to UTF-16, colour values to COLORREF).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <string>
#include <string_view>

#include "platform/Types.h"

namespace platform::detail {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// A colour value (red + 256 × green + 65536 × blue) is laid out as a COLORREF.
inline COLORREF ToColorRef(Long color) { return static_cast<COLORREF>(color) & 0x00FFFFFF; }

}  // namespace platform::detail
