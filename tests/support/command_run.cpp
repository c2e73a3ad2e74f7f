/*
 * Runs a program in a forked child and collects what it prints through two pipes, one for each
 * output stream. The parent reads both until end of file while it watches the clock, and only then
 * reaps the child and turns its wait status into an exit code or a signal. When the pipes or the
 * fork fail, the test is marked as failed and a default CommandRun with exit code -1 comes back.
 */
#include "tests/support/command_run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

CommandRun runCommand(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& environment, const CommandLimits& limits)
{
    CommandRun run;
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    const auto closePipes = [&] {
        for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]})
            if (fd >= 0)
                close(fd);
    };
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) {
        ADD_FAILURE() << "cannot make the pipes to run " << program << ": " << std::strerror(errno);
        closePipes();
        return run;
    }
    // What the test has printed must not be printed again by the child.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child < 0) {
        ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(errno);
        closePipes();
        return run;
    }
    if (child == 0) {
        dup2(outPipe[1], STDOUT_FILENO);
        dup2(errPipe[1], STDERR_FILENO);
        // The originals must go once they are duplicated: a write end left open in the child would
        // be inherited by the program.
        closePipes();
        const rlimit fileSize{limits.fileSize, limits.fileSize};
        const rlimit addressSpace{limits.addressSpace, limits.addressSpace};
        setrlimit(RLIMIT_FSIZE, &fileSize);
        setrlimit(RLIMIT_AS, &addressSpace);
        signal(SIGXFSZ, SIG_IGN); // a write past the limit fails with EFBIG instead
        // putenv keeps the pointer itself, so the strings must live until the exec; they do, in
        // the child's copy of the caller's vector.
        for (const std::string& variable : environment)
            putenv(const_cast<char*>(variable.c_str()));
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execvp(program.c_str(), argv.data());
        // Reached only when the exec failed; 127 is what a shell reports for a command not found.
        // _exit skips the test process's exit handlers and stdio flushing.
        _exit(127);
    }
    // While the parent held a write end, read could never report end of file and the loop below
    // would not end.
    close(outPipe[1]);
    close(errPipe[1]);
    const auto start = std::chrono::steady_clock::now();
    bool terminated = false, killed = false;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* texts[2] = {&run.out, &run.err};
    int open = 2;
    while (open > 0) {
        // Waiting on both pipes keeps the child from blocking on a full one; the 50 ms timeout
        // lets the time limits be checked while it is silent.
        poll(fds, 2, 50);
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR)
                continue;
            if (n > 0) {
                texts[i]->append(buffer, static_cast<size_t>(n));
            } else {
                close(fds[i].fd);
                // poll ignores a negative descriptor and clears its revents, so the finished
                // stream is skipped from here on.
                fds[i].fd = -1;
                --open;
            }
        }
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (limits.terminateAfterMs > 0 && !terminated && ms.count() >= limits.terminateAfterMs) {
            kill(child, SIGTERM);
            terminated = true;
        }
        if (!killed && ms.count() > 300000) {
            kill(child, SIGKILL);
            killed = true;
            ADD_FAILURE() << program << " did not end within 5 minutes";
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    else
        run.signal = WTERMSIG(status);
    return run;
}
