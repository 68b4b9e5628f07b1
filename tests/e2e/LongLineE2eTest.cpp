// A credit line of 64 MB: the saver holds it once and draws the stretch of it
// the window shows, in an address space a little larger than that of short
// lines plus the text itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/e2e/Desktop.h"

using namespace e2e;

namespace {

// Without a limit the saver's address space reaches about 300 MB with short
// lines, much of it reserved and never used (thread stacks, allocator
// arenas); with the 64 MB line it still paints in 260 MB. Limited
// to 300 MB it has room for the text once and some more to spare, not for
// a second copy of it (which needs some 350 MB).
constexpr long kAddressSpaceKb = 300 * 1024;

bool green(std::uint32_t p) { return Image::Green(p) > 80 && Image::Red(p) < 40 && Image::Blue(p) < 40; }

// A field of /proc/<pid>/status in kB, or -1.
long statusKb(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
    return -1;
}

}  // namespace

TEST(LongLineE2e, ALineOf64MbIsDrawnWithinALimitedAddressSpace) {
    const std::string drive = MakeTempDir();
    Sh("mkdir -p " + drive + "/Windows");
    std::string line;
    line.reserve(64u << 20);
    while (line.size() < (64u << 20)) line += "Credit line of many words, ";
    line.resize(64u << 20);
    WriteFile(drive + "/Windows/Control.ini", "[Screen Saver.OdrelCredits]\r\n" + line +
                                                  "\r\nOne\r\nTwo\r\nThree\r\nFour\r\nFive\r\nSix\r\n0\r\n255\r\n0\r\n");
    line = {};
    ProcessOptions options;
    options.env["QT_QPA_PLATFORM"] = std::nullopt;
    options.env["QUORVANE_DRIVE_C"] = drive;
    Process saver("/bin/sh", {"-c", "ulimit -v " + std::to_string(kAddressSpaceKb) + " && exec \"$0\"", BinDir() + "/Quorvane"},
                  options);
    const std::vector<std::string> windows = WaitForWindows(saver.Pid(), 30);
    ASSERT_FALSE(windows.empty()) << saver.Describe();
    // Line 0 is far wider than the window: once it stands at mid-height its
    // text runs from the left edge to the right one, which no short line does.
    Image shot;
    int top = -1, left = 0, right = 0;
    const bool drawn = WaitFor(30, "line 0 across the window at mid-height", [&] {
        shot = Screenshot();
        top = -1;
        for (int y = 0; y < 600 && top < 0; ++y)
            for (int x = 0; x < 800; ++x)
                if (green(shot.Pixel(x, y))) {
                    top = y;
                    break;
                }
        if (top < 0 || top > 300) return false;
        left = right = 0;
        for (int y = top; y < top + 8; ++y)
            for (int x = 0; x < 800; ++x) {
                if (!green(shot.Pixel(x, y))) continue;
                if (x < 200) ++left;
                if (x >= 600) ++right;
            }
        return left > 0 && right > 0;
    }, [&] {
        return "top text row " + std::to_string(top) + ", green pixels in its left quarter " + std::to_string(left) +
               " and right quarter " + std::to_string(right) + "; the saver: " + saver.Describe();
    });
    shot.SavePng(ShotPath("long-line-64mb.png"));
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(saver.Running()) << saver.Describe();
    std::printf("[ memory   ] with a 64 MB line: address space at most %ld kB (limit %ld kB), resident at most %ld kB\n",
                statusKb(saver.Pid(), "VmPeak"), kAddressSpaceKb, statusKb(saver.Pid(), "VmHWM"));
    Key(windows.front(), "space");
    EXPECT_EQ(saver.Wait(30), 0) << saver.Describe();
}
