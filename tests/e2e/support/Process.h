#pragma once
// Processes a test starts: a program with its arguments and changes to the
// test's environment, its standard streams inherited, thrown away, written
// to a file or on a pipe to the test; waited for with a deadline, signalled,
// killed. A process still running when its object goes is killed and reaped.
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

// Changes to the test's own environment: a value sets a variable, nullopt removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// The test's environment with the changes made, as NAME=value texts.
std::vector<std::string> EnvironmentWith(const EnvChanges& changes);

// Where one standard stream of a started process goes.
struct Stream {
    enum class Kind { Inherit, Null, File, AppendFile, Pipe };
    static Stream Inherited() { return {Kind::Inherit, ""}; }
    static Stream Discarded() { return {Kind::Null, ""}; }
    static Stream ToFile(const std::string& path) { return {Kind::File, path}; }  // created or truncated
    // Created, or added to: several processes may write one log.
    static Stream AppendedTo(const std::string& path) { return {Kind::AppendFile, path}; }
    static Stream OnPipe() { return {Kind::Pipe, ""}; }
    Kind kind = Kind::Inherit;
    std::string path;
};

struct ProcessOptions {
    EnvChanges env;
    Stream input = Stream::Inherited();
    Stream output = Stream::Inherited();
    Stream error = Stream::Inherited();
    bool errorToOutput = false;  // standard error where standard output goes (2>&1)
};

class Process {
public:
    Process() = default;
    // Starts `path` (a path, or a name looked up in PATH) with the arguments.
    Process(const std::string& path, const std::vector<std::string>& args, const ProcessOptions& options = {});
    Process(Process&& other) noexcept;
    Process& operator=(Process&& other) noexcept;
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    virtual ~Process();  // kills it (SIGKILL) if it still runs

    bool Started() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    bool Running();
    // Waits until it has ended, at most `seconds`: its exit code, 128 + the
    // signal's number when a signal ended it, or -1 when it still runs.
    int Wait(double seconds);
    // Waits until it has stopped (SIGSTOP, SIGTSTP), at most `seconds`;
    // false when it has not, or has ended instead.
    bool WaitStopped(double seconds);
    // "exit N", "signal N", "running", or "not started".
    std::string Describe();
    // The signal that ended it, or 0 (running, or it exited).
    int EndingSignal() const { return signal_; }
    void Signal(int signal);
    // SIGKILL, and reaped.
    void Kill();
    // SIGTERM; killed when it has not ended within `seconds`. Its exit code as Wait gives it.
    int Stop(double seconds);

    // With the input on a pipe: writes a line (a line end added).
    bool WriteLine(const std::string& line);
    // Closes the input pipe: the process reads the end of its input.
    void CloseInput();
    // With the output on a pipe: the next line (without its line end), or
    // nullopt when the output ended or nothing came within `seconds`.
    std::optional<std::string> ReadLine(double seconds);
    // Everything it writes until it closes its output, at most `seconds`.
    std::string ReadAll(double seconds);
    // The output pipe's read end, for a test that reads it itself (-1 without a pipe).
    int OutputFd() const { return output_; }
    // Closes the output pipe's read end: a later write of the process's fails.
    void CloseOutput();

private:
    void reap(int status);
    pid_t pid_ = -1;
    int code_ = -1;
    int signal_ = 0;
    bool ended_ = false;
    int input_ = -1, output_ = -1;
    std::string pending_;  // read from the output pipe, not yet returned as a line
};

// What a program run to its end did.
struct Outcome {
    int status = -1;  // as Process::Wait tells it; -1: still running at the deadline (then killed)
    std::string standardOutput;
    std::string standardError;
};

// Runs the program to its end, at most `seconds`, its output and errors kept.
Outcome RunToEnd(const std::string& path, const std::vector<std::string>& args, const EnvChanges& env,
                 double seconds);

// Runs a shell command (/bin/sh -c) to its end, at most `seconds` (then
// killed); returns its standard output, its errors go where the test's go.
std::string Sh(const std::string& command, double seconds = 60);

// The text quoted for the shell.
std::string ShellQuoted(const std::string& text);

}  // namespace e2e
