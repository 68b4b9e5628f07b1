/*
 * Builds the setup dialog and carries credit lines and colour maxima between its controls and a
 * credit set. The constructor lays out the controls with default texts; Edit then points set_ at
 * the caller's set, reads the stored settings into it and copies them to the boxes and bars.
 * Typing and scrolling touch only the controls until cmdOK_Click checks the lines, copies
 * everything into the set and writes it. Edit also fills unreadBlock_, so TellUnreadBlock has
 * something to report only after Edit has run.
 */
#include "dialog/frmConfig.h"

#include <algorithm>
#include <string>

#include "platform/Application.h"
#include "platform/Files.h"
#include "platform/RuntimeError.h"
#include "platform/Text.h"
#include "roll/CreditSet.h"
#include "settings/ReadSettings.h"
#include "settings/SettingsSection.h"
#include "settings/WriteSettings.h"

namespace dialog {

using namespace platform;

namespace {

constexpr const char* kTitle = "Quorvane Setup";

}  // namespace

frmConfig::frmConfig() {
    SetCaption(kTitle);
    SetBorderStyle(FormBorder::Sizable);
    SetShowInTaskbar(true);
    SetScaleMode(ScaleMode::Twips);
    SetClientSize(5490, 2520);
    SetStartUpPosition(StartUpPosition::CenterScreen);

    Frame1.SetCaption("Text");
    Frame1.SetBounds(120, 120, 2175, 2295);
    Frame1.SetTabIndex(0);

    roll::CreditSet designed;
    roll::ApplyDefaults(designed);
    for (int i = 0; i <= roll::kLastLine; ++i) {
        TextBox& box = txtText.Add(i, Frame1);
        // Tops step by 240 from 360, so the seventh box (i = 6) starts at 1800 and ends at 2085,
        // inside the frame's height of 2295.
        box.SetBounds(120, static_cast<Single>(360 + 240 * i), 1935, 285);
        box.SetText(designed.CreditText[static_cast<std::size_t>(i)]);
        // Frame1 holds tab index 0, so seven boxes take 1 to 7 and OK follows with 8.
        box.SetTabIndex(i + 1);
    }

    cmdOK.SetCaption("OK");
    cmdOK.SetBounds(4440, 240, 975, 375);
    cmdOK.SetTabIndex(8);
    cmdOK.OnClick([this] { cmdOK_Click(); });

    cmdCancel.SetCaption("Cancel");
    cmdCancel.SetBounds(4440, 720, 975, 375);
    cmdCancel.SetTabIndex(9);
    cmdCancel.OnClick([this] { cmdCancel_Click(); });

    Frame2.SetCaption("Colour");
    Frame2.SetBounds(2520, 120, 1815, 2295);
    Frame2.SetTabIndex(10);

    for (int i = 0; i <= 2; ++i) {
        HScrollBar& bar = ColBar.Add(i, Frame2);
        bar.SetBounds(120, static_cast<Single>(480 + 600 * i), 1575, 255);
        bar.SetMax(255);
        bar.SetMin(0);
        bar.SetSmallChange(1);
        bar.SetLargeChange(30);
        // Set before the handlers are attached: ColBar_Change reads all three bars, and the later
        // ones do not exist until this loop has ended.
        bar.SetValue(255);
        bar.SetTabIndex(11 + i);
        // Captured by value, because the handlers outlive the loop.
        const auto index = static_cast<Integer>(i);
        bar.OnChange([this, index] { ColBar_Change(index); });
        bar.OnScroll([this, index] { ColBar_Scroll(index); });
    }

    Label* const captions[] = {&Label1, &Label2, &Label3};
    const char* const names[] = {"Red", "Green", "Blue"};
    for (int i = 0; i <= 2; ++i) {
        Label& label = *captions[i];
        label.SetCaption(names[i]);
        label.SetAlignment(Alignment::Center);
        label.SetBackColor(Frame2.BackColor());
        // Each name sits 240 above its bar: 240, 840 and 1440 against 480, 1080 and 1680.
        label.SetBounds(660, static_cast<Single>(240 + 600 * i), 495, 195);
    }

    lblColor.SetCaption("");
    lblColor.SetBackStyle(BackStyle::Opaque);
    // White, to match the three bars starting at 255, since no handler has run yet to colour the
    // swatch.
    lblColor.SetBackColor(0x00FFFFFF);
    lblColor.SetBorderStyle(LabelBorder::FixedSingle);
    lblColor.SetBounds(120, 2040, 1575, 135);
}

void frmConfig::Edit(roll::CreditSet& set) {
    // Only the address is kept, so the set must live as long as the dialog can still use it.
    set_ = &set;
    settings::ReadSettings(set, unreadBlock_);
    // Boxes exist only up to roll::kLastLine, so LastLine must not exceed it.
    for (int i = 0; i <= set.LastLine; ++i) txtText(i).SetText(set.CreditText[static_cast<std::size_t>(i)]);
    // A stored maximum outside the bars' range is shown at the nearer end;
    // the set keeps it until OK stores what the bars show.
    auto onBar = [this](Integer value) { return std::clamp(value, ColBar(0).Min(), ColBar(0).Max()); };
    // A stored 300 shows as 255 and -5 as 0. Bar 0's limits serve all three, as the constructor
    // gives them the same range.
    ColBar(0).SetValue(onBar(set.MaxRed));
    ColBar(1).SetValue(onBar(set.MaxGreen));
    ColBar(2).SetValue(onBar(set.MaxBlue));
}

// The index is ignored because the swatch is mixed afresh from all three bars, whichever one
// moved.
void frmConfig::ColBar_Change(Integer /*Index*/) {
    const Integer red = ColBar(0).Value();
    const Integer green = ColBar(1).Value();
    const Integer blue = ColBar(2).Value();
    lblColor.SetBackColor(RGB(red, green, blue));
}

void frmConfig::ColBar_Scroll(Integer Index) { ColBar_Change(Index); }

void frmConfig::cmdOK_Click() {
    roll::CreditSet& set = *set_;
    // The settings file holds Windows-1252 text: a line it cannot hold is
    // not stored at all, and the user may mend it.
    for (int i = 0; i <= set.LastLine; ++i) {
        // Every line is checked before any is copied, so a refusal leaves the set untouched.
        const std::string bad = FirstUnencodableCharacter(txtText(i).Text());
        if (bad.empty()) continue;
        MsgBox("Line " + std::to_string(i + 1) + " holds the character \"" + bad +
                   "\", which the settings file cannot store.\n\nChange the line and press OK again. "
                   "Nothing has been saved.",
               kTitle);
        return;
    }

    for (int i = 0; i <= set.LastLine; ++i) set.CreditText[static_cast<std::size_t>(i)] = txtText(i).Text();
    set.MaxRed = ColBar(0).Value();
    set.MaxGreen = ColBar(1).Value();
    set.MaxBlue = ColBar(2).Value();
    bool durable = true;
    try {
        // Two outcomes are kept apart: an exception means the save failed and the dialog stays
        // open, while false means it was written but not confirmed on disk, so the dialog warns
        // and still closes.
        durable = settings::WriteSettings(set);
    } catch (const RuntimeError& error) {
        // The file is as it was; the dialog stays open to try again or cancel.
        MsgBox("The settings could not be saved.\n\n" + error.Report() +
                   (FileExists(settings::kSettingsFile) ? "\n\nThe settings file was left as it was."
                                                        : "\n\nNothing was written."),
               kTitle);
        return;
    }
    if (!durable)
        MsgBox("The settings were saved, but the system could not confirm that the change of the settings file "
               "reached the disk (its folder could not be synced).\n\nThe save may not be durable: if the "
               "computer stops soon, the old settings may come back.",
               kTitle);
    Unload();
}

void frmConfig::TellUnreadBlock() {
    if (unreadBlock_.empty()) return;
    MsgBox("The stored settings in " + std::string(settings::kSettingsFile) + " could not be read: " + unreadBlock_ +
               ".\n\nThe dialog shows the default settings. OK will replace the stored settings with what "
               "is shown; Cancel leaves the file as it is.",
           kTitle);
    unreadBlock_.clear();  // said once
}

void frmConfig::cmdCancel_Click() { Unload(); }

}  // namespace dialog
