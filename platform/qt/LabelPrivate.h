#pragma once
// Inside the run time only: what painting needs of a label's font and text.
#include <QFont>
#include <QStaticText>
#include <memory>
#include <optional>

#include "platform/Label.h"
#include "platform/qt/LineText.h"
#include "platform/qt/NativeQt.h"

namespace platform {

// The Qt font and the laid-out text, so that a paint neither builds a font
// nor lays the text out again: a line of the roll is repainted on every tick
// with the same caption and font, only its place and colour change. Built
// when the label is first painted or measured, dropped when its caption or
// font changes.
class LabelPrivate {
public:
    static const LabelPrivate& of(const Label& label);
    static void drop(const Label& label) { label.d_.reset(); }

    QFont font;
    // The caption as it is measured and drawn.
    std::optional<detail::LineText> line;
    // Laid out once, for a short auto-sized caption without an access key.
    std::optional<QStaticText> text;
    // What a native renderer keeps of the drawn text (its mask on the X
    // server); it goes with the rest when the caption or the font changes.
    mutable std::unique_ptr<detail::NativeTextCache> native;

    // The pixels the label's painting may touch, as last worked out, and the
    // place and scale they were worked out for: a line of the roll asks for
    // them four times a tick (its colour's change, its move before and
    // after, the paint) and moves once.
    struct PlacedArea {
        Single left, top, width, height;
        double ppu;
        QRect pixels;
    };
    mutable std::optional<PlacedArea> area;
    // The label's own, once it is made (null before).
    static const LabelPrivate* IfMade(const Label& label) { return label.d_.get(); }
};

}  // namespace platform
