/*
 * Turns little-endian pcap records into pcapng Enhanced Packet Blocks on interface 0, stamped in
 * nanoseconds. The file header is read with the first packet and decides how the fraction of a
 * second is scaled. A record that is cut short or too long gives false with the read offset back
 * at its start, so a repeated call meets the same record.
 */
#include "capture_files/pcapformatparser.h"

#include <cstring>

using namespace capture_bytes;
using namespace pcapng_layout;

PcapFormatParser::PcapFormatParser(std::string path) : FileFormatParser(std::move(path)) {}

bool PcapFormatParser::isFormat() {
    seek(0);
    uint8_t header[PcapFileHeader::kSize];
    if (read(header, sizeof header) != static_cast<int64_t>(sizeof header)) {
        return false;
    }
    const uint32_t magic = load32(header);
    return magic == kMicrosecondMagic || magic == kNanosecondMagic;
}

int PcapFormatParser::readHeader() {
    seek(0);
    if (!readExactly(header_.bytes.data(), PcapFileHeader::kSize)) {
        return -1;
    }
    header_.resolution = load32(header_.bytes.data()) == kNanosecondMagic ? 9 : 6;
    headerRead_ = true;
    return 0;
}

bool PcapFormatParser::readPacket(PacketBlock& packet) {
    if (!headerRead_ && readHeader() < 0) {
        return false;
    }
    const int64_t recordOffset = readOffset();
    uint8_t recordHeader[PcapRecord::kHeaderSize];
    if (!readExactly(recordHeader, sizeof recordHeader)) {
        return false;
    }
    const PcapRecord record = PcapRecord::fromHeader(recordHeader);
    // Summed in 64 bits, so a length near 2^32 cannot wrap past the limit. The limit also keeps
    // the 32-bit sums below from overflowing.
    if (PcapRecord::kHeaderSize + uint64_t{record.capturedLength} > kMaxBlockLength) {
        seek(recordOffset);
        return false;
    }
    // Rounds up to a multiple of 4: 61 captured bytes take 64, and the block is 32 + 64 = 96
    // bytes.
    const uint32_t padded = (record.capturedLength + 3u) & ~3u;
    const uint32_t total = kEnhancedPacketOverhead + padded;
    packet.bytes.resize(total);
    uint8_t* block = packet.bytes.data();
    if (!readExactly(block + kPacketDataAt, record.capturedLength)) {
        // readExactly() went back only to the packet bytes; the record header has to be unread as
        // well.
        seek(recordOffset);
        return false;
    }
    // The caller may reuse the packet, so the padding could still hold bytes of an earlier one.
    std::memset(block + kPacketDataAt + record.capturedLength, 0, padded - record.capturedLength);

    const uint64_t seconds = record.seconds;
    // In a microsecond file, 2 s and a fraction of 5 give 2000005 * 1000 = 2000005000 ns.
    const uint64_t time = header_.resolution == 9 ? seconds * 1000000000u + record.fraction
                                                  : (seconds * 1000000u + record.fraction) * 1000u;
    store32(block, kEnhancedPacketBlock);
    store32(block + 4, total);
    store32(block + kInterfaceIdAt, 0);
    store32(block + kTimestampHighAt, static_cast<uint32_t>(time >> 32));
    store32(block + kTimestampLowAt, static_cast<uint32_t>(time));
    store32(block + kCapturedLengthAt, record.capturedLength);
    store32(block + kOriginalLengthAt, record.originalLength);
    store32(block + total - 4, total);
    packet.rawTime = seconds << 32 | record.fraction;
    packet.time = time;
    packet.interfaceId = 0;
    return true;
}
