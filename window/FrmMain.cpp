#include "window/FrmMain.h"

#include "platform/Text.h"
#include "roll/LineDesign.h"

namespace window {

using namespace platform;

FrmMain::FrmMain() : roll_(*this, lblCredits, RollStep) {
    SetCaption("Form1");
    SetBorderStyle(FormBorder::Sizable);
    SetShowInTaskbar(true);
    SetScaleMode(ScaleMode::Pixels);
    SetClientSize(6855, 1275);
    SetClientPlace(60, 345);
    SetStartUpPosition(StartUpPosition::Manual);

    Timer1.SetInterval(1);
    Timer1.OnTimer([this] { Timer1_Timer(); });

    // The design rectangle comes after auto-size: the label keeps its design
    // size, far wider than "Label1", until the load gives it its credit line.
    Label& line = lblCredits.Add(0, *this);
    roll::DesignLine(line);
    line.SetAutoSize(true);
    const Single twips = TwipsPerPixel();
    line.SetBounds(360 / twips, 480 / twips, 6255 / twips, 300 / twips);
}

void FrmMain::Form_Load() {
    CreditSet.LastLine = roll::kLastLine;
    if (!CreditSet.SectionFound) {
        CreditSet.CreditText[0] = "Zentrillo";
        CreditSet.CreditText[1] = "Credits..........";
        CreditSet.CreditText[2] = "Ilse Marrow..ilse@marrow.example";
        CreditSet.CreditText[3] = "Tomas Quell..tomas@quell.example";
        CreditSet.CreditText[4] = "Oda Brennick..oda@brennick.example";
        CreditSet.MaxRed = 50;
        CreditSet.MaxGreen = 150;
        CreditSet.MaxBlue = 255;
    }
    SetBackColor(RGB(0, 0, 0));
    // Every line still has the design text and size here, so all of them are
    // centred by the design width and keep that left edge once their texts
    // come.
    roll_.BuildRoll(CreditSet);
    roll_.AssignTexts(CreditSet);
}

void FrmMain::Timer1_Timer() { roll_.StepRoll(CreditSet); }

}  // namespace window
