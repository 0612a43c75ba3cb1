// What a capture needs on disk before anything starts: room on the volume
// the devices write to, and one dated folder per device that only that
// device writes into.

#include "core/capture_roots.h"
#include "core/configuration.h"
#include "core/printable_text.h"
#include "core/text_encoding.h"
#include "core/utils.h"
#include "devices/statsthread.h"
#include "session/ambrelsession.h"

#include <map>
#include <stdexcept>

namespace {

std::mutex& seamMutex() {
    static std::mutex mutex;
    return mutex;
}

AmbrelSession::DiskSpaceProbe& diskSpaceProbe() {
    static AmbrelSession::DiskSpaceProbe probe;
    return probe;
}

AmbrelSession::Waits& sessionWaits() {
    static AmbrelSession::Waits waits;
    return waits;
}

AmbrelSession::DiskSpace measureDiskSpace(const std::string& folder) {
    AmbrelSession::DiskSpaceProbe probe;
    {
        std::lock_guard<std::mutex> lock(seamMutex());
        probe = diskSpaceProbe();
    }
    if (probe) {
        return probe(folder);
    }
    // Free space first: it makes the folder, so the volume is the one the
    // folder will be on.
    const int64_t available = getAvailableDiskSpace(folder);
    return {available, getTotalDiskSpace(folder)};
}

// The name becomes one folder name under the capture path; a drive colon is
// refused with the separators so that a name means the same on every
// platform the dashboard may have taken it from.
bool isOneFolderName(const std::string& name) {
    if (!hasNoFolderPart(name) || name.find(':') != std::string::npos) {
        return false;
    }
    try {
        utf8ToUtf16(name);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

void logFolderFailure(const StatsThreadInfo& device, const std::string& capturePath) {
    CV_LOG(LogError, "[Prepare Capture] Failed to create folder for '%s' at '%s' - Unable to continue",
           printableText(device.friendly_name).c_str(), printableText(capturePath).c_str());
}

// Two disk dumps into one file would interleave their blocks and spoil it.
bool writeDistinctFiles(const std::vector<StatsThreadInfo>& devices) {
    std::map<std::u16string, const StatsThreadInfo*> writers;
    for (const StatsThreadInfo& device : devices) {
        const std::u16string file = StatsThread::capture_file_path(device);
        const auto [first, added] = writers.emplace(file, &device);
        if (!added) {
            CV_LOG(LogError, "[Prepare Capture] Nerivo devices (%s) and (%s) would write the same file '%s' - Unable "
                   "to continue",
                   macToString(first->second->mac).c_str(), macToString(device.mac).c_str(),
                   utf16ToUtf8(file).c_str());
            return false;
        }
    }
    return true;
}

// The devices write by path and their files are found again through the
// held folder: both must be the same folder, or the capture could never be
// indexed nor downloaded.
bool confirmHeldCaptureFolder(const std::string& capturePath) {
    createDirectories(capturePath);
    return confirmHeldFolder(WrittenFolder::Capture, "[Prepare Capture]", "capturing into the new folder") != nullptr;
}

}  // namespace

void AmbrelSession::setDiskSpaceProbe(DiskSpaceProbe probe) {
    std::lock_guard<std::mutex> lock(seamMutex());
    diskSpaceProbe() = std::move(probe);
}

void AmbrelSession::setWaits(const Waits& waits) {
    std::lock_guard<std::mutex> lock(seamMutex());
    sessionWaits() = waits;
}

AmbrelSession::Waits AmbrelSession::waits() {
    std::lock_guard<std::mutex> lock(seamMutex());
    return sessionWaits();
}

bool AmbrelSession::isEnoughDiskSpace(int64_t available, int64_t total) {
    if (available == -1 || total == -1) {
        return false;
    }
    const auto freeBytes = static_cast<float>(static_cast<uint64_t>(available));
    const auto volumeBytes = static_cast<float>(static_cast<uint64_t>(total));
    return 0.05f * volumeBytes <= freeBytes || freeBytes >= 2147483648.0f;
}

bool AmbrelSession::hasEnoughDiskSpace() const {
    const DiskSpace space = measureDiskSpace(Configuration::instance().getCapturePath());
    return isEnoughDiskSpace(space.available, space.total);
}

bool AmbrelSession::prepareCaptureFolders() const {
    const auto guard = lock();
    const std::string capturePath = Configuration::instance().getCapturePath();
    for (const StatsThreadInfo& device : devices_) {
        if (!isOneFolderName(device.friendly_name)) {
            logFolderFailure(device, capturePath);
            return false;
        }
    }
    if (!writeDistinctFiles(devices_)) {
        return false;
    }
    if (!confirmHeldCaptureFolder(capturePath)) {
        return false;
    }
    for (const StatsThreadInfo& device : devices_) {
        const std::string folder = makeDatedFolderPath(capturePath, device.friendly_name);
        if (isDirectory(folder)) {
            CV_LOG(LogNormal, "[Prepare Capture] Folder at %s already exists, let's go", printableText(folder).c_str());
            continue;
        }
        if (!createDirectories(folder)) {
            logFolderFailure(device, capturePath);
            return false;
        }
    }
    return true;
}
