#include "peers/analyzer_children.h"

#include "platform/child_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace {

using nerivo::platform::UniqueFd;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kReapPoll{10};
// How often the reaper looks for ended children while some are alive.
constexpr std::chrono::milliseconds kReaperPoll{50};
constexpr size_t kKeptEndings = 64;

// Drops the oldest entries beyond the limit: the first ones.
template <class Entries>
void keepLatest(Entries& entries) {
    while (entries.size() > kKeptEndings) {
        entries.erase(entries.begin());
    }
}

// A pid's status, or none.
std::optional<int> statusOf(const std::deque<std::pair<pid_t, int>>& statuses, pid_t pid) {
    const auto found = std::find_if(statuses.begin(), statuses.end(),
                                    [pid](const std::pair<pid_t, int>& entry) { return entry.first == pid; });
    if (found == statuses.end()) {
        return std::nullopt;
    }
    return found->second;
}

// A write that fails with EPIPE instead of raising SIGPIPE, whatever the
// process does with that signal: SIGPIPE is blocked on this thread for the
// write and one it raised is taken back before the mask is restored.
int writeWithoutSigpipe(int fd, const std::string& bytes) {
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    sigset_t previous;
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pendingBefore;
    ::sigpending(&pendingBefore);

    int error = 0;
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errno;
            break;
        }
        written += static_cast<size_t>(count);
    }

    if (error == EPIPE && !sigismember(&pendingBefore, SIGPIPE)) {
        const timespec none{0, 0};
        ::sigtimedwait(&pipeSignal, nullptr, &none);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return error;
}

}  // namespace

AnalyzerChildren& AnalyzerChildren::instance() {
    static AnalyzerChildren children;
    return children;
}

AnalyzerChildren::AnalyzerChildren() : reaper_([this] { reapUntilStopped(); }) {}

AnalyzerChildren::~AnalyzerChildren() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    childrenChanged_.notify_all();
    reaper_.join();
}

void AnalyzerChildren::reapUntilStopped() {
    // Signals meant for the process (the stop signals above all) are taken
    // by the threads that wait for them, never by this one.
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        if (children_.empty()) {
            childrenChanged_.wait(lock, [this] { return stopping_ || !children_.empty(); });
            continue;
        }
        reapLocked();
        childrenChanged_.wait_for(lock, kReaperPoll, [this] { return stopping_; });
    }
}

AnalyzerChildren::LaunchResult AnalyzerChildren::launch(const std::vector<std::string>& arguments) {
    int ends[2];
    // Close-on-exec on both ends: no other child of the server may hold the
    // write end, or the analyser would never see the end of its input.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return {LaunchFailure::Pipe, errno};
    }
    UniqueFd readEnd(ends[0]);
    UniqueFd writeEnd(ends[1]);

    LaunchResult result;
    // Standard input from the pipe, the output streams discarded, a session
    // of its own: the program must not share our terminal.
    nerivo::platform::ChildSpawn spawn;
    spawn.giveStream(readEnd.get(), STDIN_FILENO);
    spawn.openStream("/dev/null", O_WRONLY, STDOUT_FILENO);
    spawn.giveStream(STDOUT_FILENO, STDERR_FILENO);
    spawn.newSession();
    // Its own settings, beside the base environment.
    spawn.passVariables("SENTINEL_");
    pid_t pid = -1;
    const int error = arguments.empty() ? EINVAL : spawn.spawn(arguments[0], arguments, pid);
    if (error != 0) {
        result = {LaunchFailure::Spawn, error};
    }

    std::lock_guard<std::mutex> lock(mutex_);
    if (error == 0) {
        reapLocked();
        if (children_.empty()) {
            ++latestRun_;
        }
        // The pid of a child reaped long ago may come again.
        exitStatuses_.erase(std::remove_if(exitStatuses_.begin(), exitStatuses_.end(),
                                           [pid](const std::pair<pid_t, int>& entry) { return entry.first == pid; }),
                            exitStatuses_.end());
        children_.push_back(pid);
        result.pid = pid;
        childrenChanged_.notify_all();
    }
    input_ = std::move(writeEnd);
    return result;
}

void AnalyzerChildren::reapLocked() {
    if (children_.empty()) {
        return;
    }
    children_.erase(std::remove_if(children_.begin(), children_.end(),
                                   [this](pid_t pid) {
                                       int status = 0;
                                       pid_t reaped = ::waitpid(pid, &status, WNOHANG);
                                       if (reaped == pid) {
                                           exitStatuses_.emplace_back(pid, status);
                                           keepLatest(exitStatuses_);
                                           return true;
                                       }
                                       // ECHILD: someone else reaped it; it is not ours any more.
                                       return reaped < 0 && errno == ECHILD;
                                   }),
                    children_.end());
    if (children_.empty()) {
        runEnds_[latestRun_] = std::chrono::system_clock::now();
        keepLatest(runEnds_);
    }
}

bool AnalyzerChildren::anyRunning() {
    std::lock_guard<std::mutex> lock(mutex_);
    reapLocked();
    return !children_.empty();
}

std::optional<int> AnalyzerChildren::exitStatus(pid_t pid) {
    std::lock_guard<std::mutex> lock(mutex_);
    reapLocked();
    return statusOf(exitStatuses_, pid);
}

uint64_t AnalyzerChildren::latestRun() {
    std::lock_guard<std::mutex> lock(mutex_);
    return latestRun_;
}

std::optional<std::chrono::system_clock::time_point> AnalyzerChildren::runEnd(uint64_t run) {
    std::lock_guard<std::mutex> lock(mutex_);
    reapLocked();
    const auto found = runEnds_.find(run);
    if (found != runEnds_.end()) {
        return found->second;
    }
    // Too old to be kept: long over.
    if (run < latestRun_ || (run == latestRun_ && children_.empty())) {
        return std::chrono::system_clock::time_point{};
    }
    return std::nullopt;
}

bool AnalyzerChildren::hasInput() {
    std::lock_guard<std::mutex> lock(mutex_);
    return input_.valid();
}

int AnalyzerChildren::writeInput(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!input_) {
        return EBADF;
    }
    return writeWithoutSigpipe(input_.get(), bytes);
}

void AnalyzerChildren::closeInput() {
    std::lock_guard<std::mutex> lock(mutex_);
    input_.reset();
}

bool AnalyzerChildren::interruptThenKill(std::chrono::milliseconds grace, std::chrono::milliseconds killWait) {
    signalAll(SIGINT);
    if (waitUntilNoneRuns(grace)) {
        return true;
    }
    signalAll(SIGKILL);
    return waitUntilNoneRuns(killWait);
}

void AnalyzerChildren::signalAll(int signal) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (pid_t pid : children_) {
        ::kill(pid, signal);
    }
}

bool AnalyzerChildren::waitUntilNoneRuns(std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (anyRunning()) {
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(kReapPoll);
    }
    return true;
}
