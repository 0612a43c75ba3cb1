#pragma once

// The SFP part of a link status reading: both cages' module records and
// whether the library could read them at all.

#include <NerivoAPI.h>

#include <cstdint>

struct SfpInfo {
    uint8_t valid;  // 0: no SFP data in this reading
    int32_t portCount;
    SfpModuleRecord modules[2];  // port A first

    static SfpInfo fromLinkStatus(const NerivoAPILinkStatus& status) {
        SfpInfo info{};
        info.valid = status.sfpValid;
        info.portCount = status.sfpPortsCount;
        info.modules[0] = status.sfp[0];
        info.modules[1] = status.sfp[1];
        return info;
    }
};
