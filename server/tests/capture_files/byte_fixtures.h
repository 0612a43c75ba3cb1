/*
 * Builds pcap and pcapng pieces as byte vectors, which tests concatenate with join into whole
 * files. Numbers are written low byte first whatever the host's byte order. The pcapng builders
 * fill a body and hand it to block, which adds type and length words. Nothing is checked, so
 * lengths, ids and order may contradict each other, as the tests for refused files need.
 */
#pragma once

// Capture files built byte for byte, for the cases no tool writes.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace byte_fixtures {

// A window holding every packet.
constexpr uint64_t kAll = UINT64_MAX;

using Bytes = std::vector<uint8_t>;

inline void put32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

inline void put16(Bytes& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

inline Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// A block of this type around body, its length words set to `length`
// (0: the true length).
inline Bytes block(uint32_t type, const Bytes& body, uint32_t length = 0) {
    // The 12 bytes are the type and the two length words. The body is neither padded nor cut to
    // fit: a 6-byte body gives a total of 18, and a given length changes only the words.
    const uint32_t total = length ? length : static_cast<uint32_t>(12 + body.size());
    Bytes out;
    put32(out, type);
    put32(out, total);
    out.insert(out.end(), body.begin(), body.end());
    put32(out, total);
    return out;
}

inline Bytes sectionHeader(uint32_t length = 0) {
    Bytes body;
    put32(body, 0x1A2B3C4D);
    put16(body, 1);
    put16(body, 0);
    put32(body, 0xFFFFFFFF);
    put32(body, 0xFFFFFFFF);
    return block(0x0A0D0D0A, body, length);
}

// An Ethernet interface; resolution < 0: no if_tsresol option.
inline Bytes interfaceBlock(int resolution = -1) {
    Bytes body;
    put16(body, 1);
    put16(body, 0);
    put32(body, 65535);
    if (resolution >= 0) {
        // The option's length says 1, yet its value takes four bytes with the three zeros of
        // padding; the zero word after it ends the options.
        put16(body, 9);
        put16(body, 1);
        body.push_back(static_cast<uint8_t>(resolution));
        body.insert(body.end(), 3, 0);
        put32(body, 0);
    }
    return block(1, body);
}

inline Bytes packetBlock(uint32_t interfaceId, uint64_t rawTime, uint32_t captured) {
    Bytes body;
    put32(body, interfaceId);
    // The 64-bit time goes out as two words, high one first, though each word is itself low byte
    // first.
    put32(body, static_cast<uint32_t>(rawTime >> 32));
    put32(body, static_cast<uint32_t>(rawTime));
    put32(body, captured);
    put32(body, captured);
    // Data is padded with zeros to a multiple of four, while the length fields keep the true
    // count: 7 captured bytes take 8.
    for (uint32_t i = 0; i < ((captured + 3u) & ~3u); ++i) {
        body.push_back(static_cast<uint8_t>(i < captured ? 0xA0 + i % 16 : 0));
    }
    return block(6, body);
}

inline Bytes pcapHeader(uint32_t magic = 0xA1B2C3D4) {
    Bytes out;
    put32(out, magic);
    put16(out, 2);
    put16(out, 4);
    put32(out, 0);
    put32(out, 0);
    put32(out, 262144);
    put32(out, 1);
    return out;
}

inline Bytes pcapRecord(uint32_t seconds, uint32_t fraction, uint32_t captured, uint32_t present = UINT32_MAX) {
    Bytes out;
    put32(out, seconds);
    put32(out, fraction);
    put32(out, captured);
    put32(out, captured);
    // A `present` below captured leaves the record short of the bytes its header promises.
    out.resize(out.size() + (present == UINT32_MAX ? captured : present), 0x5A);
    return out;
}

}  // namespace byte_fixtures
