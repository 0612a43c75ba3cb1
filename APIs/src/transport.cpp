/*
 * Carries requests to the driver's control device and turns the outcome into a reply length or a
 * negative transport value. Requests meant for one device pass through sendControlRequest, which
 * puts the device id in front of the payload; enumeration and the event wait carry no id and call
 * ioControlOnce directly. The interrupt a thread has registered is shared by its requests through
 * a thread-local pointer.
 */
#include "transport.h"

#include "byte_codec.h"
#include "request_codes.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace nerivo::detail {

namespace {

// Per thread, so an interrupt registered by one thread never breaks the requests of another.
thread_local WaitInterrupt* threadInterrupt = nullptr;

// One open, one request, one close (which may keep the connection for the
// next open); the result is a transport value.
int32_t ioControlOnce(uint32_t code, const void* input, uint32_t inputLength, void* reply, int32_t replyLength,
                      WaitInterrupt* interrupt = nullptr) {
    // An interrupt passed explicitly takes precedence over the one registered for the thread.
    if (!interrupt) {
        interrupt = threadInterrupt;
    }
    std::unique_ptr<ControlDevice> device = ControlDevice::open();
    if (!device) {
        return kTransportCannotOpen;
    }
    uint32_t returned = 0;
    // A negative length would turn into a huge capacity when cast to unsigned, hence the 0.
    uint32_t capacity = replyLength > 0 ? static_cast<uint32_t>(replyLength) : 0;
    switch (device->ioControl(code, input, inputLength, reply, capacity, &returned, interrupt)) {
    case ControlDevice::Result::Completed: break;
    case ControlDevice::Result::CannotOpen: return kTransportCannotOpen;
    case ControlDevice::Result::Failed: return kTransportFailed;
    }
    return static_cast<int32_t>(returned);
}

}  // namespace

// Scopes may nest: each one saves the pointer it replaces and its destructor puts it back. They
// must therefore end in reverse order on the thread that made them, and the interrupt must outlive
// its scope.
ThreadInterruptScope::ThreadInterruptScope(WaitInterrupt& interrupt) : previous_(threadInterrupt) {
    threadInterrupt = &interrupt;
}

ThreadInterruptScope::~ThreadInterruptScope() { threadInterrupt = previous_; }

int32_t sendControlRequest(uint32_t deviceId, uint32_t code, const void* payload, int32_t payloadLength, void* reply,
                           int32_t replyLength) {
    // A null payload counts as empty whatever its length. The 17-byte clock request, for example,
    // is sent as 21 bytes.
    size_t length = payload && payloadLength > 0 ? static_cast<size_t>(payloadLength) : 0;
    std::vector<uint8_t> input(length + 4);
    storeLE<uint32_t>(input.data(), deviceId);
    if (length > 0) {
        std::memcpy(input.data() + 4, payload, length);
    }
    return ioControlOnce(code, input.data(), static_cast<uint32_t>(input.size()), reply, replyLength);
}

std::vector<uint32_t> enumerateDeviceIds(bool* answered) {
    uint8_t reply[kEnumerateReplySize] = {};
    int32_t returned = ioControlOnce(code::EnumerateDevices, nullptr, 0, reply, sizeof reply);
    if (answered) {
        *answered = returned >= 0;
    }
    std::vector<uint32_t> ids;
    if (returned <= 0) {
        return ids;
    }
    // Clamped to the buffer and rounded down to whole ids: 10 returned bytes yield two ids and the
    // last 2 bytes are ignored.
    int32_t count = std::min(returned, kEnumerateReplySize) / 4;
    for (int32_t i = 0; i < count; ++i) {
        ids.push_back(loadLE<uint32_t>(reply + 4 * i));
    }
    return ids;
}

int32_t waitForDeviceEvent(uint8_t record[4108], WaitInterrupt* interrupt) {
    int32_t returned = ioControlOnce(code::WaitForEvent, nullptr, 0, record, kEventRecordSize, interrupt);
    if (returned == kTransportCannotOpen) {
        return NerivoAPIRet_CannotOpenFile;
    }
    // Any positive length counts as a record; it is not compared with kEventRecordSize.
    if (returned <= 0) {
        return NerivoAPIRet_Unsupported;
    }
    return 0;
}

NerivoAPIDeviceType queryHardwareModel(uint32_t deviceId) {
    uint8_t model = 0;
    if (sendControlRequest(deviceId, code::ReadModel, nullptr, 0, &model, 1) != 1) {
        return NerivoAPIDeviceType_None;
    }
    return modelCodeToDeviceType(deviceId, model);
}

// deviceId matters only for 0x4F, the one code that needs a further request to settle the type.
NerivoAPIDeviceType modelCodeToDeviceType(uint32_t deviceId, uint8_t modelCode) {
    switch (modelCode) {
    case 0x10: return 9;
    case 0x11: return 8;
    case 0x12: return 10;
    case 0x13: return 7;
    case 0x14: return 12;
    case 0x15: return 14;
    case 0x4A: return 1;
    case 0x4B: return 3;
    case 0x4C: return 4;
    case 0x4D: return 5;
    case 0x4E: return 6;
    case 0x50: return 13;
    case 0x4F: {
        // The X family comes with or without a GPS receiver; the timing
        // status says which (0xFE: no receiver).
        uint8_t timing[19] = {};
        int32_t returned = sendControlRequest(deviceId, code::ReadTimingStatus, nullptr, 0, timing, sizeof timing);
        if (returned == 19) {
            return timing[0] == 0xFE ? 11 : 12;
        }
        // An empty answer counts as having a receiver; a failed request or any other length counts
        // as having none.
        return returned == 0 ? 12 : 11;
    }
    default: return NerivoAPIDeviceType_Unknown;
    }
}

NerivoAPIRet mapDiskDumpStatus(uint64_t status) {
    switch (status) {
    case 0: return NerivoAPIRet_Success;
    case 1: return NerivoAPIRet_CannotCreateFile;
    case 2: return NerivoAPIRet_CannotAllocateCache;
    case 8: return NerivoAPIRet_CaptureNotReady;
    case 16: return NerivoAPIRet_CacheTooSmall;
    default: return NerivoAPIRet_Failure;
    }
}

}  // namespace nerivo::detail
