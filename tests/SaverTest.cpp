// The screen saver: start-up dispatch and the saver window, offscreen.
#include <gtest/gtest.h>

#include "dialog/frmConfig.h"
#include "platform/Application.h"
#include "platform/RuntimeError.h"
#include "platform/testing/Testing.h"
#include "platform/Text.h"
#include "saver/FrmMain.h"
#include "saver/modScreenSaver.h"
#include "tests/TempDrive.h"

using namespace platform;
using namespace platform::testing;
using saver::FrmMain;
using dialog::frmConfig;
namespace mod = saver::modScreenSaver;

namespace {

enum class Mode { Preview, Configure, Run };

// Puts the global credit set back to its defaults, sets the command line and only then runs Main,
// which picks the mode from it. The caller has to create its TempDrive first, because start-up
// already reads the settings.
void startWith(const std::string& command) {
    // The set outlives a single case, so without this the values one case loaded could satisfy the
    // checks of the next.
    mod::CreditSet = roll::CreditSet{};
    SetCommand(command);
    Deliver(mod::Main);
}

// The empty command line selects Run mode. A missing window is thrown rather than asserted, since
// the fatal ASSERT macros work only in functions that return void.
FrmMain& startSaver() {
    startWith("");
    FrmMain* form = LoadedForm<FrmMain>();
    if (!form) throw std::runtime_error("the saver window did not load");
    return *form;
}

// Runs ticks until line 0 stands at or above `top`.
void tickUntil(FrmMain& form, float top) {
    // The cap of 1000 ticks keeps a roll that stands still from hanging the test. Reaching it is
    // not reported here, so the caller's own checks have to notice.
    for (int i = 0; i < 1000 && form.lblCredits[0].Top() > top; ++i) Tick(form.Timer1);
}

}  // namespace

// The switch counts only at the very start and in lower case, and whatever follows its letter is
// ignored: "/p1" is a preview, while "/P" and "c /p" run the saver.
TEST(StartUp, CommandLineChoosesTheMode) {
    const struct {
        const char* command;
        Mode mode;
    } cases[] = {
        {"", Mode::Run},          {"/", Mode::Run},         {"/p", Mode::Preview},  {"/p 123", Mode::Preview},
        {"/p1", Mode::Preview},   {"/c", Mode::Configure},  {"/c:4711", Mode::Configure},
        {"/cx", Mode::Configure}, {"/P", Mode::Run},        {"/C", Mode::Run},      {"-c", Mode::Run},
        {"/s", Mode::Run},        {"c /p", Mode::Run},
    };
    for (const auto& c : cases) {
        TempDrive drive;
        startWith(c.command);
        SCOPED_TRACE(std::string("command \"") + c.command + "\"");
        EXPECT_EQ(mod::CreditSet.LastLine, 6);
        EXPECT_EQ(ProgramEnded(), c.mode == Mode::Preview);
        EXPECT_EQ(LoadedForm<FrmMain>() != nullptr, c.mode == Mode::Run);
        EXPECT_EQ(LoadedForm<frmConfig>() != nullptr, c.mode == Mode::Configure);
        if (c.mode == Mode::Preview) {
            EXPECT_FALSE(std::filesystem::exists(drive.Settings()));
        }
    }
}

TEST(SaverWindow, ShowsTheRollCentredBelowTheBottomEdge) {
    TempDrive drive;
    FrmMain& form = startSaver();
    EXPECT_TRUE(form.Shown());
    EXPECT_EQ(form.Caption(), "Form1");
    EXPECT_EQ(form.ScaleWidth(), 800);
    EXPECT_EQ(form.ScaleHeight(), 600);
    // The first showing restarted the roll: each line centred on its own text.
    float top = 600;
    for (int i = 0; i <= 6; ++i) {
        const Label& line = form.lblCredits[i];
        EXPECT_EQ(line.Caption(), mod::CreditSet.CreditText[i]);
        EXPECT_EQ(line.Top(), top) << i;
        // Twice the left edge plus the width equals the window's width exactly when the line is
        // centred: a width of 101 needs a left edge of 349.5, and 699 + 101 = 800.
        EXPECT_EQ(2.0 * line.Left() + line.Width(), 800.0) << i;
        top += line.Height();
    }
    // Black everywhere until the first line comes in.
    const Image frame = GrabFrame(form);
    ASSERT_EQ(frame.width, 800);
    ASSERT_EQ(frame.height, 600);
    // ASSERT stops at the first pixel that is not black; EXPECT could report up to 480,000
    // failures.
    for (std::uint32_t pixel : frame.rgb) ASSERT_EQ(pixel, 0u);
}

TEST(SaverWindow, LinesNearMidHeightShowTheFadeColour) {
    TempDrive drive;
    FrmMain& form = startSaver();
    tickUntil(form, 300);
    const Label& line = form.lblCredits[0];
    const Image frame = GrabFrame(form);
    // Pixels at the edges of letters can be blended with the black background, so the one with the
    // most red stands for the text's real colour.
    std::uint32_t brightest = 0;
    for (int y = static_cast<int>(line.Top()); y < line.Top() + line.Height(); ++y)
        for (int x = static_cast<int>(line.Left()); x < line.Left() + line.Width(); ++x)
            if (Image::Red(frame.Pixel(x, y)) > Image::Red(brightest)) brightest = frame.Pixel(x, y);
    // Orange of the default maxima 255, 125, 80, nearly full at mid-height.
    EXPECT_GT(Image::Red(brightest), 200);
    EXPECT_GT(Image::Red(brightest), Image::Green(brightest));
    EXPECT_GT(Image::Green(brightest), Image::Blue(brightest));
    EXPECT_GT(Image::Blue(brightest), 0);
}

TEST(SaverWindow, AnyKeyEndsIt) {
    for (const int key : {Key::Shift, Key::Control, Key::Alt, Key::A, Key::Enter, Key::Escape, Key::Space, Key::F4}) {
        TempDrive drive;
        FrmMain& form = startSaver();
        PressKey(form, key);  // before any tick, too
        EXPECT_TRUE(ProgramEnded()) << "key " << key;
    }
}

TEST(SaverWindow, AnyMouseButtonEndsItOnBackgroundAndOnText) {
    for (const bool onText : {false, true}) {
        for (const int button : {Button::Left, Button::Right, Button::Middle}) {
            TempDrive drive;
            FrmMain& form = startSaver();
            int x = 5, y = 5;
            if (onText) {
                // Until it has risen, the line lies below the bottom edge, where no click inside
                // the window could hit it.
                tickUntil(form, 300);
                const Label& line = form.lblCredits[0];
                x = static_cast<int>(line.Left() + line.Width() / 2);
                y = static_cast<int>(line.Top() + line.Height() / 2);
            }
            PressMouse(form, button, x, y);
            EXPECT_TRUE(ProgramEnded()) << "button " << button << (onText ? " on a line" : " on the background");
        }
    }
}

TEST(SaverWindow, MovingTheMouseDoesNotEndIt) {
    TempDrive drive;
    FrmMain& form = startSaver();
    // The last step reaches 784, 588, so the pointer crosses nearly the whole window without
    // leaving it.
    for (int step = 0; step < 50; ++step) MoveMouse(form, step * 16, step * 12);
    Tick(form.Timer1, 5);
    EXPECT_FALSE(ProgramEnded());
}

TEST(SaverWindow, ResizeRestartsTheRoll) {
    TempDrive drive;
    FrmMain& form = startSaver();
    tickUntil(form, 250);
    const Long color = form.lblCredits[0].ForeColor();
    // With white text the colour check at the end could not tell a kept colour from one set back
    // to white.
    ASSERT_NE(color, 0xFFFFFF);
    ResizeForm(form, 640, 480);
    EXPECT_EQ(form.ScaleHeight(), 480);
    EXPECT_EQ(form.lblCredits[0].Top(), 480);
    EXPECT_EQ(2.0 * form.lblCredits[0].Left() + form.lblCredits[0].Width(), 640.0);
    for (int i = 1; i <= 6; ++i) EXPECT_GT(form.lblCredits[i].Top(), 480) << i;
    EXPECT_EQ(form.lblCredits[0].ForeColor(), color) << "a restart keeps the colours";
}

TEST(SaverWindow, StoredSettingsAreShown) {
    TempDrive drive;
    // Seven text lines come first, then the maxima for red, green and blue. The file must exist
    // before the saver starts.
    TempDrive::Write(drive.Settings(),
                     "[Screen Saver.OdrelCredits]\r\nA\r\nB\r\nC\r\nD\r\nE\r\nF\r\nG\r\n0\r\n0\r\n255\r\n");
    FrmMain& form = startSaver();
    EXPECT_EQ(form.lblCredits[6].Caption(), "G");
    tickUntil(form, 300);
    // Colours hold red in the lowest byte, then green, then blue. Full blue is 0xFF0000: the mask
    // leaves 0, and shifting right by 16 gives 255.
    EXPECT_EQ(form.lblCredits[0].ForeColor() & 0xFFFF, 0) << "only blue in this colour";
    EXPECT_GT(form.lblCredits[0].ForeColor() >> 16, 240);
}

TEST(RunTime, UntrappedErrorsAreReportedAndEndTheProgram) {
    TempDrive drive;
    // The error leaves the handler uncaught, yet Deliver returns normally, so the test can go on
    // to check the recorded report for both number and text.
    Deliver([] { Raise(Err::FileNotFound, "c:\\nowhere"); });
    EXPECT_TRUE(ProgramEnded());
    EXPECT_NE(UntrappedError().find("53"), std::string::npos);
    EXPECT_NE(UntrappedError().find("File not found"), std::string::npos);
}
