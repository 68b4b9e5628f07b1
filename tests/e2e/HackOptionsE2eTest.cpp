// The module's standard options, as the screen-saver daemon and its users
// give them: -display names the server whatever DISPLAY says, -fps shows
// the frame rate in the bottom-left corner, the visual and colour-map
// options change nothing, and -help and -version need no display.
#include <gtest/gtest.h>

#include <regex>

#include "tests/e2e/Daemon.h"
#include "tests/e2e/Module.h"
#include "tests/e2e/UserSandbox.h"

using namespace e2e;

namespace {

const std::string kGreenBlock =
    "[Screen Saver.OdrelCredits]\r\nFirst line\r\nThe second line\r\nThird\r\nA rather longer fourth line\r\n"
    "Fifth\r\nSixth\r\nSeventh\r\n0\r\n255\r\n0\r\n";

// The yellow pixels of a part of a screenshot.
int yellowIn(const Image& shot, int left, int top, int right, int bottom) {
    int yellow = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            const auto p = shot.Pixel(x, y);
            yellow += Image::Red(p) > 200 && Image::Green(p) > 200 && Image::Blue(p) < 60;
        }
    return yellow;
}

}  // namespace

TEST(HackOptionsE2e, HelpAndVersionNeedNoDisplay) {
    const std::map<std::string, std::optional<std::string>> noDisplay = {{"DISPLAY", std::nullopt},
                                                                         {"XSCREENSAVER_WINDOW", std::nullopt}};
    for (const char* help : {"-help", "--help"}) {
        const Outcome outcome = RunToEnd(BinDir() + "/QuorvaneHack", {"-root", help}, noDisplay, 30);
        EXPECT_EQ(outcome.status, 0) << help << ": " << outcome.standardError;
    }
    for (const char* version : {"-version", "--version"}) {
        const Outcome outcome = RunToEnd(BinDir() + "/QuorvaneHack", {"--fps", version}, noDisplay, 30);
        EXPECT_EQ(outcome.status, 0) << version << ": " << outcome.standardError;
        EXPECT_EQ(outcome.standardError, "") << version;
    }
    const std::string printed = Sh(BinDir() + "/QuorvaneHack --version 2>&1");
    EXPECT_TRUE(std::regex_match(printed, std::regex(R"(QuorvaneHack \(Quorvane\) \d+\.\d+\.\d+\n)"))) << printed;
}

// Under env -i, with DISPLAY naming a display that is not there and no
// session bus: -display wins, the frame rate stands in the bottom-left
// corner of the screen below the green lines, and no bus is started.
TEST(HackOptionsE2e, DisplayOptionAndFrameRateOnTheRootWindow) {
    UserSandbox user;
    ASSERT_TRUE(user.Ready()) << user.Problem();
    user.WriteHomeFile(".local/share/quorvane/drive_c/Windows/Control.ini", kGreenBlock);
    PrivateXServer server({"1024x768x24"});
    ASSERT_TRUE(server.Running());
    const pid_t module = user.Start(UserSandbox::Module() + " -display " + server.Display() +
                                        " --root -fps -visual TrueColor -install -noinstall -mono -pair",
                                    {{"DISPLAY", ":65000"}, {"LANG", "C.UTF-8"}}, "module.log");
    Image shot;
    const bool shown = WaitFor(30, "a frame rate and green lines", [&] {
        shot = Screenshot(server.Display());
        return yellowIn(shot, 0, shot.height - 60, 250, shot.height) > 50 &&
               GreenText(shot, 0, 0, shot.width, shot.height, 150).pixels > 200;
    });
    shot.SavePng(ShotPath("module-fps.png"));
    ASSERT_TRUE(shown) << "no frame rate and green lines on " << server.Display() << "\n"
                       << ReadFile(user.Home() + "/module.log");
    EXPECT_EQ(yellowIn(shot, 250, 0, shot.width, shot.height) + yellowIn(shot, 0, 0, 250, shot.height - 60), 0)
        << "yellow outside the bottom-left corner";
    EXPECT_EQ(user.Wait(module, 0), -1) << "the module ended:\n" << ReadFile(user.Home() + "/module.log");
    // Started without a session bus, it starts none of its own.
    for (const char* bus : {"dbus-launch", "dbus-daemon"})
        EXPECT_TRUE(ProcessesOnDisplay(bus, server.Display()).empty()) << bus << " started for the module";
    user.Stop(module);
    EXPECT_EQ(ReadFile(user.Home() + "/module.log").find("unknown option"), std::string::npos);
}
