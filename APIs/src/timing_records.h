#pragma once

// The clock-setting request and the timing status reply. The two use
// different time-source codes, and neither matches NerivoAPITimeSource.

#include "NerivoAPI.h"
#include "byte_codec.h"

#include <optional>

namespace nerivo::detail {

using ClockRequest = WireRecord<17>;
using TimingStatusReply = WireRecord<19>;

// The request's code of a source the clock can be set from (GPS, Manual,
// SNTP); nullopt for the others.
std::optional<uint8_t> clockRequestSource(NerivoAPITimeSource source);

ClockRequest encodeClockRequest(uint8_t sourceCode, uint32_t seconds, uint32_t nanoseconds);

NerivoAPITimeSource timeSourceOfStatusCode(uint8_t code);

// The deviation unit depends on the hardware firmware the device runs.
NerivoAPITimingStatus decodeTimingStatus(const TimingStatusReply& reply, int32_t hwFirmwareVersion);

}  // namespace nerivo::detail
