#pragma once

// The analysis programs this server started and has not yet reaped, and the
// write end of the standard input of the latest one. One set for the whole
// process: any thread may ask whether one runs while another starts or stops
// them.
//
// Children are known by the pid their launch returned. A pid stays ours
// until we reap it, so signalling it can never hit another program.

#include "platform/unique_fd.h"

#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

class AnalyzerChildren {
public:
    static AnalyzerChildren& instance();

    enum class LaunchFailure { None, Pipe, Spawn };
    struct LaunchResult {
        LaunchFailure failure = LaunchFailure::None;
        int error = 0;  // errno of the failed step
    };

    // Starts arguments[0] with these arguments (no shell), standard input
    // from a new pipe, standard output and error on /dev/null, in a session
    // of its own. The pipe's write end replaces the kept one (closing it),
    // also when only the program could not be started.
    LaunchResult launch(const std::vector<std::string>& arguments);

    // Reaps the children that have ended; true when one is still alive.
    bool anyRunning();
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
    AnalyzerChildren() = default;

    void signalAll(int signal);
    bool waitUntilNoneRuns(std::chrono::milliseconds limit);

    std::mutex mutex_;
    nerivo::platform::UniqueFd input_;
    std::vector<pid_t> children_;
};
