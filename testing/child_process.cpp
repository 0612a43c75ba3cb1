/*
 * Starts a child either from a program path or by forking the test itself, and follows it through
 * one pid. That pid is positive only while the child is unreaped; waitForExit() clears it when it
 * collects the status, and stop() builds on waitForExit(), so repeated calls do nothing.
 */
#include "child_process.h"

#include "tied_child.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace {

// Set only in the forked copy; the parent's own variable stays false.
bool forkedByTest = false;

}  // namespace

// Under LeakSanitizer: a forked child of a threaded test holds blocks that
// only its parent's other threads reached, which the child does not have.
// They are the parent's, not leaks of the child.
extern "C" int __lsan_is_turned_off() { return forkedByTest ? 1 : 0; }

namespace nerivo::testing {

ChildProcess::ChildProcess(std::vector<std::string> argv) : pid_(spawnTiedChild(argv)) {}

ChildProcess::ChildProcess(std::function<int()> body) {
    const pid_t parent = ::getpid();
    pid_ = ::fork();
    if (pid_ < 0) {
        throw std::runtime_error("fork failed");
    }
    if (pid_ == 0) {
        forkedByTest = true;
        // The death signal covers only a parent that dies after this call, so the parent pid is
        // compared to catch one that was already gone.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) {
            ::_exit(127);
        }
        // Stays 127 when body throws.
        int status = 127;
        try {
            status = body();
        } catch (...) {
        }
        std::exit(status);
    }
}

ChildProcess::~ChildProcess() { stop(); }

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds within) {
    if (pid_ <= 0) {
        return std::nullopt;
    }
    const auto deadline = std::chrono::steady_clock::now() + within;
    while (true) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // Once reaped, the pid may be reused by the system, so it must not be signalled again.
            pid_ = -1;
            return status;
        }
        // Checked after waitpid, so a time of 0 still makes one check.
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void ChildProcess::stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    if (!waitForExit(std::chrono::seconds(5))) {
        ::kill(pid_, SIGKILL);
        waitForExit(std::chrono::seconds(5));
    }
}

std::string describeWaitStatus(int status) {
    if (WIFEXITED(status)) {
        return "exit status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return "wait status " + std::to_string(status);
}

}  // namespace nerivo::testing
