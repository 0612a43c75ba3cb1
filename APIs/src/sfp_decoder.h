#pragma once

// SFP module data as the driver hands it over (the SFF-8472 identification
// page A0h and diagnostics page A2h of each port) and its decoding into
// SfpModuleRecord. Byte numbers are those of SFF-8472.

#include "NerivoAPI.h"

#include <array>
#include <cstdint>

namespace nerivo::detail {

constexpr size_t kSfpA0Size = 128;  // A0h bytes 0-127
constexpr size_t kSfpA2Size = 120;  // A2h bytes 0-119

// One port's share of the driver's reply.
struct SfpPortPages {
    uint8_t presence = 0;  // non-zero: a module sits in the cage
    std::array<uint8_t, kSfpA0Size> a0{};
    std::array<uint8_t, kSfpA2Size> a2{};
};

// The driver's reply: port A presence and A0h, port B presence and A0h, then
// per port a diagnostics header byte and A2h.
constexpr int32_t kSfpReplySize = 500;
std::array<SfpPortPages, 2> splitSfpReply(const uint8_t (&reply)[kSfpReplySize]);

// Decodes every member, whatever the presence byte says (an empty cage
// decodes from whatever the driver read).
SfpModuleRecord decodeSfpModule(const SfpPortPages& pages);

}  // namespace nerivo::detail
