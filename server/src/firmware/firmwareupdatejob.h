#pragma once

// The one process-wide firmware flash: a thread that starts the library's
// update of one device, polls its progress once a second and reports
// progress and outcome through callbacks.

#include "devices/statsthreadinfo.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

using FirmwareJobCallback = std::function<void(StatsThreadInfo)>;

class FirmwareUpdateJob {
public:
    FirmwareUpdateJob(FirmwareJobCallback status, FirmwareJobCallback progress);
    ~FirmwareUpdateJob();
    FirmwareUpdateJob(const FirmwareUpdateJob&) = delete;
    FirmwareUpdateJob& operator=(const FirmwareUpdateJob&) = delete;

    bool isFinished() const { return finished_.load(); }
    StatsThreadInfo getInfo() const;
    void setInfo(const StatsThreadInfo& info);

    void start();
    // Waits until the flash thread has ended (no-op when it never ran).
    void wait();

private:
    void run();

    mutable std::mutex infoMutex_;
    StatsThreadInfo info_;
    std::thread thread_;
    std::mutex threadMutex_;
    std::atomic<bool> finished_{true};
    FirmwareJobCallback status_;
    FirmwareJobCallback progress_;
};
