#pragma once

// The analysis programs this server started and has not yet reaped, and the
// write end of the standard input of the latest one. One set for the whole
// process: any thread may ask whether one runs while another starts or stops
// them.
//
// Children are known by the pid their launch returned. A pid stays ours
// until we reap it, so signalling it can never hit another program. A thread
// of its own reaps them soon after they end, so that a child's end is seen
// (and timed) even when nobody asks.
//
// A run is the time from a launch while none of ours is alive until none is
// alive again; runs are numbered from 1.

#include "platform/unique_fd.h"

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class AnalyzerChildren {
public:
    static AnalyzerChildren& instance();
    ~AnalyzerChildren();
    AnalyzerChildren(const AnalyzerChildren&) = delete;
    AnalyzerChildren& operator=(const AnalyzerChildren&) = delete;

    enum class LaunchFailure { None, Pipe, Spawn };
    struct LaunchResult {
        LaunchFailure failure = LaunchFailure::None;
        int error = 0;  // errno of the failed step
        pid_t pid = 0;  // the child, when it was started
    };

    // Starts arguments[0] with these arguments (no shell), standard input
    // from a new pipe, standard output and error on /dev/null, in a session
    // of its own. The pipe's write end replaces the kept one (closing it),
    // also when only the program could not be started.
    LaunchResult launch(const std::vector<std::string>& arguments);

    // Reaps the children that have ended; true when one is still alive.
    bool anyRunning();
    // The wait status of a child of ours that has been reaped; none while
    // it runs, or when it was reaped elsewhere or long ago.
    std::optional<int> exitStatus(pid_t pid);
    // The number of the latest run (0 before the first launch), and when a
    // run ended (none while it lasts).
    uint64_t latestRun();
    std::optional<std::chrono::system_clock::time_point> runEnd(uint64_t run);
    bool hasInput();
    // Writes to the kept input; 0, or the errno of the failed write (EPIPE
    // when the reader has gone, without a SIGPIPE on this thread).
    int writeInput(const std::string& bytes);
    void closeInput();
    // SIGINT to every child, up to grace for them to end, then SIGKILL to
    // the rest and up to killWait for them to be reaped. True when none is
    // left.
    bool interruptThenKill(std::chrono::milliseconds grace, std::chrono::milliseconds killWait);

private:
    AnalyzerChildren();

    // The caller holds mutex_.
    void reapLocked();
    void reapUntilStopped();
    void signalAll(int signal);
    bool waitUntilNoneRuns(std::chrono::milliseconds limit);

    std::mutex mutex_;
    std::condition_variable childrenChanged_;
    bool stopping_ = false;
    nerivo::platform::UniqueFd input_;
    std::vector<pid_t> children_;
    // Kept for a while after the reap: the latest ones only.
    std::deque<std::pair<pid_t, int>> exitStatuses_;
    uint64_t latestRun_ = 0;
    std::map<uint64_t, std::chrono::system_clock::time_point> runEnds_;
    // Last: it uses everything above.
    std::thread reaper_;
};
