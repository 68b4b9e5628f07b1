#include <dlfcn.h>
#include <fontconfig/fontconfig.h>

#include <string>
#include <type_traits>

#include "platform/Font.h"
#include "platform/canvas/LabelPrivate.h"

namespace platform::canvas {

namespace {

// Fontconfig, loaded the first time a font other than the run time's own
// is asked for: the forms' usual font needs none of it, and a program that
// links it pays for loading it (and its XML parser) before its first frame.
struct Fontconfig {
    decltype(&FcPatternCreate) patternCreate = nullptr;
    decltype(&FcPatternAddString) addString = nullptr;
    decltype(&FcPatternAddInteger) addInteger = nullptr;
    decltype(&FcConfigSubstitute) configSubstitute = nullptr;
    decltype(&FcDefaultSubstitute) defaultSubstitute = nullptr;
    decltype(&FcFontMatch) fontMatch = nullptr;
    decltype(&FcPatternGetString) getString = nullptr;
    decltype(&FcPatternDestroy) patternDestroy = nullptr;
    bool loaded = false;
};

const Fontconfig& fontconfig() {
    static const Fontconfig fc = [] {
        Fontconfig made;
        void* library = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library) return made;
        auto find = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(dlsym(library, name));
            return function != nullptr;
        };
        made.loaded = find(made.patternCreate, "FcPatternCreate") && find(made.addString, "FcPatternAddString") &&
                      find(made.addInteger, "FcPatternAddInteger") &&
                      find(made.configSubstitute, "FcConfigSubstitute") &&
                      find(made.defaultSubstitute, "FcDefaultSubstitute") && find(made.fontMatch, "FcFontMatch") &&
                      find(made.getString, "FcPatternGetString") && find(made.patternDestroy, "FcPatternDestroy");
        return made;
    }();
    return fc;
}

}  // namespace

// "MS Sans Serif" is drawn with DejaVu Sans (fonts-dejavu-core), as on the
// run time's other Linux backend; any other name is the one fontconfig
// matches to it (DejaVu Sans when fontconfig cannot be loaded).
std::string FontFileFor(const Font& font) {
    if (font.Name == "MS Sans Serif" && !font.Italic)
        return font.Bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"
                         : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    const Fontconfig& fc = fontconfig();
    if (!fc.loaded) return file;
    const std::string family = font.Name == "MS Sans Serif" ? "DejaVu Sans" : font.Name;
    FcPattern* pattern = fc.patternCreate();
    fc.addString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    fc.addInteger(pattern, FC_WEIGHT, font.Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    fc.addInteger(pattern, FC_SLANT, font.Italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    fc.configSubstitute(nullptr, pattern, FcMatchPattern);
    fc.defaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = fc.fontMatch(nullptr, pattern, &result);
    FcChar8* path = nullptr;
    if (match && fc.getString(match, FC_FILE, 0, &path) == FcResultMatch) file = reinterpret_cast<char*>(path);
    if (match) fc.patternDestroy(match);
    fc.patternDestroy(pattern);
    return file;
}

}  // namespace platform::canvas
