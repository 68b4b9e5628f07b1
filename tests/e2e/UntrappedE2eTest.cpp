// An untrapped error in a program as shipped: one line on standard error, a
// message box with the report, and status 1 once the box is closed.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/Desktop.h"

using namespace e2e;

TEST(UntrappedE2e, AnUntrappedErrorShowsItsReportAndEndsWithStatus1) {
    const std::string folder = MakeTempDir();
    const std::string program = BinDir() + "/quorvane_untrapped";
    Sh("(" + program + " 2>" + folder + "/stderr; echo $? >" + folder + "/status.tmp; mv " + folder + "/status.tmp " +
       folder + "/status) >/dev/null 2>&1 &");
    std::string box;
    for (int i = 0; i < 100 && box.empty(); ++i) {
        Pause(0.1);
        box = Sh("xdotool search --onlyvisible --name '^quorvane_untrapped$' 2>/dev/null | head -1");
        while (!box.empty() && (box.back() == '\n' || box.back() == ' ')) box.pop_back();
    }
    ASSERT_FALSE(box.empty()) << "no message box";
    Pause(0.5);
    EXPECT_FALSE(FileExists(folder + "/status")) << "the program ended before its box was closed";
    Screenshot().SavePng(ShotPath("untrapped-error.png"));
    const std::string line = "quorvane_untrapped: Run-time error '53': File not found (c:\\Windows\\Missing.ini)\n";
    EXPECT_NE(ReadFile(folder + "/stderr").find(line), std::string::npos) << ReadFile(folder + "/stderr");

    Key(box, "Return");
    for (int i = 0; i < 50 && !FileExists(folder + "/status"); ++i) Pause(0.1);
    EXPECT_EQ(ReadFile(folder + "/status"), "1\n");
}
