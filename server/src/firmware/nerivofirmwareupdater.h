#pragma once

// The server's book of firmware updates: starts the flash of one device with
// one catalogue image, keeps per device the record that the flash reports
// into, and answers status queries.

#include "firmware/firmwarestash.h"
#include "devices/statsthread.h"
#include "devices/statsthreadinfo.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct FirmwareUpdateResult {
    bool start_success = false;
    bool update_success = false;
    bool update_in_progress = false;
    int32_t progress = 0;
    std::string message;
};

struct FirmwareUpdateStatus {
    StatsThreadInfo info;
    FirmwareUpdateResult result;
};

// One device that has had an update started.
struct StatsThreadReference {
    std::unique_ptr<StatsThread> worker;  // null once its flash is over and collected
    StatsThreadInfo info;
    bool flashEnded = false;  // the flash reported its outcome
};

class NerivoFirmwareUpdater {
public:
    NerivoFirmwareUpdater();
    ~NerivoFirmwareUpdater();
    NerivoFirmwareUpdater(const NerivoFirmwareUpdater&) = delete;
    NerivoFirmwareUpdater& operator=(const NerivoFirmwareUpdater&) = delete;

    FirmwareUpdateResult start(StatsThreadInfo device, FirmwareInfo image);
    FirmwareUpdateResult getStatus(const StatsThreadInfo& device);
    std::vector<FirmwareUpdateStatus> getStatuses();

    // Runs `change` on the device's entry under the updater's lock; false
    // when the device has none. (The session marks refused starts this way.)
    template <typename Change>
    bool find(const StatsThreadInfo& device, Change change) {
        std::lock_guard<std::mutex> lock(mutex_);
        StatsThreadReference* entry = findEntryByDevice(device);
        if (!entry) {
            return false;
        }
        change(*entry);
        return true;
    }

    void onUpdateProgress(StatsThreadInfo report, StatsThread* worker);
    void onUpdateSuccess(StatsThreadInfo report, StatsThread* worker);

private:
    StatsThreadReference* findEntryByDevice(const StatsThreadInfo& device);
    FirmwareUpdateResult statusOf(const StatsThreadReference* entry, const std::string& macText);
    void storeReport(const StatsThreadInfo& report, StatsThread* worker, bool ended);
    void cleanupLoop();
    void deleteWorkers();

    std::vector<std::unique_ptr<StatsThreadReference>> entries_;
    bool stop_ = false;
    // Taken before StatsThread::devicesMutex, never while it is held (a start
    // fills the flash-job slot under the device mutex with this one held).
    std::mutex mutex_;
    std::condition_variable stopChanged_;
    std::thread cleanup_;
};
