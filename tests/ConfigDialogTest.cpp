// The settings dialog, offscreen: what it shows when it opens, how the bars
// recolour the swatch, what OK, Cancel and the close box leave in the
// settings file, the keyboard, and what it does when a save cannot be made.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "dialog/frmConfig.h"
#include "platform/Application.h"
#include "platform/testing/FileFaults.h"
#include "platform/RuntimeError.h"
#include "platform/testing/Testing.h"
#include "platform/Text.h"
#include "saver/modScreenSaver.h"
#include "tests/TempDrive.h"

namespace fs = std::filesystem;
using namespace platform;
using namespace platform::testing;
using dialog::frmConfig;
namespace mod = saver::modScreenSaver;

namespace {

// Spelled out here and not taken from the writer, so a changed header in the writer makes these
// tests fail. It is defined ahead of the other strings because they are initialised in the order
// they stand in.
const std::string kHeader = "[Screen Saver.OdrelCredits]";
// The seven lines the dialog shows when the file has no block, or has one that cannot be read. The
// colour that goes with them is 255, 125, 80.
const char* const kDefaults[] = {"Odrel",          "Quorvane",           "Screen Saver",
                                 "For a free game to play, visit", "www.odrel-games.example",
                                 "For Motocross visit",            "www.motocross-track.example"};
const int kBackspace = 8;

// Ends each line with CR LF, the last one too, so crlf({""}) is one empty line and crlf({}) would
// be nothing at all.
std::string crlf(std::initializer_list<std::string> lines) {
    std::string out;
    for (const auto& line : lines) out += line + "\r\n";
    return out;
}

// Builds the block in the layout the writer prints: the header, seven texts and three numbers,
// eleven lines in all. The numbers are not checked, so a test can lay down 300 or 40000 just as
// easily as a valid colour.
std::string block(const std::array<std::string, 7>& texts, int red, int green, int blue) {
    std::string out = kHeader + "\r\n";
    for (const auto& text : texts) out += text + "\r\n";
    return out + crlf({std::to_string(red), std::to_string(green), std::to_string(blue)});
}

// None of these equals a default text, so a box shows at once whether its line came from the file
// or from the defaults.
const std::array<std::string, 7> kStoredTexts = {"Stored 0", "Stored 1", "Stored 2", "Stored 3",
                                                 "Stored 4", "Stored 5", "Stored 6"};
const std::string kOtherSections = crlf({"[Desktop]", "Wallpaper=(None)"});
// Begins with an empty line. That is the line the writer copies after a block without comparing it
// to the header, so a comparison of the whole file also covers that step.
const std::string kAfterBlock = crlf({"", "[Other Saver]", "Speed=3"});

// Serves both as the file a test starts with and as the file it expects afterwards, so the
// sections around the block are compared byte for byte along with the block.
std::string storedFile(int red, int green, int blue) {
    return kOtherSections + block(kStoredTexts, red, green, blue) + kAfterBlock;
}

// Starts the program in configure mode, as the system does with "/c".
frmConfig& openDialog() {
    // The set is a global that outlives a test. Without this reset, the texts and colours of an
    // earlier case would still be in it when the dialog opens.
    mod::CreditSet = roll::CreditSet{};
    SetCommand("/c");
    Deliver(mod::Main);
    frmConfig* dialog = LoadedForm<frmConfig>();
    // Throws because a fatal gtest assertion can stand only in a function returning void, and this
    // one has to return a reference. The test framework reports the exception as a failure of the
    // test that called.
    if (!dialog) throw std::runtime_error("the dialog did not open");
    return *dialog;
}

// The swatch's place in the dialog's client area, in pixels: it stands in Frame2.
struct PixelRect {
    int left, top, right, bottom;  // right and bottom inclusive
};
// The swatch's position counts from Frame2, so the frame's own position is added before dividing
// by the twips of a pixel. The two edges are rounded, not the width: a left of 10.4 and a width of
// 105 give 10 and lround(115.4) - 1 = 114, which is 105 pixels with both ends counted.
PixelRect swatchRect(frmConfig& dialog) {
    const double tpp = TwipsPerPixel();
    const auto& s = dialog.lblColor;
    const double left = (dialog.Frame2.Left() + s.Left()) / tpp;
    const double top = (dialog.Frame2.Top() + s.Top()) / tpp;
    return {static_cast<int>(std::lround(left)), static_cast<int>(std::lround(top)),
            static_cast<int>(std::lround(left + s.Width() / tpp)) - 1,
            static_cast<int>(std::lround(top + s.Height() / tpp)) - 1};
}

// The colour the swatch shows on the screen, as red + 256 green + 65536 blue.
Long shownSwatch(frmConfig& dialog) {
    // Reads the drawn picture and not the BackColor property, so a colour that was set but never
    // painted is noticed. The centre pixel keeps clear of the black border. RGB puts the channels
    // together again with red lowest: 10, 20, 30 gives 10 + 5120 + 1966080 = 1971210.
    const Image frame = GrabFrame(dialog);
    const PixelRect r = swatchRect(dialog);
    const std::uint32_t p = frame.Pixel((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    return RGB(Image::Red(p), Image::Green(p), Image::Blue(p));
}

// The colour the bars ask for at this moment. Compared with shownSwatch, it checks a drag without
// the test knowing which value the thumb has reached.
Long barsColour(frmConfig& dialog) {
    return RGB(dialog.ColBar(0).Value(), dialog.ColBar(1).Value(), dialog.ColBar(2).Value());
}

bool tempFileLeft(const TempDrive& drive) { return !drive.TemporaryFiles().empty(); }

void replaceText(frmConfig& dialog, int line, const std::string& text) {
    // With the old text selected, the typed text takes its place; without the selection it would
    // be added to what the box holds.
    SelectAllText(dialog.txtText(line));
    TypeText(dialog.txtText(line), text);
}

}  // namespace

// The stored numbers and the bars' values differ where a number lies outside 0 to 255: 300 and 256
// show as 255, and -5 as 0. The values 32767 and -32768 are the ends of the 16-bit range, so they
// can still be read and are clamped, while the damaged-block test covers a number beyond them.
TEST(ConfigDialog, OpensWithTheStoredOrDefaultSettings) {
    const struct {
        const char* name;
        std::optional<std::string> file;
        // Chooses which seven texts are expected. It is kept apart from the colours because a
        // stored block may hold numbers the bars cannot show.
        bool stored;
        int red, green, blue;  // what the bars show
    } cases[] = {
        {"no settings file", std::nullopt, false, 255, 125, 80},
        {"no block in the file", kOtherSections, false, 255, 125, 80},
        {"a stored block", storedFile(10, 20, 30), true, 10, 20, 30},
        {"stored white: no bar changes", storedFile(255, 255, 255), true, 255, 255, 255},
        {"stored black", storedFile(0, 0, 0), true, 0, 0, 0},
        {"stored outside the bars' range", storedFile(300, -5, 128), true, 255, 0, 128},
        {"far outside", storedFile(32767, -32768, 256), true, 255, 0, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, and before the dialog opens, because opening already reads the
        // settings file.
        TempDrive drive;
        if (c.file) TempDrive::Write(drive.Settings(), *c.file);
        frmConfig& dialog = openDialog();
        EXPECT_EQ(dialog.Caption(), "Quorvane Setup");
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(dialog.txtText(i).Text(), c.stored ? kStoredTexts[static_cast<std::size_t>(i)] : kDefaults[i]);
        EXPECT_EQ(dialog.ColBar(0).Value(), c.red);
        EXPECT_EQ(dialog.ColBar(1).Value(), c.green);
        EXPECT_EQ(dialog.ColBar(2).Value(), c.blue);
        // Checked apart from the bars: a bar set to the value it already has runs no change
        // handler, so correct bars alone do not prove that the swatch was coloured.
        EXPECT_EQ(shownSwatch(dialog), RGB(c.red, c.green, c.blue));
        EXPECT_TRUE(UntrappedError().empty()) << UntrappedError();
        // Opening stores nothing.
        if (c.file) EXPECT_EQ(TempDrive::Read(drive.Settings()), *c.file);
        else EXPECT_FALSE(fs::exists(drive.Settings()));
    }
}

TEST(ConfigDialog, ClientAreaAndSwatchAsDesigned) {
    TempDrive drive;
    // Pure green cannot be mistaken for the black border, so a pixel tells whether it belongs to
    // the border or to the colour.
    TempDrive::Write(drive.Settings(), storedFile(0, 255, 0));
    frmConfig& dialog = openDialog();
    const Image frame = GrabFrame(dialog);
    EXPECT_EQ(frame.width, 366);
    EXPECT_EQ(frame.height, 168);
    // The swatch: a single black border round the colour, 105 x 9 pixels.
    const PixelRect r = swatchRect(dialog);
    EXPECT_EQ(r.right - r.left + 1, 105);
    EXPECT_EQ(r.bottom - r.top + 1, 9);
    const int midY = (r.top + r.bottom) / 2;
    const int midX = (r.left + r.right) / 2;
    // The middle of each side must be black. As the rectangle's right and bottom are inclusive,
    // these are the outermost pixels of the swatch itself.
    EXPECT_EQ(frame.Pixel(r.left, midY), 0x000000u);
    EXPECT_EQ(frame.Pixel(r.right, midY), 0x000000u);
    EXPECT_EQ(frame.Pixel(midX, r.top), 0x000000u);
    EXPECT_EQ(frame.Pixel(midX, r.bottom), 0x000000u);
    // One pixel further in the colour must already begin, which holds the border to a thickness of
    // one and leaves 103 x 7 pixels of colour. The next check does the same from the opposite
    // corner, and the last one makes sure the colour does not run out below the border.
    EXPECT_EQ(frame.Pixel(r.left + 1, midY), 0x00FF00u);
    EXPECT_EQ(frame.Pixel(r.right - 1, r.bottom - 1), 0x00FF00u);
    EXPECT_NE(frame.Pixel(midX, r.bottom + 2), 0x00FF00u);
}

// Every way of moving a bar recolours the swatch at once; a dragged thumb
// recolours it while it moves, before it is let go.
TEST(ConfigDialog, MovingABarRecoloursTheSwatch) {
    enum class Move { LeftArrow, RightArrow, TrackLeft, TrackRight, DragLeft, DragRight, KeyLeft, KeyRight };
    const struct {
        const char* name;
        int bar;
        Move move;
        // An arrow or a key moves a bar by 1, a click in the track by 30. A drag has -1 here
        // because its end value depends on how many pixels the thumb can travel; for a drag the
        // test asks only that the value has changed.
        int expected;  // the bar's value afterwards, from 100
    } cases[] = {
        {"red left arrow", 0, Move::LeftArrow, 99},     {"green right arrow", 1, Move::RightArrow, 101},
        {"blue track left", 2, Move::TrackLeft, 70},    {"red track right", 0, Move::TrackRight, 130},
        {"green drag left", 1, Move::DragLeft, -1},     {"blue drag right", 2, Move::DragRight, -1},
        {"red Left key", 0, Move::KeyLeft, 99},         {"blue Right key", 2, Move::KeyRight, 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDrive drive;
        TempDrive::Write(drive.Settings(), storedFile(100, 100, 100));
        // Starting at 100 leaves room on both sides for a track step of 30 and for a drag over a
        // fifth of the travel, so no move is cut off at 0 or 255.
        frmConfig& dialog = openDialog();
        HScrollBar& bar = dialog.ColBar(c.bar);
        switch (c.move) {
        case Move::LeftArrow: ClickBar(bar, BarPart::LeftArrow); break;
        case Move::RightArrow: ClickBar(bar, BarPart::RightArrow); break;
        case Move::TrackLeft: ClickBar(bar, BarPart::TrackLeft); break;
        case Move::TrackRight: ClickBar(bar, BarPart::TrackRight); break;
        case Move::KeyLeft:
        case Move::KeyRight:
            // The key is sent to the dialog and not to the bar, so the bar needs the focus first;
            // the dialog opens with the focus in the first text box.
            bar.SetFocus();
            PressKey(dialog, c.move == Move::KeyLeft ? Key::Left : Key::Right);
            break;
        case Move::DragLeft:
        case Move::DragRight: {
            const int sign = c.move == Move::DragLeft ? -1 : 1;
            const int travel = ThumbTravel(bar);
            // The drag below moves by a tenth of the travel in whole pixels. With fewer than 10
            // pixels the division would give 0 and the thumb would not move.
            ASSERT_GT(travel, 10);
            PressThumb(bar);
            MoveThumb(bar, sign * travel / 10);
            const int halfway = bar.Value();
            EXPECT_NE(halfway, 100);
            EXPECT_EQ(shownSwatch(dialog), barsColour(dialog)) << "during the drag";
            MoveThumb(bar, sign * travel / 5);
            // Multiplying by the sign lets one check serve both directions: going left from 75 to
            // 50 gives -25 * -1 = 25, which is above 0 just as a move to the right is.
            EXPECT_EQ((bar.Value() - halfway) * sign > 0, true);
            EXPECT_EQ(shownSwatch(dialog), barsColour(dialog)) << "further on in the drag";
            ReleaseThumb(bar);
            break;
        }
        }
        if (c.expected >= 0) EXPECT_EQ(bar.Value(), c.expected);
        else EXPECT_NE(bar.Value(), 100);
        // The handler belongs to three bars, so a move credited to the wrong one would show up
        // here as a value other than 100.
        for (int other = 0; other < 3; ++other) {
            if (other == c.bar) continue;
            EXPECT_EQ(dialog.ColBar(other).Value(), 100);
        }
        EXPECT_EQ(shownSwatch(dialog), barsColour(dialog));
        // The set keeps the stored colour until OK.
        EXPECT_EQ(mod::CreditSet.MaxRed, 100);
        EXPECT_EQ(mod::CreditSet.MaxGreen, 100);
        EXPECT_EQ(mod::CreditSet.MaxBlue, 100);
    }
}

// A bar set by code to a value other than its own runs its change handler
// inside that statement; set to its own value, it runs nothing; a value
// outside 0 to 255 is refused.
TEST(ConfigDialog, BarSetByCode) {
    TempDrive drive;
    frmConfig& dialog = openDialog();
    const Long marker = RGB(1, 2, 3);
    // A colour the bars do not stand for, since they show the defaults 255, 125, 80. As long as it
    // stays, no change handler has run.
    dialog.lblColor.SetBackColor(marker);
    dialog.ColBar(1).SetValue(125);  // its own value
    EXPECT_EQ(dialog.lblColor.BackColor(), marker);
    dialog.ColBar(1).SetValue(7);
    // The handler takes the colour from all three bars, so the marker vanishes completely and red
    // and blue come back with their defaults.
    EXPECT_EQ(dialog.lblColor.BackColor(), RGB(255, 7, 80));
    // 256 and -1 lie just outside the range, and 32767 is the largest 16-bit number. All three
    // survive the cast, so it is the property that refuses them and not the conversion.
    for (const int refused : {256, -1, 32767}) {
        try {
            dialog.ColBar(2).SetValue(static_cast<Integer>(refused));
            // Reached only when the statement above raised nothing.
            ADD_FAILURE() << refused << " was taken";
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.Number(), 380);
            EXPECT_STREQ(error.what(), "Invalid property value");
        }
        // A refused value must leave the bar where it was, at the default blue.
        EXPECT_EQ(dialog.ColBar(2).Value(), 80);
    }
}

// OK copies the boxes and bars into the set, stores it and ends the program.
TEST(ConfigDialog, OkStoresTheSettingsAndEndsTheProgram) {
    const struct {
        const char* name;
        std::optional<std::string> before;
        std::function<void(frmConfig&)> edit;
        // The whole file expected after OK, byte for byte. A file without a block gets an empty
        // line, the block and another empty line. Characters beyond ASCII shrink to one byte each:
        // the two bytes C3 A9 become E9, and the three of the euro sign become 80. The literals
        // are split before a 5 because it is a hex digit and would otherwise be read as part of
        // the escape.
        std::string after;
    } cases[] = {
        {"nothing changed, no file: the block is appended", std::nullopt, [](frmConfig&) {},
         crlf({""}) + block({kDefaults[0], kDefaults[1], kDefaults[2], kDefaults[3], kDefaults[4], kDefaults[5],
                             kDefaults[6]},
                            255, 125, 80) +
             crlf({""})},
        {"nothing changed, stored block: rewritten as it was", storedFile(10, 20, 30), [](frmConfig&) {},
         storedFile(10, 20, 30)},
        {"a new first line typed, red moved",
         storedFile(10, 20, 30),
         [](frmConfig& d) {
             replaceText(d, 0, "A new first line");
             // One step in the track adds 30, which takes red from the stored 10 to the expected
             // 40.
             ClickBar(d.ColBar(0), BarPart::TrackRight);
         },
         kOtherSections +
             block({"A new first line", "Stored 1", "Stored 2", "Stored 3", "Stored 4", "Stored 5", "Stored 6"}, 40,
                   20, 30) +
             kAfterBlock},
        {"an emptied box and blanks at the edges",
         storedFile(10, 20, 30),
         [](frmConfig& d) {
             d.txtText(3).SetFocus();
             SelectAllText(d.txtText(3));
             // Empties the box by deleting the selection. The block must then hold an empty line
             // in its place, because its lines are told apart by their position alone.
             PressKey(d, kBackspace);
             // The blanks at both ends must reach the file untrimmed.
             replaceText(d, 5, "  two blanks either side  ");
         },
         kOtherSections +
             block({"Stored 0", "Stored 1", "Stored 2", "", "Stored 4", "  two blanks either side  ", "Stored 6"}, 10,
                   20, 30) +
             kAfterBlock},
        {"characters of Windows-1252 beyond ASCII",
         storedFile(10, 20, 30),
         [](frmConfig& d) { replaceText(d, 6, "Caf\xC3\xA9 \xE2\x82\xAC" "5 \xE2\x80\x9Cok\xE2\x80\x9D"); },
         kOtherSections +
             block({"Stored 0", "Stored 1", "Stored 2", "Stored 3", "Stored 4", "Stored 5", "Caf\xE9 \x80" "5 \x93ok\x94"},
                   10, 20, 30) +
             kAfterBlock},
        {"a clamped maximum is stored as the bar shows it", storedFile(300, 20, -7), [](frmConfig&) {},
         storedFile(255, 20, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDrive drive;
        if (c.before) TempDrive::Write(drive.Settings(), *c.before);
        frmConfig& dialog = openDialog();
        c.edit(dialog);
        Click(dialog.cmdOK);
        EXPECT_EQ(TempDrive::Read(drive.Settings()), c.after);
        EXPECT_TRUE(ProgramEnded());
        EXPECT_EQ(LoadedForm<frmConfig>(), nullptr);
        EXPECT_TRUE(UntrappedError().empty()) << UntrappedError();
        EXPECT_TRUE(LastMessage().empty()) << LastMessage();
        EXPECT_FALSE(tempFileLeft(drive));
        // OK also updates the set in memory, and with the bars' values: a stored 300 leaves 255
        // here. The form is no longer the loaded one by now, but its controls are still read
        // through the reference.
        EXPECT_EQ(mod::CreditSet.MaxRed, dialog.ColBar(0).Value());
        EXPECT_EQ(mod::CreditSet.CreditText[0], dialog.txtText(0).Text());
    }
}

// Cancel and the close box store nothing, whatever was edited, and end the program.
TEST(ConfigDialog, CancelAndCloseBoxStoreNothing) {
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox ? "close box" : "Cancel");
        TempDrive drive;
        const std::string before = storedFile(10, 20, 30);
        TempDrive::Write(drive.Settings(), before);
        frmConfig& dialog = openDialog();
        // A text and a colour are both edited, so a leak of either into the file or the set would
        // be seen.
        replaceText(dialog, 0, "edited");
        ClickBar(dialog.ColBar(2), BarPart::TrackRight);
        if (closeBox) CloseForm(dialog);
        else Click(dialog.cmdCancel);
        EXPECT_TRUE(ProgramEnded());
        EXPECT_EQ(LoadedForm<frmConfig>(), nullptr);
        EXPECT_EQ(TempDrive::Read(drive.Settings()), before);
        EXPECT_FALSE(tempFileLeft(drive));
        // The edits live in the controls until OK, so the set in memory must still hold what was
        // read from the file.
        EXPECT_EQ(mod::CreditSet.CreditText[0], "Stored 0");
        EXPECT_EQ(mod::CreditSet.MaxBlue, 30);
    }
}

// Neither button is a default or cancel button: Enter and Escape press
// nothing, wherever the focus is.
TEST(ConfigDialog, EnterAndEscapePressNoButton) {
    for (const int key : {Key::Enter, Key::Escape}) {
        for (const int tabs : {0, 6, 7, 8, 9}) {  // txtText(0), txtText(6), cmdOK, cmdCancel, ColBar(0)
            SCOPED_TRACE((key == Key::Enter ? "Enter after " : "Escape after ") + std::to_string(tabs) + " tabs");
            TempDrive drive;
            frmConfig& dialog = openDialog();
            for (int i = 0; i < tabs; ++i) PressKey(dialog, Key::Tab);
            // Remembered so that the last check can tell whether the key moved the focus instead
            // of pressing something.
            const Control* focused = FocusedControl(dialog);
            ASSERT_NE(focused, nullptr);
            PressKey(dialog, key);
            EXPECT_FALSE(ProgramEnded());
            EXPECT_EQ(LoadedForm<frmConfig>(), &dialog);
            // The case started without a settings file, so a press of OK would have created one. A
            // press of Cancel would show in the checks above, as it ends the program.
            EXPECT_FALSE(fs::exists(drive.Settings()));
            EXPECT_EQ(FocusedControl(dialog), focused);
        }
    }
}

TEST(ConfigDialog, FocusStartsInTheFirstLineAndTabGoesRound) {
    TempDrive drive;
    frmConfig& dialog = openDialog();
    // The expected tab order: the seven boxes, OK, Cancel and then the three bars, twelve stops in
    // all.
    std::vector<const Control*> order;
    for (int i = 0; i < 7; ++i) order.push_back(&dialog.txtText(i));
    order.push_back(&dialog.cmdOK);
    order.push_back(&dialog.cmdCancel);
    for (int i = 0; i < 3; ++i) order.push_back(&dialog.ColBar(i));

    EXPECT_EQ(FocusedControl(dialog), order[0]);
    for (std::size_t step = 1; step <= order.size(); ++step) {
        PressKey(dialog, Key::Tab);
        // The remainder closes the circle: after Tab 12 the index is 12 % 12 = 0, the first box
        // again.
        EXPECT_EQ(FocusedControl(dialog), order[step % order.size()]) << "after Tab " << step;
    }
    for (std::size_t step = 1; step <= order.size(); ++step) {
        PressKey(dialog, Key::Tab, 1);  // Shift+Tab
        // The same circle backwards: the first Shift+Tab gives (12 - 1) % 12 = 11, the last bar,
        // and the twelfth gives 0.
        EXPECT_EQ(FocusedControl(dialog), order[(order.size() - step) % order.size()]) << "after Shift+Tab " << step;
    }
    // Space presses the button that has the focus.
    ASSERT_EQ(FocusedControl(dialog), order[0]);
    // The boxes take the places 0 to 6 and OK takes 7, so eight Tabs from the first box lead to
    // Cancel.
    for (int i = 0; i < 8; ++i) PressKey(dialog, Key::Tab);
    ASSERT_EQ(FocusedControl(dialog), &dialog.cmdCancel);
    PressKey(dialog, Key::Space);
    EXPECT_TRUE(ProgramEnded());
    EXPECT_FALSE(fs::exists(drive.Settings()));
}

// A line the settings file cannot hold is not stored: OK names the line and
// the character, stores nothing and leaves the dialog open to mend it.
TEST(ConfigDialog, LineWithAnUnstorableCharacterKeepsTheDialogOpen) {
    // The characters take three, two and four bytes in UTF-8. The message must contain each one
    // whole, so naming it by a single byte would not do.
    const struct {
        int line;
        std::string text;
        std::string character;
    } cases[] = {
        {0, "Snow \xE2\x98\x83 man", "\xE2\x98\x83"},
        {2, "Greek \xCE\xA9", "\xCE\xA9"},
        {6, "smile \xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TempDrive drive;
        const std::string before = storedFile(10, 20, 30);
        TempDrive::Write(drive.Settings(), before);
        frmConfig& dialog = openDialog();
        replaceText(dialog, c.line, c.text);
        // The box itself accepts the character; the refusal comes with OK. Were the text altered
        // on entry, the checks below would prove nothing.
        ASSERT_EQ(dialog.txtText(c.line).Text(), c.text);
        Click(dialog.cmdOK);
        EXPECT_NE(LastMessage().find("Line " + std::to_string(c.line + 1)), std::string::npos) << LastMessage();
        EXPECT_NE(LastMessage().find(c.character), std::string::npos) << LastMessage();
        EXPECT_FALSE(ProgramEnded());
        EXPECT_EQ(LoadedForm<frmConfig>(), &dialog);
        EXPECT_EQ(TempDrive::Read(drive.Settings()), before);
        EXPECT_FALSE(tempFileLeft(drive));
        // The refusal must come before anything is copied, so the set in memory keeps its stored
        // line too.
        EXPECT_EQ(mod::CreditSet.CreditText[static_cast<std::size_t>(c.line)], kStoredTexts[static_cast<std::size_t>(c.line)]);
        // Mended, the line is stored.
        replaceText(dialog, c.line, "mended");
        Click(dialog.cmdOK);
        EXPECT_TRUE(ProgramEnded());
        // The line ends on both sides make sure that the text fills its line. This works for the
        // first line as well, as the header stands before it.
        EXPECT_NE(TempDrive::Read(drive.Settings()).find("\r\nmended\r\n"), std::string::npos);
    }
}

// A save that fails leaves the file as it was, says which file and why, and
// keeps the dialog open; the next OK can succeed.
TEST(ConfigDialog, FailingSaveKeepsTheDialogOpen) {
    const struct {
        // The step of the save at which the system call is made to fail. Two cases share the Write
        // step with different errors, so the message must pass on the actual reason and not a
        // fixed text for the step.
        platform::testing::FileStep step;
        int error;
    } cases[] = {
        {platform::testing::FileStep::OpenOutput, EACCES},
        {platform::testing::FileStep::Write, ENOSPC},
        {platform::testing::FileStep::Write, EFBIG},  // a file-size limit, met like a full disk
        {platform::testing::FileStep::Sync, EIO},
        {platform::testing::FileStep::Rename, EBUSY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::strerror(c.error));
        TempDrive drive;
        const std::string before = storedFile(10, 20, 30);
        TempDrive::Write(drive.Settings(), before);
        frmConfig& dialog = openDialog();
        replaceText(dialog, 1, "changed");
        ClearFileFaults();
        // Set after the test has written its file and the dialog has opened, so the fault meets
        // the save and not the preparation.
        FailFileStep(c.step, c.error);
        Click(dialog.cmdOK);
        // Cleared before the file is read back and before the second OK, which has to go through.
        ClearFileFaults();
        EXPECT_NE(LastMessage().find("c:\\Windows\\Control.ini"), std::string::npos) << LastMessage();
        EXPECT_NE(LastMessage().find(std::strerror(c.error)), std::string::npos) << LastMessage();
        EXPECT_FALSE(ProgramEnded());
        EXPECT_TRUE(UntrappedError().empty()) << UntrappedError();
        EXPECT_EQ(LoadedForm<frmConfig>(), &dialog);
        EXPECT_EQ(TempDrive::Read(drive.Settings()), before);
        EXPECT_FALSE(tempFileLeft(drive));
        // Nothing is typed again: the dialog must have kept the edit through the failed save, or
        // "changed" would be missing from the file below.
        Click(dialog.cmdOK);
        EXPECT_TRUE(ProgramEnded());
        EXPECT_NE(TempDrive::Read(drive.Settings()).find("\r\nStored 0\r\nchanged\r\nStored 2\r\n"), std::string::npos);
    }
}

// A text box never holds a line break: a pasted one becomes one blank.
TEST(ConfigDialog, PastedLineBreaksBecomeBlanks) {
    // CR LF counts as one break and gives one blank, while LF CR is two breaks and gives two. A
    // break at the end leaves its blank as well, and the paragraph separator U+2029 is treated
    // like the others. A break that got through would push the block's later lines down, and
    // reader and writer find these by counting.
    const struct {
        std::string pasted;
        std::string held;
    } cases[] = {
        {"two\r\nlines", "two lines"},
        {"a\nb\rc", "a b c"},
        {"ends with a break\r\n", "ends with a break "},
        {"\r\n\r\n", "  "},
        {"\n\r", "  "},
        {"para\xE2\x80\xA9graph", "para graph"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.held);
        TempDrive drive;
        frmConfig& dialog = openDialog();
        SelectAllText(dialog.txtText(4));
        PasteText(dialog.txtText(4), c.pasted);
        EXPECT_EQ(dialog.txtText(4).Text(), c.held);
        Click(dialog.cmdOK);
        ASSERT_TRUE(ProgramEnded());
        // Without a settings file the other boxes hold the defaults, so box 4 must appear as a
        // single line between defaults 3 and 5.
        const std::string around = "\r\nFor a free game to play, visit\r\n" + c.held + "\r\nFor Motocross visit\r\n";
        EXPECT_NE(TempDrive::Read(drive.Settings()).find(around), std::string::npos);
    }
}

// A block that is there but cannot be read: once the dialog is shown it says
// where and why, and that OK will replace it with the defaults it shows;
// Cancel leaves the file as it is, OK replaces the block and nothing else.
TEST(ConfigDialog, DamagedBlockIsToldOnceAndCancelKeepsIt) {
    const std::string cut = kOtherSections + kHeader + "\r\n" + crlf({"Stored 0", "Stored 1", "Stored 2"});
    // 40000 is above 32767, the largest 16-bit number, so the block cannot be read, although it
    // has all its lines.
    const std::string overflow = kOtherSections + block(kStoredTexts, 10, 40000, 30) + kAfterBlock;
    const struct {
        const char* name;
        std::string file;
        std::vector<std::string> said;  // parts of the message
    } cases[] = {
        {"cut short", cut, {"the file ends at line 6, after 3 of the block's 10 lines (the block starts at line 3)"}},
        {"a number beyond 16 bits", overflow, {"line 12 (the green maximum) holds \"40000\"", "beyond -32768 to 32767"}},
    };
    for (const auto& c : cases) {
        for (const bool ok : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (ok ? ", OK" : ", Cancel"));
            TempDrive drive;
            TempDrive::Write(drive.Settings(), c.file);
            frmConfig& dialog = openDialog();
            // Taken before anything else shows a message, because LastMessage gives the latest one
            // and a later box would hide it.
            const std::string message = LastMessage();
            for (const auto& part : c.said) EXPECT_NE(message.find(part), std::string::npos) << message;
            EXPECT_NE(message.find("c:\\Windows\\Control.ini could not be read"), std::string::npos) << message;
            EXPECT_NE(message.find("OK will replace the stored settings"), std::string::npos) << message;
            EXPECT_NE(message.find("Cancel leaves the file as it is"), std::string::npos) << message;
            // The cut block does hold a readable first line, "Stored 0", yet the dialog must show
            // the defaults and not a mixture of both.
            EXPECT_EQ(dialog.txtText(0).Text(), kDefaults[0]);
            // Said once: showing it again says nothing more.
            MsgBox("an earlier message", "test");
            dialog.TellUnreadBlock();
            EXPECT_EQ(LastMessage(), "an earlier message");
            if (!ok) {
                Click(dialog.cmdCancel);
                EXPECT_TRUE(ProgramEnded());
                EXPECT_EQ(TempDrive::Read(drive.Settings()), c.file);
                continue;
            }
            Click(dialog.cmdOK);
            EXPECT_TRUE(ProgramEnded());
            const std::string after = TempDrive::Read(drive.Settings());
            // rfind with position 0 can match only at the very start, so this asks whether the
            // file begins with the untouched sections, the header and the first default line.
            EXPECT_EQ(after.rfind(kOtherSections + kHeader + "\r\n" + kDefaults[0] + "\r\n", 0), 0u) << after;
        }
    }
    {
        SCOPED_TRACE("a sound block, or none, is not told about");
        for (const std::string& file : {storedFile(1, 2, 3), kOtherSections}) {
            TempDrive drive;
            TempDrive::Write(drive.Settings(), file);
            // A planted message makes silence visible: if opening the dialog says nothing, it is
            // still the last one.
            MsgBox("an earlier message", "test");
            openDialog();
            EXPECT_EQ(LastMessage(), "an earlier message");
            // No button was pressed in this pass, so the program is still running and has to be
            // reset before the next file is tried.
            ResetProgram();
        }
    }
}

// The new file is in place but its folder could not be synced: the dialog
// says the save may not be durable, and closes as after any save.
TEST(ConfigDialog, SaveThatMayNotBeDurableIsSaidSo) {
    TempDrive drive;
    TempDrive::Write(drive.Settings(), storedFile(10, 20, 30));
    frmConfig& dialog = openDialog();
    replaceText(dialog, 1, "changed");
    // This step comes after the new file has taken the old one's place, so WriteSettings returns
    // false here instead of raising. That is why the dialog closes and the file holds the change,
    // unlike after the failures tested above.
    FailFileStep(FileStep::SyncFolder, EIO);
    Click(dialog.cmdOK);
    ClearFileFaults();
    EXPECT_NE(LastMessage().find("The settings were saved"), std::string::npos) << LastMessage();
    EXPECT_NE(LastMessage().find("may not be durable"), std::string::npos) << LastMessage();
    EXPECT_TRUE(ProgramEnded());
    EXPECT_NE(TempDrive::Read(drive.Settings()).find("\r\nStored 0\r\nchanged\r\nStored 2\r\n"), std::string::npos);
    EXPECT_FALSE(tempFileLeft(drive));
}
