/*
 * Sets up a borderless form with one designed credit line, then drives its roll from one shared
 * settings record on load, resize and timer tick.
 */
#include "wayland/FrmMain.h"

#include "platform/Text.h"
#include "roll/LineDesign.h"
#include "settings/ReadSettings.h"

namespace overlay {

using namespace platform;

FrmMain::FrmMain(int scale) : roll_(*this, lblCredits, RollStep) {
    SetCaption("Quorvane");
    SetBorderStyle(FormBorder::None);
    SetScaleMode(ScaleMode::Pixels);
    Label& first = lblCredits.Add(0, *this);
    roll::DesignSaverLine(first);
    // At scale 2 the designed font size doubles; at 1 or less it stays as designed.
    if (scale > 1) {
        platform::Font font = first.Font();
        font.Size *= static_cast<Single>(scale);
        first.SetFont(font);
    }
}

void FrmMain::Form_Load() {
    CreditSet.LastLine = roll::kLastLine;
    settings::ReadSettings(CreditSet);
    SetBackColor(RGB(0, 0, 0));
    roll_.BuildRoll(CreditSet);
    roll_.AssignTexts(CreditSet);
}

// Restarts with the settings Form_Load left in CreditSet, without reading them again.
void FrmMain::Form_Resize() { roll_.RestartRoll(CreditSet); }

void FrmMain::Timer1_Timer() { roll_.StepRoll(CreditSet); }

}  // namespace overlay
