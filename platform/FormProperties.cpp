// A form's design properties that only say how its window will be made when
// it is first shown: the backends read them then.
#include "platform/Form.h"

namespace platform {

void Form::SetBorderStyle(FormBorder border) { border_ = border; }
void Form::SetShowInTaskbar(bool show) { showInTaskbar_ = show; }
void Form::SetScaleMode(ScaleMode mode) { scaleMode_ = mode; }
void Form::SetStartUpPosition(StartUpPosition position) { startUp_ = position; }

void Form::SetClientPlace(Single leftTwips, Single topTwips) {
    clientLeft_ = leftTwips;
    clientTop_ = topTwips;
}

}  // namespace platform
