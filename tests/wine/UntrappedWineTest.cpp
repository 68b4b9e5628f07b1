// An untrapped error in a program as shipped, under Wine: a message box
// with the report, and status 1 once the box is closed.
#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/Desktop.h"
#include "tests/wine/Wine.h"

using namespace e2e;

TEST(UntrappedWine, AnUntrappedErrorShowsItsReportAndEndsWithStatus1) {
    wine::Program program("quorvane_untrapped.exe", {});
    const std::string box = wine::WaitForWindow(program, "quorvane_untrapped.exe", 60);
    ASSERT_FALSE(box.empty()) << "no message box titled after the program";
    EXPECT_TRUE(program.Running()) << "the program ended before its box was closed";
    Screenshot().SavePng(ShotPath("wine-untrapped-error.png"));
    // Standard error too, as the programs under Wine have the one they were started with.
    EXPECT_NE(ReadFile(wine::ProgramLog()).find("quorvane_untrapped.exe: Run-time error '53': File not found "
                                                 "(c:\\Windows\\Missing.ini)"),
              std::string::npos);
    Key(box, "Return");
    EXPECT_EQ(program.Wait(60), 1);
}
