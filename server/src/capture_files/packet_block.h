#pragma once

// The records the capture-file readers pass around: a packet as the
// download writes it, and the pieces of the two source formats.

#include "capture_files/little_endian.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pcapng_layout {
constexpr uint32_t kSectionHeaderBlock = 0x0A0D0D0A;
constexpr uint32_t kInterfaceDescriptionBlock = 1;
constexpr uint32_t kEnhancedPacketBlock = 6;
// Enhanced Packet Block fields, in bytes from the block's start.
constexpr size_t kInterfaceIdAt = 8;
constexpr size_t kTimestampHighAt = 12;
constexpr size_t kTimestampLowAt = 16;
constexpr size_t kCapturedLengthAt = 20;
constexpr size_t kOriginalLengthAt = 24;
constexpr size_t kPacketDataAt = 28;
// Block type, total length, fields, trailer: the block around no data.
constexpr uint32_t kEnhancedPacketOverhead = 32;
// No record or block that one packet needs may claim more.
constexpr uint32_t kMaxBlockLength = 0x100000;
}  // namespace pcapng_layout

// One packet, ready for the download: a complete Enhanced Packet Block on
// interface 0 or 1 of the download header, stamped in nanoseconds.
struct PacketBlock {
    std::vector<uint8_t> bytes;
    // (high word << 32) | low word, as the file gave them.
    uint64_t rawTime = 0;
    // Nanoseconds since 1970-01-01 00:00:00 UTC.
    uint64_t time = 0;
    // As the file gave it (0 for pcap).
    uint32_t interfaceId = 0;

    uint32_t capturedLength() const { return capture_bytes::load32(bytes.data() + pcapng_layout::kCapturedLengthAt); }
};

// The 16-byte header of one pcap record; the packet bytes follow it.
struct PcapRecord {
    static constexpr size_t kHeaderSize = 16;
    uint32_t seconds = 0;
    uint32_t fraction = 0;
    uint32_t capturedLength = 0;
    uint32_t originalLength = 0;

    static PcapRecord fromHeader(const uint8_t* header) {
        return {capture_bytes::load32(header), capture_bytes::load32(header + 4), capture_bytes::load32(header + 8),
                capture_bytes::load32(header + 12)};
    }
};

// One whole pcapng block; its type is the block's first word.
struct PcapngBlock {
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
};

// One Interface Description Block and its time resolution: the first value
// byte of its if_tsresol option, 6 (microseconds) without one.
struct PcapngInterface {
    std::vector<uint8_t> bytes;
    uint8_t resolution = 6;
};
