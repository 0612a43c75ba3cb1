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

thread_local EventThreadControl* threadControl = nullptr;

void handleEvent(const uint8_t* record);

// A listed device that the driver no longer reports went away without its
// removal event reaching us.
void dropVanishedDevices(LibraryState& state, const std::vector<uint32_t>& present) {
    std::vector<uint32_t> vanished;
    {
        std::lock_guard<std::mutex> lock(state.devicesMutex);
        for (const auto& record : state.devices) {
            if (std::find(present.begin(), present.end(), record.id) == present.end()) {
                vanished.push_back(static_cast<uint32_t>(record.id));
            }
        }
    }
    for (uint32_t id : vanished) {
        if (!threadControl->running) {
            return;
        }
        onDeviceRemoved(id);
    }
}

// One round of the thread: enumeration while no device is known, else one
// driver wait. Answers whether devices are known afterwards.
bool runRound(LibraryState& state, EventThreadControl& control, bool devicesKnown) {
    if (!devicesKnown) {
        bool answered = false;
        std::vector<uint32_t> ids = enumerateDeviceIds(&answered);
        if (answered) {
            dropVanishedDevices(state, ids);
        }
        if (ids.empty()) {
            control.pause(kPollInterval);
            return false;
        }
        for (uint32_t id : ids) {
            if (!control.running) {
                break;
            }
            onDeviceArrived(id);
        }
        return true;
    }
    uint8_t record[kEventRecordSize] = {};
    if (waitForDeviceEvent(record) != 0) {
        // Back to enumeration, but not at full speed: a driver that keeps
        // failing the wait would otherwise have every device announced
        // again in a tight loop.
        control.pause(kPollInterval);
        return false;
    }
    if (control.running) {
        handleEvent(record);
    }
    return true;
}

void handleEvent(const uint8_t* record) {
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
    case kRemoval:
        onDeviceRemoved(loadLE<uint32_t>(record + 12));
        break;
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

void EventThreadControl::stop() {
    {
        std::lock_guard<std::mutex> lock(sleepMutex);
        running = false;
    }
    sleepChanged.notify_all();
    waitInterrupt.trigger();
}

void EventThreadControl::pause(std::chrono::milliseconds length) {
    std::unique_lock<std::mutex> lock(sleepMutex);
    sleepChanged.wait_for(lock, length, [&] { return !running.load(); });
}

EventThreadControl* currentEventThread() { return threadControl; }

void deviceEventThread(std::shared_ptr<EventThreadControl> control, std::thread predecessor) {
    threadControl = control.get();
    ThreadInterruptScope interruptible(control->waitInterrupt);
    if (predecessor.joinable()) {
        predecessor.join();  // started from one of its callbacks
    }
    LibraryState& state = libraryState();
    bool devicesKnown = false;
    while (control->running) {
        try {
            devicesKnown = runRound(state, *control, devicesKnown);
        } catch (...) {
            // Out of memory: nothing may end the process from here; start
            // over from enumeration.
            devicesKnown = false;
            control->pause(kPollInterval);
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
        // A callback may have stopped the library meanwhile and emptied
        // the list; the device would otherwise outlive the stop.
        if (!threadControl->running) {
            return;
        }
        if (!state.find(id)) {
            state.devices.push_back(std::move(fresh));
        }
    }
    dispatchGlobalCallbacks(NerivoAPIGlobalCallback_NewDevice, id);
}

void onDeviceRemoved(uint32_t id) {
    LibraryState& state = libraryState();
    {
        // A device dropped at a re-enumeration may still have its removal
        // event on the way: its gone callbacks ran already.
        std::lock_guard<std::mutex> lock(state.devicesMutex);
        if (!state.find(id)) {
            return;
        }
    }
    dispatchGlobalCallbacks(NerivoAPIGlobalCallback_DeviceGone, id);
    std::lock_guard<std::mutex> lock(state.devicesMutex);
    auto& devices = state.devices;
    devices.erase(std::remove_if(devices.begin(), devices.end(),
                                 [&](const DeviceRecord& device) { return device.id == id; }),
                  devices.end());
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
    // The callbacks run on a copy, without the lock: a caller's callback may
    // take its time, and a fork meanwhile must find the lock free.
    std::vector<CallbackEntry> entries;
    {
        std::lock_guard<std::mutex> lock(state.devicesMutex);
        DeviceRecord* record = state.find(id);
        if (!record) {
            return;
        }
        auto found = record->callbacks.find(kind);
        if (found == record->callbacks.end() || found->second.empty()) {
            return;
        }
        entries = found->second;
        state.dispatching = true;
    }
    struct EndOfDispatch {
        LibraryState& state;
        ~EndOfDispatch() {
            {
                std::lock_guard<std::mutex> lock(state.devicesMutex);
                state.dispatching = false;
            }
            state.dispatchEnded.notify_all();
        }
    } end{state};
    for (const auto& entry : entries) {
        entry.call(id, data);
    }
}

}  // namespace nerivo::detail
