#pragma once

// The library's process-wide state: the device list with its per-device
// callbacks, the global callback registry and the event thread.

#include "NerivoAPI.h"
#include "control_device.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace nerivo::detail {

// A registered callback; the user pointer plays no part in matching.
struct CallbackEntry {
    bool threeArg = false;
    NerivoAPICallbackDataFn dataFn = nullptr;  // threeArg
    NerivoAPICallbackFn simpleFn = nullptr;    // !threeArg
    void* user = nullptr;

    // Registrations compare the function address, whatever its form.
    const void* address() const {
        return threeArg ? reinterpret_cast<const void*>(dataFn) : reinterpret_cast<const void*>(simpleFn);
    }
    void call(NerivoAPIDeviceHandle device, void* data) const {
        if (threeArg) {
            dataFn(device, data, user);
        } else {
            simpleFn(device, user);
        }
    }
};

using CallbackMap = std::map<int32_t, std::vector<CallbackEntry>>;

struct DeviceRecord {
    uint64_t id = 0;
    NerivoAPIDeviceType type = 0;
    uint8_t swFirmwareVersion[4] = {};
    uint8_t deviceVersion[4] = {};
    int32_t hwFirmwareVersion = 0;
    CallbackMap callbacks;
};

struct LibraryState {
    // Guards `devices` and every record's callbacks; never held across a
    // driver request.
    std::mutex devicesMutex;
    std::vector<DeviceRecord> devices;
    bool initialised = false;  // under devicesMutex

    // The global callbacks have their own lock; dispatch walks a copy, so
    // callbacks may register and remove callbacks.
    std::mutex globalCallbacksMutex;
    CallbackMap globalCallbacks;

    // The event thread and what stops it.
    std::thread eventThread;
    std::atomic<bool> running{false};
    std::mutex sleepMutex;
    std::condition_variable sleepChanged;
    WaitInterrupt waitInterrupt;

    // The record with this id; the caller holds devicesMutex.
    DeviceRecord* find(uint64_t id) {
        for (auto& record : devices) {
            if (record.id == id) {
                return &record;
            }
        }
        return nullptr;
    }
};

LibraryState& libraryState();

// The event thread's body and its helpers.
void deviceEventThread();
void onDeviceArrived(uint32_t id);
void dispatchGlobalCallbacks(int32_t kind, uint64_t id);
void dispatchDeviceCallbacks(int32_t kind, uint64_t id, void* data);

}  // namespace nerivo::detail
