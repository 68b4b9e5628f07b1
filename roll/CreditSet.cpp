/*
 * Supplies the texts and colour maxima that ReadSettings falls back on.
 */
#include "roll/CreditSet.h"

namespace roll {

void ApplyDefaults(CreditSet& set) {
    set.CreditText[0] = "Odrel";
    set.CreditText[1] = "Quorvane";
    set.CreditText[2] = "Screen Saver";
    set.CreditText[3] = "For a free game to play, visit";
    set.CreditText[4] = "www.odrel-games.example";
    set.CreditText[5] = "For Motocross visit";
    set.CreditText[6] = "www.motocross-track.example";
    // At mid-height the fade quotient is 1, so a line shows exactly RGB(255, 125, 80).
    set.MaxRed = 255;
    set.MaxGreen = 125;
    set.MaxBlue = 80;
}

}  // namespace roll
