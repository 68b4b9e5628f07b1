// The screen-saver module: its command line, and its window offscreen.
#include <gtest/gtest.h>

#include <regex>

#include "hack/FrmMain.h"
#include "hack/Options.h"
#include "platform/Application.h"
#include "platform/testing/Testing.h"
#include "platform/Text.h"
#include "tests/TempDrive.h"

using namespace platform;
using namespace platform::testing;
using hack::Target;

namespace {

// Stands for a variable that is not set, as against one set to an empty string; the table has rows
// for both.
constexpr const char* kUnset = nullptr;

// What a command line should give: a target and window, or an error whose
// text names `errorNames`.
struct OptionsCase {
    // The arguments alone, without the program's name.
    std::vector<std::string> args;
    // The value of XSCREENSAVER_WINDOW, handed to the parser as a parameter, so the test need not
    // alter its own environment.
    const char* environment;
    // Compared only in rows without an error, as is the window; in the others both values are mere
    // filler.
    Target target;
    unsigned long window;
    // Only a part of the message, so its wording around that part may change freely.
    const char* errorNames;  // null: no error
};

}  // namespace

// The rows fix the order of precedence: the last option that chooses a target holds, a window id
// on the command line beats the variable, and the variable counts with -root or with no option at
// all. With -window it is not even checked, so "junk" there is no error. Ids may be decimal or
// hex, as 27262983 and 0x1a00007 are the same window, and must lie between 1 and 4294967295; a
// sign, a leading blank or trailing letters are refused.
TEST(HackOptions, ArgumentsAndEnvironmentChooseTheWindow) {
    const OptionsCase cases[] = {
        // The daemon's way: -root, or --root, with the variable set.
        {{"-root"}, "0x1a00007", Target::GivenWindow, 0x1a00007, nullptr},
        {{"--root"}, "27262983", Target::GivenWindow, 27262983, nullptr},
        {{"-root"}, "0X1A00007", Target::GivenWindow, 0x1a00007, nullptr},
        {{}, "0x400001", Target::GivenWindow, 0x400001, nullptr},
        // -root without the variable: the root window.
        {{"-root"}, kUnset, Target::RootWindow, 0, nullptr},
        {{"--root"}, "", Target::RootWindow, 0, nullptr},
        // A window given on the command line, hex or decimal, wins over the variable.
        {{"-window-id", "0x2e00004"}, kUnset, Target::GivenWindow, 0x2e00004, nullptr},
        {{"--window-id", "48234500"}, "0x400001", Target::GivenWindow, 48234500, nullptr},
        {{"--window-id=0x10"}, kUnset, Target::GivenWindow, 0x10, nullptr},
        {{"-window-id", "4294967295"}, kUnset, Target::GivenWindow, 4294967295UL, nullptr},
        // A window of its own.
        {{}, kUnset, Target::OwnWindow, 0, nullptr},
        {{"-window"}, "0x400001", Target::OwnWindow, 0, nullptr},
        {{"--window"}, kUnset, Target::OwnWindow, 0, nullptr},
        // The last of several holds.
        {{"-window", "-root"}, "0x400001", Target::GivenWindow, 0x400001, nullptr},
        {{"-root", "-window"}, kUnset, Target::OwnWindow, 0, nullptr},
        {{"-window-id", "7", "-root"}, kUnset, Target::RootWindow, 0, nullptr},
        {{"-window"}, "junk", Target::OwnWindow, 0, nullptr},
        // Bad input.
        {{"-root"}, "junk", Target::GivenWindow, 0, "XSCREENSAVER_WINDOW"},
        {{}, "0x", Target::GivenWindow, 0, "XSCREENSAVER_WINDOW"},
        {{"-root"}, "0", Target::GivenWindow, 0, "XSCREENSAVER_WINDOW"},
        {{"-window-id"}, kUnset, Target::OwnWindow, 0, "needs a window id"},
        {{"-window-id", "0x12g4"}, kUnset, Target::GivenWindow, 0, "'0x12g4'"},
        {{"-window-id", "12ab"}, kUnset, Target::GivenWindow, 0, "'12ab'"},
        {{"-window-id", "-5"}, kUnset, Target::GivenWindow, 0, "'-5'"},
        {{"-window-id", " 5"}, kUnset, Target::GivenWindow, 0, "' 5'"},
        {{"-window-id", "4294967296"}, kUnset, Target::GivenWindow, 0, "'4294967296'"},
        {{"-window-id", "0x100000000"}, kUnset, Target::GivenWindow, 0, "'0x100000000'"},
        {{"--window-id="}, kUnset, Target::GivenWindow, 0, "''"},
        {{"-foo"}, kUnset, Target::OwnWindow, 0, "unknown option '-foo'"},
        {{"--root", "--fpsx"}, "0x400001", Target::GivenWindow, 0, "unknown option '--fpsx'"},
        {{"-visual"}, kUnset, Target::OwnWindow, 0, "-visual needs a value"},
        {{"-root", "-display"}, kUnset, Target::RootWindow, 0, "-display needs a value"},
        {{"--display="}, kUnset, Target::OwnWindow, 0, "-display needs a display name"},
        {{"-no-install"}, kUnset, Target::OwnWindow, 0, "unknown option '-no-install'"},
        {{"-fps=1"}, kUnset, Target::OwnWindow, 0, "unknown option '-fps=1'"},
        {{"root"}, kUnset, Target::OwnWindow, 0, "unknown option 'root'"},
        {{"---root"}, kUnset, Target::OwnWindow, 0, "unknown option '---root'"},
        {{"-window-idx", "5"}, kUnset, Target::OwnWindow, 0, "unknown option '-window-idx'"},
        {{"/c"}, kUnset, Target::OwnWindow, 0, "unknown option '/c'"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        // A null pointer must not be appended to a string, so an unset variable is spelled out.
        SCOPED_TRACE("args \"" + line + "\" XSCREENSAVER_WINDOW " + (c.environment ? c.environment : "unset"));
        const hack::Options options = hack::ParseOptions(c.args, c.environment);
        EXPECT_FALSE(options.help);
        if (c.errorNames) {
            EXPECT_NE(options.error.find(c.errorNames), std::string::npos) << options.error;
            // After an error the target and window mean nothing to the caller, so they are not
            // looked at.
            continue;
        }
        EXPECT_EQ(options.error, "");
        EXPECT_EQ(options.target, c.target);
        EXPECT_EQ(options.window, c.window);
    }
}

// The daemon's standard options, as every module it ships takes them: the
// display and the frame rate are honoured, the visual and colour-map ones
// accepted and left alone, without changing where the module draws.
TEST(HackOptions, TheDaemonsStandardOptionsAreTaken) {
    // The last of -fps and -no-fps holds, and so does the last display. An option that needs a
    // value takes the next argument whatever it looks like: in the last row "-fps" is used up by
    // -visual, and the frame rate stays off.
    const struct {
        std::vector<std::string> args;
        bool fps;
        const char* display;
        Target target;
    } cases[] = {
        {{"-root", "-fps"}, true, "", Target::GivenWindow},
        {{"--root", "--fps"}, true, "", Target::GivenWindow},
        {{"-fps", "-no-fps"}, false, "", Target::GivenWindow},
        {{"--no-fps", "--fps"}, true, "", Target::GivenWindow},
        {{"-display", "otherhost:3.1", "-root"}, false, "otherhost:3.1", Target::GivenWindow},
        {{"--display", ":7"}, false, ":7", Target::GivenWindow},
        {{"--display=:7.1", "-display", ":8"}, false, ":8", Target::GivenWindow},
        {{"-visual", "TrueColor", "-root"}, false, "", Target::GivenWindow},
        {{"--visual=0x21", "--window"}, false, "", Target::OwnWindow},
        {{"-install", "-noinstall", "-mono", "-pair", "--mono", "--pair", "-root"}, false, "", Target::GivenWindow},
        {{"-visual", "-fps"}, false, "", Target::GivenWindow},  // "-fps" is the visual's name here
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE("args \"" + line + "\"");
        // The variable is set for all rows, so each one without -window must end at the given
        // window. That shows that none of these options disturbs the choice of target.
        const hack::Options options = hack::ParseOptions(c.args, "0x400001");
        EXPECT_EQ(options.error, "");
        EXPECT_EQ(options.fps, c.fps);
        EXPECT_EQ(options.display, c.display);
        EXPECT_EQ(options.target, c.target);
        EXPECT_FALSE(options.help);
        EXPECT_FALSE(options.version);
    }
}

// Whichever of help and version comes first ends the parsing: a bad option after it brings no
// error, and the other of the two stays false when it follows.
TEST(HackOptions, HelpAndVersionAskForALineOnly) {
    const struct {
        std::vector<std::string> args;
        bool help, version;
    } cases[] = {
        {{"-help"}, true, false},
        {{"--help"}, true, false},
        {{"-h"}, true, false},
        {{"-root", "--help", "-bogus"}, true, false},
        {{"-version"}, false, true},
        {{"--version"}, false, true},
        {{"-fps", "--version", "-bogus", "-help"}, false, true},
        {{"-help", "--version"}, true, false},
    };
    for (const auto& c : cases) {
        const hack::Options options = hack::ParseOptions(c.args, nullptr);
        // front() is valid here because each row has at least one argument.
        EXPECT_EQ(options.help, c.help) << c.args.front();
        EXPECT_EQ(options.version, c.version) << c.args.front();
        EXPECT_EQ(options.error, "") << c.args.front();
    }
    EXPECT_EQ(hack::Usage("quorvane"), "usage: quorvane [-root | -window | -window-id ID] [-display HOST:N] [-fps | -no-fps]");
    // regex_match must match the whole string, so a trailing newline or anything after the third
    // number fails.
    EXPECT_TRUE(std::regex_match(hack::VersionLine("quorvane"), std::regex(R"(quorvane \(Quorvane\) \d+\.\d+\.\d+)")))
        << hack::VersionLine("quorvane");
}

namespace {

// Another section stands before the saver's, so the reader has to look for its own and not take
// the first. The file must also come through the run unchanged, byte for byte, that section
// included.
const std::string kGreenBlock =
    "[Desktop]\r\nWallpaper=(None)\r\n[Screen Saver.OdrelCredits]\r\nOne\r\nTwo two\r\nThree three three\r\n"
    "Four\r\nFive five\r\nSix\r\nSeven seven seven seven\r\n0\r\n255\r\n0\r\n";

// Loads and shows the module's window and hands back the loaded form. The lines are taken from the
// settings at loading, so a test must create its TempDrive, and write any settings file, before
// calling this. The exception fails the test at once, where a null form would crash it later.
hack::FrmMain& loadModule() {
    Deliver([] { Load<hack::FrmMain>().Show(); });
    hack::FrmMain* form = LoadedForm<hack::FrmMain>();
    if (!form) throw std::runtime_error("the module's window did not load");
    return *form;
}

// Every line centred on its own width, stacked from the bottom edge down.
void expectRestarted(const hack::FrmMain& form, int width, int height) {
    // The first line begins exactly at the bottom edge, just out of sight, and each further one
    // where the line above it ends.
    float top = static_cast<float>(height);
    for (int i = 0; i <= 6; ++i) {
        const Label& line = form.lblCredits[i];
        EXPECT_EQ(line.Top(), top) << "line " << i << " at " << width << " x " << height;
        // Written without a division, so that half pixels count: in a window 333 wide a line of
        // width 100 belongs at 116.5, and 233 + 100 gives 333. A left edge rounded to 116 would
        // give 332 and fail.
        EXPECT_EQ(2.0 * line.Left() + line.Width(), width) << "line " << i << " at " << width << " x " << height;
        top += line.Height();
    }
}

}  // namespace

TEST(HackWindow, RollsTheStoredLinesInTheStoredColourAndLeavesTheFileAsItIs) {
    TempDrive drive;
    TempDrive::Write(drive.Settings(), kGreenBlock);
    hack::FrmMain& form = loadModule();
    // The index of the last line, counted from 0, so 6 means that all seven were read.
    EXPECT_EQ(form.CreditSet.LastLine, 6);
    EXPECT_TRUE(form.CreditSet.SectionFound);
    EXPECT_EQ(form.lblCredits[6].Caption(), "Seven seven seven seven");
    expectRestarted(form, 800, 600);

    // Three pixels a tick; at mid-height line 0 has the stored green.
    Tick(form.Timer1, 100);
    // 600 less 100 ticks of three pixels.
    EXPECT_EQ(form.lblCredits[0].Top(), 300);
    // One more tick takes the line to 297, just past the middle of the window, where its colour is
    // looked at.
    Tick(form.Timer1);
    EXPECT_EQ(form.lblCredits[0].ForeColor(), RGB(0, 255, 0));
    // Read after loading and 101 ticks, so neither may write to the file.
    EXPECT_EQ(TempDrive::Read(drive.Settings()), kGreenBlock);
}

// Each size differs from the one before it, so each call is a real change, and the first size
// comes back at the end to show that nothing is left over from the others. The odd 333 x 201
// brings in half-pixel positions.
TEST(HackWindow, EverySizeChangeRestartsTheRollCentred) {
    TempDrive drive;
    hack::FrmMain& form = loadModule();
    EXPECT_FALSE(form.CreditSet.SectionFound) << "no settings file: the saver's defaults";
    // Naming std::pair in the first element settles the type of the list, so the others can be
    // bare braces.
    for (const auto& [width, height] : {std::pair{1280, 1024}, {1024, 768}, {333, 201}, {1280, 1024}}) {
        Tick(form.Timer1, 57);
        ResizeForm(form, width, height);
        expectRestarted(form, width, height);
    }
    // Loading with defaults must not save those defaults, even after several restarts.
    EXPECT_FALSE(std::filesystem::exists(drive.Settings())) << "the module writes no settings file";
}

// A saver run on its own usually ends at the first key or click, but this window must stay, Escape
// included.
TEST(HackWindow, KeysAndButtonsDoNotEndIt) {
    TempDrive drive;
    hack::FrmMain& form = loadModule();
    for (const int key : {Key::A, Key::Escape, Key::Shift, Key::Space}) PressKey(form, key);
    for (const int button : {Button::Left, Button::Right, Button::Middle}) PressMouse(form, button, 400, 300);
    EXPECT_FALSE(ProgramEnded());
    // Checked apart from the program's end, since the window could be unloaded while the program
    // runs on.
    EXPECT_NE(LoadedForm<hack::FrmMain>(), nullptr);
}
