/*
 * Translates between API values and the byte layouts of the clock request and the timing status
 * reply. Setting the clock takes two steps: clockRequestSource yields the source code, which
 * encodeClockRequest then packs with the time. decodeTimingStatus goes the other way, using the
 * firmware version to scale the deviation. Nothing here performs I/O or keeps state.
 */
#include "timing_records.h"

namespace nerivo::detail {

namespace {

constexpr uint8_t kNoReceiver = 0xFE;

// Firmware 207 counts the deviation in 5 ns steps; older firmware in units
// of a 32-bit binary fraction of a second.
constexpr uint32_t kFirstFiveNanosecondFirmware = 207;
constexpr double kFiveNanosecondUnit = 5.0;
// A raw deviation of 100 is 500 ns in the newer unit and about 23.28 ns in this one.
constexpr double kBinaryFractionUnit = 0.23283064365386963;  // 1e9 / 2^32

constexpr uint8_t kGpsPpsBit = 0x1;
constexpr uint8_t kExternalPpsBit = 0x2;
constexpr uint8_t kTimestampSyncBit = 0x4;

int32_t flag(uint8_t bits, uint8_t mask) { return (bits & mask) ? 1 : 0; }

}  // namespace

// These codes must not be mixed with those of timeSourceOfStatusCode: GPS is 2 in a request but 3
// in a status, SNTP 1 against 2, Manual 4 against 5.
std::optional<uint8_t> clockRequestSource(NerivoAPITimeSource source) {
    switch (source) {
    case NerivoAPITimeSource_GPS: return 2;
    case NerivoAPITimeSource_Manual: return 4;
    case NerivoAPITimeSource_SNTP: return 1;
    default: return std::nullopt;
    }
}

// The fields are packed without padding, so seconds start at the odd offset 1 and nanoseconds at
// 5. Bytes 9 to 16 are not written here.
ClockRequest encodeClockRequest(uint8_t sourceCode, uint32_t seconds, uint32_t nanoseconds) {
    ClockRequest request;
    request.put<uint8_t>(0, sourceCode);
    request.put<uint32_t>(1, seconds);
    request.put<uint32_t>(5, nanoseconds);
    return request;
}

NerivoAPITimeSource timeSourceOfStatusCode(uint8_t code) {
    switch (code) {
    case 1: return NerivoAPITimeSource_System;
    case 2: return NerivoAPITimeSource_SNTP;
    case 3: return NerivoAPITimeSource_GPS;
    case 4: return NerivoAPITimeSource_RTC;
    case 5: return NerivoAPITimeSource_Manual;
    default: return NerivoAPITimeSource_None;
    }
}

NerivoAPITimingStatus decodeTimingStatus(const TimingStatusReply& reply, int32_t hwFirmwareVersion) {
    NerivoAPITimingStatus status{};
    const uint8_t receiver = reply[0];
    status.gpsAbsent = receiver == kNoReceiver ? 1 : 0;
    // Receiver values 1 to 3 become fix 0 to 2; any other value gives 0, so fix 0 alone does not
    // tell whether a receiver is present.
    status.fix = (receiver >= 1 && receiver <= 3) ? receiver - 1 : 0;
    status.usedSatellites = reply[1];
    status.gpsSatellites = reply[2];
    status.glonassSatellites = reply[3];
    status.gpsPps = flag(reply[4], kGpsPpsBit);
    status.externalPps = flag(reply[4], kExternalPpsBit);
    status.timestampSync = flag(reply[4], kTimestampSyncBit);

    const double unit = static_cast<uint32_t>(hwFirmwareVersion) >= kFirstFiveNanosecondFirmware
                            ? kFiveNanosecondUnit
                            : kBinaryFractionUnit;
    const uint16_t ahead = reply.get<uint16_t>(5);
    const uint16_t behind = reply.get<uint16_t>(7);
    // The sign comes from which field is filled, and ahead wins if both are. On firmware 207,
    // ahead 3 gives 15 ns and behind 3 gives -15 ns.
    if (ahead != 0) {
        status.deviation = ahead * unit;
    } else if (behind != 0) {
        status.deviation = -(behind * unit);
    }  // else exactly 0, not -0

    status.precision = reply.get<uint16_t>(9);
    status.timeSource = timeSourceOfStatusCode(reply[11]);
    status.hour = reply[12];
    status.minute = reply[13];
    status.second = reply[14];
    status.day = reply[15];
    status.month = reply[16];
    status.year = reply.get<uint16_t>(17);
    return status;
}

}  // namespace nerivo::detail
