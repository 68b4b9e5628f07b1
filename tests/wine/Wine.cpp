#include "tests/wine/Wine.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#include "tests/e2e/Desktop.h"

extern char** environ;

namespace wine {

namespace {

std::string& prefixPath() {
    static std::string path;
    return path;
}

// Starts `argv` with the test's environment and `env` added; output to `log`.
pid_t spawn(const std::vector<std::string>& argvText, const std::map<std::string, std::string>& env,
            const std::string& log) {
    std::vector<std::string> args = argvText;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::map<std::string, std::optional<std::string>> changes(env.begin(), env.end());
    std::vector<std::string> envText = e2e::ProgramEnvironment(changes);
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    pid_t pid = -1;
    if (posix_spawnp(&pid, argv[0], &files, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&files);
    return pid;
}

int waitFor(pid_t pid, double seconds, bool& done, int& status) {
    if (done || pid <= 0) return status;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    do {
        int raw = 0;
        if (waitpid(pid, &raw, WNOHANG) == pid) {
            done = true;
            status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            return status;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < deadline);
    return -1;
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
        // No dialogs offering to install Mono or Gecko into the prefix.
        setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
        // The server wants the prefix's folder; wineboot fills it.
        std::filesystem::create_directory(prefixPath());
        ASSERT_EQ(std::system(("wineserver -p >" + folder + "/wineserver.log 2>&1").c_str()), 0)
            << "wineserver -p did not start; see " << folder << "/wineserver.log";
        bool done = false;
        int status = -1;
        const pid_t boot = spawn({"wineboot", "-i"}, {}, folder + "/wineboot.log");
        ASSERT_EQ(waitFor(boot, 180, done, status), 0) << "wineboot -i did not make the prefix; see "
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

Program::Program(const std::string& file, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env) {
    std::vector<std::string> argv{"wine", WindowsBinDir() + "/" + file};
    argv.insert(argv.end(), args.begin(), args.end());
    pid_ = spawn(argv, env, ProgramLog());
}

Program::~Program() { Kill(); }

bool Program::Running() { return Wait(0) == -1; }

int Program::Wait(double seconds) { return waitFor(pid_, seconds, done_, status_); }

void Program::Kill() {
    if (done_ || pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    Wait(5);
}

std::string WaitForWindow(const Program& program, const std::string& title, double seconds) {
    return e2e::WaitForWindow(program.Pid(), title, seconds);
}

}  // namespace wine
