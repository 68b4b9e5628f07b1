#include "hack/FrmMain.h"

#include "platform/Text.h"
#include "settings/ReadSettings.h"

namespace hack {

using namespace platform;

FrmMain::FrmMain() : roll_(*this, lblCredits, CreditSet, RollStep) {
    // As a window of its own (-window) it is an ordinary sizable window.
    SetCaption("Quorvane");
    SetBorderStyle(FormBorder::Sizable);
    SetScaleMode(ScaleMode::Pixels);
    SetClientSize(12000, 9000);
    SetStartUpPosition(StartUpPosition::CenterScreen);

    Timer1.SetInterval(1);
    Timer1.OnTimer([this] { Timer1_Timer(); });

    // The saver's line design.
    Label& line = lblCredits.Add(0, *this);
    line.SetCaption("Label1");
    line.SetForeColor(0xFFFFFF);
    line.SetBackStyle(BackStyle::Transparent);
    line.SetAlignment(Alignment::Center);
    line.SetFont(Font{"MS Sans Serif", 12, true});
    line.SetBounds(2580 / TwipsPerPixel(), 840 / TwipsPerPixel(), 855 / TwipsPerPixel(), 300 / TwipsPerPixel());
    line.SetAutoSize(true);
}

void FrmMain::Form_Load() {
    CreditSet.LastLine = 6;
    settings::ReadSettings(CreditSet);
    SetBackColor(RGB(0, 0, 0));
    roll_.BuildRoll();
    roll_.AssignTexts();
}

void FrmMain::Form_Resize() { roll_.RestartRoll(); }

void FrmMain::Timer1_Timer() { roll_.StepRoll(); }

}  // namespace hack
