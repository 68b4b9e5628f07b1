/*
 * Starts programs with posix_spawnp and follows them by polling waitpid, which is what lets a wait
 * have a deadline. The constructor turns the chosen streams into file actions and keeps the test's
 * ends of the pipes. An end seen by any of the waiting methods goes through reap, after which the
 * process number is no longer waited for or signalled. ReadLine and ReadAll share pending_, so a
 * test may mix them. RunToEnd and Sh are built on top: one collects output in files, the other
 * through a pipe.
 */
#include "tests/e2e/support/Process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "tests/e2e/support/Files.h"
#include "tests/e2e/support/WaitFor.h"

extern char** environ;

namespace e2e {

namespace {

// The result points into the strings of `text`, which must stay alive and unchanged until the
// spawn is done. The null at the end is how argv and envp show where they stop.
std::vector<char*> pointers(std::vector<std::string>& text) {
    std::vector<char*> out;
    for (auto& t : text) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

// A pipe whose ends no other process started meanwhile inherits: a copy
// held by another child would keep its reader from ever seeing the end.
bool makePipe(int fds[2]) { return pipe2(fds, O_CLOEXEC) == 0; }

// The -1 marks the pipe as gone, so a second call does nothing and the reading and writing methods
// can tell.
void closeFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Sets up one standard stream; returns the parent's end of a pipe, or -1.
int arrange(posix_spawn_file_actions_t& actions, const Stream& stream, int target, bool writing,
            std::vector<int>& childEnds) {
    switch (stream.kind) {
    case Stream::Kind::Inherit:
        return -1;
    case Stream::Kind::Null:
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", writing ? O_WRONLY : O_RDONLY, 0);
        return -1;
    case Stream::Kind::File:
        posix_spawn_file_actions_addopen(&actions, target, stream.path.c_str(),
                                         writing ? O_WRONLY | O_CREAT | O_TRUNC : O_RDONLY, 0644);
        return -1;
    case Stream::Kind::AppendFile:
        // With O_APPEND each write goes to the end the file has at that moment, so writers do not
        // overwrite each other.
        posix_spawn_file_actions_addopen(&actions, target, stream.path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        return -1;
    case Stream::Kind::Pipe: {
        int fds[2];
        if (!makePipe(fds)) return -1;
        const int childEnd = writing ? fds[1] : fds[0];
        // The copy made by dup2 does not have the close-on-exec flag, so the program keeps the
        // standard stream while both original ends close.
        posix_spawn_file_actions_adddup2(&actions, childEnd, target);
        // Must stay open in the test until the spawn, because the dup2 runs in the child.
        childEnds.push_back(childEnd);
        return writing ? fds[0] : fds[1];
    }
    }
    return -1;
}

}  // namespace

std::vector<std::string> EnvironmentWith(const EnvChanges& changes) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        // Split at the first equals sign: A=b=c is the variable A with the value b=c.
        const auto eq = entry.find('=');
        if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : changes) {
        if (value) merged[name] = *value;
        else merged.erase(name);
    }
    std::vector<std::string> text;
    for (const auto& [name, value] : merged) text.push_back(name + "=" + value);
    return text;
}

Process::Process(const std::string& path, const std::vector<std::string>& args, const ProcessOptions& options) {
    std::vector<std::string> argvText{path};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<std::string> envText = EnvironmentWith(options.env);
    const auto argv = pointers(argvText);
    const auto envp = pointers(envText);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::vector<int> childEnds;
    input_ = arrange(actions, options.input, 0, false, childEnds);
    output_ = arrange(actions, options.output, 1, true, childEnds);
    // File actions run in the order they were added, so stream 1 already points to its target when
    // 2 is made a copy of it.
    if (options.errorToOutput) posix_spawn_file_actions_adddup2(&actions, 1, 2);
    else arrange(actions, options.error, 2, true, childEnds);
    // A failed spawn leaves the number unspecified, so it is set to -1 for Started to report
    // false.
    if (posix_spawnp(&pid_, path.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // If the test kept its copy of the output's write end, reading would never come to the end of
    // the output.
    for (int fd : childEnds) close(fd);
    if (pid_ <= 0) {
        closeFd(input_);
        closeFd(output_);
    }
}

// The members begin at their defaults, so the Kill inside the assignment finds no process.
Process::Process(Process&& other) noexcept { *this = std::move(other); }

Process& Process::operator=(Process&& other) noexcept {
    if (this == &other) return *this;
    // The process held so far is ended first, since its number is about to be overwritten. The
    // other object is left with -1 and so will not kill the process it gave away.
    Kill();
    closeFd(input_);
    closeFd(output_);
    pid_ = std::exchange(other.pid_, -1);
    code_ = other.code_;
    signal_ = other.signal_;
    ended_ = other.ended_;
    input_ = std::exchange(other.input_, -1);
    output_ = std::exchange(other.output_, -1);
    pending_ = std::move(other.pending_);
    return *this;
}

Process::~Process() {
    closeFd(input_);
    Kill();
    closeFd(output_);
}

void Process::reap(int status) {
    ended_ = true;
    // Ended by signal 9, signal_ is 9 and code_ 137; after an exit with 3 they are 0 and 3.
    signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    code_ = signal_ ? 128 + signal_ : WEXITSTATUS(status);
}

// Wait(0) also reaps a process that has just ended. It gives -1 for one that was not started too,
// hence the second condition.
bool Process::Running() { return Wait(0) == -1 && Started(); }

int Process::Wait(double seconds) {
    // A reaped process's number may be given to another process, so the kept code is returned
    // without asking again.
    if (ended_ || pid_ <= 0) return code_;
    // The result of WaitFor is not needed, as ended_ says the same. With 0 seconds the question is
    // still asked once.
    WaitFor(seconds, "the process to end", [&] {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) reap(status);
        return ended_;
    }, {}, 0.01);
    return ended_ ? code_ : -1;
}

bool Process::WaitStopped(double seconds) {
    if (ended_ || pid_ <= 0) return false;
    bool stopped = false;
    WaitFor(seconds, "the process to stop", [&] {
        int status = 0;
        // The system hands out an end only once, so one that turns up here must be reaped, or Wait
        // would miss it. A stop is also reported once: a second call needs a new stop.
        if (waitpid(pid_, &status, WUNTRACED | WNOHANG) == pid_) {
            if (WIFSTOPPED(status)) stopped = true;
            else reap(status);
        }
        return stopped || ended_;
    }, {}, 0.002);
    return stopped;
}

std::string Process::Describe() {
    if (pid_ <= 0) return "not started";
    // Has to come before signal_ is looked at, because it is what brings the state up to date.
    if (Wait(0) == -1) return "running";
    return signal_ ? "signal " + std::to_string(signal_) : "exit " + std::to_string(code_);
}

void Process::Signal(int signal) {
    if (pid_ > 0 && !ended_) ::kill(pid_, signal);
}

void Process::Kill() {
    if (pid_ <= 0 || ended_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    // SIGKILL cannot be caught, so this waits without a deadline, and goes on when a signal to the
    // test interrupts it.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reap(status);
}

int Process::Stop(double seconds) {
    // A process that dies of SIGTERM gives 143, one that handles it gives its own exit code, and
    // one that had to be killed gives 137.
    Signal(SIGTERM);
    if (Wait(seconds) == -1) Kill();
    return code_;
}

bool Process::WriteLine(const std::string& line) {
    if (input_ < 0) return false;
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
        // A pipe may take a part of the text, so the rest is written from where it stopped.
        const ssize_t wrote = write(input_, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

void Process::CloseInput() { closeFd(input_); }

void Process::CloseOutput() { closeFd(output_); }

std::optional<std::string> Process::ReadLine(double seconds) {
    const Deadline deadline(seconds);
    for (;;) {
        // Lines that arrived together are handed out before the pipe is read again. After a read
        // of "one\ntw" this returns "one" and keeps "tw" for the next call to complete.
        if (const auto end = pending_.find('\n'); end != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            return line;
        }
        if (output_ < 0) break;
        pollfd ready{output_, POLLIN, 0};
        // One deadline covers all rounds, so output that trickles in cannot stretch the wait. With
        // 0.25 seconds left poll gets 250 milliseconds.
        const int polled = poll(&ready, 1, static_cast<int>(deadline.SecondsLeft() * 1000));
        if (polled < 0 && errno == EINTR) continue;
        // A part of a line read so far stays in pending_.
        if (polled <= 0) return std::nullopt;  // nothing within the time
        char buffer[4096];
        const ssize_t got = read(output_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            closeFd(output_);
            break;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
    }
    // The output ended: a last line without its line end.
    if (pending_.empty()) return std::nullopt;
    return std::exchange(pending_, "");
}

std::string Process::ReadAll(double seconds) {
    const Deadline deadline(seconds);
    // Begins with what ReadLine had read but not returned.
    std::string text = std::exchange(pending_, "");
    while (output_ >= 0) {
        pollfd ready{output_, POLLIN, 0};
        const int polled = poll(&ready, 1, static_cast<int>(deadline.SecondsLeft() * 1000));
        if (polled < 0 && errno == EINTR) continue;
        // At the deadline the text so far is returned and the pipe stays open, so a later call can
        // read on.
        if (polled <= 0) break;
        char buffer[4096];
        const ssize_t got = read(output_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) closeFd(output_);
        else text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
}

Outcome RunToEnd(const std::string& path, const std::vector<std::string>& args, const EnvChanges& env,
                 double seconds) {
    const std::string folder = MakeTempDir();
    ProcessOptions options;
    options.env = env;
    // A file cannot fill up as a pipe does, so the program is not held up while the test just
    // waits for it.
    options.output = Stream::ToFile(folder + "/stdout");
    options.error = Stream::ToFile(folder + "/stderr");
    Process process(path, args, options);
    Outcome outcome;
    if (!process.Started()) {
        outcome.standardError = "cannot start " + path;
        return outcome;
    }
    outcome.status = process.Wait(seconds);
    if (outcome.status == -1) process.Kill();
    // Read after the end or the kill, so what a program wrote before its deadline is kept.
    outcome.standardOutput = ReadFile(folder + "/stdout");
    outcome.standardError = ReadFile(folder + "/stderr");
    return outcome;
}

std::string Sh(const std::string& command, double seconds) {
    ProcessOptions options;
    options.output = Stream::OnPipe();
    Process shell("/bin/sh", {"-c", command}, options);
    const Deadline deadline(seconds);
    // Read before waiting: a command that writes more than the pipe holds would otherwise block
    // and not end. The wait gets what is left, so after 45 of 60 seconds of reading it has 15.
    std::string output = shell.ReadAll(seconds);
    if (shell.Wait(deadline.SecondsLeft()) == -1) shell.Kill();
    return output;
}

std::string ShellQuoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
        // Empty text becomes '', which is still an argument.
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    return out + "'";
}

}  // namespace e2e
