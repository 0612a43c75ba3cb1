#pragma once

// The 30-byte record of one configurable hardware counter, the same both
// ways: written by 0xCB202058 and read back by 0xCB20205C. Each tri-state
// condition has a value bit and a separate compare flag, so "don't care"
// survives the round trip.

#include "NerivoAPI.h"
#include "byte_codec.h"

namespace nerivo::detail {

constexpr size_t kCounterRecordSize = 30;
using CounterRecord = WireRecord<kCounterRecordSize>;

// Members equal to 0 or 1 set their compare flag and 1 sets the value bit;
// an address byte goes out only when its mask flag is non-zero.
CounterRecord encodeCounter(const NerivoAPICounterV2& counter);

// Conditions without a compare flag come back as -1; the `index` member is
// left 0 (the record's index byte is the caller's own request).
NerivoAPICounterV2 decodeCounter(const CounterRecord& record);

}  // namespace nerivo::detail
