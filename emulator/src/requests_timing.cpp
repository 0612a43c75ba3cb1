// The device clock, its timing status and the GPS receiver's text output.

#include "device_clock.h"
#include "request_table.h"

#include <algorithm>
#include <optional>

namespace nerivo::emulator {

namespace {

// Compared with byte 0 of the timing status; hasReceiver is false for this value.
constexpr uint8_t kNoReceiver = 0xFE;
constexpr uint64_t kNsPerSecond = 1000000000ull;
constexpr size_t kTimeSourceByte = 11;

// The clock request names its source with one set of codes, the status
// reports it with another.
std::optional<uint8_t> statusSourceOfClockRequest(uint8_t code) {
    switch (code) {
    case 1: return 2;  // SNTP
    case 2: return 3;  // GPS
    case 4: return 5;  // manual
    // A code without a counterpart gives no source, and setClock then fails the request.
    default: return std::nullopt;
    }
}

// Bytes 0-11 are the receiver and PPS state as the device holds it; the date
// and time (bytes 12-18) are read from the device clock.
Reply timingStatus(RequestContext& ctx) {
    VirtualDevice& device = ctx.device;
    // Starts from the stored bytes, so whatever is not overwritten below goes out as the device
    // holds it.
    Bytes reply(device.timingStatus.begin(), device.timingStatus.end());
    const CivilTime now = civilTime(deviceTimeNs(device, hostRealTimeNs()));
    reply[12] = static_cast<uint8_t>(now.hour);
    reply[13] = static_cast<uint8_t>(now.minute);
    reply[14] = static_cast<uint8_t>(now.second);
    reply[15] = static_cast<uint8_t>(now.day);
    reply[16] = static_cast<uint8_t>(now.month);
    reply[17] = static_cast<uint8_t>(now.year);
    // The year takes two bytes, low one first: 2024 is 0x07E8, so byte 17 is 0xE8 and byte 18 is
    // 0x07.
    reply[18] = static_cast<uint8_t>(now.year >> 8);
    return Reply::of(reply);
}

// Byte 0 is the source, bytes 1-4 the seconds and 5-8 the nanoseconds, low byte first, and bytes
// 9-16 must be zero. All checks come before the first change, so a failed request leaves both
// clock and source as they were.
Reply setClock(RequestContext& ctx) {
    const uint8_t* request = ctx.request.payload;
    const std::optional<uint8_t> source = statusSourceOfClockRequest(request[0]);
    uint32_t seconds = 0;
    uint32_t nanoseconds = 0;
    for (size_t i = 0; i < 4; ++i) {
        seconds |= static_cast<uint32_t>(request[1 + i]) << (8 * i);
        nanoseconds |= static_cast<uint32_t>(request[5 + i]) << (8 * i);
    }
    const bool reservedClear = std::all_of(request + 9, request + 17, [](uint8_t byte) { return byte == 0; });
    if (!source || nanoseconds >= kNsPerSecond || !reservedClear) {
        return Reply::fail();
    }
    // kNsPerSecond is 64 bits wide, which makes the product 64-bit; even the largest 32-bit count
    // of seconds fits.
    setDeviceTime(ctx.device, seconds * kNsPerSecond + nanoseconds, hostRealTimeNs());
    // Stores the translated code, which timingStatus then reports: a request with 2 shows up as 3.
    ctx.device.timingStatus[kTimeSourceByte] = *source;
    return Reply::empty();
}

bool hasReceiver(const VirtualDevice& device) { return device.timingStatus[0] != kNoReceiver; }

Reply readGpsOutput(RequestContext& ctx) {
    VirtualDevice& device = ctx.device;
    // Without a receiver the read succeeds with no text instead of failing.
    if (!hasReceiver(device)) {
        return Reply::empty();
    }
    const ReceiverState receiver{device.timingStatus[0], device.timingStatus[1]};
    // The caller's capacity is handed on as the limit for the text.
    const std::string text = device.gpsOutput.read(hostRealTimeNs(), receiver, ctx.request.capacity);
    return Reply::of(Bytes(text.begin(), text.end()));
}

}  // namespace

void addTimingRequests(RequestTable& table) {
    table.add(requestCode(0x80C), readRow("read timing status", 19, timingStatus));
    table.add(requestCode(0x81E), writeRow("set clock", 17, setClock));
    RequestRow gpsRead = readRow("read GPS output", 0, readGpsOutput);
    // The length is not fixed by the row; the caller's buffer decides it.
    gpsRead.callerSized = true;
    table.add(requestCode(0xC00), std::move(gpsRead));
    table.add(requestCode(0xC01), writeRow("flush GPS output", 0, [](RequestContext& ctx) {
                  ctx.device.gpsOutput.flush(hostRealTimeNs());
                  return Reply::empty();
              }));
}

}  // namespace nerivo::emulator
