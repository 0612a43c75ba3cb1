// The event thread: finds devices, waits for the driver's events and runs
// the callbacks. Every callback of the library runs on this thread.

#include "byte_codec.h"
#include "library_state.h"
#include "request_codes.h"
#include "transport.h"

#include <algorithm>
#include <chrono>

namespace nerivo::detail {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(500);

enum EventType : uint32_t { kMessage = 1, kArrival = 2, kRemoval = 3, kDiskDump = 4 };

// Sleeps unless the library is being stopped meanwhile.
void idleSleep(LibraryState& state) {
    std::unique_lock<std::mutex> lock(state.sleepMutex);
    state.sleepChanged.wait_for(lock, kPollInterval, [&] { return !state.running.load(); });
}

void handleEvent(LibraryState& state, const uint8_t* record) {
    const uint32_t deviceId = loadLE<uint32_t>(record);
    const uint32_t type = loadLE<uint32_t>(record + 4);
    switch (type) {
    case kMessage: {
        // At most 2048 units; a text that fills the record is cut there.
        char16_t text[kEventTextUnits + 1];
        size_t length = 0;
        while (length < kEventTextUnits) {
            char16_t unit = loadLE<uint16_t>(record + 12 + 2 * length);
            if (unit == 0) {
                break;
            }
            text[length++] = unit;
        }
        text[length] = 0;
        dispatchDeviceCallbacks(NerivoAPIDeviceCallback_Message, deviceId, text);
        break;
    }
    case kArrival:
        onDeviceArrived(loadLE<uint32_t>(record + 12));
        break;
    case kRemoval: {
        const uint32_t subject = loadLE<uint32_t>(record + 12);
        // The gone callbacks run while the device can still be looked up.
        dispatchGlobalCallbacks(NerivoAPIGlobalCallback_DeviceGone, subject);
        std::lock_guard<std::mutex> lock(state.devicesMutex);
        auto& devices = state.devices;
        devices.erase(std::remove_if(devices.begin(), devices.end(),
                                     [&](const DeviceRecord& device) { return device.id == subject; }),
                      devices.end());
        break;
    }
    case kDiskDump: {
        NerivoAPIDiskDumpEvent event{};
        event.running = loadLE<uint32_t>(record + 12) != 0 ? 1 : 0;
        event.result = mapDiskDumpStatus(loadLE<uint64_t>(record + 16));
        dispatchDeviceCallbacks(NerivoAPIDeviceCallback_DiskDump, deviceId, &event);
        break;
    }
    default:
        break;
    }
}

}  // namespace

void deviceEventThread() {
    LibraryState& state = libraryState();
    bool devicesKnown = false;
    uint8_t record[kEventRecordSize];
    while (state.running) {
        if (!devicesKnown) {
            std::vector<uint32_t> ids = enumerateDeviceIds();
            if (ids.empty()) {
                idleSleep(state);
                continue;
            }
            for (uint32_t id : ids) {
                if (!state.running) {
                    break;
                }
                onDeviceArrived(id);
            }
            devicesKnown = true;
            continue;
        }
        std::fill(std::begin(record), std::end(record), 0);
        if (waitForDeviceEvent(record, &state.waitInterrupt) != 0) {
            // Back to enumeration, but not at full speed: a driver that keeps
            // failing the wait would otherwise have every device announced
            // again in a tight loop.
            devicesKnown = false;
            idleSleep(state);
            continue;
        }
        if (state.running) {
            handleEvent(state, record);
        }
    }
}

void onDeviceArrived(uint32_t id) {
    DeviceRecord fresh;
    fresh.id = id;
    fresh.type = queryHardwareModel(id);
    uint8_t reply[12] = {};
    if (readRule(sendControlRequest(id, code::ReadVersions, nullptr, 0, reply, sizeof reply), 12) == 0) {
        // Most significant byte first.
        for (int i = 0; i < 4; ++i) {
            fresh.deviceVersion[i] = reply[3 - i];
            fresh.swFirmwareVersion[i] = reply[4 + 3 - i];
        }
        fresh.hwFirmwareVersion = loadLE<int32_t>(reply + 8);
    }
    LibraryState& state = libraryState();
    {
        std::lock_guard<std::mutex> lock(state.devicesMutex);
        if (!state.find(id)) {
            state.devices.push_back(std::move(fresh));
        }
    }
    dispatchGlobalCallbacks(NerivoAPIGlobalCallback_NewDevice, id);
}

void dispatchGlobalCallbacks(int32_t kind, uint64_t id) {
    LibraryState& state = libraryState();
    std::vector<CallbackEntry> entries;
    {
        std::lock_guard<std::mutex> lock(state.globalCallbacksMutex);
        auto found = state.globalCallbacks.find(kind);
        if (found == state.globalCallbacks.end()) {
            return;
        }
        entries = found->second;
    }
    for (const auto& entry : entries) {
        entry.call(id, nullptr);
    }
}

void dispatchDeviceCallbacks(int32_t kind, uint64_t id, void* data) {
    LibraryState& state = libraryState();
    // Held for the whole dispatch: per-device callbacks must not call device
    // exports (documented for callers).
    std::lock_guard<std::mutex> lock(state.devicesMutex);
    DeviceRecord* record = state.find(id);
    if (!record) {
        return;
    }
    auto found = record->callbacks.find(kind);
    if (found == record->callbacks.end()) {
        return;
    }
    for (const auto& entry : found->second) {
        entry.call(id, data);
    }
}

}  // namespace nerivo::detail
