#include <QFontDatabase>
#include <QGuiApplication>

#include "platform/qt/NativeQt.h"

namespace platform::detail {

namespace {
const char* const kSansFamily = "DejaVu Sans";
const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
};
}  // namespace

void InstallFonts() {
    for (const char* file : kFontFiles) QFontDatabase::addApplicationFont(QString::fromUtf8(file));
    // Controls without a font of their own use the forms' default, 8 points.
    QGuiApplication::setFont(ToQFont(Font{}));
}

QFont ToQFont(const Font& font) {
    QFont q(font.Name == "MS Sans Serif" ? QString::fromUtf8(kSansFamily) : ToQString(font.Name));
    q.setPointSizeF(font.Size);
    q.setBold(font.Bold);
    q.setItalic(font.Italic);
    q.setUnderline(font.Underline);
    q.setStrikeOut(font.Strikethrough);
    // Unhinted outlines let text stand at fractional positions (a half-pixel Left).
    q.setHintingPreference(QFont::PreferNoHinting);
    q.setStyleStrategy(QFont::PreferAntialias);
    return q;
}

}  // namespace platform::detail
