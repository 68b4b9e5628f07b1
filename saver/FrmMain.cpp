#include "saver/FrmMain.h"

#include "platform/Application.h"
#include "platform/Text.h"
#include "saver/modScreenSaver.h"
#include "settings/ReadSettings.h"

namespace saver {

using namespace platform;

FrmMain::FrmMain() : roll_(*this, lblCredits, modScreenSaver::CreditSet, RollStep) {
    SetCaption("Form1");
    SetBorderStyle(FormBorder::None);
    SetShowInTaskbar(false);
    SetScaleMode(ScaleMode::Pixels);
    SetClientSize(12000, 9000);
    SetClientPlace(0, 0);

    Timer1.SetInterval(1);
    Timer1.OnTimer([this] { Timer1_Timer(); });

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
    settings::ReadSettings(modScreenSaver::CreditSet);
    SetBackColor(RGB(0, 0, 0));
    roll_.BuildRoll();
    roll_.AssignTexts();
}

void FrmMain::Form_Resize() { roll_.RestartRoll(); }

void FrmMain::Form_KeyDown(Integer, Integer) { End(); }

void FrmMain::Form_MouseDown(Integer, Integer, Single, Single) { End(); }

void FrmMain::Timer1_Timer() { roll_.StepRoll(); }

}  // namespace saver
