#pragma once

// pcap files in little-endian order, microsecond (0xA1B2C3D4) or
// nanosecond (0xA1B23C4D) timestamps.

#include "capture_files/fileformatparser.h"

#include <array>

struct PcapFileHeader {
    static constexpr size_t kSize = 24;
    std::array<uint8_t, kSize> bytes{};
    // Decimal digits of the second's fraction in the records.
    uint8_t resolution = 6;
};

class PcapFormatParser : public FileFormatParser {
public:
    static constexpr uint32_t kMicrosecondMagic = 0xA1B2C3D4;
    static constexpr uint32_t kNanosecondMagic = 0xA1B23C4D;

    explicit PcapFormatParser(std::string path);

    bool isFormat() override;

    // Reads the file header once; -1 when it is cut short (tried again by
    // the next packet).
    int readHeader();

protected:
    bool readPacket(PacketBlock& packet) override;

private:
    PcapFileHeader header_;
    bool headerRead_ = false;
};
