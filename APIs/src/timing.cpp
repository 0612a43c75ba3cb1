// The device clock: setting it, its GPS/PPS status, and the raw text of the
// GPS receiver.

#include "capability_bits.h"
#include "device_registry.h"
#include "export_guard.h"
#include "request_codes.h"
#include "timing_records.h"
#include "transport.h"

#include <optional>

using namespace nerivo::detail;

extern "C" {

// The source is translated before anything is sent, so a source that cannot set the clock (RTC,
// for one) ends in NerivoAPIRet_Unsupported without reaching the driver. The transport value is
// returned as is, keeping -1 and -2 apart, while the flush below folds both into
// NerivoAPIRet_Failure.
NERIVO_API_EXPORT NerivoAPIRet NerivoAPISetTimingTime(uint32_t deviceId, const NerivoAPITimingTime* time) {
    return guardExport([&]() -> NerivoAPIRet {
        if (NerivoAPIRet ret = checkDevice(deviceId, capability::Timing); ret != 0) {
            return ret;
        }
        const std::optional<uint8_t> source = clockRequestSource(time->source);
        if (!source) {
            return NerivoAPIRet_Unsupported;
        }
        const ClockRequest request = encodeClockRequest(*source, time->seconds, time->nanoseconds);
        return sendControlRequest(deviceId, code::SetClock, request.data(), request.size(), nullptr, 0);
    });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGetTimingStatus(uint32_t deviceId, NerivoAPITimingStatus* status) {
    return guardExport([&]() -> NerivoAPIRet {
        // The lookup takes the whole snapshot because decoding needs the firmware version from it;
        // the Timing capability is not asked for here.
        const std::optional<DeviceSnapshot> device = findDevice(deviceId);
        if (!device) {
            return NerivoAPIRet_NoDevice;
        }
        TimingStatusReply reply;
        const int32_t transport =
            sendControlRequest(deviceId, code::ReadTimingStatus, nullptr, 0, reply.data(), reply.size());
        // A reply of the wrong length, say 10 bytes instead of 19, comes back as that positive
        // number and leaves *status untouched.
        if (NerivoAPIRet ret = readRule(transport, reply.size()); ret != 0) {
            return ret;
        }
        *status = decodeTimingStatus(reply, device->versions.hwFirmwareVersion);
        return NerivoAPIRet_Success;
    });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGPSOutputFlush(uint32_t deviceId) {
    return guardExport([&]() -> NerivoAPIRet {
        if (NerivoAPIRet ret = checkDevice(deviceId, capability::Timing); ret != 0) {
            return ret;
        }
        return commandRule(sendControlRequest(deviceId, code::GpsOutputFlush, nullptr, 0, nullptr, 0));
    });
}

NERIVO_API_EXPORT NerivoAPIRet NerivoAPIGPSOutputRead(uint32_t deviceId, uint8_t* buffer, int32_t size,
                                                      int32_t* bytesRead) {
    return guardExport([&]() -> NerivoAPIRet {
        if (NerivoAPIRet ret = checkDevice(deviceId, capability::Timing); ret != 0) {
            return ret;
        }
        // The receiver's text has no fixed length, so readRule does not apply: any count from 0 up
        // is success and goes into *bytesRead.
        const int32_t transport = sendControlRequest(deviceId, code::GpsOutputRead, nullptr, 0, buffer, size);
        if (transport < 0) {
            *bytesRead = 0;
            // Here -1 becomes NerivoAPIRet_NoDevice and -2 NerivoAPIRet_Unsupported. *bytesRead is
            // set to 0 on both, but stays unwritten when checkDevice refuses.
            return transport == kTransportCannotOpen ? NerivoAPIRet_NoDevice : NerivoAPIRet_Unsupported;
        }
        *bytesRead = transport;
        return NerivoAPIRet_Success;
    });
}

}  // extern "C"
