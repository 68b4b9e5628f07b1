// Another X client destroys a program's own top-level window: the saver, its
// settings dialog, the credits window and the module in a window of its own
// each end with status 1 and one line on standard error that says so, and
// leave the settings file as it was. (The module shown in the daemon's
// window keeps its own rule: it ends when that window goes.)
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/Desktop.h"
#include "tests/e2e/support/Traces.h"
#include "tests/e2e/support/XServer.h"

using namespace e2e;

namespace {

// DestroyWindow sent from a client of its own, as another program would;
// the X error's code, or 0 when the server did it.
int destroyFromAnotherClient(const std::string& display, const std::string& window) {
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return -1;
    }
    const auto id = static_cast<xcb_window_t>(std::strtoul(window.c_str(), nullptr, 10));
    xcb_generic_error_t* error = xcb_request_check(connection, xcb_destroy_window_checked(connection, id));
    const int code = error ? error->error_code : 0;
    std::free(error);
    xcb_disconnect(connection);
    return code;
}

}  // namespace

TEST(DestroyedWindowE2e, EachProgramEndsWithOneLineAndStatusOne) {
    const struct {
        const char* program;
        std::vector<std::string> args;
        bool ticks;  // it has a timer
    } cases[] = {{"Quorvane", {}, true},
                 {"Quorvane", {"/c"}, false},
                 {"QuorvaneWindow", {}, true},
                 {"QuorvaneHack", {"-window"}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + (c.args.empty() ? "" : " " + c.args[0]));
        PrivateXServer server;
        ASSERT_TRUE(server.Running()) << server.Problem();
        const std::string root = MakeTempDir();
        const std::string drive = root + "/drive_c", runtime = root + "/runtime", errors = root + "/stderr";
        const std::string painted = root + "/first-paint", ticks = root + "/ticks";
        Sh("mkdir -p " + drive + "/Windows " + runtime + " && chmod 700 " + runtime);
        const std::string settings = "[Desktop]\r\nWallpaper=(None)\r\n";
        WriteFile(drive + "/Windows/Control.ini", settings);
        ProcessOptions streams;
        streams.error = Stream::ToFile(errors);
        Program program(c.program, c.args,
                        {{"DISPLAY", server.Display()},
                         {"XDG_RUNTIME_DIR", runtime},
                         {"QUORVANE_DRIVE_C", drive},
                         {"HOME", root},
                         {"QUORVANE_TRACE_FIRST_PAINT", painted},
                         {"QUORVANE_TRACE_TICKS", ticks}},
                        streams);
        const std::vector<std::string> windows = WaitForWindows(program.Pid(), 20);
        ASSERT_EQ(windows.size(), 1u) << ReadFile(errors);
        ASSERT_TRUE(WaitFor(20, "the first paint", [&] { return !FirstPaints(painted).empty(); })) << ReadFile(errors);
        if (c.ticks) {
            ASSERT_TRUE(WaitForTicks(ticks, 1, 20));
        }
        ASSERT_EQ(destroyFromAnotherClient(server.Display(), windows[0]), 0);
        EXPECT_EQ(program.Wait(20), 1) << program.Describe();
        EXPECT_EQ(ReadFile(errors), std::string(c.program) + ": its window was destroyed by another program on the "
                                    "display " + server.Display() + "; the program ends\n");
        EXPECT_EQ(ReadFile(drive + "/Windows/Control.ini"), settings);
        Sh("rm -rf " + ShellQuoted(root));
    }
}
