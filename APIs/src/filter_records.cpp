/*
 * Converts the three packet filters between the API's structs and the byte layouts or mask that go
 * to the device. An encoder and its decoder share the same offset or bit tables, so a change of
 * layout has to be made only there. The two record filters carry a written word, set to 1 by the
 * encoders and ignored by the decoders. The packet-type filter is a plain 64-bit mask. No state is
 * kept here: the filter exports encode just before a write request and decode after a read.
 */
#include "filter_records.h"

#include <iterator>

namespace nerivo::detail {

namespace {

// Simple filter record.
constexpr size_t kSimpleWrittenOffset = 0;
constexpr size_t kSimpleEnableOffset = 4;
constexpr size_t kMac1Offset = 8;
constexpr size_t kMac2Offset = 14;
constexpr size_t kIp1Offset = 20;
constexpr size_t kIp2Offset = 36;
constexpr size_t kPort1Offset = 52;
constexpr size_t kPort2Offset = 54;
constexpr size_t kWildcardsOffset = 56;  // 48 packed bits
constexpr size_t kWildcardsBytes = 6;
constexpr size_t kModesOffset = 62;
constexpr size_t kFlagsOffset = 64;

// wildcards1 bits 0-27 (MAC and first address bytes), then wildcards2 bits
// 0-19 (second address bytes and four spare bits).
constexpr unsigned kWildcards1Bits = 28;
constexpr uint32_t kWildcards1Mask = (1u << kWildcards1Bits) - 1;
// 28 and 20 bits add up to the 48 that fill the six packed bytes; widening one mask means
// narrowing the other.
constexpr uint32_t kWildcards2Mask = (1u << 20) - 1;

// DPI filter record.
constexpr size_t kPatternOffset = 0;
constexpr size_t kPatternMaskOffset = 32;
// The pattern mask ends at byte 36, and encodeDpiFilter puts nothing between there and this
// offset.
constexpr size_t kDpiWrittenOffset = 216;
constexpr size_t kDpiEnableOffset = 220;

// Mask bit of each packet-type flag.
constexpr uint8_t kPacketTypeBits[NERIVO_API_PACKET_TYPES] = {
    1,  2,  3,                                                                   // flags 0-2
    7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,  // flags 3-21
    29, 30,                                                                      // flags 22-23
    61, 63,                                                                      // flags 24-25
};
static_assert(std::size(kPacketTypeBits) == NERIVO_API_PACKET_TYPES);

// Only exactly 1 enables: 2 or -1 is sent as 0, not reduced to its lowest bit.
uint32_t enabledWord(int32_t enable) { return enable == 1 ? 1u : 0u; }

}  // namespace

SimpleFilterRecord encodeSimpleFilter(const SimpleFilter& filter) {
    SimpleFilterRecord record;
    record.put<uint32_t>(kSimpleWrittenOffset, 1);
    record.put<uint32_t>(kSimpleEnableOffset, enabledWord(filter.enable));
    record.putBytes(kMac1Offset, filter.mac1, sizeof filter.mac1);
    record.putBytes(kMac2Offset, filter.mac2, sizeof filter.mac2);
    record.putBytes(kIp1Offset, filter.ip1, sizeof filter.ip1);
    record.putBytes(kIp2Offset, filter.ip2, sizeof filter.ip2);
    record.put<uint16_t>(kPort1Offset, filter.port1);
    record.put<uint16_t>(kPort2Offset, filter.port2);
    // Widened before the shift, since a 20-bit value moved up by 28 does not fit in 32 bits. With
    // wildcards1 = 1 and wildcards2 = 3 the result is 0x30000001.
    const uint64_t wildcards = (filter.wildcards1 & kWildcards1Mask) |
                               static_cast<uint64_t>(filter.wildcards2 & kWildcards2Mask) << kWildcards1Bits;
    // Little-endian order puts the two unused high bytes last, so copying the first six loses
    // nothing.
    uint8_t packed[8];
    storeLE<uint64_t>(packed, wildcards);
    record.putBytes(kWildcardsOffset, packed, kWildcardsBytes);
    record.put<uint16_t>(kModesOffset, filter.modes);
    record.put<uint32_t>(kFlagsOffset, filter.flags);
    return record;
}

void decodeSimpleFilter(const SimpleFilterRecord& record, SimpleFilter& filter) {
    // Bit 0 alone decides, so the caller gets 0 or 1 whatever else the word holds.
    filter.enable = static_cast<int32_t>(record.get<uint32_t>(kSimpleEnableOffset) & 1u);
    record.getBytes(kMac1Offset, filter.mac1, sizeof filter.mac1);
    record.getBytes(kMac2Offset, filter.mac2, sizeof filter.mac2);
    record.getBytes(kIp1Offset, filter.ip1, sizeof filter.ip1);
    record.getBytes(kIp2Offset, filter.ip2, sizeof filter.ip2);
    filter.port1 = record.get<uint16_t>(kPort1Offset);
    filter.port2 = record.get<uint16_t>(kPort2Offset);
    // Zeroed because the record fills six of the eight bytes that loadLE reads.
    uint8_t packed[8] = {};
    record.getBytes(kWildcardsOffset, packed, kWildcardsBytes);
    const uint64_t wildcards = loadLE<uint64_t>(packed);
    // Merges instead of assigning. Packed bits 0x30000001 over a wildcards1 of 0xF0000000 give
    // 0xF0000001, and the next statement puts 3 into the low bits of wildcards2.
    filter.wildcards1 = (filter.wildcards1 & ~kWildcards1Mask) | static_cast<uint32_t>(wildcards & kWildcards1Mask);
    filter.wildcards2 = (filter.wildcards2 & ~kWildcards2Mask) |
                        static_cast<uint32_t>((wildcards >> kWildcards1Bits) & kWildcards2Mask);
    filter.modes = record.get<uint16_t>(kModesOffset);
    filter.flags = record.get<uint32_t>(kFlagsOffset);
}

DpiFilterRecord encodeDpiFilter(const NerivoAPIDpiFilter& filter) {
    DpiFilterRecord record;
    record.putBytes(kPatternOffset, filter.pattern, sizeof filter.pattern);
    record.put<uint32_t>(kPatternMaskOffset, filter.mask);
    record.put<uint32_t>(kDpiWrittenOffset, 1);
    record.put<uint32_t>(kDpiEnableOffset, enabledWord(filter.enable));
    return record;
}

NerivoAPIDpiFilter decodeDpiFilter(const DpiFilterRecord& record) {
    NerivoAPIDpiFilter filter{};
    filter.enable = static_cast<int32_t>(record.get<uint32_t>(kDpiEnableOffset) & 1u);
    record.getBytes(kPatternOffset, filter.pattern, sizeof filter.pattern);
    filter.mask = record.get<uint32_t>(kPatternMaskOffset);
    return filter;
}

uint64_t encodePacketTypeMask(const NerivoAPIPacketsTypeFilter& filter) {
    // Starts with every bit set and only clears, which is what keeps the bits of no class at 1. A
    // zero in flags[3] clears bit 7.
    uint64_t mask = ~0ull;
    for (size_t i = 0; i < NERIVO_API_PACKET_TYPES; ++i) {
        if (filter.flags[i] == 0) {
            mask &= ~(1ull << kPacketTypeBits[i]);
        }
    }
    return mask;
}

NerivoAPIPacketsTypeFilter decodePacketTypeMask(uint64_t mask) {
    NerivoAPIPacketsTypeFilter filter{};
    for (size_t i = 0; i < NERIVO_API_PACKET_TYPES; ++i) {
        // Flags come back as 0 or 1, so a flag set as 5 reads back as 1.
        filter.flags[i] = static_cast<uint8_t>((mask >> kPacketTypeBits[i]) & 1u);
    }
    return filter;
}

}  // namespace nerivo::detail
