#pragma once

// Where the parts of a simple filter record sit and which mask bit marks
// each of their bytes as one that must match. Addresses are stored last
// byte first; wildcards1 covers record bytes 10-37, wildcards2 38-57.

#include <NerivoAPI.h>

#include <cstdint>

namespace simple_filter {

enum FieldFlag : uint32_t {
    IPv6 = 1u << 0,
    DstMac = 1u << 1,
    SrcMac = 1u << 2,
    DstIp = 1u << 3,
    SrcIp = 1u << 4,
    DstPort = 1u << 5,
    SrcPort = 1u << 6,
};

enum DirectionMode : uint16_t {
    MacEitherSide = 1u << 0,
    IpEitherSide = 1u << 1,
    PortEitherSide = 1u << 2,
};

// A run of record bytes with the first of its mask bits.
struct MaskedBytes {
    uint8_t* bytes;
    uint32_t* mask;
    int firstBit;

    bool significant(int i) const { return (*mask >> (firstBit + i)) & 1u; }
    void set(int i, uint8_t value) {
        bytes[i] = value;
        *mask |= 1u << (firstBit + i);
    }
};

inline MaskedBytes dstMac(SimpleFilter& f) { return {f.mac1, &f.wildcards1, 0}; }
inline MaskedBytes srcMac(SimpleFilter& f) { return {f.mac2, &f.wildcards1, 6}; }
inline MaskedBytes dstIp(SimpleFilter& f) { return {f.ip1, &f.wildcards1, 12}; }
inline MaskedBytes srcIp(SimpleFilter& f) { return {f.ip2, &f.wildcards2, 0}; }
constexpr uint32_t kDstPortMask = 3u << 16;
constexpr uint32_t kSrcPortMask = 3u << 18;

}  // namespace simple_filter
