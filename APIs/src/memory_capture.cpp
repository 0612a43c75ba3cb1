// Memory capture: captured data and its header pulled straight into a large
// buffer of the caller.

#include "capability_bits.h"
#include "device_registry.h"
#include "export_guard.h"
#include "request_codes.h"
#include "transport.h"

using namespace nerivo::detail;

namespace {

// The driver hands out captured memory only in buffers of at least 512 KiB.
NerivoAPIRet readCaptureMemory(uint32_t deviceId, uint32_t code, uint8_t* buffer, int32_t* size) {
    // size goes in as the buffer's capacity and comes out as the transport result: the byte count
    // on success, where 0 also counts, or the negative value on Failure. A caller that loops must
    // set it again before each call, or a short read could make the next one TooSmall.
    return guardExport([&]() -> NerivoAPIRet {
        if (NerivoAPIRet ret = checkDevice(deviceId); ret != 0) {
            return ret;
        }
        if (*size < NERIVO_API_MEMORY_CAPTURE_MIN_SIZE) {
            return NerivoAPIRet_TooSmall;
        }
        *size = sendControlRequest(deviceId, code, nullptr, 0, buffer, *size);
        return *size < 0 ? NerivoAPIRet_Failure : NerivoAPIRet_Success;
    });
}

}  // namespace

extern "C" {

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIMemoryCaptureStart(uint32_t deviceId, int32_t mode) {
    return guardExport([&]() -> NerivoAPIRet {
        if (NerivoAPIRet ret = checkDevice(deviceId, capability::DiskDump); ret != 0) {
            return ret;
        }
        // Checked after the device but before any request, so a refused mode sends nothing to the
        // device.
        if (mode != 0) {
            return NerivoAPIRet_Unsupported;
        }
        // The mode goes out first, as four zero bytes; unless that request returns 0, its value is
        // returned and the start is not sent.
        const uint8_t zero[4] = {};
        if (int32_t transport = sendControlRequest(deviceId, code::MemoryCaptureMode, zero, sizeof zero, nullptr, 0);
            transport != 0) {
            return transport;
        }
        return commandRule(sendControlRequest(deviceId, code::MemoryCaptureStart, nullptr, 0, nullptr, 0));
    });
}

// Needs only a listed device, without the DiskDump capability that starting asks for.
NERIVO_API_EXPORT NerivoAPIRet NerivoAPIMemoryCaptureStop(uint32_t deviceId) {
    return guardExport([&]() -> NerivoAPIRet {
        if (NerivoAPIRet ret = checkDevice(deviceId); ret != 0) {
            return ret;
        }
        return commandRule(sendControlRequest(deviceId, code::MemoryCaptureStop, nullptr, 0, nullptr, 0));
    });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIMemoryCaptureGet(uint32_t deviceId, uint8_t* buffer, int32_t* size) {
    return readCaptureMemory(deviceId, code::MemoryCaptureRead, buffer, size);
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIMemoryCaptureGetHeader(uint32_t deviceId, uint8_t* buffer, int32_t* size) {
    return readCaptureMemory(deviceId, code::MemoryCaptureHeader, buffer, size);
}

}  // extern "C"
