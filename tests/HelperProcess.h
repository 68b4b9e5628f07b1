#pragma once
// Starts a test's helper process with its standard output on a pipe.
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace helper {

// Starts `args[0]` with the arguments and the test's environment; returns
// its pid, or -1. `output` is the read end of its standard output.
inline pid_t Start(std::vector<std::string> args, int& output) {
    output = -1;
    int fds[2];
    if (pipe(fds) != 0) return -1;
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (pid < 0) close(fds[0]);
    else output = fds[0];
    return pid;
}

}  // namespace helper
