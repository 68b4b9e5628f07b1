// The canvas run time's FormCanvas, as QuorvaneWayland uses it: the saver's
// window on one output, painted into memory of the program's own, only where
// it changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/FormCanvas.h"
#include "platform/canvas/LabelPrivate.h"
#include "tests/TempDrive.h"
#include "roll/CreditSet.h"
#include "saver/FrmMain.h"
#include "saver/modScreenSaver.h"
#include "wayland/Options.h"

namespace {

using platform::FormCanvas;
using platform::PixelRect;

const std::string kGreenBlock =
    "[Screen Saver.OdrelCredits]\r\nFirst line\r\nThe second line\r\nThird\r\nA rather longer fourth line\r\n"
    "Fifth\r\nSixth\r\nSeventh\r\n0\r\n255\r\n0\r\n";

struct Frame {
    int width, height;
    std::vector<std::uint32_t> pixels;
    Frame(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h, 0x123456) {}
    platform::PixelBuffer Buffer() { return {pixels.data(), width, height, width * 4}; }
};

// The saver's window loaded as its start-up routine loads it, on a canvas.
struct Shown {
    saver::FrmMain form;
    FormCanvas canvas;
    explicit Shown(int scale = 1) : canvas(form, scale) {
        saver::modScreenSaver::CreditSet.LastLine = roll::kLastLine;
        form.Form_Load();
    }
};

std::vector<PixelRect> whole(const FormCanvas& canvas) { return {{0, 0, canvas.Width(), canvas.Height()}}; }

long long areaOf(const std::vector<PixelRect>& rects) {
    long long area = 0;
    for (const PixelRect& r : rects) area += static_cast<long long>(r.width) * r.height;
    return area;
}

TEST(FormCanvas, RepaintingOnlyTheChangesGivesTheWholeFrameAfterEveryTick) {
    TempDrive drive;
    TempDrive::Write(drive.Settings(), kGreenBlock);
    Shown shown;
    saver::FrmMain& form = shown.form;
    FormCanvas& canvas = shown.canvas;
    canvas.Resize(800, 600);
    EXPECT_EQ(canvas.TakeChanges(), whole(canvas)) << "after a resize everything is new";

    Frame kept(800, 600);
    canvas.Paint(kept.Buffer(), whole(canvas));
    // Past the point where the lines enter, through the fade in and out, and a wrap.
    for (int tick = 1; tick <= 700; ++tick) {
        form.Timer1_Timer();
        const std::vector<PixelRect> changes = canvas.TakeChanges();
        canvas.Paint(kept.Buffer(), changes);
        if (tick % 50 != 0) continue;
        SCOPED_TRACE(tick);
        EXPECT_LT(areaOf(changes), 800 * 600 / 10) << "a tick changes a few strips, not the frame";
        Frame fresh(800, 600);
        canvas.Paint(fresh.Buffer(), whole(canvas));
        ASSERT_EQ(kept.pixels, fresh.pixels) << "a pixel outside the reported changes went stale";
    }
    EXPECT_TRUE(canvas.TakeChanges().empty()) << "nothing changed since the last call";
}

// Each way a line can change, on its own: the frame painted only where the
// canvas reports changes is the frame painted afresh.
TEST(FormCanvas, EveryKindOfChangeOfALineIsReported) {
    TempDrive drive;
    TempDrive::Write(drive.Settings(), kGreenBlock);
    struct Case {
        const char* what;
        void (*change)(platform::Label&);
    } cases[] = {
        {"moved far", [](platform::Label& l) { l.SetTop(l.Top() - 250); }},
        {"moved sideways", [](platform::Label& l) { l.SetLeft(l.Left() + 40); }},
        {"new text", [](platform::Label& l) { l.SetCaption("Another text altogether"); }},
        {"new colour", [](platform::Label& l) { l.SetForeColor(0x00FF00); }},
        {"hidden", [](platform::Label& l) { l.SetVisible(false); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Shown shown;
        saver::FrmMain& form = shown.form;
        FormCanvas& canvas = shown.canvas;
        canvas.Resize(800, 600);
        for (int tick = 0; tick < 120; ++tick) form.Timer1_Timer();
        platform::Label& line = form.lblCredits[3];
        line.SetForeColor(0xFFFFFF);
        Frame kept(800, 600);
        canvas.TakeChanges();
        canvas.Paint(kept.Buffer(), whole(canvas));
        c.change(line);
        const std::vector<PixelRect> changes = canvas.TakeChanges();
        EXPECT_FALSE(changes.empty());
        canvas.Paint(kept.Buffer(), changes);
        Frame fresh(800, 600);
        canvas.Paint(fresh.Buffer(), whole(canvas));
        EXPECT_EQ(kept.pixels, fresh.pixels) << "a pixel outside the reported changes went stale";
    }
}

TEST(FormCanvas, AnOutputOfScaleTwoGetsTextTwiceAsLargeCentredOnItsPixels) {
    TempDrive drive;
    TempDrive::Write(drive.Settings(), kGreenBlock);
    Shown a(1), b(2);
    saver::FrmMain &single = a.form, &twice = b.form;
    FormCanvas &one = a.canvas, &two = b.canvas;
    one.Resize(800, 600);
    two.Resize(1600, 1200);
    for (int i = 0; i <= 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(twice.lblCredits[i].Height(), 2 * single.lblCredits[i].Height(), 2);
        EXPECT_NEAR(twice.lblCredits[i].Width(), 2 * single.lblCredits[i].Width(), 4);
        EXPECT_NEAR(twice.lblCredits[i].Left() + twice.lblCredits[i].Width() / 2, 800, 1);
    }
    twice.Timer1_Timer();
    EXPECT_EQ(twice.lblCredits[0].Top(), 1200 - 3) << "three output pixels a tick, whatever the scale";
}

// The program shows the background's colour over the output and, above it,
// the column the labels paint in: together the same pixels as the whole
// frame, whatever the output's scale, also when a line is wider than the
// output, and after ticks painted only where they changed. The column's
// buffer starts as new shared memory does, all zeros, which is black too
// (only the colours are compared: the fourth byte is not shown).
TEST(FormCanvas, TheInkColumnOverTheBackgroundIsTheWholeFrame) {
    TempDrive drive;
    const std::string wideBlock = "[Screen Saver.OdrelCredits]\r\nFirst line\r\n" + std::string(200, 'W') +
                                  "\r\nThird\r\nFourth\r\nFifth\r\nSixth\r\nSeventh\r\n0\r\n255\r\n0\r\n";
    struct Case {
        const char* what;
        int width, height, scale;
        bool defaults;  // the default credit set rather than the wide line
    } cases[] = {{"scale 1", 1280, 720, 1, true}, {"scale 2", 1280, 960, 2, true},
                 {"a line wider than the output", 800, 600, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.defaults) std::filesystem::remove(drive.Settings());
        else TempDrive::Write(drive.Settings(), wideBlock);
        Shown shown(c.scale);
        shown.canvas.Resize(c.width, c.height);
        const PixelRect column = shown.canvas.InkColumn();
        ASSERT_GT(column.width, 0);
        EXPECT_EQ(column.top, 0);
        EXPECT_EQ(column.height, c.height);
        if (c.defaults) EXPECT_LT(column.width, c.width / 2) << "the text column is narrow";
        else EXPECT_EQ(column.width, c.width) << "a line wider than the output: the whole width";
        std::vector<std::uint32_t> columnPixels(static_cast<std::size_t>(column.width) * column.height, 0);
        platform::PixelBuffer inColumn{columnPixels.data(), column.width, column.height, column.width * 4,
                                       column.left, 0, true};
        shown.canvas.TakeChanges();
        shown.canvas.Paint(inColumn, {column});
        inColumn.zeroed = false;
        for (int tick = 1; tick <= 700; ++tick) {
            shown.form.Timer1_Timer();
            EXPECT_EQ(shown.canvas.InkColumn(), column) << "the column stays where it is as the lines climb";
            shown.canvas.Paint(inColumn, shown.canvas.TakeChanges());
            if (tick % 100 != 0) continue;
            SCOPED_TRACE(tick);
            Frame composed(c.width, c.height);
            std::fill(composed.pixels.begin(), composed.pixels.end(), shown.canvas.BackPixel());
            for (int y = 0; y < column.height; ++y)
                std::copy_n(columnPixels.begin() + static_cast<std::ptrdiff_t>(y) * column.width, column.width,
                            composed.pixels.begin() + static_cast<std::ptrdiff_t>(y) * c.width + column.left);
            Frame whole(c.width, c.height);
            shown.canvas.Paint(whole.Buffer(), {{0, 0, c.width, c.height}});
            for (std::size_t i = 0; i < whole.pixels.size(); ++i)
                ASSERT_EQ(composed.pixels[i] & 0xFFFFFF, whole.pixels[i] & 0xFFFFFF)
                    << "at " << i % c.width << ", " << i / c.width << ": ink outside the column, or a stale pixel";
        }
    }
}

// The floor the figures measure the program against must draw the program's
// own frame: at three ticks (lines entering, fading, and wrapped round), the
// reference's frame and the saver's window on the canvas, pixel for pixel.
TEST(WaylandReference, DrawsThePixelsOfTheProgramsFrame) {
    TempDrive drive;  // no settings: the default credit set, as the reference has it
    const int width = 1280, height = 720;
    const std::vector<int> ticks = {60, 400, 700};
    std::string command = std::string(QUORVANE_WAYLAND_REFERENCE) + " --frames 1280 720 " + drive.Root().string();
    for (int t : ticks) command += " " + std::to_string(t);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;

    Shown shown;
    shown.canvas.Resize(width, height);
    int done = 0;
    for (int t : ticks) {
        SCOPED_TRACE("tick " + std::to_string(t));
        for (; done < t; ++done) shown.form.Timer1_Timer();
        Frame ours(width, height);
        shown.canvas.Paint(ours.Buffer(), whole(shown.canvas));
        std::ifstream in(drive.Root() / (std::to_string(t) + ".rgb"), std::ios::binary);
        const std::string theirs((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(theirs.size(), static_cast<std::size_t>(width) * height * 3);
        int differ = 0, lit = 0, firstX = -1, firstY = -1;
        for (int i = 0; i < width * height; ++i) {
            const std::uint32_t p = ours.pixels[static_cast<std::size_t>(i)] & 0xFFFFFF;
            const auto byte = [&](int k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(theirs[3 * i + k])); };
            const std::uint32_t q = byte(0) << 16 | byte(1) << 8 | byte(2);
            lit += p != 0;
            if (p != q && differ++ == 0) {
                firstX = i % width;
                firstY = i / width;
            }
        }
        EXPECT_EQ(differ, 0) << "first at " << firstX << ", " << firstY;
        EXPECT_GT(lit, 3000) << "the lines are on the frame";
    }
}

// The forms' usual font is the run time's own files; any other (an italic
// one too) is what fontconfig, loaded for it, matches.
TEST(CanvasFonts, EachFontComesFromItsFile) {
    struct Case {
        const char* name;
        bool bold, italic;
        const char* file;  // the end of the path
    } cases[] = {
        {"MS Sans Serif", false, false, "/dejavu/DejaVuSans.ttf"},
        {"MS Sans Serif", true, false, "/dejavu/DejaVuSans-Bold.ttf"},
        {"MS Sans Serif", false, true, "/dejavu/DejaVuSans-Oblique.ttf"},
        {"MS Sans Serif", true, true, "/dejavu/DejaVuSans-BoldOblique.ttf"},
        {"DejaVu Serif", false, false, "/dejavu/DejaVuSerif.ttf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.bold ? " bold" : "") + (c.italic ? " italic" : ""));
        platform::Font font;
        font.Name = c.name;
        font.Bold = c.bold;
        font.Italic = c.italic;
        const std::string file = platform::canvas::FontFileFor(font);
        const std::string end = c.file;
        EXPECT_TRUE(file.size() >= end.size() && file.compare(file.size() - end.size(), end.size(), end) == 0) << file;
    }
}

TEST(WaylandOptions, IdleSecondsAndTheirMistakes) {
    struct Case {
        std::vector<std::string> args;
        int idle;
        bool help;
        std::string error;  // a part of it; empty: no error
    } cases[] = {
        {{}, 0, false, ""},
        {{"--idle", "300"}, 300, false, ""},
        {{"--idle", "1"}, 1, false, ""},
        {{"--idle", "86400"}, 86400, false, ""},
        {{"--help"}, 0, true, ""},
        {{"-h"}, 0, true, ""},
        {{"--idle"}, 0, false, "--idle needs a number of seconds"},
        {{"--idle", "0"}, 0, false, "from 1 to 86400, not \"0\""},
        {{"--idle", "86401"}, 0, false, "not \"86401\""},
        {{"--idle", "-5"}, 0, false, "not \"-5\""},
        {{"--idle", "5s"}, 0, false, "not \"5s\""},
        {{"--idle", "99999999999"}, 0, false, "not \"99999999999\""},
        {{"/s"}, 0, false, "unknown argument \"/s\""},
    };
    for (const Case& c : cases) {
        const wayland::Options options = wayland::ParseOptions(c.args);
        SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.back());
        EXPECT_EQ(options.help, c.help);
        if (c.error.empty()) {
            EXPECT_EQ(options.error, "");
            EXPECT_EQ(options.idleSeconds, c.idle);
        } else {
            EXPECT_NE(options.error.find(c.error), std::string::npos) << options.error;
        }
    }
}

}  // namespace
