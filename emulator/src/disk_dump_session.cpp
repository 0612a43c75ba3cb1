/*
 * Checks a requested disk dump and runs it on a writer thread that turns modelled traffic into
 * pcapng files. checkDiskDumpStart makes the settings or a refusal code; the session then wakes in
 * rounds, and writeDue puts the frames of the elapsed interval into one buffer that flush empties
 * into the current file. completeFile and openFile move from file to file as the limits demand.
 * The file state belongs to the writer thread alone, while other threads see only the atomics and
 * the mutex-guarded stop flag. A failure sets ended_ and a code, which run() reports through end()
 * as its last act.
 */
#include "disk_dump_session.h"

#include "platform/text_encoding.h"

#include "device_clock.h"
#include "frame_builder.h"
#include "pcapng_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace nerivo::emulator {

namespace fs = std::filesystem;

namespace {

constexpr auto kWriteRound = std::chrono::milliseconds(20);
constexpr size_t kFlushSize = 4u << 20;
// Room for one more block of the largest frame past the flush size.
constexpr size_t kBufferSize = kFlushSize + pcapng::enhancedPacketLength(UINT16_MAX) + 4096;
constexpr uint64_t kNanosecondsPerSecond = 1000000000ull;

// Whether `folder` is `root` or lies below it; both are canonical.
bool isWithin(const fs::path& folder, const fs::path& root) {
    // Compares whole path components, so /data/cap2 is not within /data/cap although the text
    // matches. An empty root has no components and accepts every folder.
    auto inFolder = folder.begin();
    for (const fs::path& part : root) {
        if (part.empty()) {
            continue;  // a trailing separator
        }
        if (inFolder == folder.end() || *inFolder != part) {
            return false;
        }
        ++inFolder;
    }
    return true;
}

}  // namespace

// Lays out eight little-endian 64-bit words in the first 64 bytes and leaves the rest zero. The
// array order fixes the offsets: bytesWritten is word 3, so a value of 0x0102 puts 02 at offset 24
// and 01 at offset 25.
Bytes diskDumpStatusReply(const DiskDumpStatusWords& words) {
    Bytes reply(kDiskDumpStatusReplySize, 0);
    const uint64_t values[] = {words.running,      words.highCacheUsage, words.usedCache,    words.bytesWritten,
                               words.bytesDropped, words.statusCode,     words.maxCacheSize, words.filesWritten};
    for (size_t word = 0; word < 8; ++word) {
        for (size_t i = 0; i < 8; ++i) {
            reply[8 * word + i] = static_cast<uint8_t>(values[word] >> (8 * i));
        }
    }
    return reply;
}

DiskDumpStartCheck checkDiskDumpStart(const VirtualDevice::DiskDumpConfig& config, const std::string& captureRoot) {
    DiskDumpStartCheck check;
    if (!config.pathSet) {
        check.statusCode = disk_dump_code::kNotReady;
        return check;
    }
    if (config.cacheSize < kMinimumCacheSize) {
        check.statusCode = disk_dump_code::kCacheTooSmall;
        return check;
    }
    if (config.cacheSize > kMaximumCacheSize) {
        check.statusCode = disk_dump_code::kCannotAllocateCache;
        return check;
    }
    // Every refusal from here on concerns the path, so the code is set once and the early returns
    // carry it.
    check.statusCode = disk_dump_code::kCannotCreateFile;
    std::optional<std::string> text = platform::utf16ToUtf8(config.path);
    if (!text) {
        return check;
    }
    const fs::path file(*text);
    // The name is joined to the resolved folder below, so it must be a real last component. A path
    // ending in a slash has an empty one, and ".." would lead out of the folder just checked.
    const fs::path name = file.filename();
    if (!file.is_absolute() || name.empty() || name == "." || name == "..") {
        return check;
    }
    std::error_code error;
    // Resolves links and dots before the comparison with the root. weakly_canonical also accepts
    // folders that do not exist, hence the separate is_directory test.
    const fs::path folder = fs::weakly_canonical(file.parent_path(), error);
    if (error) {
        return check;
    }
    const fs::path root = fs::weakly_canonical(captureRoot, error);
    if (error || !isWithin(folder, root) || !fs::is_directory(folder, error) ||
        ::access(folder.c_str(), W_OK) != 0 || fs::is_directory(folder / name, error)) {
        return check;
    }
    check.statusCode = disk_dump_code::kOk;
    check.settings.path = (folder / name).string();
    check.settings.captureRoot = root.string();
    check.settings.fileSizeLimit = config.fileSizeLimit;
    check.settings.cacheSize = config.cacheSize;
    check.settings.fileCount = config.fileCount;
    check.settings.durationLimit = config.durationLimit;
    check.settings.loop = config.loop != 0;
    return check;
}

std::string diskDumpFileName(const DiskDumpSettings& settings, uint64_t sequence) {
    // In a ring of 3, sequence 3 gives slot 0 and so the configured path again, and sequence 4
    // gives slot 1, "_00001". Without a ring the sequence is the slot; numbers above 99999 simply
    // take more digits.
    const uint64_t slot = settings.loop && settings.fileCount > 0 ? sequence % settings.fileCount : sequence;
    if (slot == 0) {
        return settings.path;
    }
    const fs::path first(settings.path);
    char number[32];
    std::snprintf(number, sizeof number, "_%05llu", static_cast<unsigned long long>(slot));
    return (first.parent_path() / (first.stem().string() + number + first.extension().string())).string();
}

DiskDumpSession::DiskDumpSession(uint32_t deviceId, DiskDumpSettings settings, const TrafficModel& traffic,
                                 int64_t clockOffsetNs, EventHub& events)
    : deviceId_(deviceId),
      settings_(std::move(settings)),
      traffic_(traffic),
      clockOffsetNs_(clockOffsetNs),
      events_(events) {
    // Posted before the thread exists, so the start event comes ahead of the end event in every
    // queue.
    events_.post(makeDiskDumpRecord(deviceId_, true, disk_dump_code::kOk));
    thread_ = std::thread([this] { run(); });
}

DiskDumpSession::~DiskDumpSession() { stop(); }

void DiskDumpSession::requestStop() {
    {
        // The flag changes under the mutex of the writer's wait, so the wake-up cannot fall
        // between its test of the flag and its sleep.
        std::lock_guard<std::mutex> lock(stopMutex_);
        stopRequested_ = true;
    }
    stopChanged_.notify_all();
}

void DiskDumpSession::stop() {
    requestStop();
    // Lets several threads call stop(): a later one waits here until the first has joined, then
    // finds nothing to join.
    std::lock_guard<std::mutex> lock(joinMutex_);
    if (thread_.joinable()) {
        thread_.join();
    }
}

DiskDumpStatusWords DiskDumpSession::status() const {
    DiskDumpStatusWords words;
    words.running = running_ ? 1 : 0;
    // Read once, so that this word and the "high" word agree. With an 8 MiB cache, "high" starts
    // above 6 MiB. The other counters are separate atomics and may stem from slightly different
    // moments.
    words.usedCache = usedCache_;
    // "High" once three quarters of the cache hold data not yet written.
    words.highCacheUsage = words.usedCache > settings_.cacheSize / 4 * 3 ? 1 : 0;
    words.bytesWritten = bytesWritten_;
    words.bytesDropped = bytesDropped_;
    words.statusCode = statusCode_;
    words.maxCacheSize = settings_.cacheSize;
    words.filesWritten = filesWritten_;
    return words;
}

void DiskDumpSession::run() {
    buffer_ = std::make_unique<uint8_t[]>(kBufferSize);
    const fs::path first(settings_.path);
    if (!folder_.open(first.parent_path().string(), settings_.captureRoot)) {
        end(disk_dump_code::kCannotCreateFile);
        return;
    }
    prepareRing();
    // Taken after the ring is allocated, so the time spent on that is not captured as a backlog.
    startNs_ = hostRealTimeNs();
    fileStartNs_ = startNs_;
    if (!openFile()) {
        discardPreparedFiles();
        end(disk_dump_code::kCannotCreateFile);
        return;
    }
    uint64_t writtenUntil = startNs_;
    bool stopping = false;
    auto roundEnd = std::chrono::steady_clock::now() + kWriteRound;
    while (!ended_ && !stopping) {
        {
            // A writer that is behind goes straight on with the next round.
            std::unique_lock<std::mutex> lock(stopMutex_);
            stopChanged_.wait_until(lock, roundEnd, [this] { return stopRequested_; });
            // Kept in a local so that the round still runs after a stop request: the traffic up to
            // now is written before the loop ends.
            stopping = stopRequested_;
        }
        // The next deadline is set before the writing, so writing time counts towards the round.
        // If it takes 25 ms, the next wait returns at once.
        roundEnd = std::chrono::steady_clock::now() + kWriteRound;
        const uint64_t now = hostRealTimeNs();
        // If the clock stands still or steps back, nothing is written until it passes writtenUntil
        // again, so no interval is captured twice.
        if (now > writtenUntil) {
            writeDue(writtenUntil, now);
            writtenUntil = now;
        }
    }
    // No file is open here when the set is complete or a file could not be opened or completed.
    // After a failed write it still is, and completeFile then closes it under its temporary name.
    if (file_) {
        completeFile();
    }
    discardPreparedFiles();
    end(endCode_);
}

void DiskDumpSession::prepareRing() {
    // Only a ring with both a file count and a size limit has a total size known in advance.
    if (!settings_.loop || settings_.fileCount == 0 || settings_.fileSizeLimit == 0) {
        return;
    }
    // A stop request ends the allocation between two files; run() then still opens the first file
    // and completes it.
    for (uint64_t slot = 0; slot < settings_.fileCount && !stopRequestedNow(); ++slot) {
        const std::string name = fs::path(diskDumpFileName(settings_, slot)).filename().string();
        bool reused = false;
        platform::UniqueFd file = folder_.createPart(name, false, reused);
        if (!file) {
            return;
        }
        // Without room (or on a file system that cannot allocate ahead) the
        // rest of the first pass allocates as it writes.
        if (::fallocate(file.get(), 0, 0, static_cast<off_t>(settings_.fileSizeLimit)) != 0) {
            file.reset();
            folder_.discardPart(name);
            return;
        }
        // The index equals the sequence number of the first pass, which openFile and
        // discardPreparedFiles rely on.
        preparedFiles_.push_back(std::move(file));
    }
}

bool DiskDumpSession::stopRequestedNow() {
    std::lock_guard<std::mutex> lock(stopMutex_);
    return stopRequested_;
}

void DiskDumpSession::discardPreparedFiles() {
    for (uint64_t slot = 0; slot < preparedFiles_.size(); ++slot) {
        // Entries that openFile has taken are empty; their files belong to the capture and stay.
        if (preparedFiles_[slot]) {
            preparedFiles_[slot].reset();
            folder_.discardPart(fs::path(diskDumpFileName(settings_, slot)).filename().string());
        }
    }
    preparedFiles_.clear();
}

// The frames of [fromNs, toNs) arrived while the writer was busy; what does
// not fit in the cache is dropped, as the driver drops what its full cache
// cannot take.
void DiskDumpSession::writeDue(uint64_t fromNs, uint64_t toNs) {
    // Counts all bytes accepted in this round and does not shrink when the buffer is flushed. With
    // a 1 MiB cache and records of 1000 bytes, 1048 fit (1,048,000 bytes) and the next is dropped;
    // a smaller one may still fit.
    uint64_t cached = 0;
    traffic_.forEachFrame(fromNs, toNs, [&](const SyntheticFrame& frame) {
        // Frames with a CRC error are left out of the file without counting as dropped.
        if (ended_ || frame.crcError) {
            return;
        }
        const size_t record = pcapng::enhancedPacketLength(capturedLength(frame));
        if (cached + record > settings_.cacheSize) {
            bytesDropped_ += record;
            return;
        }
        cached += record;
        // The change of file comes before the frame is written, so the frame that exceeds a limit
        // opens the new file. Either call returning false has set ended_, which skips the
        // remaining frames.
        if (needsNewFile(frame, record) && !(completeFile() && openFile())) {
            return;
        }
        // buffered_ is below kFlushSize here, since reaching it flushes at once; the spare room
        // behind that size takes this block.
        buffered_ += writeCapturedFrame(buffer_.get() + buffered_, frame, clockOffsetNs_);
        fileBytes_ += record;
        ++packetsInFile_;
        if (buffered_ >= kFlushSize) {
            flush();
        }
    });
    flush();
    usedCache_ = cached;
}

bool DiskDumpSession::needsNewFile(const SyntheticFrame& frame, size_t record) {
    bool due = false;
    if (settings_.durationLimit > 0) {
        const uint64_t span = settings_.durationLimit * kNanosecondsPerSecond;
        // With a 10 s limit, a frame 35 s after the file's start moves the start on by three spans
        // to 30 s but asks for one new file, so quiet spans leave no empty files. As this changes
        // fileStartNs_, call it once per frame.
        while (frame.timestampNs >= fileStartNs_ + span) {
            fileStartNs_ += span;  // files cover whole spans from the start on
            due = true;
        }
    }
    // A file takes at least one packet even if that exceeds the limit; otherwise an oversized
    // frame would leave a file with nothing but its header.
    if (settings_.fileSizeLimit > 0 && packetsInFile_ > 0 && fileBytes_ + record > settings_.fileSizeLimit) {
        due = true;
    }
    return due;
}

bool DiskDumpSession::openFile() {
    fileName_ = fs::path(diskDumpFileName(settings_, sequence_)).filename().string();
    // A ring overwrites its oldest file in place.
    const bool ringReuse = settings_.loop && settings_.fileCount > 0 && sequence_ >= settings_.fileCount;
    // Prepared files serve the first pass only. They have their full size from the start, so the
    // unused tail must be cut on completion.
    if (sequence_ < preparedFiles_.size()) {
        file_ = std::move(preparedFiles_[sequence_]);
        truncateAtEnd_ = true;
    } else {
        file_ = folder_.createPart(fileName_, ringReuse, truncateAtEnd_);
    }
    if (!file_) {
        fail(disk_dump_code::kCannotCreateFile);
        return false;
    }
    // Counts files when they are opened, so the current one is included.
    ++filesWritten_;
    const Bytes header = pcapng::captureHeader();
    // The buffer is empty at this point, as completeFile has flushed the previous file. The header
    // counts towards the size limit.
    std::copy(header.begin(), header.end(), buffer_.get() + buffered_);
    buffered_ += header.size();
    fileBytes_ = header.size();
    packetsInFile_ = 0;
    return true;
}

// Writes what is buffered, renames the file to its final name and moves on
// in the set; false when the set is complete or the file failed.
bool DiskDumpSession::completeFile() {
    // The flush comes first, so that fileBytes_ is the length really on disk when the tail is cut
    // to it.
    bool written = flush();
    if (written && truncateAtEnd_ && ::ftruncate(file_.get(), static_cast<off_t>(fileBytes_)) != 0) {
        fail(disk_dump_code::kWriteFailed);
        written = false;
    }
    file_.reset();
    if (!written) {
        return false;  // a failed file keeps its temporary name
    }
    if (!folder_.completePart(fileName_)) {
        fail(disk_dump_code::kWriteFailed);
        return false;
    }
    ++sequence_;
    // With a count of 3 and no ring, completing the third file makes sequence_ 3 and ends the
    // dump, with endCode_ still kOk.
    if (!settings_.loop && settings_.fileCount > 0 && sequence_ >= settings_.fileCount) {
        ended_ = true;  // the set is complete
        return false;
    }
    return true;
}

bool DiskDumpSession::flush() {
    size_t done = 0;
    // write() may take only part of the buffer, so the loop goes on from where it stopped. A
    // result of 0 counts as a failure, since retrying could spin for ever.
    while (file_ && done < buffered_) {
        const ssize_t wrote = ::write(file_.get(), buffer_.get() + done, buffered_ - done);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            buffered_ = 0;
            fail(disk_dump_code::kWriteFailed);
            return false;
        }
        done += static_cast<size_t>(wrote);
        bytesWritten_ += static_cast<uint64_t>(wrote);
    }
    buffered_ = 0;
    // An earlier failure is reported even when nothing is buffered, which keeps completeFile from
    // renaming a file with lost data. A set that ended normally has kOk and passes.
    return !ended_ || endCode_ == disk_dump_code::kOk;
}

void DiskDumpSession::fail(uint64_t statusCode) {
    ended_ = true;
    endCode_ = statusCode;
}

void DiskDumpSession::end(uint64_t statusCode) {
    // The code is stored before running_ is cleared, and status() reads them in the opposite
    // order, so a reader that sees the dump stopped also gets its final code. The event goes last,
    // when the status is already final.
    statusCode_ = statusCode;
    usedCache_ = 0;
    running_ = false;
    finished_ = true;
    events_.post(makeDiskDumpRecord(deviceId_, false, statusCode));
}

}  // namespace nerivo::emulator
