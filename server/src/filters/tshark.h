#pragma once

// tshark as a filter between two pipes: a pcapng stream goes into its
// standard input, the packets its display filter keeps come out of its
// standard output as pcapng.
//
// Two threads share one object: a feeder calls write until its bytes are
// taken and then closeInput; a reader calls read until it gives -1. They
// share only the done flag and the child, which the reader's thread may stop
// while the feeder waits for it. Each pipe end is closed by the thread that
// uses it, so a descriptor number is never reused under the other thread.
// Messages go to standard output. tshark's own messages go on to standard
// error as they come, and their head is kept: the reason tshark gives when
// it refuses a display filter.

#include "index/capturequery.h"
#include "platform/unique_fd.h"

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class TShark {
public:
    // The configured tshark.
    TShark();
    // programPath: a path, or a name looked up on PATH now, once.
    explicit TShark(std::string programPath);
    ~TShark();
    TShark(const TShark&) = delete;
    TShark& operator=(const TShark&) = delete;

    // Starts the program as `<program> -r - -w - -Y<filter>` with the query's
    // display filter (window and user filter), the filter always one
    // argument; 0, or -1 when a pipe or the program cannot be made (a filter
    // beyond the system's argument limit among them).
    int start(const CaptureQuery& query);
    int start(const std::string& displayFilter);

    // Bytes taken from data: 0 while the pipe is full, -1 once tshark has
    // ended or the write fails.
    int64_t write(const void* data, size_t count);
    // Bytes of tshark's output, at most size; 0 while nothing is waiting,
    // -1 once everything tshark wrote has been read, or on an error.
    int64_t read(void* buffer, size_t size);

    // True once tshark has read some of its input, as seen by the writer's
    // thread: tshark reads only after it took its display filter.
    bool inputTaken() const { return inputTaken_.load(); }
    // For the reader's thread: output is waiting to be read.
    bool outputWaiting() const;
    // What tshark said on its standard error, from its "tshark: " on (the
    // reason it refused a filter), without the prefix and trailing blanks;
    // the whole text when it has no such line.
    std::string complaint();

    // A stopped tshark gets this long to end after SIGTERM before SIGKILL.
    static constexpr std::chrono::seconds kTermGrace{2};
    // After SIGKILL the wait gives up (and logs) after this long.
    static constexpr std::chrono::seconds kKillWait{5};

    // Ends tshark's input and waits until it has ended: for as long as it
    // works, and once stop() was called for kTermGrace, then SIGKILL and
    // at most kKillWait more; 0.
    int closeInput();
    // The reader's end: tshark's further writes fail instead of blocking.
    void closeOutput();
    void closePipes();
    // Asks a running tshark to end (SIGTERM) without waiting; a feeder
    // waiting in closeInput then returns within the bounds above.
    void stop();

    const std::string& programPath() const { return programPath_; }
    // The running child; -1 before start and once it has been reaped.
    pid_t processId() const;
    // True once tshark has ended with status 0: a display filter it
    // rejected, or any other failure, ends it otherwise.
    bool exitedCleanly() const;

private:
    bool isRunning();
    // With processMutex_ held: the child is only reaped, and so its id only
    // freed for reuse, under the lock that stop() signals under.
    void reap(int options);
    // Until the child has ended and is reaped, within the bounds of
    // closeInput once stop() was called.
    void waitForExit();
    // With processMutex_ held: true once the child has exited (not reaped).
    bool hasExited() const;
    // Writer's thread: notes when tshark has read from its input.
    void noteInputTaken();
    // Passes on what tshark wrote to its standard error, keeping its head;
    // from any thread. tshark never stalls on a full error pipe: the
    // waits of both threads drain it.
    void drainComplaints();

    using Clock = std::chrono::steady_clock;

    std::atomic<bool> done_{false};
    std::string programPath_;
    nerivo::platform::UniqueFd inputWrite_;
    nerivo::platform::UniqueFd outputRead_;
    // Bytes write() handed to the input pipe, and whether tshark has read
    // any; the count belongs to the writer's thread.
    uint64_t bytesWritten_ = 0;
    std::atomic<bool> inputTaken_{false};
    // Non-blocking; drained under complaintMutex_, closed with the object.
    nerivo::platform::UniqueFd errorRead_;
    std::mutex complaintMutex_;
    std::string complaint_;  // the head of tshark's standard error
    mutable std::mutex processMutex_;
    pid_t pid_ = -1;  // -1 before start and once reaped
    // When stop() first asked the child to end; under processMutex_.
    std::optional<Clock::time_point> stoppedAt_;
    bool exitedCleanly_ = false;
};
