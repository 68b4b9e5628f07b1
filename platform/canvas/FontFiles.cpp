#include <fontconfig/fontconfig.h>

#include <string>

#include "platform/Font.h"
#include "platform/canvas/LabelPrivate.h"

namespace platform::canvas {

// "MS Sans Serif" is drawn with DejaVu Sans (fonts-dejavu-core), as on the
// run time's other Linux backend; any other name is the one fontconfig
// matches to it.
std::string FontFileFor(const Font& font) {
    if (font.Name == "MS Sans Serif" && !font.Italic)
        return font.Bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                         : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const std::string family = font.Name == "MS Sans Serif" ? "DejaVu Sans" : font.Name;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, font.Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, font.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    std::string file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    FcChar8* path = nullptr;
    if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) file = reinterpret_cast<char*>(path);
    if (match) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return file;
}

}  // namespace platform::canvas
