#pragma once

// The RJ45 PHY registers of one port as the driver hands them over, and
// their reading as a NerivoAPIPhyPortStatus.

#include "NerivoAPI.h"

#include <array>
#include <cstdint>

namespace nerivo::detail {

// Per port: link partner ability, auto-negotiation expansion, 1000BASE-T
// status, then the PHY's own 100 Mb/s and 1000 Mb/s error registers.
using PhyWords = std::array<uint16_t, 5>;

// The driver's reply: port A's five little-endian words, then port B's.
constexpr int32_t kPhyReplySize = 20;
std::array<PhyWords, 2> splitPhyReply(const uint8_t (&reply)[kPhyReplySize]);

// `speed` is the port's link speed as the status byte gave it; the
// master/slave members depend on it.
NerivoAPIPhyPortStatus decodePhyPortStatus(const PhyWords& words, NerivoAPILinkSpeed speed);

}  // namespace nerivo::detail
