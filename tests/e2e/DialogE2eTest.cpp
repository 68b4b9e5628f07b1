// The settings dialog ("/c") as a user meets it, on a real X server with a
// window manager: keys and clicks from xdotool, the close box through wmctrl,
// the swatch read off screenshots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/e2e/Desktop.h"

using namespace e2e;

namespace {

// Places in the dialog's client area, in pixels at 15 twips a pixel.
struct Point {
    int x, y;
};
constexpr Point kOk{328, 28};
constexpr Point kCancel{328, 60};
constexpr Point kSwatch{228, 148};
constexpr int kBarLeft = 176, kBarWidth = 105, kBarHeight = 17;
constexpr int barTop(int bar) { return 40 + 40 * bar; }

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
    explicit Dialog(const Drive& drive) : program("Quorvane", {"/c"}, drive.Env()) {
        window = WaitForWindow(program.Pid(), "Quorvane Setup", 10);
        if (!window.empty()) place = WindowGeometry(window);
        Pause(0.3);  // let the window manager give it the focus
    }
    void ClickAt(Point p) { Click(place.x + p.x, place.y + p.y); }
    std::uint32_t Swatch() {
        Pause(0.2);
        const Image shot = Screenshot();
        return shot.Pixel(place.x + kSwatch.x, place.y + kSwatch.y);
    }
    Program program;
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
    // Centred on the 1024 x 768 screen.
    EXPECT_LE(std::abs(dialog.place.x + dialog.place.width / 2 - 512), 8) << dialog.place.x;
    EXPECT_LE(std::abs(dialog.place.y + dialog.place.height / 2 - 384), 16) << dialog.place.y;
    const auto frame = FrameExtents(dialog.window);
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_GT(frame[2], 0) << "a sizable window has a title bar";

    Pause(0.3);
    const Image shot = Screenshot();
    const Geometry& g = dialog.place;
    const auto extents = frame;
    // The dialog with its frame, for a person to look at.
    Image window;
    window.width = g.width + extents[0] + extents[1];
    window.height = g.height + extents[2] + extents[3];
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x)
            window.rgb.push_back(shot.Pixel(g.x - extents[0] + x, g.y - extents[2] + y));
    window.SavePng(ShotPath("dialog.png"));
    EXPECT_EQ(shot.Pixel(g.x + kSwatch.x, g.y + kSwatch.y), 0xFF7D50u) << "the swatch shows 255, 125, 80";

    // Typing goes to the first line: it replaces it once all is selected.
    Key(dialog.window, "ctrl+a");
    TypeText(dialog.window, "Typed");
    dialog.ClickAt(kOk);
    EXPECT_EQ(dialog.program.Wait(10), 0);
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
    dialog.ClickAt(kOk);
    EXPECT_EQ(dialog.program.Wait(10), 0);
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
        dialog.ClickAt({kBarLeft + kBarWidth - 30, barTop(0) + kBarHeight / 2});
        if (std::string(how) == "Cancel") dialog.ClickAt(kCancel);
        else if (std::string(how) == "close box") CloseWindow(dialog.window);
        else Key(dialog.window, "alt+F4");
        EXPECT_EQ(dialog.program.Wait(10), 0);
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
    Pause(0.5);
    EXPECT_TRUE(dialog.program.Running());
    EXPECT_EQ(ReadFile(drive.Settings()), drive.before);
    CloseWindow(dialog.window);
    EXPECT_EQ(dialog.program.Wait(10), 0);
}

// A click in a bar's track, on an arrow, or a drag of its thumb recolours the
// swatch; during the drag too.
TEST(DialogE2e, MovingABarRecoloursTheSwatch) {
    Drive drive(255, 255, 255);
    Dialog dialog(drive);
    ASSERT_FALSE(dialog.window.empty());
    EXPECT_EQ(dialog.Swatch(), 0xFFFFFFu);

    // Red: a click in the track left of the thumb, which stands at the right end.
    dialog.ClickAt({kBarLeft + 30, barTop(0) + kBarHeight / 2});
    EXPECT_EQ(dialog.Swatch(), 0xE1FFFFu) << "red 225";
    // Green: the left arrow.
    dialog.ClickAt({kBarLeft + 4, barTop(1) + kBarHeight / 2});
    EXPECT_EQ(dialog.Swatch(), 0xE1FEFFu) << "green 254";

    // Blue: the thumb, found on the screen as the lightest part of the bar's middle row.
    const Image shot = Screenshot();
    const int row = dialog.place.y + barTop(2) + kBarHeight / 2;
    int thumbLeft = -1, thumbRight = -1;
    for (int x = kBarLeft + kBarWidth / 3; x < kBarLeft + kBarWidth - 14; ++x) {
        const auto p = shot.Pixel(dialog.place.x + x, row);
        const bool light = Image::Green(p) >= 0xF4;
        if (light && thumbLeft < 0) thumbLeft = x;
        if (light) thumbRight = x;
    }
    ASSERT_GT(thumbRight - thumbLeft, 5) << "no thumb found";
    const int grabX = dialog.place.x + (thumbLeft + thumbRight) / 2;
    MoveMouse(grabX, row);
    Sh("xdotool mousedown 1");
    MoveMouse(grabX - 10, row);
    MoveMouse(grabX - 20, row);
    const std::uint32_t dragging = dialog.Swatch();
    EXPECT_EQ(dragging >> 8, 0xE1FEu) << "red and green stay";
    EXPECT_LT(Image::Blue(dragging), 0xD0) << "blue follows the thumb before it is let go";
    Sh("xdotool mouseup 1");
    EXPECT_EQ(dialog.Swatch(), dragging);

    dialog.ClickAt(kOk);
    EXPECT_EQ(dialog.program.Wait(10), 0);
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
    dialog.ClickAt(kOk);
    std::string message;
    for (int i = 0; i < 100 && message.empty(); ++i, Pause(0.05))
        for (const auto& window : WindowsOf(dialog.program.Pid()))
            if (window != dialog.window && WindowTitle(window) == "Quorvane Setup") message = window;
    ASSERT_FALSE(message.empty()) << "no message box";
    EXPECT_TRUE(dialog.program.Running());
    EXPECT_EQ(ReadFile(drive.Settings()), drive.before);
    Key(message, "Return");  // its OK button
    Pause(0.5);
    EXPECT_TRUE(dialog.program.Running()) << "the dialog stays open after a failed save";
    const auto windows = WindowsOf(dialog.program.Pid());
    EXPECT_EQ(windows, std::vector<std::string>{dialog.window});
    dialog.ClickAt(kCancel);
    EXPECT_EQ(dialog.program.Wait(10), 0);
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
    for (int i = 0; i < 200 && message.empty(); ++i, Pause(0.05)) {
        for (const auto& window : WindowsOf(program.Pid())) {
            if (WindowTitle(window) != "Quorvane Setup") continue;
            const Geometry g = WindowGeometry(window);
            if (g.width == 366 && g.height == 168) dialog = window;
            else message = window;
        }
    }
    ASSERT_FALSE(dialog.empty()) << "no dialog";
    ASSERT_FALSE(message.empty()) << "no message over the dialog";
    EXPECT_TRUE(WindowGeometry(dialog).viewable);
    EXPECT_TRUE(WindowGeometry(message).viewable);
    Pause(0.5);
    Screenshot().SavePng(ShotPath("dialog-damaged-block.png"));
    Key(message, "Return");
    Pause(0.5);
    EXPECT_EQ(WindowsOf(program.Pid()), std::vector<std::string>{dialog}) << "the message is said once";
    const Geometry place = WindowGeometry(dialog);
    Click(place.x + kCancel.x, place.y + kCancel.y);
    EXPECT_EQ(program.Wait(10), 0);
    EXPECT_EQ(ReadFile(drive.Settings()), drive.before);
    EXPECT_FALSE(drive.TemporaryFileLeft());
}
