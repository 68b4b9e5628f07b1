// The settings dialog ("/c") as a user meets it, on a real X server with a
// window manager: keys and clicks from xdotool, the close box through wmctrl,
// the swatch read off screenshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <utility>

#include "tests/e2e/Desktop.h"

using namespace e2e;

namespace {

// The dialog's controls where its form lays them out (in pixels on its
// client area), found by name.
const FormLayout& layout() {
    static const FormLayout places = FormLayout::Of("frmConfig");
    return places;
}
Rect controlAt(const std::string& control) {
    const auto found = layout().Find(control);
    if (!found) ADD_FAILURE() << "the dialog has no control " << control << ": " << layout().Problem();
    return found.value_or(Rect{});
}
Rect bar(int index) { return controlAt("ColBar(" + std::to_string(index) + ")"); }
// A point on a bar's middle row, `x` pixels from its left end.
Rect barPoint(int index, int x) {
    const Rect b = bar(index);
    return {b.left + x, b.top + b.height / 2, 1, 1};
}
// How far in from a bar's end its arrow is clicked.
constexpr int kArrowInset = 4;

const std::string kHead = "[Desktop]\r\nWallpaper=(None)\r\n";
const std::string kTail = "\r\n[Other Saver]\r\nSpeed=3\r\n";

std::string block(const std::string& firstLine, int red, int green, int blue) {
    std::string out = "[Screen Saver.OdrelCredits]\r\n" + firstLine + "\r\n";
    for (int i = 1; i < 7; ++i) out += "Stored " + std::to_string(i) + "\r\n";
    return out + std::to_string(red) + "\r\n" + std::to_string(green) + "\r\n" + std::to_string(blue) + "\r\n";
}

// A drive whose settings file holds other sections and a block.
struct Drive {
    explicit Drive(int red = 10, int green = 20, int blue = 30) {
        Sh("mkdir -p " + root + "/Windows");
        WriteFile(Settings(), before = kHead + block("Stored 0", red, green, blue) + kTail);
    }
    std::string Settings() const { return root + "/Windows/Control.ini"; }
    // Whether a save left a temporary file ("ControlTemp.tmp" or a writer's own "ControlTemp.tmp.*").
    bool TemporaryFileLeft() const {
        for (const auto& entry : std::filesystem::directory_iterator(root + "/Windows"))
            if (entry.path().filename().string().rfind("ControlTemp.tmp", 0) == 0) return true;
        return false;
    }
    std::map<std::string, std::string> Env() const { return {{"QUORVANE_DRIVE_C", root}}; }
    std::string root = MakeTempDir();
    std::string before;
};

struct Dialog {
    // Starts the dialog on the drive.
    explicit Dialog(const Drive& drive)
        : own(std::make_unique<Program>("Quorvane", std::vector<std::string>{"/c"}, drive.Env())), program(*own) {
        window = WaitForWindow(program.Pid(), "Quorvane Setup", 30);
        if (window.empty()) return;
        place = WindowGeometry(window);
        // The window manager gives it the focus a moment after mapping it.
        EXPECT_TRUE(WaitFor(30, "the dialog to have the focus", [&] { return HasFocus(window); }));
    }
    // The dialog of a program the test started itself, in its window.
    Dialog(Program& running, const std::string& shown) : program(running), window(shown), place(WindowGeometry(shown)) {}
    void ClickAt(const Rect& control) { ClickControl(place, control); }
    std::uint32_t SwatchNow() const {
        const Rect swatch = controlAt("lblColor");
        const Image shot = GrabScreen(place.x + swatch.CentreX(), place.y + swatch.CentreY(), 1, 1);
        return shot.width == 1 ? shot.rgb[0] : 0xFFFFFFFFu;
    }
    // The swatch's colour once it shows one that `wanted` accepts, or what it
    // showed at the deadline.
    template <class Accept>
    std::uint32_t SwatchOnceIt(Accept wanted, const std::string& what) {
        std::uint32_t seen = 0;
        const auto shown = WaitFor(30, "the swatch to show " + what, [&] { return wanted(seen = SwatchNow()); },
                                   [&] { return hex(seen); });
        EXPECT_TRUE(shown);
        return seen;
    }
    std::uint32_t Swatch(std::uint32_t expected) {
        return SwatchOnceIt([&](std::uint32_t p) { return p == expected; }, hex(expected));
    }
    // Proof that the dialog has taken every key and click sent before: a
    // click on the blue bar's left arrow, and the swatch showing one less
    // blue (the program takes input in the order it came, and a dialog
    // behind a message box takes none).
    ::testing::AssertionResult TakesInput() {
        const std::uint32_t before = SwatchNow();
        ClickAt(barPoint(2, kArrowInset));
        std::uint32_t seen = before;
        return WaitFor(30, "the swatch to go from " + hex(before) + " to one less blue",
                       [&] { return (seen = SwatchNow()) == before - 1; }, [&] { return hex(seen); });
    }
    static std::string hex(std::uint32_t p) {
        char text[16];
        std::snprintf(text, sizeof text, "%06x", p);
        return text;
    }
    std::unique_ptr<Program> own;
    Program& program;
    std::string window;
    Geometry place;
};

}  // namespace

TEST(DialogE2e, OpensCentredWithTheStoredColourAndFocusInTheFirstLine) {
    Drive drive(255, 125, 80);
    Dialog dialog(drive);
    ASSERT_FALSE(dialog.window.empty()) << "no window titled \"Quorvane Setup\"";
    EXPECT_TRUE(dialog.place.viewable);
    EXPECT_EQ(dialog.place.width, 366);
    EXPECT_EQ(dialog.place.height, 168);
    const auto frame = FrameExtents(dialog.window);
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_GT(frame[2], 0) << "a sizable window has a title bar";
    // The whole window, frame included, centred on the 1024 x 768 screen.
    const int wholeWidth = frame[0] + dialog.place.width + frame[1];
    const int wholeHeight = frame[2] + dialog.place.height + frame[3];
    EXPECT_LE(std::abs(2 * (dialog.place.x - frame[0]) + wholeWidth - 1024), 1) << dialog.place.x;
    EXPECT_LE(std::abs(2 * (dialog.place.y - frame[2]) + wholeHeight - 768), 1) << dialog.place.y;

    // Painted once the swatch shows a colour.
    dialog.SwatchOnceIt([](std::uint32_t p) { return p != 0 && p != 0xFFFFFFFFu && p != 0x808080u; }, "a colour");
    const Image shot = Screenshot();
    const Geometry& g = dialog.place;
    const auto extents = frame;
    // The dialog with its frame, for a person to look at.
    Crop(shot, g.x - extents[0], g.y - extents[2], g.width + extents[0] + extents[1],
         g.height + extents[2] + extents[3])
        .SavePng(ShotPath("dialog.png"));
    const Rect swatch = controlAt("lblColor");
    EXPECT_EQ(shot.Pixel(g.x + swatch.CentreX(), g.y + swatch.CentreY()), 0xFF7D50u) << "the swatch shows 255, 125, 80";

    // Typing goes to the first line: it replaces it once all is selected.
    Key(dialog.window, "ctrl+a");
    TypeText(dialog.window, "Typed");
    dialog.ClickAt(controlAt("cmdOK"));
    EXPECT_EQ(dialog.program.Wait(30), 0);
    EXPECT_EQ(ReadFile(drive.Settings()), kHead + block("Typed", 255, 125, 80) + kTail);
}

// With no settings file, OK makes one: an empty line, the block, an empty line.
TEST(DialogE2e, OkWithoutASettingsFileMakesOne) {
    Drive drive;
    Sh("rm -f " + drive.Settings());
    Dialog dialog(drive);
    ASSERT_FALSE(dialog.window.empty());
    Key(dialog.window, "ctrl+a");
    TypeText(dialog.window, "A new first line, typed");
    dialog.ClickAt(controlAt("cmdOK"));
    EXPECT_EQ(dialog.program.Wait(30), 0);
    EXPECT_EQ(ReadFile(drive.Settings()),
              "\r\n[Screen Saver.OdrelCredits]\r\nA new first line, typed\r\nQuorvane\r\nScreen Saver\r\n"
              "For a free game to play, visit\r\nwww.odrel-games.example\r\nFor Motocross visit\r\n"
              "www.motocross-track.example\r\n255\r\n125\r\n80\r\n\r\n");
    EXPECT_FALSE(drive.TemporaryFileLeft());
}

// Cancel, the close box and Alt+F4 store nothing, whatever was edited, and
// end the program.
TEST(DialogE2e, CancelCloseBoxAndAltF4StoreNothing) {
    for (const char* how : {"Cancel", "close box", "Alt+F4"}) {
        SCOPED_TRACE(how);
        Drive drive;
        Dialog dialog(drive);
        ASSERT_FALSE(dialog.window.empty());
        TypeText(dialog.window, " edited");
        dialog.ClickAt(barPoint(0, bar(0).width - 30));
        if (std::string(how) == "Cancel") dialog.ClickAt(controlAt("cmdCancel"));
        else if (std::string(how) == "close box") CloseWindow(dialog.window);
        else Key(dialog.window, "alt+F4");
        EXPECT_EQ(dialog.program.Wait(30), 0);
        EXPECT_EQ(ReadFile(drive.Settings()), drive.before);
        EXPECT_FALSE(drive.TemporaryFileLeft());
    }
}

TEST(DialogE2e, EnterAndEscapeCloseNothing) {
    Drive drive;
    Dialog dialog(drive);
    ASSERT_FALSE(dialog.window.empty());
    Key(dialog.window, "Return");
    Key(dialog.window, "Escape");
    Key(dialog.window, "Tab Tab Tab Tab Tab Tab Tab Return");  // on OK
    Key(dialog.window, "Tab Escape");                          // on Cancel
    EXPECT_TRUE(dialog.TakesInput()) << "after the keys";
    EXPECT_TRUE(dialog.program.Running());
    EXPECT_EQ(ReadFile(drive.Settings()), drive.before);
    CloseWindow(dialog.window);
    EXPECT_EQ(dialog.program.Wait(30), 0);
}

// A click in a bar's track, on an arrow, or a drag of its thumb recolours the
// swatch; during the drag too.
TEST(DialogE2e, MovingABarRecoloursTheSwatch) {
    Drive drive(255, 255, 255);
    Dialog dialog(drive);
    ASSERT_FALSE(dialog.window.empty());
    EXPECT_EQ(dialog.Swatch(0xFFFFFF), 0xFFFFFFu);

    // Red: a click in the track left of the thumb, which stands at the right end.
    dialog.ClickAt(barPoint(0, 30));
    EXPECT_EQ(dialog.Swatch(0xE1FFFF), 0xE1FFFFu) << "red 225";
    // Green: the left arrow.
    dialog.ClickAt(barPoint(1, kArrowInset));
    EXPECT_EQ(dialog.Swatch(0xE1FEFF), 0xE1FEFFu) << "green 254";

    // Blue: the thumb, found on the screen as the lightest part of the bar's middle row.
    const Rect blue = bar(2);
    const int row = dialog.place.y + blue.CentreY();
    const auto thumbOf = [&](const Image& shot) {
        int thumbLeft = -1, thumbRight = -1;
        for (int x = blue.left + blue.width / 3; x < blue.left + blue.width - 14; ++x) {
            const auto p = shot.Pixel(dialog.place.x + x, row);
            const bool light = Image::Green(p) >= 0xF4;
            if (light && thumbLeft < 0) thumbLeft = x;
            if (light) thumbRight = x;
        }
        return std::pair{thumbLeft, thumbRight};
    };
    const auto [thumbLeft, thumbRight] = thumbOf(Screenshot());
    ASSERT_GT(thumbRight - thumbLeft, 5) << "no thumb found";
    const int grabX = dialog.place.x + (thumbLeft + thumbRight) / 2;
    MoveMouse(grabX, row);
    Sh("xdotool mousedown 1");
    MoveMouse(grabX - 10, row);
    MoveMouse(grabX - 20, row);
    // The thumb follows the pointer; the swatch is drawn with it.
    const Rect swatch = controlAt("lblColor");
    std::uint32_t dragging = 0;
    int thumbAt = -1;
    EXPECT_TRUE(WaitFor(30, "the thumb under the pointer", [&] {
        const Image shot = Screenshot();
        const auto [left, right] = thumbOf(shot);
        thumbAt = dialog.place.x + (left + right) / 2;
        dragging = shot.Pixel(dialog.place.x + swatch.CentreX(), dialog.place.y + swatch.CentreY());
        return std::abs(thumbAt - (grabX - 20)) <= 1;
    }, [&] { return "the thumb's middle at x = " + std::to_string(thumbAt) + ", the swatch " + Dialog::hex(dragging); }));
    EXPECT_EQ(dragging >> 8, 0xE1FEu) << "red and green stay";
    EXPECT_LT(Image::Blue(dragging), 0xD0) << "blue follows the thumb before it is let go";
    Sh("xdotool mouseup 1");
    // Letting go changes nothing: the green bar's right arrow, clicked after
    // it, shows its change on a swatch that otherwise stayed.
    dialog.ClickAt(barPoint(1, bar(1).width - kArrowInset));
    EXPECT_EQ(dialog.Swatch(dragging | 0x00FF00), dragging | 0x00FF00) << "after letting go";
    dialog.ClickAt(barPoint(1, kArrowInset));
    EXPECT_EQ(dialog.Swatch(dragging), dragging);

    dialog.ClickAt(controlAt("cmdOK"));
    EXPECT_EQ(dialog.program.Wait(30), 0);
    const std::string stored = ReadFile(drive.Settings());
    EXPECT_EQ(stored, kHead + block("Stored 0", 225, 254, Image::Blue(dragging)) + kTail);
}

// A save that cannot be made (a folder stands at the temporary file's path)
// is told in a message box; the dialog stays open and the file as it was.
// A UTF-16 settings file (as a Windows editor may leave it) cannot take the
// block in its 8-bit lines: the save is refused and the file stays as it is.
TEST(DialogE2e, FailingSaveShowsAMessageAndKeepsTheDialogOpen) {
    Drive drive;
    drive.before = std::string("\xFF\xFE[\0D\0e\0s\0k\0t\0o\0p\0]\0\r\0\n\0", 24);
    WriteFile(drive.Settings(), drive.before);
    Dialog dialog(drive);
    ASSERT_FALSE(dialog.window.empty());
    TypeText(dialog.window, " edited");
    dialog.ClickAt(controlAt("cmdOK"));
    std::string message;
    ASSERT_TRUE(WaitFor(30, "a message box", [&] {
        for (const auto& window : WindowsOf(dialog.program.Pid()))
            if (window != dialog.window && WindowTitle(window) == "Quorvane Setup") message = window;
        return !message.empty();
    }, [&] { return dialog.program.Describe(); }));
    EXPECT_TRUE(dialog.program.Running());
    EXPECT_EQ(ReadFile(drive.Settings()), drive.before);
    Key(message, "Return");  // its OK button
    std::vector<std::string> windows;
    EXPECT_TRUE(WaitFor(30, "the message box to go", [&] {
        return (windows = WindowsOf(dialog.program.Pid())) == std::vector<std::string>{dialog.window};
    }, [&] { return std::to_string(windows.size()) + " windows, " + dialog.program.Describe(); }));
    EXPECT_TRUE(dialog.TakesInput()) << "after the message box";
    EXPECT_TRUE(dialog.program.Running()) << "the dialog stays open after a failed save";
    EXPECT_EQ(WindowsOf(dialog.program.Pid()), std::vector<std::string>{dialog.window});
    dialog.ClickAt(controlAt("cmdCancel"));
    EXPECT_EQ(dialog.program.Wait(30), 0);
    EXPECT_EQ(ReadFile(drive.Settings()), drive.before);
}

// A stored block cut short: the dialog opens with the defaults and, over it,
// a message that says where the block could not be read and what OK and
// Cancel will do. Cancel then leaves the file as it was.
TEST(DialogE2e, DamagedBlockIsToldOverTheShownDialog) {
    Drive drive;
    drive.before = kHead + "[Screen Saver.OdrelCredits]\r\nStored 0\r\nStored 1\r\n";
    WriteFile(drive.Settings(), drive.before);
    Program program("Quorvane", {"/c"}, drive.Env());
    std::string dialog, message;
    WaitFor(30, "the dialog and a message over it", [&] {
        for (const auto& window : WindowsOf(program.Pid())) {
            if (WindowTitle(window) != "Quorvane Setup") continue;
            const Geometry g = WindowGeometry(window);
            if (g.width == 366 && g.height == 168) dialog = window;
            else message = window;
        }
        return !message.empty() && !dialog.empty();
    });
    ASSERT_FALSE(dialog.empty()) << "no dialog";
    ASSERT_FALSE(message.empty()) << "no message over the dialog";
    const Geometry box = WindowGeometry(message);
    EXPECT_TRUE(WindowGeometry(dialog).viewable);
    EXPECT_TRUE(box.viewable);
    // For a person to look at, once the message's text is drawn (dark pixels
    // in its box).
    Image shot;
    EXPECT_TRUE(WaitFor(30, "the message's text", [&] {
        shot = Screenshot();
        const Image part = Crop(shot, box.x, box.y, box.width, box.height);
        return std::count_if(part.rgb.begin(), part.rgb.end(),
                             [](std::uint32_t p) { return Image::Green(p) < 0x40; }) > 50;
    }));
    shot.SavePng(ShotPath("dialog-damaged-block.png"));
    Key(message, "Return");
    std::vector<std::string> windows;
    EXPECT_TRUE(WaitFor(30, "the message box to go", [&] {
        return (windows = WindowsOf(program.Pid())) == std::vector<std::string>{dialog};
    }, [&] { return std::to_string(windows.size()) + " windows"; }));
    // Said once: no second box comes (a box would keep the dialog from taking input).
    Dialog shown(program, dialog);
    EXPECT_TRUE(shown.TakesInput()) << "after the message box";
    EXPECT_EQ(WindowsOf(program.Pid()), std::vector<std::string>{dialog}) << "the message is said once";
    shown.ClickAt(controlAt("cmdCancel"));
    EXPECT_EQ(program.Wait(30), 0);
    EXPECT_EQ(ReadFile(drive.Settings()), drive.before);
    EXPECT_FALSE(drive.TemporaryFileLeft());
}
