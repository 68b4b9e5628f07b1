// An untrapped error in a program as shipped: one line on standard error, a
// message box with the report, and status 1 once the box is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tests/e2e/Desktop.h"

using namespace e2e;

TEST(UntrappedE2e, AnUntrappedErrorShowsItsReportAndEndsWithStatus1) {
    const std::string folder = MakeTempDir();
    ProcessOptions errors;
    errors.output = Stream::Discarded();
    errors.error = Stream::ToFile(folder + "/stderr");
    Program program("quorvane_untrapped", {}, {}, errors);
    std::string box;
    ASSERT_TRUE(WaitFor(30, "a message box", [&] {
        box = Sh("xdotool search --onlyvisible --name '^quorvane_untrapped$' 2>/dev/null | head -1");
        while (!box.empty() && (box.back() == '\n' || box.back() == ' ')) box.pop_back();
        return !box.empty();
    }, [&] { return program.Describe(); }));
    // The box drawn, its report in dark text on its light face.
    const Geometry place = WindowGeometry(box);
    Image shot;
    EXPECT_TRUE(WaitFor(30, "the box's text", [&] {
        shot = Screenshot();
        const Image part = Crop(shot, place.x, place.y, place.width, place.height);
        return std::count_if(part.rgb.begin(), part.rgb.end(),
                             [](std::uint32_t p) { return Image::Green(p) < 0x40; }) > 50;
    }));
    EXPECT_TRUE(program.Running()) << "the program ended before its box was closed: " << program.Describe();
    shot.SavePng(ShotPath("untrapped-error.png"));
    const std::string line = "quorvane_untrapped: Run-time error '53': File not found (c:\\Windows\\Missing.ini)\n";
    EXPECT_NE(ReadFile(folder + "/stderr").find(line), std::string::npos) << ReadFile(folder + "/stderr");

    Key(box, "Return");
    EXPECT_EQ(program.Wait(30), 1);
}
