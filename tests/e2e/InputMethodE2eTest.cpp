// Which programs start an input method: the settings dialog, whose text
// boxes take typed text (compose sequences and an input-method service's
// text included), does; the saver's window, the credits window and the
// module, which take none, start none, whatever input method the session
// names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/Desktop.h"
#include "tests/e2e/support/XServer.h"

using namespace e2e;

namespace {

// The input-method plugins of Qt the process `pid` has mapped.
std::vector<std::string> inputMethodPlugins(pid_t pid) {
    const std::string maps = ReadFile("/proc/" + std::to_string(pid) + "/maps");
    std::vector<std::string> found;
    for (const char* plugin : {"libcomposeplatforminputcontextplugin", "libibusplatforminputcontextplugin"})
        if (maps.find(plugin) != std::string::npos) found.push_back(plugin);
    return found;
}

}  // namespace

TEST(InputMethodE2e, OnlyTheDialogStartsTheSessionsInputMethod) {
    const struct {
        const char* program;
        std::vector<std::string> args;
        bool takesText;
    } cases[] = {
        {"Quorvane", {"/c"}, true},
        {"Quorvane", {}, false},
        {"QuorvaneWindow", {}, false},
        {"QuorvaneHack", {"-root"}, false},
    };
    for (const char* module : {"compose", "ibus"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.program) + (c.args.empty() ? "" : " " + c.args.front()) + " with " + module);
            const std::string dir = MakeTempDir();
            Program program(c.program, c.args,
                            {{"QUORVANE_DRIVE_C", dir}, {"QUORVANE_TRACE_FIRST_PAINT", dir + "/first-paint"},
                             {"QT_IM_MODULE", module}});
            // Qt loads the input method as its application starts, before any window shows.
            if (c.takesText) {
                ASSERT_FALSE(WaitForWindow(program.Pid(), "Quorvane Setup", 30).empty()) << "no dialog";
            } else {
                ASSERT_TRUE(WaitFor(30, "its first frame", [&] { return !ReadFile(dir + "/first-paint").empty(); }));
            }
            const std::vector<std::string> plugins = inputMethodPlugins(program.Pid());
            // Its maps were read while it ran (an ended process has none).
            ASSERT_TRUE(program.Running()) << program.Describe();
            if (c.takesText) {
                EXPECT_FALSE(plugins.empty()) << "the dialog started no input method";
            } else {
                EXPECT_TRUE(plugins.empty()) << plugins.front() << " is loaded";
            }
            program.Stop(30);
        }
    }
}
