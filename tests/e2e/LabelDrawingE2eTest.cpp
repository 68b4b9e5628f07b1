// Labels drawn natively (XRender on X11) put the same pixels on screen as
// labels drawn with QPainter (QUORVANE_RENDERER=qpainter), in every kind of
// scene the programs show and at other DPIs; the native path serves every
// program and keeps the roll moving; on a server without RENDER, or when a
// request fails, it gives way to QPainter and says so once.
#include <gtest/gtest.h>
#include <signal.h>

#include <utility>


#include "tests/e2e/Desktop.h"
#include "tests/e2e/support/XServer.h"

using namespace e2e;

namespace {

constexpr int kSceneWidth = 400, kSceneHeight = 300;

struct Shot {
    Image image;           // the scene's area of the screen
    std::string renderer;  // how the run time says it drew the labels
    std::string stderrText;
};

const std::string kFallbackSaid = "labels are drawn with QPainter";

int occurrences(const std::string& text, const std::string& part) {
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

::testing::AssertionResult waitForFile(const std::string& path, double seconds) {
    return WaitFor(seconds, path, [&] { return FileExists(path); });
}

// How the first paint was drawn: "xrender" or "qpainter".
std::string rendererOf(const std::string& trace) {
    const auto paints = FirstPaints(trace);
    return paints.empty() ? "" : paints.front().renderer;
}

int coverPixels(const Image& image);

// Runs the scene until its script has ended; with `cover`, another window
// is then laid over part of it and taken away again.
Shot runScene(const std::string& scene, bool qpainter, bool cover) {
    const std::string dir = MakeTempDir();
    std::map<std::string, std::string> env{{"QUORVANE_TRACE_FIRST_PAINT", dir + "/first-paint"}};
    if (qpainter) env["QUORVANE_RENDERER"] = "qpainter";
    Program program("quorvane_label_scene", {scene, dir + "/ready", dir + "/stderr"}, env);
    Shot shot;
    if (!waitForFile(dir + "/ready", 20)) return shot;
    if (cover) {
        Program over("quorvane_label_scene", {"cover", dir + "/never"}, env);
        if (WaitForWindows(over.Pid(), 30).empty()) return shot;
        // The cover drawn whole over the scene, then taken away: the scene
        // draws the uncovered part again.
        if (!WaitFor(30, "the cover drawn", [] { return coverPixels(GrabScreen(0, 0, kSceneWidth, kSceneHeight)) == 200 * 150; }))
            return shot;
        over.Kill();
        WaitFor(30, "the uncovered part drawn again",
                [] { return coverPixels(GrabScreen(0, 0, kSceneWidth, kSceneHeight)) == 0; });
    }
    // Nothing changes any more: the same picture twice, a tick apart.
    Image last;
    WaitFor(30, "a still picture", [&] {
        Image now = GrabScreen(0, 0, kSceneWidth, kSceneHeight);
        const bool still = now.width > 0 && now.rgb == last.rgb;
        last = std::move(now);
        return still;
    }, {}, 1 / 64.0);
    shot.image = Crop(Screenshot(), 0, 0, kSceneWidth, kSceneHeight);
    shot.renderer = rendererOf(dir + "/first-paint");
    shot.stderrText = ReadFile(dir + "/stderr");
    return shot;
}

struct Difference {
    int pixels = 0;  // pixels that differ at all
    int most = 0;    // the largest difference of one channel
};

Difference differenceOf(const Image& a, const Image& b) {
    Difference d;
    for (std::size_t i = 0; i < a.rgb.size() && i < b.rgb.size(); ++i) {
        const std::uint32_t p = a.rgb[i], q = b.rgb[i];
        const int channel = std::max({std::abs(Image::Red(p) - Image::Red(q)),
                                      std::abs(Image::Green(p) - Image::Green(q)),
                                      std::abs(Image::Blue(p) - Image::Blue(q))});
        d.pixels += channel > 0;
        d.most = std::max(d.most, channel);
    }
    return d;
}

int textPixels(const Image& image) {
    int count = 0;
    for (std::uint32_t p : image.rgb) count += (p & 0xFFFFFF) != 0 && (p & 0xFFFFFF) != 0x808080;
    return count;
}

int coverPixels(const Image& image) {
    int count = 0;
    for (int y = 80; y < 230 && y < image.height; ++y)
        for (int x = 100; x < 300 && x < image.width; ++x) count += image.Pixel(x, y) == 0x808080;
    return count;
}

// The two runs of a scene show the same pixels, within the tolerance below,
// and the run time drew them the way each run asked for.
void expectSamePixels(const Shot& native, const Shot& painter, const std::string& name) {
    ASSERT_EQ(native.image.width, kSceneWidth) << "the scene did not finish";
    ASSERT_EQ(painter.image.width, kSceneWidth) << "the scene did not finish";
    native.image.SavePng(ShotPath("labels-" + name + "-xrender.png"));
    painter.image.SavePng(ShotPath("labels-" + name + "-qpainter.png"));
    EXPECT_EQ(native.renderer, "xrender");
    EXPECT_EQ(painter.renderer, "qpainter");
    EXPECT_GT(textPixels(native.image), 200) << "no text on screen";
    const Difference d = differenceOf(native.image, painter.image);
    EXPECT_LE(d.most, 1) << d.pixels << " pixels differ";
    EXPECT_LE(d.pixels, kSceneWidth * kSceneHeight / 100);
}

// An X server of the test's own, for what the shared one is not: without
// RENDER, or at another DPI (Xft.dpi). It has no window manager.
XServerOptions ownServer(const std::vector<std::string>& arguments, int dpi = 0) {
    XServerOptions options;
    options.arguments = arguments;
    options.dpi = dpi;
    return options;
}

struct SceneCase {
    const char* scene;
    bool cover;
    bool requestFails;  // the native run falls back to QPainter halfway
};

}  // namespace

// The tolerance: antialiased edges may round differently when the X server
// blends the colour through the mask than when Qt blends it into its image,
// by one level of 255 in a channel, on a few pixels (at most 1 % of the
// scene). Anything else (a missing, moved, smeared or wrongly coloured line)
// differs by far more.
TEST(LabelDrawingE2e, NativeAndQPainterDrawTheSamePixels) {
    const SceneCase cases[] = {
        {"fractional-left", false, false},  // Left at .5, .25 and .75 of a pixel, then a quarter more
        {"zones", false, false},            // the roll in its fade-in, middle and fade-out zones
        {"overlap", false, false},          // lines moving over one another
        {"wrapped", false, false},          // a line wrapped to the bottom, others cut at the top edge
        {"cycles", false, false},           // lines wrapped and come in again, the stack above them
        {"cycles-1px", false, false},       // the same at 1 pixel a tick
        {"restart-after-resize", false, false},
        {"expose", true, false},            // another window lay over part of it
        {"empty-caption", false, false},    // empty lines, one emptied and one filled on the way
        {"access-key", false, false},       // & underlines, && and a fixed-size aligned label
        {"long-caption", false, false},     // 3000 characters, starting far left of the window
        {"very-long-caption", false, false},  // a megabyte with TABs and &s, cut far left, right and in a box
        {"tabs", false, false},             // the roll with TABs in its lines, drawn as blanks
        {"request-fails", false, true},     // the X server refuses a request halfway
    };
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.scene);
        const Shot native = runScene(c.scene, false, c.cover);
        const Shot painter = runScene(c.scene, true, c.cover);
        expectSamePixels(native, painter, c.scene);
        // Said once when a request failed, never otherwise.
        EXPECT_EQ(occurrences(native.stderrText, kFallbackSaid), c.requestFails ? 1 : 0) << native.stderrText;
        EXPECT_EQ(occurrences(painter.stderrText, kFallbackSaid), 0) << painter.stderrText;
        if (c.cover) {
            EXPECT_EQ(coverPixels(native.image), 0) << "the uncovered part was not drawn again";
            EXPECT_EQ(coverPixels(painter.image), 0) << "the uncovered part was not drawn again";
        }
    }
}

// Every program's labels go the native way, and its roll keeps moving past
// a whole cycle (3.2 s in the saver): a frame half a second later differs.
TEST(LabelDrawingE2e, EveryProgramDrawsNativelyAndKeepsRolling) {
    struct ProgramCase {
        const char* name;
        std::vector<std::string> args;
        double at;  // seconds after the start
    };
    const ProgramCase cases[] = {
        {"Quorvane", {}, 4.0},
        {"QuorvaneWindow", {}, 2.0},
        {"QuorvaneHack", {"-root"}, 4.0},
    };
    for (const ProgramCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = MakeTempDir();
        const std::string ticks = dir + "/ticks";
        Program program(c.name, c.args,
                        {{"QUORVANE_DRIVE_C", dir}, {"QUORVANE_TRACE_FIRST_PAINT", dir + "/first-paint"},
                         {"QUORVANE_TRACE_TICKS", ticks}});
        ASSERT_FALSE(WaitForWindows(program.Pid(), 30).empty()) << "no window mapped";
        ASSERT_TRUE(waitForFile(dir + "/first-paint", 30));
        EXPECT_EQ(rendererOf(dir + "/first-paint"), "xrender");
        // So many seconds of ticks (64 a second) after the start, and half a second more.
        EXPECT_TRUE(WaitForTicks(ticks, static_cast<std::size_t>(c.at * 64), c.at + 30));
        const Image before = Screenshot();
        EXPECT_TRUE(WaitForTicks(ticks, 32, 30, MonotonicMicroseconds()));
        const Image after = Screenshot();
        ASSERT_GT(before.width, 0);
        before.SavePng(ShotPath(std::string("labels-") + c.name + ".png"));
        EXPECT_GT(textPixels(before), 100) << "no text on screen";
        EXPECT_GT(differenceOf(before, after).pixels, 100) << "the roll stands still";
    }
}

// Masks are drawn in device pixels: at 120 and 192 DPI the fonts grow with
// the screen (Qt scales nothing), and both ways still draw the same pixels.
TEST(LabelDrawingE2e, AtOtherDpisNativeAndQPainterDrawTheSamePixels) {
    for (int dpi : {120, 192}) {
        PrivateXServer server(ownServer({}, dpi));
        ASSERT_TRUE(server.Running()) << server.Problem();
        for (const char* scene : {"zones", "access-key"}) {
            SCOPED_TRACE(std::to_string(dpi) + " DPI, " + scene);
            const Shot native = runScene(scene, false, false);
            const Shot painter = runScene(scene, true, false);
            expectSamePixels(native, painter, std::string(scene) + "-" + std::to_string(dpi));
        }
    }
}

// A server without RENDER: the labels are drawn with QPainter, the program
// says so once on standard error, and its window shows the roll.
TEST(LabelDrawingE2e, WithoutRenderTheLabelsAreDrawnWithQPainter) {
    PrivateXServer server(ownServer({"-extension", "RENDER"}));
    ASSERT_TRUE(server.Running()) << server.Problem();
    const std::string dir = MakeTempDir();
    ProcessOptions errors;
    errors.error = Stream::ToFile(dir + "/stderr");
    Program saver("Quorvane", {}, {{"QUORVANE_DRIVE_C", dir}, {"QUORVANE_TRACE_FIRST_PAINT", dir + "/first-paint"},
                                   {"QUORVANE_TRACE_TICKS", dir + "/ticks"}}, errors);
    ASSERT_TRUE(waitForFile(dir + "/first-paint", 30)) << "no frame";
    // Two and a half seconds of the roll.
    EXPECT_TRUE(WaitForTicks(dir + "/ticks", 160, 30));
    const Image shot = Screenshot();
    saver.Stop(5);
    shot.SavePng(ShotPath("labels-without-render.png"));
    EXPECT_EQ(rendererOf(dir + "/first-paint"), "qpainter");
    EXPECT_GT(textPixels(shot), 200) << "a blank window";
    const std::string said = ReadFile(dir + "/stderr");
    EXPECT_EQ(occurrences(said, "Quorvane: the X server has no RENDER extension; " + kFallbackSaid), 1) << said;
    EXPECT_EQ(occurrences(said, kFallbackSaid), 1) << said;
}
