#pragma once

// The blocks of the capture files the emulated devices write: little-endian
// pcapng with one section, one interface per port (nanosecond timestamps)
// and Enhanced Packet Blocks.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nerivo::emulator::pcapng {

using Bytes = std::vector<uint8_t>;

// Section Header Block, then the Interface Description Blocks of port A
// (interface 0) and port B (interface 1).
Bytes captureHeader();

constexpr size_t enhancedPacketLength(uint32_t captured) { return 32 + ((captured + 3u) & ~size_t{3}); }

// Writes an Enhanced Packet Block's header, padding and trailer at `block`
// (enhancedPacketLength(captured) bytes); the caller writes the `captured`
// packet bytes at the returned position.
uint8_t* writeEnhancedPacket(uint8_t* block, uint32_t interfaceId, uint64_t timestampNs, uint32_t captured,
                             uint32_t original);

// Appends an Enhanced Packet Block with its padding and trailer; the caller
// writes the `captured` packet bytes at the returned position, which stays
// valid until `out` grows again.
uint8_t* appendEnhancedPacket(Bytes& out, uint32_t interfaceId, uint64_t timestampNs, uint32_t captured,
                              uint32_t original);

}  // namespace nerivo::emulator::pcapng
