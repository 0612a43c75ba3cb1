// The worker side of StatsThread: the callbacks of one firmware flash, and
// the process-wide slot of the flash job.

#include "core/configuration.h"
#include "devices/statsthread.h"

#include <utility>

namespace {

// The slot is replaced under StatsThread::devicesMutex, so the device
// operations' guard (which runs under that mutex) never sees it change
// mid-operation; its own mutex lets the guard read it while holding the
// device mutex. It is the last of the three locks: updater, device mutex,
// slot.
std::mutex slotMutex;
std::shared_ptr<FirmwareUpdateJob> slot;

}  // namespace

StatsThread::StatsThread(UpdateCallback statusCallback) : status(std::move(statusCallback)) {}

StatsThread::~StatsThread() = default;

void StatsThread::set_update_progress_callback(UpdateCallback progressCallback) {
    progress = std::move(progressCallback);
}

void StatsThread::update_start(StatsThreadInfo info) { create_update_job(std::move(info)); }

bool StatsThread::create_update_job(StatsThreadInfo info) {
    FirmwareJobCallback progressRelay;
    if (progress) {
        progressRelay = [this](StatsThreadInfo record) { update_progress(std::move(record)); };
    }
    auto job = std::make_shared<FirmwareUpdateJob>(
        [this](StatsThreadInfo record) { update_status(std::move(record)); }, std::move(progressRelay));

    // One flash at a time: the previous one ends first, and stays in the
    // slot meanwhile so the guard keeps refusing device operations.
    if (std::shared_ptr<FirmwareUpdateJob> previous = current_firmware_job()) {
        previous->wait();
    }
    std::shared_ptr<FirmwareUpdateJob> previous;
    {
        std::lock_guard<std::mutex> devicesLock(devicesMutex);
        std::lock_guard<std::mutex> slotLock(slotMutex);
        previous = std::exchange(slot, job);
    }
    previous.reset();  // collected outside the mutex

    job->setInfo(info);
    job->start();
    return true;
}

void StatsThread::update_status(StatsThreadInfo info) { status(std::move(info), this); }

void StatsThread::update_progress(StatsThreadInfo info) {
    if (progress) {
        progress(std::move(info), this);
    }
}

std::shared_ptr<FirmwareUpdateJob> StatsThread::current_firmware_job() {
    std::lock_guard<std::mutex> lock(slotMutex);
    return slot;
}
