#pragma once

// The SFP part of a link status as the manager's panels take it.

#include "NerivoAPI.h"

#include <cstdint>

struct SfpInfo {
    uint8_t valid = 0;  // 0: no SFP data
    int32_t portCount = 0;
    SfpModuleRecord modules[2]{};  // port A first
};

SfpInfo sfpInfoOf(const NerivoAPILinkStatus& status);
