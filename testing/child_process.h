#pragma once

// Runs a program of a test as a child process and tells how it ended; a
// child still running when the object goes is killed.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace nerivo::testing {

class ChildProcess {
public:
    // argv[0] is the program's path. Throws std::runtime_error when it cannot
    // be started.
    explicit ChildProcess(std::vector<std::string> argv);
    // A copy of this process made by fork(), which ends by exit() with what
    // body returns, running its exit handlers as programs do. Like a program
    // of the test it dies with the test. Throws std::runtime_error when no
    // child can be made.
    explicit ChildProcess(std::function<int()> body);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The wait status (as waitpid gives it) once the child ended within the
    // time; nullopt while it still runs.
    std::optional<int> waitForExit(std::chrono::milliseconds within);
    // SIGTERM, then SIGKILL when it does not end.
    void stop();

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// "exit status 0", "killed by signal 6", ... for test messages.
std::string describeWaitStatus(int status);

}  // namespace nerivo::testing
