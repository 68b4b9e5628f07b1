#include "hack/FrmMain.h"

#include "platform/Text.h"

namespace hack {

using namespace platform;

FrmMain::FrmMain() {
    // As a window of its own (-window) it is an ordinary sizable window.
    SetCaption("Quorvane");
    SetBorderStyle(FormBorder::Sizable);
    SetShowInTaskbar(true);
    SetStartUpPosition(StartUpPosition::CenterScreen);

    Timer1.OnTimer([this] { Timer1_Timer(); });
}

// The saver's start-up routine is not the module's: the number of lines it
// would store comes first.
void FrmMain::Form_Load() {
    CreditSet.LastLine = roll::kLastLine;
    saver::FrmMain::Form_Load();

    Label& fps = lblFps.emplace(*this);
    fps.SetCaption("");
    fps.SetBackStyle(BackStyle::Transparent);
    fps.SetForeColor(RGB(255, 255, 0));
    fps.SetFont(Font{"DejaVu Sans Mono", 12, true});
    fps.SetAutoSize(true);
    fps.SetVisible(false);
}

void FrmMain::Form_Resize() {
    saver::FrmMain::Form_Resize();
    placeFrameRate();
}

void FrmMain::Form_KeyDown(Integer, Integer) {}

void FrmMain::Form_MouseDown(Integer, Integer, Single, Single) {}

void FrmMain::Timer1_Timer() {
    saver::FrmMain::Timer1_Timer();
    if (!showFrameRate_) return;
    if (const auto rate = frameRate_.Frame(Now())) {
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
