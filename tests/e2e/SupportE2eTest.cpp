// The end-to-end tests' own support: what it finds and waits for must be
// what is there, or every test built on it checks the wrong thing.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "tests/e2e/Desktop.h"
#include "tests/e2e/support/XServer.h"

using namespace e2e;

// The controls' places the dialog's form gives are where the X server has
// them, when each control is made a window of its own (which the programs
// do not do: Qt draws the controls into the form's window).
TEST(SupportE2e, ControlPlacesAreWhereTheDialogShowsItsControls) {
    const FormLayout layout = FormLayout::Of("frmConfig");
    ASSERT_TRUE(layout.Loaded()) << layout.Problem();
    const std::string drive = MakeTempDir();
    Program dialog("Quorvane", {"/c"}, {{"QUORVANE_DRIVE_C", drive}, {"QT_USE_NATIVE_WINDOWS", "1"}});
    const std::string window = WaitForWindow(dialog.Pid(), "Quorvane Setup", 30);
    ASSERT_FALSE(window.empty()) << "no dialog";
    std::vector<Rect> native;
    ASSERT_TRUE(WaitFor(30, "the controls' windows", [&] { return (native = NativeChildPlaces(window)).size() >= 12; },
                        [&] { return std::to_string(native.size()) + " windows"; }));
    int windowed = 0;
    for (const auto& [name, place] : layout.Controls()) {
        if (name.rfind("Label", 0) == 0 || name == "lblColor") continue;  // windowless
        ++windowed;
        EXPECT_NE(std::find(native.begin(), native.end(), place), native.end())
            << name << " at " << place.left << ", " << place.top << " (" << place.width << " x " << place.height
            << ") has no window there";
    }
    EXPECT_EQ(windowed, 14) << "two frames, seven text boxes, two buttons, three bars";
    CloseWindow(window);
    EXPECT_EQ(dialog.Wait(30), 0);
}

// A program run to its end: its status, output and errors as it left them,
// with the environment changed as asked.
TEST(SupportE2e, RunToEndKeepsStatusOutputAndErrors) {
    const struct {
        const char* script;
        EnvChanges env;
        int status;
        const char* output;
        const char* errors;
    } cases[] = {
        {"echo out; echo err >&2; exit 3", {}, 3, "out\n", "err\n"},
        {"printf '%s' \"$QUORVANE_SUPPORT_PROBE\"", {{"QUORVANE_SUPPORT_PROBE", "set"}}, 0, "set", ""},
        {"printf '%s' \"${HOME-unset}\"", {{"HOME", std::nullopt}}, 0, "unset", ""},
        {"kill -TERM $$", {}, 128 + SIGTERM, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        const Outcome outcome = RunToEnd("/bin/sh", {"-c", c.script}, c.env, 30);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.standardOutput, c.output);
        EXPECT_EQ(outcome.standardError, c.errors);
    }
}

// A process still running at the deadline is told as running, and a kill
// takes it away (reaped: no such process any more).
TEST(SupportE2e, AProcessStillRunningAtTheDeadlineCanBeKilled) {
    Process sleeper("sleep", {"30"});
    ASSERT_TRUE(sleeper.Started());
    EXPECT_EQ(sleeper.Wait(0.1), -1);
    EXPECT_EQ(sleeper.Describe(), "running");
    const pid_t pid = sleeper.Pid();
    sleeper.Kill();
    EXPECT_EQ(sleeper.Describe(), "signal 9");
    EXPECT_EQ(::kill(pid, 0), -1) << "the process is still there";
}

// Lines go both ways on pipes, and a pipe's end is the process's alone: a
// process started afterwards does not hold it open, so closing the input
// ends the first one.
TEST(SupportE2e, PipesCarryLinesAndEndWithTheProcess) {
    ProcessOptions pipes;
    pipes.input = Stream::OnPipe();
    pipes.output = Stream::OnPipe();
    Process echo("cat", {}, pipes);
    Process bystander("sleep", {"30"});
    ASSERT_TRUE(echo.WriteLine("first line"));
    ASSERT_TRUE(echo.WriteLine("second"));
    EXPECT_EQ(echo.ReadLine(30), std::optional<std::string>("first line"));
    EXPECT_EQ(echo.ReadLine(30), std::optional<std::string>("second"));
    echo.CloseInput();
    EXPECT_EQ(echo.ReadLine(30), std::nullopt) << "the output ended";
    EXPECT_EQ(echo.Wait(30), 0) << "cat still runs: its input did not end";
    EXPECT_TRUE(bystander.Running());
}

// Two processes given one file for their output and errors: a fresh file
// each time, or one log that both add to.
static ProcessOptions outputTo(const Stream& stream) {
    ProcessOptions options;
    options.input = Stream::Discarded();
    options.output = stream;
    options.errorToOutput = true;
    return options;
}

TEST(SupportE2e, OneFileForTwoWritersIsTruncatedOrAddedTo) {
    const struct {
        const char* name;
        Stream (*to)(const std::string&);
        const char* expected;
    } cases[] = {
        {"truncated", &Stream::ToFile, "second out\nsecond err\n"},
        {"appended", &Stream::AppendedTo, "first out\nfirst err\nsecond out\nsecond err\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string log = MakeTempDir() + "/log";
        WriteFile(log, "");
        for (const char* which : {"first", "second"}) {
            const std::string script = std::string("echo ") + which + " out; echo " + which + " err >&2";
            Process writer("/bin/sh", {"-c", script}, outputTo(c.to(log)));
            ASSERT_TRUE(writer.Started());
            ASSERT_EQ(writer.Wait(20), 0) << writer.Describe();
        }
        EXPECT_EQ(ReadFile(log), c.expected);
    }
}

TEST(SupportE2e, AnAppendedFileIsMadeWhenMissing) {
    const std::string log = MakeTempDir() + "/new.log";
    Process writer("/bin/sh", {"-c", "echo made"}, outputTo(Stream::AppendedTo(log)));
    ASSERT_EQ(writer.Wait(20), 0) << writer.Describe();
    EXPECT_EQ(ReadFile(log), "made\n");
}

// A wait that fails says what it waited for and what was seen last.
TEST(SupportE2e, WaitForTellsWhatWasSeenAtTheDeadline) {
    int asked = 0;
    const auto failed = WaitFor(0.1, "the number to reach 1000", [&] { return ++asked >= 1000; },
                                [&] { return "it was " + std::to_string(asked); });
    EXPECT_FALSE(failed);
    EXPECT_NE(std::string(failed.message()).find("the number to reach 1000"), std::string::npos) << failed.message();
    EXPECT_NE(std::string(failed.message()).find("it was " + std::to_string(asked)), std::string::npos)
        << failed.message();
    int calls = 0;
    EXPECT_TRUE(WaitFor(5, "the third call", [&] { return ++calls == 3; }));
    EXPECT_EQ(calls, 3);
}

// Private servers: each on a number of its own, named by DISPLAY while it
// lives, gone when killed; screens of the sizes asked for, and what they
// show read back.
TEST(SupportE2e, PrivateXServersHaveNumbersScreensAndPicturesOfTheirOwn) {
    const std::string outer = std::getenv("DISPLAY");
    {
        PrivateXServer first({"640x480x24", "320x200x24"});
        ASSERT_TRUE(first.Running()) << first.Problem();
        EXPECT_EQ(std::getenv("DISPLAY"), first.Display());
        PrivateXServer second;
        ASSERT_TRUE(second.Running()) << second.Problem();
        EXPECT_NE(first.Display(), second.Display());
        EXPECT_EQ(std::getenv("DISPLAY"), second.Display());

        Sh("DISPLAY=" + first.Screen(1) + " xsetroot -solid '#204060'");
        const Image small = Screenshot(first.Screen(1));
        ASSERT_EQ(small.width, 320);
        ASSERT_EQ(small.height, 200);
        EXPECT_EQ(std::count(small.rgb.begin(), small.rgb.end(), 0x204060u), 320 * 200);
        EXPECT_EQ(Screenshot(first.Screen(0)).width, 640);
        const Image part = GrabScreen(10, 20, 30, 40, first.Screen(1));
        EXPECT_EQ(part.width, 30);
        EXPECT_EQ(part.height, 40);
        EXPECT_EQ(Crop(small, 10, 20, 30, 40).rgb, part.rgb);

        const std::string gone = first.Display();
        first.Kill();
        EXPECT_EQ(Sh("xdpyinfo -display " + gone + " >/dev/null 2>&1 || echo gone"), "gone\n");
    }
    EXPECT_EQ(std::getenv("DISPLAY"), outer) << "DISPLAY names the test's server again";
    const std::string unused = UnusedDisplay();
    ASSERT_FALSE(unused.empty());
    EXPECT_EQ(Sh("xdpyinfo -display " + unused + " >/dev/null 2>&1 || echo none"), "none\n");
}
