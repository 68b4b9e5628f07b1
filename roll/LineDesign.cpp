/*
 * Sets up the line that the roll copies, the saver's variant adding its place and auto-size.
 */
#include "roll/LineDesign.h"

#include "platform/Form.h"

namespace roll {

using namespace platform;

void DesignLine(Label& line) {
    line.SetCaption("Label1");
    line.SetForeColor(0xFFFFFF);
    line.SetBackStyle(BackStyle::Transparent);
    line.SetAlignment(Alignment::Center);
    line.SetFont(Font{"MS Sans Serif", 12, true});
}

void DesignSaverLine(Label& line) {
    DesignLine(line);
    // The design figures are twips: at 15 to the pixel, 2580 becomes 172.
    line.SetBounds(2580 / TwipsPerPixel(), 840 / TwipsPerPixel(), 855 / TwipsPerPixel(), 300 / TwipsPerPixel());
    line.SetAutoSize(true);
}

}  // namespace roll
