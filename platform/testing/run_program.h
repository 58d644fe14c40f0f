// Runs a program as a child process with exactly the given arguments and
// environment, and collects what it writes: how the end-to-end tests start
// a CGI program from the console, and how the report benchmarks time one
// and weigh its memory.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace tlvx::test {

struct TProgramRun {
    int ExitCode = -1;       // -1 when a signal ended it
    std::string Out;         // standard output
    std::string Err;         // standard error
    bool TimedOut = false;   // killed at the deadline
    long PeakKilobytes = 0;  // the most memory it held at once (peak RSS)
};

// args[0] is the program's path; env the whole environment ("NAME=value").
// Standard input is empty. With timeoutMs > 0 a program still running then
// is killed (a test of something that must not hang fails instead).
inline TProgramRun RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& env,
                              int timeoutMs = 0) {
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    for (int fd : {out[0], out[1], err[0], err[1]}) posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    TProgramRun run;
    // Both pipes at once: a child that fills one while we wait on the other
    // would block for ever.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.Out, &run.Err};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (int open = spawned == 0 ? 2 : 0; open > 0;) {
        int wait = -1;
        if (timeoutMs > 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 && !run.TimedOut) {
                run.TimedOut = true;
                ::kill(pid, SIGKILL);  // its pipes close as it dies
            }
            wait = run.TimedOut ? -1 : int(left.count());
        }
        if (::poll(fds, 2, wait) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[8192];
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, size_t(n));
            } else {
                fds[i].fd = -1;
                --open;
            }
        }
    }
    ::close(out[0]);
    ::close(err[0]);
    if (spawned != 0) throw std::runtime_error("cannot start " + args[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.PeakKilobytes = usage.ru_maxrss;
    run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace tlvx::test
