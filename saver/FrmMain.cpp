/*
 * Ties window events to the roll: loading reads the settings and builds the lines, a resize
 * restacks them, a timer tick moves them, and a key or mouse press ends the program.
 */
#include "saver/FrmMain.h"

#include "platform/Application.h"
#include "platform/Text.h"
#include "saver/modScreenSaver.h"
#include "roll/LineDesign.h"
#include "settings/ReadSettings.h"

namespace saver {

using namespace platform;

FrmMain::FrmMain() : roll_(*this, lblCredits, RollStep) {
    SetCaption("Form1");
    SetBorderStyle(FormBorder::None);
    SetShowInTaskbar(false);
    SetScaleMode(ScaleMode::Pixels);
    SetClientSize(12000, 9000);
    SetClientPlace(0, 0);

    Timer1.SetInterval(1);
    Timer1.OnTimer([this] { Timer1_Timer(); });

    // BuildRoll copies element 0 into the others, so it must be designed before Form_Load.
    roll::DesignSaverLine(lblCredits.Add(0, *this));
}

void FrmMain::Form_Load() {
    settings::ReadSettings(modScreenSaver::CreditSet);
    SetBackColor(RGB(0, 0, 0));
    roll_.BuildRoll(modScreenSaver::CreditSet);
    // Needs the elements BuildRoll loaded; the lines stay centred for their earlier widths until a
    // restack.
    roll_.AssignTexts(modScreenSaver::CreditSet);
}

void FrmMain::Form_Resize() { roll_.RestartRoll(modScreenSaver::CreditSet); }

void FrmMain::Form_KeyDown(Integer, Integer) { End(); }

void FrmMain::Form_MouseDown(Integer, Integer, Single, Single) { End(); }

void FrmMain::Timer1_Timer() { roll_.StepRoll(modScreenSaver::CreditSet); }

}  // namespace saver
