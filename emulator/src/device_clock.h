#pragma once

// The device clock: the host's real-time clock plus the device's offset,
// which a clock request moves. Traffic lives on the host timeline; a device
// reports and stamps it on its own.

#include <cstdint>

namespace nerivo::emulator {

struct VirtualDevice;

uint64_t hostRealTimeNs();

// Nanoseconds since the Unix epoch on the device's clock.
uint64_t deviceTimeNs(const VirtualDevice& device, uint64_t hostNowNs);

// Sets the device clock so that it reads `deviceNowNs` at host time `hostNowNs`.
void setDeviceTime(VirtualDevice& device, uint64_t deviceNowNs, uint64_t hostNowNs);

struct CivilTime {
    int year = 1970;
    int month = 1;  // 1-12
    int day = 1;    // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// UTC date and time of a moment given in nanoseconds since the Unix epoch.
CivilTime civilTime(uint64_t ns);

}  // namespace nerivo::emulator
