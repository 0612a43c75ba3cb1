#pragma once

// A device's disk dump: a writer thread that turns the traffic crossing the
// device into pcapng capture files, with the per-file size and duration
// limits, the file count and the ring. It never takes the devices mutex, so
// request handlers only start it, ask it to stop and read its status.

#include "capture_folder.h"
#include "event_hub.h"
#include "traffic_model.h"
#include "virtual_device.h"

#include "platform/unique_fd.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nerivo::emulator {

// Status codes of the driver's disk dump, as the status reply and the
// disk-dump events carry them.
namespace disk_dump_code {
constexpr uint64_t kOk = 0;
constexpr uint64_t kCannotCreateFile = 1;
constexpr uint64_t kCannotAllocateCache = 2;
constexpr uint64_t kWriteFailed = 4;
constexpr uint64_t kNotReady = 8;
constexpr uint64_t kCacheTooSmall = 16;
}  // namespace disk_dump_code

// Cache sizes a start accepts.
constexpr uint64_t kMinimumCacheSize = 1ull << 20;
constexpr uint64_t kMaximumCacheSize = 16ull << 30;

struct DiskDumpSettings {
    std::string path;            // absolute: the first file of the set
    std::string captureRoot;     // canonical; the folder must stay within it (empty: anywhere)
    uint64_t fileSizeLimit = 0;  // bytes per file; 0 none
    uint64_t cacheSize = 0;
    uint32_t fileCount = 0;      // 0 none
    uint32_t durationLimit = 0;  // seconds of traffic per file; 0 none
    bool loop = false;           // reuse the oldest file once fileCount is reached
};

// The words the status reply starts with, in reply order.
struct DiskDumpStatusWords {
    uint64_t running = 0;
    uint64_t highCacheUsage = 0;
    uint64_t usedCache = 0;
    uint64_t bytesWritten = 0;
    uint64_t bytesDropped = 0;
    uint64_t statusCode = 0;
    uint64_t maxCacheSize = 0;
    uint64_t filesWritten = 0;
};
constexpr size_t kDiskDumpStatusReplySize = 8256;
Bytes diskDumpStatusReply(const DiskDumpStatusWords& words);

// What a start makes of the configuration the requests left: the settings,
// or the status code that refuses it (path missing, cache size out of
// range, folder outside captureRoot, missing or not writable).
struct DiskDumpStartCheck {
    uint64_t statusCode = disk_dump_code::kOk;
    DiskDumpSettings settings;
};
DiskDumpStartCheck checkDiskDumpStart(const VirtualDevice::DiskDumpConfig& config, const std::string& captureRoot);

// File `sequence` of a set: the configured path for the first file, then
// <stem>_00001<extension>, <stem>_00002<extension>, ...; in a ring the
// sequence wraps at the file count, so the oldest name is reused.
std::string diskDumpFileName(const DiskDumpSettings& settings, uint64_t sequence);

class DiskDumpSession {
public:
    // Starts the dump; posts the start event. The traffic is captured from
    // the moment the writer is ready: once a ring's files are allocated.
    DiskDumpSession(uint32_t deviceId, DiskDumpSettings settings, const TrafficModel& traffic, int64_t clockOffsetNs,
                    EventHub& events);
    ~DiskDumpSession();
    DiskDumpSession(const DiskDumpSession&) = delete;
    DiskDumpSession& operator=(const DiskDumpSession&) = delete;

    // Asks the writer to write what is due, complete its file and end;
    // returns at once. The end event follows once the file is complete.
    void requestStop();
    // requestStop, then waits for the writer.
    void stop();

    bool finished() const { return finished_; }
    DiskDumpStatusWords status() const;

private:
    void run();
    // Makes a ring's part files and allocates their whole size before the
    // capture starts: writing the first pass into fresh pages kept the
    // writer behind at high rates, and its cache dropped frames.
    void prepareRing();
    // Removes the prepared files the capture did not reach.
    void discardPreparedFiles();
    bool stopRequestedNow();
    void writeDue(uint64_t fromNs, uint64_t toNs);
    bool needsNewFile(const SyntheticFrame& frame, size_t record);
    bool openFile();
    bool completeFile();
    bool flush();
    void fail(uint64_t statusCode);
    void end(uint64_t statusCode);

    const uint32_t deviceId_;
    const DiskDumpSettings settings_;
    const TrafficModel traffic_;
    const int64_t clockOffsetNs_;
    EventHub& events_;
    uint64_t startNs_ = 0;

    // Writer-thread state. Blocks are built in place in a buffer of fixed
    // size and written out once it holds a few MiB.
    CaptureFolder folder_;
    platform::UniqueFd file_;
    // The file may be longer than what is written (a ring's old file, or one
    // allocated beforehand): its tail is cut when it is complete.
    bool truncateAtEnd_ = false;
    std::vector<platform::UniqueFd> preparedFiles_;  // by sequence number
    std::string fileName_;     // within the folder
    uint64_t sequence_ = 0;
    uint64_t fileStartNs_ = 0;
    uint64_t fileBytes_ = 0;
    uint64_t packetsInFile_ = 0;
    std::unique_ptr<uint8_t[]> buffer_;
    size_t buffered_ = 0;
    bool ended_ = false;
    uint64_t endCode_ = disk_dump_code::kOk;

    // Status, read by the request handlers.
    std::atomic<bool> running_{true};
    std::atomic<bool> finished_{false};
    std::atomic<uint64_t> usedCache_{0};
    std::atomic<uint64_t> bytesWritten_{0};
    std::atomic<uint64_t> bytesDropped_{0};
    std::atomic<uint64_t> statusCode_{disk_dump_code::kOk};
    std::atomic<uint64_t> filesWritten_{0};

    std::mutex stopMutex_;
    std::condition_variable stopChanged_;
    bool stopRequested_ = false;
    std::mutex joinMutex_;
    std::thread thread_;
};

}  // namespace nerivo::emulator
