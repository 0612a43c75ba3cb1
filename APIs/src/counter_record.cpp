/*
 * Packs a counter's match conditions into a fixed byte record and unpacks them again. Both
 * directions walk the same tables of member pointers and bit positions, so a condition listed
 * there is written and read alike. The size, the size mode and the address bytes stand outside the
 * tables and go through fixed offsets. Bits are numbered from the lowest bit of their byte.
 */
#include "counter_record.h"

namespace nerivo::detail {

namespace {

struct BitPosition {
    uint8_t byte;
    uint8_t bit;
};

// The compare bit says whether the condition applies, the value bit what it must equal. With
// isIPv4 at 0 only bit 1 of byte 23 is set; at 1, bit 7 of byte 4 is set as well.
struct TriStateField {
    NerivoAPIState NerivoAPICounterV2::*member;
    BitPosition value;
    BitPosition compare;
};

constexpr TriStateField kTriStates[] = {
    {&NerivoAPICounterV2::isIPv4, {4, 7}, {23, 1}},
    {&NerivoAPICounterV2::isIPv6, {4, 6}, {23, 0}},
    {&NerivoAPICounterV2::isbcast, {4, 5}, {22, 7}},
    {&NerivoAPICounterV2::isucast, {4, 4}, {22, 6}},
    {&NerivoAPICounterV2::ismcast, {4, 3}, {22, 5}},
    {&NerivoAPICounterV2::isicmp, {4, 2}, {22, 4}},
    {&NerivoAPICounterV2::isudp, {4, 1}, {22, 3}},
    {&NerivoAPICounterV2::istcp, {4, 0}, {22, 2}},
    {&NerivoAPICounterV2::iscrcValid, {5, 7}, {24, 1}},
    {&NerivoAPICounterV2::isDropped, {5, 6}, {24, 0}},
};

struct FlagField {
    NerivoAPIState NerivoAPICounterV2::*member;
    uint8_t bit;  // of byte 1
};

constexpr FlagField kFlags[] = {
    {&NerivoAPICounterV2::mode, 0},
    {&NerivoAPICounterV2::port1, 1},
    {&NerivoAPICounterV2::port2, 2},
};

constexpr size_t kIndexOffset = 0;
constexpr size_t kFlagsOffset = 1;
constexpr size_t kSizeOffset = 2;
constexpr size_t kIpOffset = 6;
constexpr size_t kSizeModeOffset = 22;
// The sixteen address-mask flags run on from bit 2 of byte 24 over bytes 25
// and 26.
constexpr unsigned kFirstIpMaskBit = 24 * 8 + 2;

// Size-mode bits (bits 0-1 of byte 22) of each sizeMode value.
constexpr uint8_t kSizeGreater = 0b10;
constexpr uint8_t kSizeLess = 0b01;
constexpr uint8_t kSizeEqual = 0b11;

void setBit(CounterRecord& record, BitPosition at) { record[at.byte] |= static_cast<uint8_t>(1u << at.bit); }
bool testBit(const CounterRecord& record, BitPosition at) { return (record[at.byte] >> at.bit) & 1u; }
// Index 0 gives bit 194, which is bit 2 of byte 24; index 15 gives bit 209, which is bit 1 of byte
// 26.
BitPosition ipMaskBit(size_t index) {
    const unsigned bit = kFirstIpMaskBit + static_cast<unsigned>(index);
    return {static_cast<uint8_t>(bit / 8), static_cast<uint8_t>(bit % 8)};
}

uint8_t sizeModeBits(int32_t sizeMode) {
    switch (sizeMode) {
    case 0: return kSizeGreater;
    case 1: return kSizeLess;
    case 2: return kSizeEqual;
    // No size condition: decodeCounter reads the two clear bits back as -1.
    default: return 0;
    }
}

}  // namespace

CounterRecord encodeCounter(const NerivoAPICounterV2& counter) {
    CounterRecord record;
    record.put<uint8_t>(kIndexOffset, static_cast<uint8_t>(counter.index));
    for (const FlagField& flag : kFlags) {
        if (counter.*flag.member == 1) {
            setBit(record, {kFlagsOffset, flag.bit});
        }
    }
    record.put<uint16_t>(kSizeOffset, static_cast<uint16_t>(counter.size));
    for (const TriStateField& field : kTriStates) {
        const NerivoAPIState state = counter.*field.member;
        if (state == 0 || state == 1) {
            setBit(record, field.compare);
        }
        if (state == 1) {
            setBit(record, field.value);
        }
    }
    // Bits 2 to 7 of this byte already hold compare flags from the loop above, so the mode is
    // merged in; an assignment would erase them.
    record[kSizeModeOffset] |= sizeModeBits(counter.sizeMode);
    for (size_t i = 0; i < sizeof counter.ip; ++i) {
        if (counter.ipMask[i] != 0) {
            record[kIpOffset + i] = counter.ip[i];
            setBit(record, ipMaskBit(i));
        }
    }
    return record;
}

NerivoAPICounterV2 decodeCounter(const CounterRecord& record) {
    NerivoAPICounterV2 counter{};
    for (const FlagField& flag : kFlags) {
        counter.*flag.member = testBit(record, {kFlagsOffset, flag.bit}) ? 1 : 0;
    }
    for (const TriStateField& field : kTriStates) {
        counter.*field.member = testBit(record, field.compare) ? (testBit(record, field.value) ? 1 : 0) : -1;
    }
    switch (record[kSizeModeOffset] & 0b11) {
    case kSizeGreater: counter.sizeMode = 0; break;
    case kSizeLess: counter.sizeMode = 1; break;
    case kSizeEqual: counter.sizeMode = 2; break;
    default: counter.sizeMode = -1; break;
    }
    // encodeCounter writes the size whatever the mode, so a record may carry one without a size
    // condition; it reads back as 0.
    counter.size = counter.sizeMode == -1 ? 0 : record.get<uint16_t>(kSizeOffset);
    record.getBytes(kIpOffset, counter.ip, sizeof counter.ip);
    for (size_t i = 0; i < sizeof counter.ipMask; ++i) {
        // A mask byte of 1 given to encodeCounter therefore comes back as 0xFF.
        counter.ipMask[i] = testBit(record, ipMaskBit(i)) ? 0xFF : 0;
    }
    return counter;
}

}  // namespace nerivo::detail
