#include "tests/wine/Wine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/e2e/Desktop.h"

namespace wine {

namespace {

std::string& prefixPath() {
    static std::string path;
    return path;
}

// Starts `argv` with the test's environment as the built programs get it
// (tests/e2e/Desktop.h), `env` added; output and errors added to `log`.
e2e::Process spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                   const std::string& log) {
    e2e::ProcessOptions options;
    options.env = e2e::EnvChanges(env.begin(), env.end());
    options.env.emplace("QT_QPA_PLATFORM", std::nullopt);
    options.input = e2e::Stream::Discarded();
    options.output = e2e::Stream::AppendedTo(log);
    options.errorToOutput = true;
    return e2e::Process(argv.front(), {argv.begin() + 1, argv.end()}, options);
}

// The prefix for the whole run: made by wineboot with a persistent
// wineserver, which is ended when the tests are done. Wine finds its own
// fonts (fonts-wine) by itself.
class Session : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string folder = e2e::MakeTempDir();
        prefixPath() = folder + "/prefix";
        setenv("WINEPREFIX", prefixPath().c_str(), 1);
        setenv("WINEDEBUG", "-all", 1);
        // No dialogs offering to install Mono or Gecko into the prefix, and
        // no menu entries or icons in the home folder (winemenubuilder).
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d", 1);
        // The server wants the prefix's folder; wineboot fills it.
        std::filesystem::create_directory(prefixPath());
        ASSERT_EQ(std::system(("wineserver -p >" + folder + "/wineserver.log 2>&1").c_str()), 0)
            << "wineserver -p did not start; see " << folder << "/wineserver.log";
        e2e::Process boot = spawn({"wineboot", "-i"}, {}, folder + "/wineboot.log");
        ASSERT_EQ(boot.Wait(180), 0) << "wineboot -i did not make the prefix; see "
                                                       << folder << "/wineboot.log";
    }
    void TearDown() override {
        e2e::Sh("wineserver -k >/dev/null 2>&1; wineserver -w >/dev/null 2>&1");
    }
};

const auto* session = ::testing::AddGlobalTestEnvironment(new Session);

}  // namespace

const std::string& Prefix() { return prefixPath(); }

std::string ProgramLog() { return std::filesystem::path(Prefix()).parent_path().string() + "/programs.log"; }

std::string SettingsFile() { return Prefix() + "/drive_c/windows/Control.ini"; }

std::string WindowsBinDir() {
    const char* dir = std::getenv("QUORVANE_WINDOWS_BIN_DIR");
    return dir && *dir ? dir : QUORVANE_WINDOWS_BIN_DIR;
}

std::string WindowsTestProgramDir() {
    const char* dir = std::getenv("QUORVANE_WINDOWS_TEST_PROGRAM_DIR");
    return dir && *dir ? dir : WindowsBinDir() + "/../test-programs";
}

Program::Program(const std::string& file, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env) {
    // A program that ships, or one made for the tests.
    const std::string shipped = WindowsBinDir() + "/" + file;
    std::vector<std::string> argv{
        "wine", std::filesystem::exists(shipped) ? shipped : WindowsTestProgramDir() + "/" + file};
    argv.insert(argv.end(), args.begin(), args.end());
    process_ = spawn(argv, env, ProgramLog());
}

std::string WaitForWindow(const Program& program, const std::string& title, double seconds) {
    return e2e::WaitForWindow(program.Pid(), title, seconds);
}

}  // namespace wine
