/*
 * Shows the credit roll in a form and moves it one step per timer tick. Loading reads the settings
 * into CreditSet first, because the roll's lines and texts are then built from it; a resize
 * restarts the roll from the same set. With the frame rate asked for, each tick is also counted,
 * and the label is rewritten only when a count closes.
 */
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

    Label& fps = lblFps.emplace(*this);
    fps.SetCaption("");
    fps.SetBackStyle(BackStyle::Transparent);
    fps.SetForeColor(RGB(255, 255, 0));
    fps.SetFont(Font{"DejaVu Sans Mono", 12, true});
    fps.SetAutoSize(true);
    fps.SetVisible(false);
}

void FrmMain::Form_Resize() {
    roll_.RestartRoll(CreditSet);
    placeFrameRate();
}

void FrmMain::Timer1_Timer() {
    roll_.StepRoll(CreditSet);
    if (!showFrameRate_) return;
    if (const auto rate = frameRate_.Frame(Now())) {
        // The caption comes before placing and showing, so the label is positioned with its new
        // text and never appears empty.
        lblFps->SetCaption(FrameRateText(*rate));
        placeFrameRate();
        lblFps->SetVisible(true);
    }
}

void FrmMain::SetShowFrameRate(bool show) {
    if (show == showFrameRate_) return;
    showFrameRate_ = show;
    // A fresh count keeps the time spent switched off out of the next figure.
    frameRate_ = FrameRate{};
    if (!show && lblFps) lblFps->SetVisible(false);
}

void FrmMain::placeFrameRate() {
    if (!lblFps) return;
    lblFps->SetLeft(FpsMargin);
    // Measured up from the bottom edge: a height of 600 and a label 20 high give a top of 570.
    lblFps->SetTop(ScaleHeight() - lblFps->Height() - FpsMargin);
}

}  // namespace hack
