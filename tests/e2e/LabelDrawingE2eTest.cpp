// Labels drawn natively (XRender on X11) put the same pixels on screen as
// labels drawn with QPainter (QUORVANE_RENDERER=qpainter), in every kind of
// scene the programs show; the native path serves every program, keeps the
// roll moving, and gives way to QPainter, with one message, on a server
// without RENDER.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include "tests/e2e/Desktop.h"

using namespace e2e;

namespace {

constexpr int kSceneWidth = 400, kSceneHeight = 300;

struct Shot {
    Image image;           // the scene's area of the screen
    std::string renderer;  // how the run time says it drew the labels
};

bool waitForFile(const std::string& path, double seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (FileExists(path)) return true;
        Pause(0.05);
    }
    return FileExists(path);
}

Image crop(const Image& screen, int width, int height) {
    Image part;
    if (screen.width < width || screen.height < height) return part;
    part.width = width;
    part.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) part.rgb.push_back(screen.Pixel(x, y));
    return part;
}

// The second word of the first-paint trace: "xrender" or "qpainter".
std::string rendererOf(const std::string& trace) {
    std::istringstream words(ReadFile(trace));
    std::string time, renderer;
    words >> time >> renderer;
    return renderer;
}

// Runs the scene until its script has ended; with `cover`, another window
// is then laid over part of it and taken away again.
Shot runScene(const std::string& scene, bool qpainter, bool cover) {
    const std::string dir = MakeTempDir();
    std::map<std::string, std::string> env{{"QUORVANE_TRACE_FIRST_PAINT", dir + "/first-paint"}};
    if (qpainter) env["QUORVANE_RENDERER"] = "qpainter";
    Program program("quorvane_label_scene", {scene, dir + "/ready"}, env);
    Shot shot;
    if (!waitForFile(dir + "/ready", 20)) return shot;
    if (cover) {
        Program over("quorvane_label_scene", {"cover", dir + "/never"}, env);
        if (WaitForWindows(over.Pid(), 10).empty()) return shot;
        Pause(0.5);
        over.Kill();
    }
    Pause(0.6);  // the last change drawn, the expose answered
    shot.image = crop(Screenshot(), kSceneWidth, kSceneHeight);
    shot.renderer = rendererOf(dir + "/first-paint");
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

struct SceneCase {
    const char* scene;
    bool cover;
};

}  // namespace

// Antialiased edges may round differently when the X server blends the
// colour through the mask than when Qt blends it into its image: one level
// of 255 in a channel, on a few pixels (at most 1 % of the scene). Anything
// else (a missing, moved, smeared or wrongly coloured line) differs by far
// more.
TEST(LabelDrawingE2e, NativeAndQPainterDrawTheSamePixels) {
    const SceneCase cases[] = {
        {"fractional-left", false},  // Left at .5, .25 and .75 of a pixel
        {"zones", false},            // the roll in its fade-in, middle and fade-out zones
        {"overlap", false},          // lines moving over one another
        {"wrapped", false},          // a line wrapped to the bottom, others cut at the top edge
        {"restart-after-resize", false},
        {"expose", true},            // another window lay over part of it
        {"empty-caption", false},    // empty lines, one emptied and one filled on the way
        {"access-key", false},       // & underlines, && and a fixed-size aligned label
        {"long-caption", false},     // 3000 characters, starting far left of the window
    };
    for (const SceneCase& c : cases) {
        SCOPED_TRACE(c.scene);
        const Shot native = runScene(c.scene, false, c.cover);
        const Shot painter = runScene(c.scene, true, c.cover);
        ASSERT_EQ(native.image.width, kSceneWidth) << "the scene did not finish";
        ASSERT_EQ(painter.image.width, kSceneWidth) << "the scene did not finish";
        native.image.SavePng(ShotPath(std::string("labels-") + c.scene + "-xrender.png"));
        painter.image.SavePng(ShotPath(std::string("labels-") + c.scene + "-qpainter.png"));
        EXPECT_EQ(native.renderer, "xrender");
        EXPECT_EQ(painter.renderer, "qpainter");
        EXPECT_GT(textPixels(native.image), 200) << "no text on screen";
        const Difference d = differenceOf(native.image, painter.image);
        EXPECT_LE(d.most, 1) << d.pixels << " pixels differ";
        EXPECT_LE(d.pixels, kSceneWidth * kSceneHeight / 100);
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
        Program program(c.name, c.args,
                        {{"QUORVANE_DRIVE_C", dir}, {"QUORVANE_TRACE_FIRST_PAINT", dir + "/first-paint"}});
        ASSERT_FALSE(WaitForWindows(program.Pid(), 10).empty()) << "no window mapped";
        ASSERT_TRUE(waitForFile(dir + "/first-paint", 10));
        EXPECT_EQ(rendererOf(dir + "/first-paint"), "xrender");
        Pause(c.at);
        const Image before = Screenshot();
        Pause(0.5);
        const Image after = Screenshot();
        ASSERT_GT(before.width, 0);
        before.SavePng(ShotPath(std::string("labels-") + c.name + ".png"));
        EXPECT_GT(textPixels(before), 100) << "no text on screen";
        EXPECT_GT(differenceOf(before, after).pixels, 100) << "the roll stands still";
    }
}

// A server without RENDER: the labels are drawn with QPainter, the program
// says so once on standard error, and its window shows the roll.
TEST(LabelDrawingE2e, WithoutRenderTheLabelsAreDrawnWithQPainter) {
    const std::string dir = MakeTempDir();
    const std::string script = dir + "/run.sh";
    WriteFile(script,
              "fifo=" + dir + "/displayfd; mkfifo \"$fifo\"\n"
              "Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -extension RENDER 3>\"$fifo\" >/dev/null 2>&1 &\n"
              "server=$!\n"
              "read -r number <\"$fifo\"\n"
              "export DISPLAY=:$number\n"
              "QUORVANE_DRIVE_C=" + dir + " QUORVANE_TRACE_FIRST_PAINT=" + dir + "/first-paint " + BinDir() +
              "/Quorvane 2>" + dir + "/stderr &\n"
              "saver=$!\n"
              "sleep 2.5\n"
              "import -window root PNG:" + dir + "/shot.png\n"
              "kill $saver; wait $saver; kill $server; wait $server\n");
    Sh("bash " + script);
    const std::string stderrText = ReadFile(dir + "/stderr");
    const std::string message = "Quorvane: the X server has no RENDER extension; labels are drawn with QPainter";
    const auto first = stderrText.find(message);
    EXPECT_NE(first, std::string::npos) << stderrText;
    EXPECT_EQ(stderrText.find(message, first + 1), std::string::npos) << "said more than once";
    EXPECT_EQ(rendererOf(dir + "/first-paint"), "qpainter");
    const Image shot = Image::LoadPng(dir + "/shot.png");
    shot.SavePng(ShotPath("labels-without-render.png"));
    EXPECT_GT(textPixels(shot), 200) << "a blank window";
}
