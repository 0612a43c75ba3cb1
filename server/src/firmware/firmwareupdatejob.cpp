/*
 * Runs one firmware flash on a thread of its own. The caller stores handle, mac and image path
 * with setInfo() and then calls start(); run() works on a copy of that state and hands each change
 * to setInfo() and then to a callback. The callbacks run on the flash thread, while getInfo() can
 * be called from other threads because infoMutex_ guards the state.
 */
#include "firmware/firmwareupdatejob.h"

#include "core/configuration.h"
#include "core/text_encoding.h"
#include "core/utils.h"

#include <chrono>
#include <cstring>

FirmwareUpdateJob::FirmwareUpdateJob(FirmwareJobCallback status, FirmwareJobCallback progress)
    : status_(std::move(status)), progress_(std::move(progress)) {}

FirmwareUpdateJob::~FirmwareUpdateJob() { wait(); }

StatsThreadInfo FirmwareUpdateJob::getInfo() const {
    std::lock_guard<std::mutex> lock(infoMutex_);
    return info_;
}

void FirmwareUpdateJob::setInfo(const StatsThreadInfo& info) {
    std::lock_guard<std::mutex> lock(infoMutex_);
    info_ = info;
}

void FirmwareUpdateJob::start() {
    CV_LOG(LogDebug, "Starting firmware update thread");
    // Cleared before the thread exists, so isFinished() cannot still give the old true between
    // start() and the first step of run().
    finished_ = false;
    std::lock_guard<std::mutex> lock(threadMutex_);
    thread_ = std::thread([this] { run(); });
}

// threadMutex_ stays held during the join, so a second caller blocks and then finds the thread no
// longer joinable.
void FirmwareUpdateJob::wait() {
    std::lock_guard<std::mutex> lock(threadMutex_);
    if (!thread_.joinable()) {
        return;
    }
    if (thread_.get_id() == std::this_thread::get_id()) {
        thread_.detach();  // the last owner let go from the flash thread itself
    } else {
        thread_.join();
    }
}

void FirmwareUpdateJob::run() {
    StatsThreadInfo info = getInfo();
    const uint32_t id = static_cast<uint32_t>(info.handle);
    const std::string mac = macToString(info.mac);
    const std::string path(info.firmware_path, strnlen(info.firmware_path, sizeof info.firmware_path));

    auto report = [this](const FirmwareJobCallback& callback, const StatsThreadInfo& state) {
        setInfo(state);
        if (callback) {
            callback(state);
        }
    };

    std::u16string widePath;
    NerivoAPIRet result;
    try {
        widePath = utf8ToUtf16(path);
        CV_LOG(LogInfo, "Starting firmware flash for device [%s] with file [%s]", mac.c_str(), path.c_str());
        result = NerivoAPIFirmwareUpdateStart(id, reinterpret_cast<const NerivoAPIWideChar*>(widePath.c_str()));
    } catch (const std::range_error&) {
        result = NerivoAPIRet_CannotOpenFile;  // a path that is not UTF-8 names no file
    }
    if (result != 0) {
        CV_LOG(LogError, "Could not start firmware flash for device [%s] with file [%s]. APIRet: %ld", mac.c_str(),
               path.c_str(), static_cast<long>(result));
        info.update_success = 0;
        report(status_, info);
        finished_ = true;
        return;
    }

    // Polls at least once and sleeps after the last poll too: the answers TryAgain, TryAgain, 0
    // give three progress reports and about three seconds before the outcome goes out.
    NerivoAPIRet state;
    do {
        int32_t progress = 0;
        state = NerivoAPIFirmwareUpdateGetProgress(id, &progress);
        info.update_progress = progress;
        report(progress_, info);
        std::this_thread::sleep_for(std::chrono::seconds(1));
    } while (state == NerivoAPIRet_TryAgain);

    info.update_success = state == 0 ? 1 : 0;
    report(progress_, info);
    report(status_, info);
    // Set after both callbacks have returned, because NerivoFirmwareUpdater deletes its workers
    // once it sees this flag.
    finished_ = true;
}
