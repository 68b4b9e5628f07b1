// The X server goes away under a running program: the settings dialog, the
// saver and the credits window each end with status 1 and one line on
// standard error that says so, leave no temporary file and do not crash.
// A DISPLAY on which no X server answers ends a program the same way at
// start, without Qt's abort. Each case has an Xvfb of its own, killed under it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/Desktop.h"
#include "tests/e2e/support/XServer.h"

using namespace e2e;

namespace {

// A program run on the display given, its standard error kept in a file,
// its first paint traced.
// The settings file is written before the program starts (by `writeSettings`
// when given), so that the program reads it whole.
struct Started {
    Started(const std::string& name, const std::vector<std::string>& args, const std::string& display,
            const std::function<void(const std::string& settings)>& writeSettings = {}) {
        Sh("mkdir -p " + drive + "/Windows " + runtime + " && chmod 700 " + runtime);
        const std::string settings = drive + "/Windows/Control.ini";
        if (writeSettings) writeSettings(settings);
        else WriteFile(settings, "[Desktop]\r\nWallpaper=(None)\r\n");
        ProcessOptions streams;
        streams.error = Stream::ToFile(errors);
        program = std::make_unique<Program>(name, args,
                                            std::map<std::string, std::string>{{"DISPLAY", display},
                                                                               {"XDG_RUNTIME_DIR", runtime},
                                                                               {"QUORVANE_DRIVE_C", drive},
                                                                               {"QUORVANE_TRACE_FIRST_PAINT", painted},
                                                                               {"QUORVANE_TRACE_TICKS", ticks}},
                                            streams);
    }
    // "exit N", "signal N", or "running" after `seconds`.
    std::string Wait(double seconds) {
        program->Wait(seconds);
        return program->Describe();
    }
    pid_t Pid() const { return program->Pid(); }
    bool HasWindow(const std::string& display) {
        return !Sh("DISPLAY=" + display + " xdotool search --onlyvisible --pid " + std::to_string(Pid()) + " 2>/dev/null")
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
    std::string painted = root + "/first-paint";
    std::string ticks = root + "/ticks";
    std::unique_ptr<Program> program;
};

// Stops a process (SIGSTOP) the moment a file whose name begins with
// `prefix` is created in `folder`. The watch (inotify) runs on a thread of
// its own, so that it sees the file while the test's own steps still block.
class HoldWhenCreated {
public:
    HoldWhenCreated(const std::string& folder, std::string prefix, pid_t pid)
        : prefix_(std::move(prefix)), pid_(pid) {
        watch_ = inotify_init1(IN_CLOEXEC);
        if (watch_ >= 0) inotify_add_watch(watch_, folder.c_str(), IN_CREATE);
        if (pipe2(quit_, O_CLOEXEC) != 0) quit_[0] = quit_[1] = -1;
        watcher_ = std::thread([this] { Watch(); });
    }
    ~HoldWhenCreated() {
        if (quit_[1] >= 0) (void)!write(quit_[1], "q", 1);
        watcher_.join();
        for (int fd : {watch_, quit_[0], quit_[1]})
            if (fd >= 0) close(fd);
    }
    HoldWhenCreated(const HoldWhenCreated&) = delete;
    HoldWhenCreated& operator=(const HoldWhenCreated&) = delete;

    // True once the process has been held, waiting up to `seconds` for it.
    bool Wait(double seconds) {
        std::unique_lock<std::mutex> lock(mutex_);
        return held_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return heldAt_ != 0; });
    }
    // When it was held, on the clock of MonotonicMicroseconds().
    long long HeldAt() {
        std::lock_guard<std::mutex> lock(mutex_);
        return heldAt_;
    }

private:
    void Watch() {
        alignas(inotify_event) char events[4096];
        for (;;) {
            pollfd fds[] = {{watch_, POLLIN, 0}, {quit_[0], POLLIN, 0}};
            if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents) return;
            if (!fds[0].revents) continue;
            const ssize_t n = read(watch_, events, sizeof events);
            if (n <= 0) return;
            for (const char* at = events; at < events + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                if (event->len && std::string(event->name).rfind(prefix_, 0) == 0) {
                    ::kill(pid_, SIGSTOP);
                    std::lock_guard<std::mutex> lock(mutex_);
                    heldAt_ = MonotonicMicroseconds();
                    held_.notify_all();
                    return;
                }
                at += sizeof(inotify_event) + event->len;
            }
        }
    }

    std::string prefix_;
    pid_t pid_;
    int watch_ = -1;
    int quit_[2] = {-1, -1};
    std::mutex mutex_;
    std::condition_variable held_;
    long long heldAt_ = 0;
    std::thread watcher_;
};

}  // namespace

TEST(LostDisplayE2e, EachProgramEndsWithOneLineAndStatusOne) {
    const struct {
        const char* program;
        std::vector<std::string> args;
        bool ticks;  // it has a timer
    } cases[] = {{"Quorvane", {"/c"}, false}, {"Quorvane", {}, true}, {"QuorvaneWindow", {}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.program) + (c.args.empty() ? "" : " " + c.args[0]));
        PrivateXServer server;
        ASSERT_FALSE(server.Display().empty()) << "Xvfb did not start";
        Started run(c.program, c.args, server.Display());
        ASSERT_TRUE(WaitFor(30, "a window", [&] { return run.HasWindow(server.Display()); }))
            << ReadFile(run.errors);
        // Running: painted, and ticking when it has a timer.
        EXPECT_TRUE(WaitFor(30, "the first paint", [&] { return !FirstPaints(run.painted).empty(); }));
        if (c.ticks) {
            EXPECT_TRUE(WaitForTicks(run.ticks, 1, 30));
        }
        server.Kill();
        EXPECT_EQ(run.Wait(30), "exit 1");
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
    const std::string gone = UnusedDisplay();
    ASSERT_FALSE(gone.empty()) << "no free display number above 6000";
    for (const char* program : {"Quorvane", "QuorvaneWindow"}) {
        SCOPED_TRACE(program);
        Started run(program, {"/c"}, gone);
        EXPECT_EQ(run.Wait(30), "exit 1");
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
    // A file whose save takes a while: a 256 MB line of another program
    // (zero bytes that take no room on the disk until the save writes them).
    const std::string head = "[Other]\r\nWide=";
    const std::string tail = "\r\n[Screen Saver.OdrelCredits]\r\nS0\r\nS1\r\nS2\r\nS3\r\nS4\r\nS5\r\nS6\r\n1\r\n2\r\n3\r\n[After]\r\n";
    const std::size_t size = std::size_t(256) << 20;
    Started run("Quorvane", {"/c"}, server.Display(), [&](const std::string& settings) {
        WriteFile(settings, head);
        std::filesystem::resize_file(settings, size - tail.size());
        std::ofstream(settings, std::ios::binary | std::ios::app) << tail;
    });
    const std::string settings = run.drive + "/Windows/Control.ini";
    std::string window;
    ASSERT_TRUE(WaitFor(30, "the dialog", [&] {
        window = Sh("DISPLAY=" + server.Display() + " xdotool search --onlyvisible --pid " + std::to_string(run.Pid()) +
                    " 2>/dev/null | head -1");
        return !window.empty();
    })) << ReadFile(run.errors);
    window.pop_back();
    // Drawn, so that its controls take clicks.
    ASSERT_TRUE(WaitFor(30, "the first paint", [&] { return !FirstPaints(run.painted).empty(); }));
    struct stat before {};
    ASSERT_EQ(stat(settings.c_str(), &before), 0);
    const FormLayout layout = FormLayout::Of("frmConfig");
    const auto ok = layout.Find("cmdOK");
    ASSERT_TRUE(ok) << layout.Problem();
    // The dialog is held (SIGSTOP) the moment its temporary file is created,
    // so that the server goes while the save is still writing it, however
    // fast the machine is. The watch runs beside the click: `xdotool click`
    // returns about 0.1 s after the press, as long as a fast save takes.
    HoldWhenCreated hold(run.drive + "/Windows", "ControlTemp.tmp", run.Pid());
    const long long clicked = MonotonicMicroseconds();
    ClickControl(WindowGeometry(window), *ok);
    // A busy machine takes seconds to bring the click to the dialog.
    ASSERT_TRUE(hold.Wait(60)) << "waited 60 s for the save to start; the dialog: " << run.program->Describe()
                               << "; " << ReadFile(run.errors);
    ASSERT_TRUE(run.program->WaitStopped(30)) << run.program->Describe();
    std::printf("[ figures  ] the dialog was held %.2f s after the click began\n", (hold.HeldAt() - clicked) / 1e6);
    ASSERT_FALSE(run.TemporaryFiles().empty()) << "the save ended before the dialog could be held";
    server.Kill();
    ::kill(run.Pid(), SIGCONT);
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
