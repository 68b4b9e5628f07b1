// Quorvane.scr /c under Wine: the settings dialog and the real settings
// file of the prefix, c:\windows\Control.ini.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>

#include "tests/e2e/Desktop.h"
#include "tests/wine/Wine.h"

using namespace e2e;

namespace {

const std::string kTitle = "Quorvane Setup";

// Places in the dialog's client area, in pixels at 15 twips a pixel.
struct Point {
    int x, y;
};
constexpr Point kOk{328, 28};
constexpr Point kCancel{328, 60};

const std::string kHead = "[Desktop]\r\nWallpaper=(None)\r\n";
const std::string kTail = "\r\n[Other Saver]\r\nSpeed=3\r\n";

std::string block(const std::string& firstLine, int red, int green, int blue) {
    std::string out = "[Screen Saver.OdrelCredits]\r\n" + firstLine + "\r\n";
    for (int i = 1; i < 7; ++i) out += "Stored " + std::to_string(i) + "\r\n";
    return out + std::to_string(red) + "\r\n" + std::to_string(green) + "\r\n" + std::to_string(blue) + "\r\n";
}

std::string settingsFolder() { return std::filesystem::path(wine::SettingsFile()).parent_path().string(); }

// Whether a save left a temporary file of its own beside the settings file.
bool temporaryFileLeft() {
    for (const auto& entry : std::filesystem::directory_iterator(settingsFolder())) {
        std::string name = entry.path().filename().string();
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name.rfind("controltemp.tmp", 0) == 0) return true;
    }
    return false;
}

constexpr Point kSwatch{228, 148};

struct Dialog {
    Dialog() : program("Quorvane.scr", {"/c"}) {
        window = wine::WaitForWindow(program, kTitle, 60);
        if (!window.empty()) place = WindowGeometry(window);
    }
    void ClickAt(Point p) const {
        Activate(window);
        Click(place.x + p.x, place.y + p.y);
    }
    // The swatch's colour once it is `colour`, or as it is after 30 s (the
    // window may show before it is painted).
    std::uint32_t SwatchOnceItIs(std::uint32_t colour) const {
        std::uint32_t seen = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        do {
            seen = GrabScreen(place.x + kSwatch.x, place.y + kSwatch.y, 1, 1).rgb.at(0);
        } while (seen != colour && std::chrono::steady_clock::now() < deadline);
        return seen;
    }
    // Replaces the first line (it has the focus when the dialog opens).
    void TypeFirstLine(const std::string& text) const {
        Key(window, "End shift+Home");
        TypeText(window, text);
    }
    wine::Program program;
    std::string window;
    Geometry place;
};

}  // namespace

// With no settings file the dialog shows the defaults (seen on the
// screenshot; OK stores them as they stand).
TEST(DialogWine, ShowsTheDefaultsAndOkStoresThem) {
    std::filesystem::remove(wine::SettingsFile());
    Dialog dialog;
    ASSERT_FALSE(dialog.window.empty()) << "no window titled \"" << kTitle << "\"";
    EXPECT_EQ(dialog.place.width, 366);
    EXPECT_EQ(dialog.place.height, 168);
    // Centred on the 1024 x 768 screen, frame and all. The frame Windows
    // places the window by is the size Wine gives a Windows frame, not quite
    // the one the window manager draws: a few pixels off are allowed.
    const auto frame = FrameExtents(dialog.window);
    ASSERT_EQ(frame.size(), 4u);
    EXPECT_LE(std::abs(2 * (dialog.place.x - frame[0]) + frame[0] + dialog.place.width + frame[1] - 1024), 8);
    EXPECT_LE(std::abs(2 * (dialog.place.y - frame[2]) + frame[2] + dialog.place.height + frame[3] - 768), 8);
    // The swatch shows the default colour 255, 125, 80.
    EXPECT_EQ(dialog.SwatchOnceItIs(0xFF7D50), 0xFF7D50u);
    const Image shot = Screenshot();
    Image window;
    window.width = dialog.place.width + frame[0] + frame[1];
    window.height = dialog.place.height + frame[2] + frame[3];
    for (int y = 0; y < window.height; ++y)
        for (int x = 0; x < window.width; ++x)
            window.rgb.push_back(shot.Pixel(dialog.place.x - frame[0] + x, dialog.place.y - frame[2] + y));
    window.SavePng(ShotPath("wine-dialog.png"));

    dialog.ClickAt(kOk);
    EXPECT_EQ(dialog.program.Wait(60), 0);
    EXPECT_EQ(ReadFile(wine::SettingsFile()),
              "\r\n[Screen Saver.OdrelCredits]\r\nOdrel\r\nQuorvane\r\nScreen Saver\r\n"
              "For a free game to play, visit\r\nwww.odrel-games.example\r\nFor Motocross visit\r\n"
              "www.motocross-track.example\r\n255\r\n125\r\n80\r\n\r\n");
    EXPECT_FALSE(temporaryFileLeft());
}

// A worked example: the stored block is shown, a typed first line is saved
// byte for byte in its place, every other line of the file kept.
TEST(DialogWine, OkSavesTheEditedBlockInPlace) {
    WriteFile(wine::SettingsFile(), kHead + block("Stored 0", 10, 20, 30) + kTail);
    Dialog dialog;
    ASSERT_FALSE(dialog.window.empty());
    EXPECT_EQ(dialog.SwatchOnceItIs(0x0A141E), 0x0A141Eu) << "the stored colour";
    dialog.TypeFirstLine("Typed under Wine");
    dialog.ClickAt(kOk);
    EXPECT_EQ(dialog.program.Wait(60), 0);
    EXPECT_EQ(ReadFile(wine::SettingsFile()), kHead + block("Typed under Wine", 10, 20, 30) + kTail);
    EXPECT_FALSE(temporaryFileLeft());
}

// What a save leaves of the settings file's Unix mode. Wine shows a Windows
// program the mode only as an access list made up from it, which the save
// does not copy (it is no list of the file's own; copied, it made the file
// 0775), so the new file gets what Wine gives every new file, the mode of
// the umask: a 0644 file stays 0644, and no file becomes executable or
// writable by others. (A 0600 or 0640 file becomes 0644: no Win32 call gives
// a new file a mode of Wine's that no access list maps to.)
TEST(DialogWine, ASaveMakesNoFileExecutableOrWritableByOthers) {
    const mode_t umask_now = ::umask(0);
    ::umask(umask_now);
    const mode_t fresh = 0666 & ~umask_now;
    for (const mode_t mode : {mode_t{0644}, mode_t{0640}, mode_t{0600}}) {
        SCOPED_TRACE(mode);
        WriteFile(wine::SettingsFile(), kHead + block("Stored 0", 10, 20, 30) + kTail);
        ASSERT_EQ(::chmod(wine::SettingsFile().c_str(), mode), 0);
        Dialog dialog;
        ASSERT_FALSE(dialog.window.empty());
        dialog.ClickAt(kOk);
        EXPECT_EQ(dialog.program.Wait(20), 0);
        struct stat after {};
        ASSERT_EQ(::stat(wine::SettingsFile().c_str(), &after), 0);
        const mode_t now = after.st_mode & 07777;
        EXPECT_EQ(now & 0111, 0u) << std::oct << now;
        EXPECT_EQ(now & 0022, mode & 0022) << std::oct << now;
        EXPECT_EQ(now, mode == fresh ? mode : fresh) << std::oct << now;
        EXPECT_FALSE(temporaryFileLeft());
    }
}

TEST(DialogWine, CancelAndTheCloseBoxWriteNothing) {
    for (const std::string how : {"Cancel", "close box"}) {
        SCOPED_TRACE(how);
        const std::string before = kHead + block("Stored 0", 1, 2, 3) + kTail;
        WriteFile(wine::SettingsFile(), before);
        Dialog dialog;
        ASSERT_FALSE(dialog.window.empty());
        dialog.TypeFirstLine("Not to be saved");
        if (how == "Cancel") dialog.ClickAt(kCancel);
        else CloseWindow(dialog.window);
        EXPECT_EQ(dialog.program.Wait(60), 0);
        EXPECT_EQ(ReadFile(wine::SettingsFile()), before);
        EXPECT_FALSE(temporaryFileLeft());
    }
}

// Two dialogs open at once, each saving its own first line: the saves take
// turns, each leaves a whole file, and the last one's block is the one kept.
TEST(DialogWine, TwoSavesAtOnceBothLandWhole) {
    WriteFile(wine::SettingsFile(), kHead + block("Stored 0", 10, 20, 30) + kTail);
    Dialog first;
    ASSERT_FALSE(first.window.empty());
    Dialog second;
    ASSERT_FALSE(second.window.empty());
    first.TypeFirstLine("From the first dialog");
    second.TypeFirstLine("From the second dialog");
    first.ClickAt(kOk);
    second.ClickAt(kOk);
    EXPECT_EQ(first.program.Wait(60), 0);
    EXPECT_EQ(second.program.Wait(60), 0);
    EXPECT_EQ(ReadFile(wine::SettingsFile()), kHead + block("From the second dialog", 10, 20, 30) + kTail);
    EXPECT_FALSE(temporaryFileLeft());
}

// Enter and Escape press neither button; Tab walks the tab order (the seven
// lines, then OK), and Space presses the button that has the focus.
TEST(DialogWine, EnterAndEscapePressNothingAndTabLeadsToOk) {
    WriteFile(wine::SettingsFile(), kHead + block("Stored 0", 10, 20, 30) + kTail);
    const std::string before = ReadFile(wine::SettingsFile());
    Dialog dialog;
    ASSERT_FALSE(dialog.window.empty());
    Key(dialog.window, "Return");
    Key(dialog.window, "Escape");
    // The dialog is still open when a later key reaches it: a line typed now is saved.
    dialog.TypeFirstLine("Still open");
    EXPECT_EQ(ReadFile(wine::SettingsFile()), before);
    Key(dialog.window, "Tab Tab Tab Tab Tab Tab Tab space");
    EXPECT_EQ(dialog.program.Wait(60), 0) << "Space on OK did not close the dialog";
    EXPECT_EQ(ReadFile(wine::SettingsFile()), kHead + block("Still open", 10, 20, 30) + kTail);
}

// A click in a bar's track moves it by 30, a click on its arrow by 1, and
// the swatch follows at once.
TEST(DialogWine, ClickingABarRecoloursTheSwatch) {
    WriteFile(wine::SettingsFile(), kHead + block("Stored 0", 255, 255, 255) + kTail);
    Dialog dialog;
    ASSERT_FALSE(dialog.window.empty());
    constexpr int kBarLeft = 176, kBarHeight = 17;
    auto barMiddle = [](int bar) { return 40 + 40 * bar + kBarHeight / 2; };
    auto swatchBecomes = [&](std::uint32_t colour) { return dialog.SwatchOnceItIs(colour); };
    EXPECT_EQ(swatchBecomes(0xFFFFFF), 0xFFFFFFu);
    dialog.ClickAt({kBarLeft + 30, barMiddle(0)});  // the track, left of the thumb at the right end
    EXPECT_EQ(swatchBecomes(0xE1FFFF), 0xE1FFFFu) << "red 225";
    dialog.ClickAt({kBarLeft + 4, barMiddle(1)});  // the left arrow
    EXPECT_EQ(swatchBecomes(0xE1FEFF), 0xE1FEFFu) << "green 254";
    dialog.ClickAt(kOk);
    EXPECT_EQ(dialog.program.Wait(60), 0);
    EXPECT_EQ(ReadFile(wine::SettingsFile()), kHead + block("Stored 0", 225, 254, 255) + kTail);
}
