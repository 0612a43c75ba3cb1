// The table of connected devices, kept by the library's hot-plug callbacks.

#include "core/configuration.h"
#include "devices/statsthread.h"
#include "core/utils.h"

#include <cstdio>
#include <cstring>

std::mutex StatsThread::devicesMutex;
// Keyed by the library's whole handle. newDeviceCallback adds an entry only after its queries
// succeeded, so such a record has its type, capabilities, MAC and versions filled in.
std::unordered_map<uint64_t, StatsThreadInfo> StatsThread::devices;

// The base class is given an empty text, so what() shows only what is stored in message here.
NerivoMissingException::NerivoMissingException(const std::string& macText) {
    mac = macText;
    const char* format = "Nerivo device with mac '%s' is not available. Please check your connection";
    // The first call only measures; the extra byte holds the terminator that the second call
    // writes, and the resize drops it again.
    int length = std::snprintf(nullptr, 0, format, macText.c_str());
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, macText.c_str());
    text.resize(static_cast<size_t>(length));
    message = std::move(text);
}

namespace {

// Fills a local record and stores it as the last step, so a failed query leaves the table as it
// was.
void newDeviceCallback(NerivoAPIDeviceHandle handle, void*) {
    std::lock_guard<std::mutex> lock(StatsThread::devicesMutex);
    StatsThreadInfo info;
    CV_LOG(LogDebug, "New Device Callback: New Device Detected");
    info.handle = handle;
    // The library's calls take a 32-bit id, the low half of the handle: 0x100000002 gives 2.
    const uint32_t id = static_cast<uint32_t>(handle);
    NerivoAPIDeviceType type = 0;
    if (NerivoAPIGetDeviceType(id, &type) != 0) {
        return;
    }
    info.type = static_cast<uint32_t>(type);
    info.capabilities = NerivoAPIGetDeviceCapabilities(type);
    if (NerivoAPIGetDeviceMAC(id, info.mac) != 0 || NerivoAPIGetVersions(id, &info.versions) != 0) {
        return;
    }
    // A device without capability bit 0x1 is still listed, only without its features being read.
    if ((info.capabilities & 0x1) && NerivoAPIGetDeviceFeatures(id, &info.features) != 0) {
        return;
    }
    // A handle that is already in the table gets its record replaced.
    StatsThread::devices[handle] = std::move(info);
}

void deviceGoneCallback(NerivoAPIDeviceHandle handle, void*) {
    std::lock_guard<std::mutex> lock(StatsThread::devicesMutex);
    CV_LOG(LogDebug, "Device Gone Callback: Device Removed");
    // Erasing an unknown handle does nothing, as for a device whose queries failed on arrival.
    StatsThread::devices.erase(handle);
}

}  // namespace

int32_t StatsThread::api_initialize() {
    // Registered before the start, so devices found while the library starts can reach the table.
    // devicesMutex is not held here because the callbacks lock it themselves.
    NerivoAPIAddNewDeviceCallback(newDeviceCallback, nullptr);
    NerivoAPIAddDeviceGoneCallback(deviceGoneCallback, nullptr);
    return NerivoAPIInitialize();
}

int32_t StatsThread::api_uninitialize() {
    NerivoAPIRemoveNewDeviceCallback(newDeviceCallback);
    NerivoAPIRemoveDeviceGoneCallback(deviceGoneCallback);
    // A flash still running talks to the library from its own thread; the
    // library must outlive it.
    if (std::shared_ptr<FirmwareUpdateJob> job = current_firmware_job(); job && !job->isFinished()) {
        CV_LOG(LogWarning, "Waiting for the running firmware update to end");
        // The local shared_ptr keeps the job alive during the wait, even if the slot gets another
        // one.
        job->wait();
    }
    return NerivoAPIUninitialize();
}

// The result is a copy: a device in it may be gone by the time the caller uses its handle.
std::vector<StatsThreadInfo> StatsThread::get_devices() {
    std::lock_guard<std::mutex> lock(devicesMutex);
    std::vector<StatsThreadInfo> list;
    list.reserve(devices.size());
    for (const auto& entry : devices) {
        list.push_back(entry.second);
    }
    return list;
}

// Compares texts exactly, and macToString writes lower-case digits: "0A:..." does not find a
// device listed as "0a:...".
uint64_t StatsThread::get_device_handle(const std::string& macText) {
    std::lock_guard<std::mutex> lock(devicesMutex);
    for (const auto& entry : devices) {
        if (macToString(entry.second.mac) == macText) {
            return entry.second.handle;
        }
    }
    throw NerivoMissingException(macText);
}

// An empty request counts as not available. Devices are matched by the six MAC bytes alone, so the
// wanted records need no handle, and the search ends at the first one missing.
bool StatsThread::all_devices_available(const std::vector<StatsThreadInfo>& list) {
    std::lock_guard<std::mutex> lock(devicesMutex);
    if (devices.empty() || list.empty()) {
        return false;
    }
    for (const auto& wanted : list) {
        bool found = false;
        for (const auto& entry : devices) {
            if (std::memcmp(entry.second.mac, wanted.mac, 6) == 0) {
                found = true;
                break;
            }
        }
        if (!found) {
            CV_LOG(LogError, "All nerivo_devices are not available: N/A device with mac [%s]",
                   macToString(wanted.mac).c_str());
            return false;
        }
    }
    return true;
}

std::vector<std::string> StatsThread::device_macs() {
    std::lock_guard<std::mutex> lock(devicesMutex);
    std::vector<std::string> macs;
    for (const auto& entry : devices) {
        macs.push_back(macToString(entry.second.mac));
    }
    return macs;
}
