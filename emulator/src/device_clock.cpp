/*
 * Computes device time from the host clock and a stored offset, so a clock that has been set keeps
 * running without a timer, and splits moments into UTC fields.
 */
#include "device_clock.h"

#include "virtual_device.h"

#include <chrono>
#include <ctime>

namespace nerivo::emulator {

uint64_t hostRealTimeNs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

uint64_t deviceTimeNs(const VirtualDevice& device, uint64_t hostNowNs) {
    // A negative offset wraps modulo 2^64 and so subtracts: 1000 with offset -300 gives 700.
    return hostNowNs + static_cast<uint64_t>(device.clockOffsetNs);
}

void setDeviceTime(VirtualDevice& device, uint64_t deviceNowNs, uint64_t hostNowNs) {
    // The wrapped difference becomes a negative offset when the device is behind the host.
    device.clockOffsetNs = static_cast<int64_t>(deviceNowNs - hostNowNs);
}

CivilTime civilTime(uint64_t ns) {
    const time_t seconds = static_cast<time_t>(ns / 1000000000u);
    tm parts{};
    // Fills the local struct, not a shared one, so threads can convert at once.
    gmtime_r(&seconds, &parts);
    return CivilTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec};
}

}  // namespace nerivo::emulator
