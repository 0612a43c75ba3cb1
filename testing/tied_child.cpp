/*
 * Forks and executes a program whose life is bound to the thread that starts it, and reports setup
 * failures to the caller. A close-on-exec pipe links both sides: the child writes its errno there
 * if any step before or including exec fails, while a successful exec closes the pipe without a
 * byte. spawnTiedChild therefore returns only once the outcome is known, and the caller must reap
 * the returned pid.
 */
#include "tied_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

extern char** environ;

namespace nerivo::testing {

namespace {

// The result points into the given strings, which must stay alive and unchanged while it is used.
// The closing null is what execve needs to find the end.
std::vector<char*> pointers(const std::vector<std::string>& texts) {
    std::vector<char*> raw;
    for (const std::string& text : texts) {
        raw.push_back(const_cast<char*>(text.c_str()));
    }
    raw.push_back(nullptr);
    return raw;
}

// Between fork and exec only async-signal-safe calls: report errno through
// the pipe and leave.
[[noreturn]] void failInChild(int reportFd) {
    // Saved first because write may overwrite errno.
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(reportFd, &error, sizeof error);
    ::_exit(127);
}

bool redirect(const std::string& path, int flags, int target) {
    const int fd = ::open(path.c_str(), flags, 0600);
    if (fd < 0) {
        return false;
    }
    // If the target descriptor was closed beforehand, open can return that very number; closing it
    // then would undo the redirection.
    if (fd != target && (::dup2(fd, target) < 0 || ::close(fd) != 0)) {
        return false;
    }
    return true;
}

}  // namespace

pid_t spawnTiedChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                     const TiedChildSetup& setup) {
    if (argv.empty()) {
        throw std::runtime_error("cannot start nothing");
    }
    // Built before the fork, since allocating memory in the child is not async-signal-safe.
    std::vector<char*> rawArguments = pointers(argv);
    std::vector<char*> rawEnvironment = pointers(environment);
    char** envp = environment.empty() ? environ : rawEnvironment.data();
    const pid_t parent = ::getpid();

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(errno));
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    }
    if (pid == 0) {
        ::close(report[0]);
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
            failInChild(report[1]);
        }
        if (::getppid() != parent) {  // the test died before the line above
            ::_exit(127);
        }
        // The test program may block signals in its threads; the child starts clean.
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (setup.newSession && ::setsid() < 0) {
            failInChild(report[1]);
        }
        // Changing folder comes before the redirections, so relative output and input paths
        // resolve against the working folder.
        if (!setup.workingFolder.empty() && ::chdir(setup.workingFolder.c_str()) != 0) {
            failInChild(report[1]);
        }
        // Stderr duplicates stdout instead of opening the file again, so both share one offset and
        // don't overwrite each other.
        if (!setup.outputPath.empty() &&
            (!redirect(setup.outputPath, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO) ||
             ::dup2(STDOUT_FILENO, STDERR_FILENO) < 0)) {
            failInChild(report[1]);
        }
        if (!setup.inputPath.empty() &&
            !redirect(setup.inputPath, setup.inputWritable ? O_RDWR : O_RDONLY, STDIN_FILENO)) {
            failInChild(report[1]);
        }
        ::execve(rawArguments[0], rawArguments.data(), envp);
        failInChild(report[1]);
    }
    ::close(report[1]);
    int error = 0;
    // With the parent's write end closed, read returns 0 after a successful exec and the size of
    // an int after a failure.
    ssize_t got;
    do {
        got = ::read(report[0], &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);
    if (got == static_cast<ssize_t>(sizeof error)) {
        // The failed child is reaped here, as the caller never learns its pid.
        int status = 0;
        ::waitpid(pid, &status, 0);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(error));
    }
    return pid;
}

}  // namespace nerivo::testing
