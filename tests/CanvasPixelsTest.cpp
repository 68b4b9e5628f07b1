// The canvas run time (QuorvaneWayland's) and the Qt backend draw the saver's
// window alike: the same text, kerned and placed to the same fraction of a
// pixel, blended the same way, pixel for pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/Application.h"
#include "platform/Text.h"
#include "platform/testing/Testing.h"
#include "saver/FrmMain.h"
#include "saver/modScreenSaver.h"
#include "tests/TempDrive.h"

namespace {

using namespace platform::testing;

// Kerned pairs (AV, To, Wy), ligature candidates (fi, ffl), letters beyond
// ASCII, a TAB, an empty line, access keys ("&x" underlined, "&&" one "&"),
// widths that centre on half pixels, and a line far wider than the window
// (drawn a stretch at a time).
std::string repeated(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}
const std::string kBlock = "[Screen Saver.OdrelCredits]\r\nAVAV To Wy\r\nK\xf6nig \xe9t\xe9 fi ffl\r\nTab\there\r\n"
                           "A &rather longer && fourth line\r\n\r\n" +
                           repeated("Sixth, odd: 1 AVAV j&y ", 400) + "\r\nSeventh.\r\n40\r\n255\r\n120\r\n";

TEST(CanvasPixels, TheSaverWindowOnTheCanvasIsTheQtBackendsPixelForPixel) {
    TempDrive drive;
    TempDrive::Write(drive.Settings(), kBlock);
    saver::modScreenSaver::CreditSet = roll::CreditSet{};
    platform::SetCommand("");
    platform::Deliver(saver::modScreenSaver::Main);
    saver::FrmMain* form = LoadedForm<saver::FrmMain>();
    ASSERT_NE(form, nullptr);
    const Image first = GrabFrame(*form);
    if (first.width != 800 || first.height != 600)
        GTEST_SKIP() << "the canvas draws at 96 dots per inch; this screen has another";

    const int ticks[] = {60, 180, 330};  // entering, fading out, wrapped round
    std::string command = std::string(QUORVANE_CANVAS_FRAMES) + " 800 600 " + drive.Root().string();
    for (int t : ticks) command += " " + std::to_string(t);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    int done = 0;
    for (int t : ticks) {
        SCOPED_TRACE("tick " + std::to_string(t));
        Tick(form->Timer1, t - done);
        done = t;
        const Image ours = GrabFrame(*form);
        std::ifstream in(drive.Root() / (std::to_string(t) + ".rgb"), std::ios::binary);
        const std::string canvas((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(canvas.size(), 800u * 600u * 3u);
        int differ = 0, lit = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                const std::size_t i = (static_cast<std::size_t>(y) * 800 + x) * 3;
                const auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(canvas[i + k])); };
                const std::uint32_t theirs = byte(0) << 16 | byte(1) << 8 | byte(2);
                lit += theirs != 0;
                if (theirs != ours.Pixel(x, y) && differ++ == 0) {
                    firstX = x;
                    firstY = y;
                }
            }
        EXPECT_EQ(differ, 0) << "first at " << firstX << ", " << firstY;
        EXPECT_GT(lit, 3000) << "the lines are on the frame";
    }
}

}  // namespace
