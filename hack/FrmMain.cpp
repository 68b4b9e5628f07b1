#include "hack/FrmMain.h"

#include "platform/Text.h"
#include "roll/LineDesign.h"
#include "settings/ReadSettings.h"

namespace hack {

using namespace platform;

FrmMain::FrmMain() : roll_(*this, lblCredits, RollStep) {
    // As a window of its own (-window) it is an ordinary sizable window.
    SetCaption("Quorvane");
    SetBorderStyle(FormBorder::Sizable);
    SetScaleMode(ScaleMode::Pixels);
    SetClientSize(12000, 9000);
    SetStartUpPosition(StartUpPosition::CenterScreen);

    Timer1.SetInterval(1);
    Timer1.OnTimer([this] { Timer1_Timer(); });

    roll::DesignSaverLine(lblCredits.Add(0, *this));
}

void FrmMain::Form_Load() {
    CreditSet.LastLine = roll::kLastLine;
    settings::ReadSettings(CreditSet);
    SetBackColor(RGB(0, 0, 0));
    roll_.BuildRoll(CreditSet);
    roll_.AssignTexts(CreditSet);
}

void FrmMain::Form_Resize() { roll_.RestartRoll(CreditSet); }

void FrmMain::Timer1_Timer() { roll_.StepRoll(CreditSet); }

}  // namespace hack
