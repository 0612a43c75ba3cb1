// Registration of the global and per-device callbacks.

#include "export_guard.h"
#include "library_state.h"

#include <algorithm>

using namespace nerivo::detail;

namespace {

// The caller holds the mutex that guards list. The user pointer takes no part in the comparison,
// so one function can be in a list once, whatever its user data.
NerivoAPIRet addEntry(std::vector<CallbackEntry>& list, const CallbackEntry& entry) {
    for (const auto& existing : list) {
        if (existing.address() == entry.address()) {
            return NerivoAPIRet_Exists;
        }
    }
    list.push_back(entry);
    return NerivoAPIRet_Success;
}

NerivoAPIRet removeEntry(std::vector<CallbackEntry>& list, const void* address) {
    // Stopping at the first match is enough, because addEntry refuses a second entry with the same
    // address.
    auto found = std::find_if(list.begin(), list.end(),
                              [&](const CallbackEntry& entry) { return entry.address() == address; });
    if (found == list.end()) {
        return NerivoAPIRet_DoesNotExist;
    }
    list.erase(found);
    return NerivoAPIRet_Success;
}

NerivoAPIRet addGlobal(int32_t kind, const CallbackEntry& entry) {
    return guardExport([&]() -> NerivoAPIRet {
        LibraryState& state = libraryState();
        std::lock_guard<std::mutex> lock(state.globalCallbacksMutex);
        // The [] creates an empty list when the kind is registered for the first time.
        return addEntry(state.globalCallbacks[kind], entry);
    });
}

NerivoAPIRet removeGlobal(int32_t kind, const void* address) {
    return guardExport([&]() -> NerivoAPIRet {
        LibraryState& state = libraryState();
        std::lock_guard<std::mutex> lock(state.globalCallbacksMutex);
        // A lookup with find, not [], so that removing from an unknown kind does not add an empty
        // list to the map.
        auto found = state.globalCallbacks.find(kind);
        if (found == state.globalCallbacks.end()) {
            return NerivoAPIRet_DoesNotExist;
        }
        return removeEntry(found->second, address);
    });
}

// Adds the simple (device, user) form behind the new-device and device-gone
// exports.
NerivoAPIRet addSimpleGlobalCallback(int32_t kind, NerivoAPICallbackFn fn, void* user) {
    // Leaves threeArg at its default, while the form with data sets it to true along with dataFn.
    CallbackEntry entry;
    entry.simpleFn = fn;
    entry.user = user;
    return addGlobal(kind, entry);
}

// MayRun suits adding, which has nothing to wait for; Ended is for removal.
enum class Dispatch { MayRun, Ended };

// Runs change on the device's callbacks under the device-list mutex; -4 for
// an id not in the list. With Dispatch::Ended, a per-device dispatch under
// way ends first, so that a callback removed is no longer called once the
// removal returns. On the event thread none is: only global callbacks,
// which run outside any, may change per-device callbacks.
template <typename Change>
NerivoAPIRet withDeviceCallbacks(uint32_t deviceId, Dispatch dispatch, Change change) {
    return guardExport([&]() -> NerivoAPIRet {
        LibraryState& state = libraryState();
        std::unique_lock<std::mutex> lock(state.devicesMutex);
        // The event thread runs the dispatches, so if it waited here for one to end it would be
        // waiting for itself.
        if (dispatch == Dispatch::Ended && !currentEventThread()) {
            // The wait gives up the mutex while it sleeps, so the dispatch can finish, and holds
            // it again when the predicate is true. The predicate also covers wake-ups without a
            // cause.
            state.dispatchEnded.wait(lock, [&] { return !state.dispatching; });
        }
        // Looked up after the wait and not before: the mutex was free in between, so the device
        // may have left the list and an earlier pointer could dangle.
        DeviceRecord* record = state.find(deviceId);
        return record ? change(record->callbacks) : NerivoAPIRet_NoDevice;
    });
}

}  // namespace

extern "C" {

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIAddGlobalCallback(int32_t kind, NerivoAPICallbackDataFn fn, void* user) {
    CallbackEntry entry;
    entry.threeArg = true;
    entry.dataFn = fn;
    entry.user = user;
    return addGlobal(kind, entry);
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIRemoveGlobalCallback(int32_t kind, NerivoAPICallbackDataFn fn) {
    // The same function address that addEntry compared identifies the entry, so no user pointer is
    // needed.
    return removeGlobal(kind, reinterpret_cast<const void*>(fn));
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIAddNewDeviceCallback(NerivoAPICallbackFn fn, void* user) {
    return addSimpleGlobalCallback(NerivoAPIGlobalCallback_NewDevice, fn, user);
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIRemoveNewDeviceCallback(NerivoAPICallbackFn fn) {
    return removeGlobal(NerivoAPIGlobalCallback_NewDevice, reinterpret_cast<const void*>(fn));
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIAddDeviceGoneCallback(NerivoAPICallbackFn fn, void* user) {
    return addSimpleGlobalCallback(NerivoAPIGlobalCallback_DeviceGone, fn, user);
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIRemoveDeviceGoneCallback(NerivoAPICallbackFn fn) {
    return removeGlobal(NerivoAPIGlobalCallback_DeviceGone, reinterpret_cast<const void*>(fn));
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIAddDeviceCallback(uint32_t deviceId, int32_t kind,
                                                          NerivoAPICallbackDataFn fn, void* user) {
    // The change runs with the device-list mutex held, so it must not call an export that takes
    // that mutex again.
    return withDeviceCallbacks(deviceId, Dispatch::MayRun, [&](CallbackMap& callbacks) -> NerivoAPIRet {
        CallbackEntry entry;
        entry.threeArg = true;
        entry.dataFn = fn;
        entry.user = user;
        return addEntry(callbacks[kind], entry);
    });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIRemoveDeviceCallback(uint32_t deviceId, int32_t kind,
                                                             NerivoAPICallbackDataFn fn) {
    // Waiting for the dispatch to end is what lets a caller on another thread release the user
    // data as soon as this returns.
    return withDeviceCallbacks(deviceId, Dispatch::Ended, [&](CallbackMap& callbacks) -> NerivoAPIRet {
        auto found = callbacks.find(kind);
        if (found == callbacks.end()) {
            return NerivoAPIRet_DoesNotExist;
        }
        return removeEntry(found->second, reinterpret_cast<const void*>(fn));
    });
}

}  // extern "C"
