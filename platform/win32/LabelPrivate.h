#pragma once
// Inside the Win32 backend only: what painting needs of a label's font.
#include "platform/Label.h"
#include "platform/win32/Win32.h"

namespace platform {

// The GDI font of the label (shared by the labels of the same font, see
// LabelFont) and its text, taken when it is first painted or measured and
// dropped when its caption or font changes: a line of the roll is repainted
// on every tick with the same font, only its place and colour change.
class LabelPrivate {
public:
    static const LabelPrivate& of(const Label& label);
    static void drop(const Label& label) { label.d_.reset(); }
    explicit LabelPrivate(HFONT made) : font(made) {}
    LabelPrivate(const LabelPrivate&) = delete;
    LabelPrivate& operator=(const LabelPrivate&) = delete;

    HFONT font;
    std::wstring text;  // the caption in UTF-16
};

}  // namespace platform
