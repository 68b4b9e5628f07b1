// QuorvaneHack: the credit roll as a module of the X11 screen-saver daemon.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "hack/FrmMain.h"
#include "hack/Options.h"
#include "platform/Application.h"
#include "platform/ForeignWindow.h"
#include "platform/Terminate.h"

namespace {

std::string baseName(const char* path) {
    const std::string name = path && *path ? path : "quorvane";
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// One line, so that the daemon's log shows the whole of it.
int fail(const std::string& program, const std::string& problem, bool withUsage = true) {
    if (withUsage) std::fprintf(stderr, "%s: %s; %s\n", program.c_str(), problem.c_str(), hack::Usage(program).c_str());
    else std::fprintf(stderr, "%s: %s\n", program.c_str(), problem.c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string program = baseName(argc > 0 ? argv[0] : nullptr);
    const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const hack::Options options = hack::ParseOptions(args, std::getenv("XSCREENSAVER_WINDOW"));
    if (options.help) {
        std::printf("%s\n", hack::Usage(program).c_str());
        return 0;
    }
    if (options.version) {
        std::printf("%s\n", hack::VersionLine(program).c_str());
        return 0;
    }
    if (!options.error.empty()) return fail(program, options.error);
    // -display names the display for the check and for the run time alike.
    if (!options.display.empty()) setenv("DISPLAY", options.display.c_str(), 1);
    const platform::DisplayCheck display = platform::CheckDisplay(options.window);
    // A display that does not answer is no fault of the command line.
    if (!display.problem.empty()) return fail(program, display.problem, !display.noAnswer);

    platform::EndOnTerminate();
    return platform::Run(argc, argv, [&] {
        platform::TakesNoTypedText();
        auto& form = platform::Load<hack::FrmMain>();
        form.SetShowFrameRate(options.fps);
        switch (options.target) {
        case hack::Target::GivenWindow: form.ShowInside(options.window); break;
        case hack::Target::RootWindow: form.ShowInside(display.root); break;
        case hack::Target::OwnWindow: form.Show(); break;
        }
    });
}
