#pragma once

// Counter records the counter tests start from.

#include "NerivoAPI.h"

namespace manager_testing {

// Counter `number` counting every packet: each flag and the size at "any".
inline NerivoAPICounterV2 anyPacket(int number) {
    NerivoAPICounterV2 config{};
    config.index = number;
    config.isIPv4 = config.isIPv6 = config.isbcast = config.ismcast = config.isucast = config.isicmp = config.isudp =
        config.istcp = config.iscrcValid = config.isDropped = -1;
    config.sizeMode = -1;
    return config;
}

}  // namespace manager_testing
