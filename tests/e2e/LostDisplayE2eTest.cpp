// The X server goes away under a running program: the settings dialog, the
// saver and the credits window each end with status 1 and one line on
// standard error that says so, leave no temporary file and do not crash.
// A DISPLAY on which no X server answers ends a program the same way at
// start, without Qt's abort. Each case has an Xvfb of its own, killed under it.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/Desktop.h"
#include "tests/e2e/PrivateXServer.h"

extern char** environ;

using namespace e2e;

namespace {

// A program run on the display given, its standard error kept in a file.
struct Started {
    Started(const std::string& name, const std::vector<std::string>& args, const std::string& display) {
        Sh("mkdir -p " + drive + "/Windows " + runtime + " && chmod 700 " + runtime);
        WriteFile(drive + "/Windows/Control.ini", "[Desktop]\r\nWallpaper=(None)\r\n");
        std::vector<std::string> argvText{BinDir() + "/" + name};
        argvText.insert(argvText.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : argvText) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<std::string> envText;
        auto replaced = [](const std::string& entry) {
            for (const char* name : {"DISPLAY=", "QT_QPA_PLATFORM=", "XDG_RUNTIME_DIR=", "QUORVANE_DRIVE_C="})
                if (entry.rfind(name, 0) == 0) return true;
            return false;
        };
        for (char** e = environ; *e; ++e)
            if (!replaced(*e)) envText.emplace_back(*e);
        envText.push_back("DISPLAY=" + display);
        envText.push_back("XDG_RUNTIME_DIR=" + runtime);
        envText.push_back("QUORVANE_DRIVE_C=" + drive);
        std::vector<char*> envp;
        for (auto& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawn(&pid, argvText[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Started() {
        if (pid > 0 && status == -2) {
            ::kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    // "exit N", "signal N", or "running" after `seconds`.
    std::string Wait(double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (status == -2) {
            int s = 0;
            if (waitpid(pid, &s, WNOHANG) == pid) status = s;
            else if (std::chrono::steady_clock::now() > deadline) return "running";
            else std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                 : "signal " + std::to_string(WTERMSIG(status));
    }
    bool HasWindow(const std::string& display) {
        return !Sh("DISPLAY=" + display + " xdotool search --onlyvisible --pid " + std::to_string(pid) + " 2>/dev/null")
                    .empty();
    }
    std::vector<std::string> TemporaryFiles() const {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(drive + "/Windows"))
            if (entry.path().filename().string().rfind("ControlTemp.tmp", 0) == 0) found.push_back(entry.path());
        return found;
    }
    std::string root = MakeTempDir();
    std::string drive = root + "/drive_c";
    std::string runtime = root + "/runtime";
    std::string errors = root + "/stderr";
    pid_t pid = -1;
    int status = -2;
};

}  // namespace

TEST(LostDisplayE2e, EachProgramEndsWithOneLineAndStatusOne) {
    const struct {
        const char* program;
        std::vector<std::string> args;
    } cases[] = {{"Quorvane", {"/c"}}, {"Quorvane", {}}, {"QuorvaneWindow", {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + (c.args.empty() ? "" : " " + c.args[0]));
        PrivateXServer server;
        ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
        Started run(c.program, c.args, server.Display());
        bool shown = false;
        for (int i = 0; i < 200 && !shown; ++i, Pause(0.05)) shown = run.HasWindow(server.Display());
        ASSERT_TRUE(shown) << "no window: " << ReadFile(run.errors);
        Pause(0.3);  // running: ticks, paints
        server.Kill();
        EXPECT_EQ(run.Wait(10), "exit 1");
        EXPECT_EQ(ReadFile(run.errors), std::string(c.program) + ": lost the connection to the display " +
                                            server.Display() + " (the X server has gone); the program ends\n");
        EXPECT_EQ(run.TemporaryFiles(), std::vector<std::string>{});
        EXPECT_EQ(ReadFile(run.drive + "/Windows/Control.ini"), "[Desktop]\r\nWallpaper=(None)\r\n");
    }
}

TEST(LostDisplayE2e, NoXServerAnswersOnTheDisplay) {
    // A number far above those Xvfb picks for itself (the lowest free one), with
    // no socket and no lock: no server can come up there during the test, as
    // one could on a number just freed.
    std::string gone;
    for (int n = 6000; n < 6100 && gone.empty(); ++n) {
        const std::string number = std::to_string(n);
        const bool taken = std::filesystem::exists("/tmp/.X11-unix/X" + number) ||
                           std::filesystem::exists("/tmp/.X" + number + "-lock");
        if (!taken) gone = ":" + number;
    }
    ASSERT_FALSE(gone.empty()) << "no free display number above 6000";
    for (const char* program : {"Quorvane", "QuorvaneWindow"}) {
        SCOPED_TRACE(program);
        Started run(program, {"/c"}, gone);
        EXPECT_EQ(run.Wait(10), "exit 1");
        EXPECT_EQ(ReadFile(run.errors), std::string(program) + ": cannot open the display " + gone +
                                            ": no X server answers there (is it running, and may this user use it?)\n");
    }
}

// A display that takes the connection and never answers (a listening socket
// that reads nothing): every program gives up after the same 5 s and says
// the same line.
TEST(LostDisplayE2e, ADisplayThatTakesTheConnectionAndNeverAnswers) {
    // TCP display n listens on port 6000 + n; one that no other program holds.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    std::string display;
    for (int n = 150; n < 250 && display.empty(); ++n) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(6000 + n));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener, 16) == 0)
            display = "127.0.0.1:" + std::to_string(n);
    }
    ASSERT_FALSE(display.empty()) << "no free port for a display";
    const struct {
        const char* program;
        std::vector<std::string> args;
    } cases[] = {{"Quorvane", {}}, {"Quorvane", {"/c"}}, {"QuorvaneWindow", {}}, {"QuorvaneHack", {"-root"}}};
    // All at once: each waits its 5 s.
    std::vector<std::unique_ptr<Started>> runs;
    for (const auto& c : cases) runs.push_back(std::make_unique<Started>(c.program, c.args, display));
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(std::string(c.program) + (c.args.empty() ? "" : " " + c.args[0]));
        EXPECT_EQ(runs[i]->Wait(30), "exit 1");
        EXPECT_EQ(ReadFile(runs[i]->errors), std::string(c.program) + ": the display " + display +
                                                 " does not answer (nothing answered there within 5 s)\n");
    }
    close(listener);
}

// The display goes while a save runs (its temporary file is being written):
// the save still finishes whole, since it runs inside one event, and the
// program then ends as after any OK, without a crash or a file left behind.
TEST(LostDisplayE2e, SaveRunningWhenTheDisplayGoesFinishesWhole) {
    PrivateXServer server;
    ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
    Started run("Quorvane", {"/c"}, server.Display());
    // A file whose save takes a while: a 256 MB line of another program
    // (zero bytes that take no room on the disk until the save writes them).
    const std::string settings = run.drive + "/Windows/Control.ini";
    const std::string head = "[Other]\r\nWide=";
    const std::string tail = "\r\n[Screen Saver.OdrelCredits]\r\nS0\r\nS1\r\nS2\r\nS3\r\nS4\r\nS5\r\nS6\r\n1\r\n2\r\n3\r\n[After]\r\n";
    const std::size_t size = std::size_t(256) << 20;
    WriteFile(settings, head);
    std::filesystem::resize_file(settings, size - tail.size());
    { std::ofstream(settings, std::ios::binary | std::ios::app) << tail; }
    std::string window;
    for (int i = 0; i < 200 && window.empty(); ++i, Pause(0.05))
        window = Sh("DISPLAY=" + server.Display() + " xdotool search --onlyvisible --pid " + std::to_string(run.pid) +
                    " 2>/dev/null | head -1");
    ASSERT_FALSE(window.empty()) << "no dialog: " << ReadFile(run.errors);
    window.pop_back();
    Pause(0.5);
    struct stat before {};
    ASSERT_EQ(stat(settings.c_str(), &before), 0);
    Sh("DISPLAY=" + server.Display() + " sh -c 'eval $(xdotool getwindowgeometry --shell " + window +
       "); xdotool mousemove $((X+328)) $((Y+28)) click 1'");  // OK
    bool saving = false;
    for (int i = 0; i < 1000 && !saving; ++i) {
        saving = !run.TemporaryFiles().empty();
        if (!saving) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(saving) << "the save did not start";
    server.Kill();
    const std::string end = run.Wait(60);
    EXPECT_TRUE(end == "exit 0" || end == "exit 1") << end;
    const std::string errors = ReadFile(run.errors);
    std::printf("[ outcome  ] the dialog ended with %s; standard error: \"%s\"\n", end.c_str(), errors.c_str());
    EXPECT_TRUE(errors.empty() || errors == "Quorvane: lost the connection to the display " + server.Display() +
                                               " (the X server has gone); the program ends\n")
        << errors;
    EXPECT_EQ(run.TemporaryFiles(), std::vector<std::string>{});
    // The new version (a file of its own in the old one's place), whole: the
    // same bytes, as nothing in the dialog was changed.
    struct stat after {};
    ASSERT_EQ(stat(settings.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "the save did not replace the file";
    EXPECT_EQ(static_cast<std::size_t>(after.st_size), size);
    std::ifstream in(settings, std::ios::binary);
    std::string start(head.size(), '\0');
    in.read(start.data(), static_cast<std::streamsize>(start.size()));
    EXPECT_EQ(start, head);
    in.seekg(static_cast<std::streamoff>(size - tail.size()));
    std::string rest(tail.size(), '\0');
    in.read(rest.data(), static_cast<std::streamsize>(rest.size()));
    EXPECT_EQ(rest, tail);
}
