// The module's frame rate (-fps): the count over each second, and the label
// that shows it in the bottom-left corner of the module's window.
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "hack/FrameRate.h"
#include "hack/FrmMain.h"
#include "platform/Application.h"
#include "platform/testing/Testing.h"
#include "platform/Text.h"
#include "tests/TempDrive.h"

using namespace platform;
using namespace platform::testing;
using hack::FrameRate;
using std::chrono::milliseconds;

namespace {

FrameRate::Clock::time_point at(double seconds) {
    return FrameRate::Clock::time_point(
        std::chrono::duration_cast<FrameRate::Clock::duration>(std::chrono::duration<double>(seconds)));
}

// Frames at the given times; the figures given out and at which frame.
std::vector<std::pair<int, double>> figures(const std::vector<double>& times) {
    FrameRate rate;
    std::vector<std::pair<int, double>> out;
    for (std::size_t i = 0; i < times.size(); ++i)
        if (const auto figure = rate.Frame(at(times[i]))) out.emplace_back(static_cast<int>(i), *figure);
    return out;
}

std::vector<double> evenly(double start, int count, double perSecond) {
    std::vector<double> times;
    for (int i = 0; i < count; ++i) times.push_back(start + i / perSecond);
    return times;
}

}  // namespace

TEST(HackFrameRate, OneFigureASecondFromTheFramesCounted) {
    const struct {
        const char* what;
        std::vector<double> times;
        std::vector<std::pair<int, double>> expected;
    } cases[] = {
        {"no second yet", evenly(5, 64, 64), {}},
        {"64 a second", evenly(5, 129, 64), {{64, 64.0}, {128, 64.0}}},
        {"30 a second", evenly(0, 31, 30), {{30, 30.0}}},
        {"a stall: two frames over four seconds", {0, 0.5, 4.5}, {{2, 2 / 4.5}}},
        {"the first frame only begins the count", {0, 1.0}, {{1, 1.0}}},
        {"a frame just short of a second gives nothing", {0, 0.999}, {}},
    };
    for (const auto& c : cases) {
        const auto got = figures(c.times);
        ASSERT_EQ(got.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, c.expected[i].first) << c.what;
            EXPECT_NEAR(got[i].second, c.expected[i].second, 1e-6) << c.what;
        }
    }
}

TEST(HackFrameRate, TextAsTheDaemonsModulesShowIt) {
    const struct {
        double rate;
        const char* text;
    } cases[] = {{64, "FPS: 64.0"}, {63.96, "FPS: 64.0"}, {59.94, "FPS: 59.9"}, {0.4444, "FPS: 0.4"}, {120.25, "FPS: 120.2"}};
    for (const auto& c : cases) EXPECT_EQ(hack::FrameRateText(c.rate), c.text) << c.rate;
}

namespace {

// The module's window offscreen at 800 x 600, on a clock the test moves:
// each tick 1/64 s later.
struct TimedModule {
    TimedModule() {
        Deliver([] { Load<hack::FrmMain>().Show(); });
        form = LoadedForm<hack::FrmMain>();
        if (!form) throw std::runtime_error("the module's window did not load");
        form->Now = [this] { return at(seconds); };
    }
    void Ticks(int count) {
        for (int i = 0; i < count; ++i) {
            seconds += 1.0 / 64;
            Tick(form->Timer1);
        }
    }
    hack::FrmMain* form = nullptr;
    double seconds = 100;
};

void expectInTheCorner(const hack::FrmMain& form, int height) {
    ASSERT_TRUE(form.lblFps);
    EXPECT_EQ(form.lblFps->Left(), hack::FrmMain::FpsMargin);
    EXPECT_EQ(form.lblFps->Top() + form.lblFps->Height(), height - hack::FrmMain::FpsMargin);
    EXPECT_GT(form.lblFps->Width(), 0);
}

}  // namespace

TEST(HackFrameRate, WithFpsTheFigureStandsInTheBottomLeftCornerChangedOnceASecond) {
    TempDrive drive;
    TimedModule module;
    hack::FrmMain& form = *module.form;
    form.SetShowFrameRate(true);
    module.Ticks(64);
    EXPECT_FALSE(form.lblFps->Visible()) << "no figure before a whole second";
    module.Ticks(1);
    ASSERT_TRUE(form.lblFps->Visible());
    EXPECT_EQ(form.lblFps->Caption(), "FPS: 64.0");
    expectInTheCorner(form, 600);

    // Slower ticks: the figure stays until the next whole second.
    for (int i = 0; i < 31; ++i) {
        module.seconds += 1.0 / 32;
        Tick(form.Timer1);
        EXPECT_EQ(form.lblFps->Caption(), "FPS: 64.0") << "changed after " << i + 1 << " ticks";
    }
    module.seconds += 1.0 / 32;
    Tick(form.Timer1);
    EXPECT_EQ(form.lblFps->Caption(), "FPS: 32.0");

    // It follows the window's bottom edge; the roll restarts as without it.
    ResizeForm(form, 1280, 1024);
    expectInTheCorner(form, 1024);
    EXPECT_EQ(form.lblCredits[0].Top(), 1024);

    // The yellow figure is on screen, over the black, in the corner.
    const Image frame = GrabFrame(form);
    int yellow = 0;
    for (int y = static_cast<int>(form.lblFps->Top()); y < 1024; ++y)
        for (int x = 0; x < 300; ++x) {
            const auto p = frame.Pixel(x, y);
            yellow += Image::Red(p) > 200 && Image::Green(p) > 200 && Image::Blue(p) < 60;
        }
    EXPECT_GT(yellow, 50) << "no yellow figure in the bottom-left corner";
}

TEST(HackFrameRate, WithoutFpsNothingIsShown) {
    TempDrive drive;
    TimedModule module;
    hack::FrmMain& form = *module.form;
    module.Ticks(200);
    EXPECT_FALSE(form.lblFps->Visible());
    EXPECT_EQ(form.lblFps->Caption(), "");

    // Turned on and off again (as -fps then -no-fps would leave it): hidden.
    form.SetShowFrameRate(true);
    module.Ticks(70);
    EXPECT_TRUE(form.lblFps->Visible());
    form.SetShowFrameRate(false);
    EXPECT_FALSE(form.lblFps->Visible());
    module.Ticks(70);
    EXPECT_FALSE(form.lblFps->Visible());
}
