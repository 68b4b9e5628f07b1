#include "platform/win32/Fonts.h"

#include <cmath>
#include <map>
#include <tuple>

namespace platform::detail {

int ScreenDpi() {
    static const int dpi = [] {
        HDC screen = GetDC(nullptr);
        const int dots = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        // Falls back to 96, the usual Windows value, so font heights never become zero for want of
        // a resolution.
        return dots > 0 ? dots : 96;
    }();
    return dpi;
}

// For 8 points at 96 DPI, 8 * 96 / 72 is 10.67, giving a height of -11.
HFONT MakeFont(const Font& font) {
    LOGFONTW description{};
    // A negative height asks for the character height (the em), as points are.
    description.lfHeight = -static_cast<LONG>(std::lround(static_cast<double>(font.Size) * ScreenDpi() / 72.0));
    description.lfWeight = font.Bold ? FW_BOLD : FW_NORMAL;
    description.lfItalic = font.Italic ? TRUE : FALSE;
    description.lfUnderline = font.Underline ? TRUE : FALSE;
    description.lfStrikeOut = font.Strikethrough ? TRUE : FALSE;
    description.lfCharSet = DEFAULT_CHARSET;
    description.lfOutPrecision = OUT_DEFAULT_PRECIS;
    description.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    description.lfQuality = DEFAULT_QUALITY;
    description.lfPitchAndFamily = DEFAULT_PITCH | FF_SWISS;
    // Cut to leave room for the terminator, which the zeroed structure supplies.
    const std::wstring name = Widen(font.Name).substr(0, LF_FACESIZE - 1);
    name.copy(description.lfFaceName, name.size());
    return CreateFontIndirectW(&description);
}

HFONT LabelFont(const Font& font) {
    using Key = std::tuple<std::string, double, bool, bool, bool, bool>;
    static std::map<Key, HFONT> fonts;
    const Key key{font.Name, static_cast<double>(font.Size), font.Bold, font.Italic, font.Underline, font.Strikethrough};
    auto [at, made] = fonts.try_emplace(key, nullptr);
    if (made) at->second = MakeFont(font);
    return at->second;
}

HFONT ControlFont() {
    static const HFONT font = MakeFont(Font{});
    return font;
}

}  // namespace platform::detail
