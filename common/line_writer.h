#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

// Writes whole lines from many threads to a file and to standard output,
// one thread at a time, in the order the lines were handed in.
//
// A thread that finds nobody writing becomes the writer: it writes its own
// line and, in the same system call per output, every line other threads
// queued meanwhile, until the queue is empty. Threads that find a writer
// busy only copy their line into the queue and go on. While other threads
// log too (the last batch held lines of several calls), a writer first lets
// the lines of a short moment gather: a busy server then makes a few
// thousand large writes a second instead of two small ones per line, and no
// thread of its own is needed; a lone line is written at once. A writer that
// has written several batches in a row hands the work to the next thread
// that queues a line, so that no one caller (a request, a device callback)
// stays writing for as long as the load lasts.
//
// When write() returns, the line is written or queued for a thread that is
// inside write() and writes it before it returns; once every thread that
// logged has returned, everything is written.
class LineWriter {
public:
    // fileDescriptor < 0: standard output only. The descriptor stays the
    // caller's.
    explicit LineWriter(int fileDescriptor);
    // Writes what is still queued.
    ~LineWriter();
    LineWriter(const LineWriter&) = delete;
    LineWriter& operator=(const LineWriter&) = delete;

    // lines: whole lines, each ending in a newline. With untilWritten the
    // call returns only once they are written.
    void write(std::string_view lines, bool untilWritten);

    // Returns once every line handed in before the call is written.
    void flush();

    // Runs work while no line is written, then writes what was queued
    // meanwhile: for changing the file under the writer.
    void exclusively(const std::function<void()>& work);

    // Calls waiting inside write(), flush() or exclusively(), for the
    // writer's role, for room or for their lines; for tests that need a call
    // to be waiting before they go on.
    int waitingCalls();

    // Bytes a queue holds before the threads that log wait for the writer
    // (an output that takes nothing, such as a full pipe, holds everyone up
    // as a plain write would, instead of filling the memory).
    static constexpr size_t kMaxQueued = 256 * 1024;
    // Batches a writer writes in a row before it passes the work on to a
    // thread that wants to log.
    static constexpr int kBatchesPerWriter = 4;
    // How long a writer lets lines gather while others log, unless someone
    // waits or this much is queued already. With 16 clients asking for "/"
    // the writes of two lines per request took a sixth of the server's time
    // when each line had its own. Each write of a batch costs about as much
    // as the lines in it: GET "/" at the default level made 0.52x a bare
    // daemon's requests without gathering, 0.77x with a batch every 200 us
    // and 0.87x with one every millisecond (medians of alternated rounds on
    // one core); the writer's own request waits that long once per batch.
    static constexpr std::chrono::microseconds kGatherTime{1000};
    static constexpr size_t kGatherBytes = 64 * 1024;

private:
    static constexpr int kLockAttempts = 32;

    std::unique_lock<std::mutex> lockQueue();
    // Takes the writer's role, waiting for it when another thread holds it.
    void becomeWriter(std::unique_lock<std::mutex>& lock);
    // As the writer: writes batches until the queue is empty or the role is
    // passed on.
    void writeQueued(std::unique_lock<std::mutex>& lock);
    void writeToOutputs(const std::string& batch) const;
    template <typename Ready>
    void waitUntil(std::unique_lock<std::mutex>& lock, Ready ready);
    void wakeWaiters();

    const int fileDescriptor_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int waiters_ = 0;
    std::string queued_;
    // The writer's batch, written outside the lock; it keeps its room, as
    // does the queue it is swapped with, so a line costs no allocation.
    std::string batch_;
    uint64_t queuedBytes_ = 0;
    uint64_t writtenBytes_ = 0;
    // Some thread holds the writer's role (or is being handed it). The queue
    // is empty whenever nobody does.
    bool writing_ = false;
    int batchesInARow_ = 0;
    int callsQueued_ = 0;  // calls whose lines are in queued_
    bool othersLoggedLately_ = false;
    bool successorWaiting_ = false;
    bool handedOver_ = false;
};

// Writes all of data to the descriptor, going on after a write cut short (a
// signal, a pipe taking part); gives up on an error.
void writeWhole(int descriptor, const char* data, size_t size);
