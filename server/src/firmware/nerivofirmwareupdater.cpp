/*
 * Starts firmware flashes, one at a time for the whole process, and remembers the latest state of
 * each device for status queries. start() gives a flash its own worker, whose callbacks store
 * their reports in the entry holding that worker; getStatus() and getStatuses() turn entries into
 * results. A background thread looks once a second and frees the workers when the flash job has
 * finished, while the entries stay so that the outcome can still be asked for. mutex_ guards the
 * entries, and reports need it too, so nothing may wait for a flash while holding it.
 */
#include "firmware/nerivofirmwareupdater.h"

#include "core/configuration.h"
#include "core/utils.h"

#include <chrono>
#include <cstring>

// The loop may run as soon as cleanup_ is initialised and uses mutex_, stop_ and stopChanged_, so
// these have to be declared ahead of cleanup_.
NerivoFirmwareUpdater::NerivoFirmwareUpdater() : cleanup_([this] { cleanupLoop(); }) {}

NerivoFirmwareUpdater::~NerivoFirmwareUpdater() {
    {
        // Set under the lock so that the loop cannot miss it between testing stop_ and going to
        // sleep. The lock is released before the join, since the loop needs it to wake up and
        // leave.
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    stopChanged_.notify_all();
    cleanup_.join();
    // The workers carry the running flash's callbacks, which point here: let
    // that flash end before anything is freed.
    if (std::shared_ptr<FirmwareUpdateJob> job = StatsThread::current_firmware_job(); job && !job->isFinished()) {
        CV_LOG(LogWarning, "Waiting for the running firmware update to end");
        job->wait();
    }
    // Taken only after the wait above, because the last reports of the flash lock mutex_
    // themselves.
    std::lock_guard<std::mutex> lock(mutex_);
    deleteWorkers();
    entries_.clear();
}

// Call with mutex_ held. Either an equal mac or an equal handle is a match, and the first such
// entry wins. The entries are held by pointer, so the result stays valid when entries_ grows;
// nullptr when the device has no entry.
StatsThreadReference* NerivoFirmwareUpdater::findEntryByDevice(const StatsThreadInfo& device) {
    const std::string wanted = macToString(device.mac);
    for (auto& entry : entries_) {
        const std::string candidate = macToString(entry->info.mac);
        CV_LOG(LogDebug, "Looking for device with mac %s - matching %s", wanted.c_str(), candidate.c_str());
        if (candidate == wanted || entry->info.handle == device.handle) {
            return entry.get();
        }
    }
    return nullptr;
}

FirmwareUpdateResult NerivoFirmwareUpdater::start(StatsThreadInfo device, FirmwareInfo image) {
    FirmwareUpdateResult result;
    const std::string mac = macToString(device.mac);
    std::lock_guard<std::mutex> lock(mutex_);

    // A path of exactly kFirmwarePathSize bytes is refused as well, since the field also needs a
    // zero byte after the path.
    if (image.file.size() >= StatsThreadInfo::kFirmwarePathSize) {
        result.message = "Firmware filepath [" + image.file + "] is too long. Max size: " +
                         std::to_string(StatsThreadInfo::kFirmwarePathSize);
        CV_LOG(LogError, "%s", result.message.c_str());
        return result;
    }
    StatsThreadReference* entry = findEntryByDevice(device);
    // A worker outlives its flash until cleanupLoop() frees it, so a new start right after the end
    // can still be refused for about a second. An entry without a worker is reused below.
    if (entry && entry->worker) {
        result.message = "Could not start firmware update for device with mac [" + mac + "]: Update already in progress";
        CV_LOG(LogError, "%s", result.message.c_str());
        return result;
    }
    // There is one flash job for the whole process. Waiting here for another
    // device's flash would hold this lock while that flash's reports need it.
    if (std::shared_ptr<FirmwareUpdateJob> job = StatsThread::current_firmware_job(); job && !job->isFinished()) {
        result.message = "Could not start firmware update for device with mac [" + mac +
                         "]: Another firmware update is in progress";
        CV_LOG(LogError, "%s", result.message.c_str());
        return result;
    }

    auto worker = std::make_unique<StatsThread>(
        [this](StatsThreadInfo report, StatsThread* from) { onUpdateSuccess(std::move(report), from); });
    worker->set_update_progress_callback(
        [this](StatsThreadInfo report, StatsThread* from) { onUpdateProgress(std::move(report), from); });
    // Clearing the whole field first ends the copied path with a zero and leaves nothing of a
    // longer one the caller's record may have held.
    std::memset(device.firmware_path, 0, sizeof device.firmware_path);
    std::memcpy(device.firmware_path, image.file.data(), image.file.size());
    device.update_start_failed = 0;
    device.update_success = 0;
    device.update_progress = 0;
    // mutex_ is still held here, so a first report from the flash thread waits until the worker is
    // stored in its entry; otherwise storeReport() would find no match and drop it.
    worker->update_start(device);

    if (entry) {
        CV_LOG(LogDebug, "Reassigning StatsThread to reference vector for device with mac [%s]", mac.c_str());
        entry->worker = std::move(worker);
        entry->info = device;
        entry->info.update_start_failed = 0;  // assignment keeps the entry's own flag
        // storeReport() can set this flag but not clear it, so without the reset a second flash of
        // the device would show as failed while it runs.
        entry->flashEnded = false;
    } else {
        CV_LOG(LogDebug, "Adding new StatsThread to reference vector for device with mac [%s]", mac.c_str());
        auto fresh = std::make_unique<StatsThreadReference>();
        fresh->worker = std::move(worker);
        fresh->info = device;
        entries_.push_back(std::move(fresh));
    }
    result.start_success = true;
    result.message = "Successfully started firmware update of device with mac [" + mac + "]";
    return result;
}

// The order of the tests decides: a failed start hides everything else, and success counts before
// flashEnded. At progress 40 without success, the result is "failed at 40 percent" if flashEnded
// is set and "in progress" if not.
FirmwareUpdateResult NerivoFirmwareUpdater::statusOf(const StatsThreadReference* entry, const std::string& mac) {
    FirmwareUpdateResult result;
    if (!entry) {
        result.message =
            "Could not get firmware update status for device with mac [" + mac + "]: No firmware update has been started";
        return result;
    }
    if (entry->info.update_start_failed) {
        CV_LOG(LogDebug, "Resetting update success for device [%s] to false", mac.c_str());
        result.message = "The last start of a firmware update fo device [" + mac + "] failed";
        return result;
    }
    result.progress = entry->info.update_progress;
    if (entry->info.update_success) {
        result.update_success = true;
        result.message = "The firmware update for device with mac [" + mac + "] has completed successfully";
    } else if (entry->flashEnded) {
        result.message = "The firmware update for device with mac [" + mac + "] has failed at " +
                         std::to_string(result.progress) + " percent";
    } else {
        result.update_in_progress = true;
        result.message = "The firmware update for device with mac [" + mac + "] is " +
                         std::to_string(result.progress) + " complete";
    }
    return result;
}

FirmwareUpdateResult NerivoFirmwareUpdater::getStatus(const StatsThreadInfo& device) {
    std::lock_guard<std::mutex> lock(mutex_);
    return statusOf(findEntryByDevice(device), macToString(device.mac));
}

// Leaves out running flashes. A finished or failed one is listed on each call until the same
// device is flashed again.
std::vector<FirmwareUpdateStatus> NerivoFirmwareUpdater::getStatuses() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<FirmwareUpdateStatus> list;
    for (const auto& entry : entries_) {
        FirmwareUpdateResult result = statusOf(entry.get(), macToString(entry->info.mac));
        if (!result.update_in_progress) {
            list.push_back({entry->info, result});
        }
    }
    return list;
}

// Call with mutex_ held. The worker identifies the entry, not the mac, so a late report from a
// worker that has been freed or replaced matches nothing and cannot overwrite a newer flash's
// state. Once set, flashEnded survives further progress reports.
void NerivoFirmwareUpdater::storeReport(const StatsThreadInfo& report, StatsThread* worker, bool ended) {
    for (auto& entry : entries_) {
        if (entry->worker.get() == worker) {
            entry->info = report;
            entry->flashEnded = entry->flashEnded || ended;
            return;
        }
    }
}

void NerivoFirmwareUpdater::onUpdateProgress(StatsThreadInfo report, StatsThread* worker) {
    std::lock_guard<std::mutex> lock(mutex_);
    CV_LOG(LogInfo, "Firmware update for device with handle [%p] progress: %i", reinterpret_cast<void*>(report.handle),
           report.update_progress);
    storeReport(report, worker, false);
}

// Takes failed outcomes too, with update_success 0. Passing true for ended is what lets statusOf()
// tell a failed flash from a running one.
void NerivoFirmwareUpdater::onUpdateSuccess(StatsThreadInfo report, StatsThread* worker) {
    std::lock_guard<std::mutex> lock(mutex_);
    CV_LOG(LogInfo, "Firmware update for device with handle [%p] update success: %s",
           reinterpret_cast<void*>(report.handle), report.update_success ? "true" : "false");
    storeReport(report, worker, true);
}

// Call with mutex_ held and no flash running, as the callbacks belong to the workers. The entries
// keep their info for later queries.
void NerivoFirmwareUpdater::deleteWorkers() {
    for (auto& entry : entries_) {
        if (entry->worker) {
            CV_LOG(LogDebug, "Deleting StatsThread because Firmware Update for device [%p] is complete",
                   reinterpret_cast<void*>(entry->info.handle));
            entry->worker.reset();
        }
    }
}

void NerivoFirmwareUpdater::cleanupLoop() {
    std::unique_lock<std::mutex> lock(mutex_);
    // Each wake time is counted from the one before, not from the end of the last pass, so the
    // passes stay at 1, 2, 3 seconds after the start however long the work takes.
    auto wake = std::chrono::steady_clock::now();
    while (!stop_) {
        wake += std::chrono::seconds(1);
        stopChanged_.wait_until(lock, wake, [this] { return stop_; });
        if (stop_) {
            break;
        }
        // The wait gives mutex_ back locked, so start() cannot be halfway between starting a flash
        // and storing its worker when the workers are deleted.
        std::shared_ptr<FirmwareUpdateJob> job = StatsThread::current_firmware_job();
        if (job && job->isFinished()) {
            deleteWorkers();
        }
    }
}
