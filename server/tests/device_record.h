#pragma once

// A device record built in the test, for writers that need no real device:
// MAC 02:00:00:00:00:<last byte>, versions 2.3.19.0 and hardware firmware 7.

#include "devices/statsthreadinfo.h"

#include <cstring>
#include <string>

namespace corvane::testing {

inline StatsThreadInfo deviceRecord(uint32_t type, uint8_t lastMacByte, const std::string& friendlyName) {
    StatsThreadInfo info;
    info.type = type;
    const uint8_t mac[6] = {0x02, 0, 0, 0, 0, lastMacByte};
    std::memcpy(info.mac, mac, sizeof mac);
    info.friendly_name = friendlyName;
    const uint8_t version[4] = {2, 3, 19, 0};
    std::memcpy(info.versions.swFirmwareVersion, version, 4);
    std::memcpy(info.versions.deviceVersion, version, 4);
    info.versions.hwFirmwareVersion = 7;
    return info;
}

}  // namespace corvane::testing
