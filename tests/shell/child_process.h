// Runs a function in a forked child with its stdout and stderr captured.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace torvanel::testing {

struct ChildResult {
    int status = 0;  // as waitpid gives it
    std::string out;
    std::string err;
};

inline std::string read_all(int fd) {
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
}

inline ChildResult run_in_child(const std::function<void()>& body) {
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        return {};
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        body();
        _exit(0);
    }
    close(out[1]);
    close(err[1]);
    ChildResult result;
    // stderr is small here; reading stdout first cannot dead-lock on it.
    result.out = read_all(out[0]);
    result.err = read_all(err[0]);
    close(out[0]);
    close(err[0]);
    waitpid(pid, &result.status, 0);
    return result;
}

}  // namespace torvanel::testing
