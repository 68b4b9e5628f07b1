// The run time works in device pixels at the screen's DPI. These tests run
// with every unit test (a 96 DPI screen) and again on offscreen screens of
// 120 and 192 DPI (see CMakeLists.txt); QUORVANE_EXPECT_DPI names the DPI
// the screen is to have, so that a screen that did not get it fails
// instead of passing at 96.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "dialog/frmConfig.h"
#include "platform/Application.h"
#include "platform/Text.h"
#include "platform/testing/Testing.h"
#include "saver/FrmMain.h"
#include "saver/modScreenSaver.h"
#include "tests/TempDrive.h"

using namespace platform;
using namespace platform::testing;
namespace mod = saver::modScreenSaver;

namespace {

double expectedDpi() {
    const char* set = std::getenv("QUORVANE_EXPECT_DPI");
    return set && *set ? std::atof(set) : 96.0;
}

// Device pixels for a length in twips at the screen's DPI.
double devicePixels(double twips) { return twips * expectedDpi() / 1440.0; }

void startWith(const std::string& command) {
    mod::CreditSet = roll::CreditSet{};
    SetCommand(command);
    Deliver(mod::Main);
}

saver::FrmMain& startSaver() {
    startWith("");
    saver::FrmMain* form = LoadedForm<saver::FrmMain>();
    if (!form) throw std::runtime_error("the saver window did not open");
    return *form;
}

dialog::frmConfig& openDialog() {
    startWith("/c");
    dialog::frmConfig* dialog = LoadedForm<dialog::frmConfig>();
    if (!dialog) throw std::runtime_error("the dialog did not open");
    return *dialog;
}

// The ink-weighted mean row of what the frame shows in rows [top, bottom):
// it moves with the text however the text's colour changes.
double inkRow(const Image& frame, int top, int bottom) {
    double weight = 0, sum = 0;
    for (int y = std::max(0, top); y < std::min(frame.height, bottom); ++y)
        for (int x = 0; x < frame.width; ++x) {
            const std::uint32_t p = frame.Pixel(x, y);
            const double ink = Image::Red(p) + Image::Green(p) + Image::Blue(p);
            weight += ink;
            sum += ink * y;
        }
    return weight > 0 ? sum / weight : -1;
}

}  // namespace

TEST(Dpi, TwipsConvertAtTheScreensDpi) {
    EXPECT_DOUBLE_EQ(ScreenDpi(), expectedDpi());
    EXPECT_FLOAT_EQ(TwipsPerPixel(), static_cast<float>(1440.0 / expectedDpi()));
}

TEST(Dpi, TheSaverWindowIsItsDesignSizeInDevicePixels) {
    TempDrive drive;
    saver::FrmMain& form = startSaver();
    const Image frame = GrabFrame(form);
    // 12000 x 9000 twips: 800 x 600 at 96 DPI, 1000 x 750 at 120, 1600 x 1200 at 192.
    EXPECT_EQ(frame.width, std::lround(devicePixels(12000)));
    EXPECT_EQ(frame.height, std::lround(devicePixels(9000)));
    // A pixel-scale form counts the device pixels it has.
    EXPECT_EQ(form.ScaleWidth(), frame.width);
    EXPECT_EQ(form.ScaleHeight(), frame.height);
}

TEST(Dpi, ATickMovesTheRollThreeDevicePixels) {
    TempDrive drive;
    saver::FrmMain& form = startSaver();
    const Label& line = form.lblCredits[0];
    // Up to three quarters of the height: line 0 is fading in, well lit.
    for (int i = 0; i < 2000 && line.Top() > form.ScaleHeight() * 0.75F; ++i) Tick(form.Timer1);
    // The rows of the label's own box: its text, none of the next line's.
    const auto ink = [&] {
        const int top = static_cast<int>(line.Top());
        return inkRow(GrabFrame(form), top, top + static_cast<int>(line.Height()));
    };
    for (int tick = 0; tick < 5; ++tick) {
        const float top = line.Top();
        const double before = ink();
        Tick(form.Timer1);
        const double after = ink();
        SCOPED_TRACE("tick at top " + std::to_string(top));
        EXPECT_EQ(top - line.Top(), 3.0F);
        ASSERT_GT(before, 0) << "line 0 shows nothing";
        EXPECT_NEAR(before - after, 3.0, 0.25) << "the text on the screen moved so many device pixels";
    }
}

TEST(Dpi, FontsInPointsGrowWithTheDpi) {
    TempDrive drive;
    saver::FrmMain& form = startSaver();
    // Line 0 is 12 points bold and sizes itself to its text: its height is
    // the font's line height, a little more than the em of 12 / 72 inch.
    const double em = 12.0 * expectedDpi() / 72.0;
    const float height = form.lblCredits[0].Height();
    EXPECT_GE(height, em);
    EXPECT_LE(height, em * 1.4);
}

TEST(Dpi, TheDialogsControlsStandAtTheirTwipsInDevicePixels) {
    TempDrive drive;
    dialog::frmConfig& dialog = openDialog();
    const Image frame = GrabFrame(dialog);
    EXPECT_EQ(frame.width, std::lround(devicePixels(5490)));
    EXPECT_EQ(frame.height, std::lround(devicePixels(2520)));
    struct Designed {
        const char* name;
        const Control& control;
        double left, top, width, height;  // twips on the form
    };
    const Designed designed[] = {
        {"Frame1", dialog.Frame1, 120, 120, 2175, 2295},
        {"txtText(0)", dialog.txtText(0), 120 + 120, 120 + 360, 1935, 285},
        {"txtText(6)", dialog.txtText(6), 120 + 120, 120 + 360 + 240 * 6, 1935, 285},
        {"cmdOK", dialog.cmdOK, 4440, 240, 975, 375},
        {"cmdCancel", dialog.cmdCancel, 4440, 720, 975, 375},
        {"Frame2", dialog.Frame2, 2520, 120, 1815, 2295},
        {"ColBar(0)", dialog.ColBar(0), 2520 + 120, 120 + 480, 1575, 255},
        {"ColBar(2)", dialog.ColBar(2), 2520 + 120, 120 + 480 + 600 * 2, 1575, 255},
    };
    for (const Designed& d : designed) {
        SCOPED_TRACE(d.name);
        const PixelPlace place = PlaceOnForm(d.control);
        // Each container rounds on its own: a control in a frame may stand one pixel off.
        EXPECT_NEAR(place.left, devicePixels(d.left), 1.0);
        EXPECT_NEAR(place.top, devicePixels(d.top), 1.0);
        EXPECT_NEAR(place.width, devicePixels(d.width), 1.0);
        EXPECT_NEAR(place.height, devicePixels(d.height), 1.0);
    }
}
