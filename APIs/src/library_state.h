#pragma once

// The library's process-wide state: the device list with its per-device
// callbacks, the global callback registry and the event thread.

#include "NerivoAPI.h"
#include "control_device.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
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

// What one event thread is told: when to stop, and how to be woken from its
// idle pause or its driver wait. Each start of the library makes a new one,
// so a thread that is still finishing a callback never sees the next start.
struct EventThreadControl {
    std::atomic<bool> running{true};
    std::mutex sleepMutex;
    std::condition_variable sleepChanged;
    WaitInterrupt waitInterrupt;  // breaks every request of the thread

    void stop();
    // Pauses unless stopped meanwhile.
    void pause(std::chrono::milliseconds length);
};

struct LibraryState {
    // Guards `devices`, every record's callbacks and `dispatching`; held
    // only for changes and lookups, never across a driver request nor a
    // caller's callback.
    std::mutex devicesMutex;
    std::vector<DeviceRecord> devices;
    // A per-device dispatch runs on a copy of the callbacks: the removal of
    // one waits for it to end, so that once removed a callback is not called.
    bool dispatching = false;
    std::condition_variable dispatchEnded;

    // The global callbacks have their own lock; dispatch walks a copy, so
    // callbacks may register and remove callbacks.
    std::mutex globalCallbacksMutex;
    CallbackMap globalCallbacks;

    // Start and stop. Held only for the changes, never while a thread is
    // joined: the thread may be in a callback that calls an export.
    std::mutex lifecycleMutex;
    std::condition_variable lifecycleChanged;
    bool initialised = false;
    bool joining = false;  // a caller waits for the event thread to end
    std::shared_ptr<EventThreadControl> control;
    // The newest event thread, running or stopped but not joined yet; each
    // thread joins its predecessor first, so joining this one waits for all.
    std::thread eventThread;

    // Unloading and process exit stop the library like NerivoAPIUninitialize
    // and close the kept connections.
    ~LibraryState();

    // Around fork(): the locks are taken before it (lifecycle, devices,
    // global callbacks: the order they nest in) so that what they guard is
    // whole in the child, and given back after it, in the parent and (last
    // thing of startOverInChild) in the child. The child has none of its
    // parent's threads: it starts over as a stopped library with no event
    // thread to wait for and no devices; the global callbacks stay
    // registered.
    void lockForFork();
    void unlockAfterFork();
    void startOverInChild();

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
void deviceEventThread(std::shared_ptr<EventThreadControl> control, std::thread predecessor);
// The control of the calling thread when it is an event thread, else null.
EventThreadControl* currentEventThread();
void onDeviceArrived(uint32_t id);
// Gone callbacks while the device can still be looked up, then its removal.
void onDeviceRemoved(uint32_t id);
void dispatchGlobalCallbacks(int32_t kind, uint64_t id);
void dispatchDeviceCallbacks(int32_t kind, uint64_t id, void* data);

}  // namespace nerivo::detail
