#include "line_writer.h"

#include <unistd.h>

#include <cerrno>
#include <thread>

void writeWhole(int descriptor, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // nobody to tell: the log is where failures are told
        }
        data += written;
        size -= static_cast<size_t>(written);
    }
}

LineWriter::LineWriter(int fileDescriptor) : fileDescriptor_(fileDescriptor) {}

LineWriter::~LineWriter() { flush(); }

template <typename Ready>
void LineWriter::waitUntil(std::unique_lock<std::mutex>& lock, Ready ready) {
    ++waiters_;
    changed_.wait(lock, ready);
    --waiters_;
}

// Most of the time nobody waits, and a line costs no wake-up call.
void LineWriter::wakeWaiters() {
    if (waiters_ > 0) {
        changed_.notify_all();
    }
}

// The lock is held for the copy of a line or two: a thread that finds it
// taken tries again a few times before it sleeps, which would cost both it
// and the holder a system call.
std::unique_lock<std::mutex> LineWriter::lockQueue() {
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        if (mutex_.try_lock()) {
            return std::unique_lock<std::mutex>(mutex_, std::adopt_lock);
        }
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    return std::unique_lock<std::mutex>(mutex_);
}

void LineWriter::write(std::string_view lines, bool untilWritten) {
    std::unique_lock<std::mutex> lock = lockQueue();
    waitUntil(lock, [&] { return queued_.empty() || queued_.size() + lines.size() <= kMaxQueued; });
    queued_.append(lines);
    queuedBytes_ += lines.size();
    ++callsQueued_;
    const uint64_t end = queuedBytes_;
    if (!writing_ || (batchesInARow_ >= kBatchesPerWriter && !successorWaiting_)) {
        // The queue now holds our lines: the first batch we write has them.
        becomeWriter(lock);
        writeQueued(lock);
        return;
    }
    if (untilWritten) {
        waitUntil(lock, [&] { return writtenBytes_ >= end; });
    }
}

void LineWriter::flush() {
    std::unique_lock<std::mutex> lock(mutex_);
    const uint64_t end = queuedBytes_;
    waitUntil(lock, [&] { return writtenBytes_ >= end; });
}

void LineWriter::exclusively(const std::function<void()>& work) {
    std::unique_lock<std::mutex> lock(mutex_);
    becomeWriter(lock);
    lock.unlock();
    work();
    lock.lock();
    writeQueued(lock);
}

int LineWriter::waitingCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return waiters_;
}

void LineWriter::becomeWriter(std::unique_lock<std::mutex>& lock) {
    if (writing_) {
        waitUntil(lock, [&] { return !writing_ || !successorWaiting_; });
    }
    if (writing_) {
        successorWaiting_ = true;
        waitUntil(lock, [&] { return handedOver_; });
        handedOver_ = false;
        successorWaiting_ = false;
        // A thread that waited for the successor's place may take it now.
        wakeWaiters();
    }
    writing_ = true;
    batchesInARow_ = 0;
}

void LineWriter::writeQueued(std::unique_lock<std::mutex>& lock) {
    while (!queued_.empty() && !(successorWaiting_ && batchesInARow_ >= kBatchesPerWriter)) {
        if (othersLoggedLately_ && waiters_ == 0 && queued_.size() < kGatherBytes) {
            lock.unlock();
            std::this_thread::sleep_for(kGatherTime);
            lock.lock();
        }
        othersLoggedLately_ = callsQueued_ > 1;
        callsQueued_ = 0;
        batch_.swap(queued_);
        ++batchesInARow_;
        wakeWaiters();  // room in the queue
        lock.unlock();
        writeToOutputs(batch_);
        lock.lock();
        writtenBytes_ += batch_.size();
        batch_.clear();
        wakeWaiters();
    }
    if (successorWaiting_) {
        // The role goes over as it is, so no third thread slips in between
        // and leaves the successor waiting for a role nobody hands it.
        handedOver_ = true;
        wakeWaiters();
        return;
    }
    writing_ = false;
    // Whoever waits for the role: with nothing written above (the role was
    // handed over with an empty queue), nothing else would wake it.
    wakeWaiters();
}

void LineWriter::writeToOutputs(const std::string& batch) const {
    if (fileDescriptor_ >= 0) {
        writeWhole(fileDescriptor_, batch.data(), batch.size());
    }
    writeWhole(STDOUT_FILENO, batch.data(), batch.size());
}
