#pragma once
// A bare pixel-scale form with a roll of credit lines, for tests of the roll.
#include "platform/ControlArray.h"
#include "platform/Form.h"
#include "platform/Label.h"
#include "roll/CreditRoll.h"
#include "roll/LineDesign.h"

class RollView : public platform::Form {
public:
    // Lines of fixed height (no auto-size), as a table of tick cases needs.
    static constexpr float kAutoSized = -1;

    RollView(int width, int height, float lineHeight = kAutoSized) {
        using namespace platform;
        SetScaleMode(ScaleMode::Pixels);
        SetClientSize(width * TwipsPerPixel(), height * TwipsPerPixel());
        Label& line = lines.Add(0, *this);
        roll::DesignLine(line);
        if (lineHeight == kAutoSized) {
            line.SetAutoSize(true);
        } else {
            // Its text starts at its left edge, as an auto-sized line's does.
            line.SetAlignment(Alignment::LeftJustify);
            line.SetBounds(0, 0, 50, lineHeight);
        }
        SetBackColor(0);
    }

    platform::ControlArray<platform::Label> lines;
    roll::CreditSet set;
};
