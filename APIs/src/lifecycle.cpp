// Start and stop of the library and the device list export.

#include "export_guard.h"
#include "firmware_update.h"
#include "fork_handlers.h"
#include "library_state.h"

#include <chrono>
#include <cstdlib>
#include <thread>

using namespace nerivo::detail;

namespace nerivo::detail {

LibraryState& libraryState() {
    static LibraryState state;
    return state;
}

namespace {

// In this file, which every program of the library links.
const struct AtLoad {
    AtLoad() { registerForkHandlers(); }
} atLoad;

void clearDeviceList(LibraryState& state) {
    std::lock_guard<std::mutex> lock(state.devicesMutex);
    state.devices.clear();
}

// Starts a new event thread; the caller holds the lifecycle lock and the
// library is not initialised.
void startEventThread(LibraryState& state, std::thread predecessor) {
    auto control = std::make_shared<EventThreadControl>();
    state.eventThread = std::thread(deviceEventThread, control, std::move(predecessor));
    state.control = std::move(control);
    state.initialised = true;
}

// Takes the newest event thread out of the state for the caller to join,
// once no other caller is joining; the caller joins without the lock and
// then calls endJoin. An empty thread when there is nothing to wait for.
std::thread beginJoin(LibraryState& state, std::unique_lock<std::mutex>& lock) {
    state.lifecycleChanged.wait(lock, [&] { return !state.joining; });
    if (!state.eventThread.joinable()) {
        return {};
    }
    state.joining = true;
    return std::move(state.eventThread);
}

void endJoin(LibraryState& state, std::unique_lock<std::mutex>& lock, std::thread& thread) {
    lock.unlock();
    thread.join();
    lock.lock();
    state.joining = false;
    state.lifecycleChanged.notify_all();
}

// The stop itself. From the event thread (a callback) it only tells the
// thread to end once the callback returns; any other caller waits for it.
void stopLibrary(LibraryState& state) {
    std::unique_lock<std::mutex> lock(state.lifecycleMutex);
    const bool wasInitialised = state.initialised;
    if (state.initialised) {
        state.control->stop();
        state.initialised = false;
    }
    if (currentEventThread()) {
        if (wasInitialised) {
            clearDeviceList(state);
        }
        return;
    }
    std::thread stopped = beginJoin(state, lock);
    if (stopped.joinable()) {
        endJoin(state, lock, stopped);
    }
    if (wasInitialised) {
        clearDeviceList(state);
    }
}

}  // namespace

LibraryState::~LibraryState() {
    if (currentEventThread()) {
        // exit() from inside a callback: the thread cannot wait for itself.
        if (control) {
            control->stop();
        }
        if (eventThread.joinable()) {
            eventThread.detach();
        }
        return;
    }
    stopLibrary(*this);
    releaseConnections();
}

void LibraryState::lockForFork() {
    lifecycleMutex.lock();
    devicesMutex.lock();
    globalCallbacksMutex.lock();
}

void LibraryState::unlockAfterFork() {
    globalCallbacksMutex.unlock();
    devicesMutex.unlock();
    lifecycleMutex.unlock();
}

void LibraryState::startOverInChild() {
    if (control) {
        // Forked from a callback, the child's one thread is the copy of the
        // event thread: it ends once the callback returns.
        control->running = false;
        control.reset();
    }
    dropParentsThread(eventThread);
    initialised = false;
    joining = false;
    dispatching = false;
    devices.clear();
    remakeInChild(lifecycleChanged);
    remakeInChild(dispatchEnded);
    unlockAfterFork();
}

}  // namespace nerivo::detail

extern "C" {

NERIVO_API_EXPORT void NerivoApiSleepMs(int32_t milliseconds) {
    if (milliseconds > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
}

NERIVO_API_EXPORT uint32_t NerivoAPIGetVersion(void) {
    // 2.3.19.0, byte 0 the major number.
    return 0x00130302u;
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIInitialize(void) {
    return guardExport([]() -> NerivoAPIRet {
        LibraryState& state = libraryState();
        std::unique_lock<std::mutex> lock(state.lifecycleMutex);
        if (currentEventThread()) {
            // A callback starts the library again: the new thread waits for
            // this one itself. Nobody may be waiting for this thread to end.
            if (state.joining) {
                return NerivoAPIRet_NotReady;
            }
            if (state.initialised) {
                return NerivoAPIRet_Exists;
            }
            startEventThread(state, std::move(state.eventThread));
            return NerivoAPIRet_Success;
        }
        state.lifecycleChanged.wait(lock, [&] { return !state.joining; });
        if (state.initialised) {
            return NerivoAPIRet_Exists;
        }
        // A thread stopped from a callback may still be finishing it.
        std::thread stopped = beginJoin(state, lock);
        if (stopped.joinable()) {
            endJoin(state, lock, stopped);
            if (state.initialised) {
                return NerivoAPIRet_Exists;
            }
        }
        startEventThread(state, std::thread());
        return NerivoAPIRet_Success;
    });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIUninitialize(void) {
    return guardExport([]() -> NerivoAPIRet {
        stopFirmwareUpdate();
        stopLibrary(libraryState());
        closeKeptConnections();
        return NerivoAPIRet_Success;
    });
}

NERIVO_API_EXPORT NerivoAPIDeviceList* NerivoAPIGetDevicesList(void) {
    auto* list = static_cast<NerivoAPIDeviceList*>(std::calloc(1, sizeof(NerivoAPIDeviceList)));
    if (!list) {
        return nullptr;
    }
    LibraryState& state = libraryState();
    std::unique_lock<std::mutex> lock(state.devicesMutex, std::defer_lock);
    try {
        lock.lock();
    } catch (...) {
        return list;  // an empty list rather than an exception
    }
    NerivoAPIDeviceListNode** tail = &list->first;
    for (const auto& record : state.devices) {
        auto* node = static_cast<NerivoAPIDeviceListNode*>(std::calloc(1, sizeof(NerivoAPIDeviceListNode)));
        if (!node) {
            break;  // a shorter list rather than none
        }
        node->id = record.id;
        *tail = node;
        tail = &node->next;
        ++list->count;
    }
    return list;
}

NERIVO_API_EXPORT void NerivoApiDeviceListFree(NerivoAPIDeviceList* list) {
    if (!list) {
        return;
    }
    NerivoAPIDeviceListNode* node = list->first;
    while (node) {
        NerivoAPIDeviceListNode* next = node->next;
        std::free(node);
        node = next;
    }
    std::free(list);
}

}  // extern "C"
