// Start and stop of the library and the device list export.

#include "export_guard.h"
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
        std::lock_guard<std::mutex> lock(state.devicesMutex);
        if (state.initialised) {
            return NerivoAPIRet_Exists;
        }
        state.waitInterrupt.reset();
        state.running = true;
        state.eventThread = std::thread(deviceEventThread);
        state.initialised = true;
        return NerivoAPIRet_Success;
    });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIUninitialize(void) {
    LibraryState& state = libraryState();
    {
        std::lock_guard<std::mutex> lock(state.devicesMutex);
        if (!state.initialised) {
            return NerivoAPIRet_Success;
        }
    }
    // Stop: clear the flag, wake the idle sleep, break the driver wait, join.
    {
        std::lock_guard<std::mutex> lock(state.sleepMutex);
        state.running = false;
    }
    state.sleepChanged.notify_all();
    state.waitInterrupt.trigger();
    if (state.eventThread.joinable()) {
        if (state.eventThread.get_id() == std::this_thread::get_id()) {
            // Called from a callback: the thread ends on its own once the
            // callback returns, since the running flag is clear.
            state.eventThread.detach();
        } else {
            state.eventThread.join();
        }
    }
    std::lock_guard<std::mutex> lock(state.devicesMutex);
    state.devices.clear();
    state.initialised = false;
    return NerivoAPIRet_Success;
}

NERIVO_API_EXPORT NerivoAPIDeviceList* NerivoAPIGetDevicesList(void) {
    auto* list = static_cast<NerivoAPIDeviceList*>(std::calloc(1, sizeof(NerivoAPIDeviceList)));
    if (!list) {
        return nullptr;
    }
    LibraryState& state = libraryState();
    std::lock_guard<std::mutex> lock(state.devicesMutex);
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
