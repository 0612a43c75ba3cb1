/*
 * Walks a pcapng file block by block and hands on its packet blocks with the time in nanoseconds
 * and the interface reduced to 0 or 1. The first packet call scans from the file's start up to the
 * first packet to collect the interfaces; section and interface blocks met later change the same
 * table. tableBuiltTo_ marks how far that table has been built, so blocks read again after a seek
 * back leave it alone. Packets are looked up in the table by interface number, so it must be
 * current before convertTime() runs.
 */
#include "capture_files/pcapngformatparser.h"

#include "core/configuration.h"

#include <cmath>
#include <limits>

using namespace capture_bytes;
using namespace pcapng_layout;

namespace {

constexpr uint32_t kMinBlockLength = 12;
constexpr uint16_t kEndOfOptions = 0;
constexpr uint16_t kTimestampResolutionOption = 9;
constexpr size_t kFirstOptionAt = 16;
constexpr uint8_t kPowerOfTwoBit = 0x80;

PcapngInterface interfaceFrom(const PcapngBlock& block) {
    PcapngInterface interface;
    interface.bytes = block.bytes;
    const size_t length = block.bytes.size();
    // Less than the 16 bytes of fixed fields plus the 4-byte trailing length: no options, and the
    // default resolution stands.
    if (length < 20) {
        return interface;
    }
    const uint8_t* bytes = block.bytes.data();
    for (size_t at = kFirstOptionAt; at + 4 <= length;) {
        const uint16_t code = load16(bytes + at);
        const uint16_t valueLength = load16(bytes + at + 2);
        if (code == kEndOfOptions) {
            break;
        }
        // Without an end option the walk reaches the trailing length word, where at + 4 equals
        // length, so that word cannot pass for a resolution.
        if (code == kTimestampResolutionOption && at + 4 < length) {
            interface.resolution = bytes[at + 4];
        }
        // Values are padded to 4 bytes: a one-byte resolution moves the walk on by 4 + 4 = 8.
        at += 4 + ((valueLength + 3u) & ~3u);
    }
    return interface;
}

}  // namespace

PcapngFormatParser::PcapngFormatParser(std::string path) : FileFormatParser(std::move(path)) {}

bool PcapngFormatParser::isFormat() {
    seek(0);
    PcapngBlock block;
    return readBlock(block) && block.type == kSectionHeaderBlock;
}

bool PcapngFormatParser::readBlock(PcapngBlock& block) {
    const int64_t blockOffset = readOffset();
    // Cleared first, so a nonzero value after a failure belongs to this block and not to an
    // earlier one.
    misalignedLength_ = 0;
    uint8_t head[8];
    if (!readExactly(head, sizeof head)) {
        return false;
    }
    const uint32_t length = load32(head + 4);
    // The lower bound keeps length - 8 from wrapping below; the upper one limits what a damaged
    // length can make the vector allocate.
    if (length < kMinBlockLength || length > kMaxBlockLength) {
        seek(blockOffset);
        return false;
    }
    if (length % 4 != 0) {
        misalignedLength_ = length;
        seek(blockOffset);
        return false;
    }
    block.bytes.resize(length);
    std::copy(std::begin(head), std::end(head), block.bytes.begin());
    if (!readExactly(block.bytes.data() + sizeof head, length - sizeof head)) {
        // readExactly() went back only to the end of the 8-byte head.
        seek(blockOffset);
        return false;
    }
    block.type = load32(head);
    return true;
}

bool PcapngFormatParser::readContentBlock(PcapngBlock& block) {
    if (readBlock(block)) {
        return true;
    }
    if (misalignedLength_ != 0) {
        // readBlock() has gone back to the block's start, so readOffset() names the offending
        // block.
        CV_LOG(LogError, "pcapng: block length %u at offset %lld of [%s] is not a multiple of 4; the rest of the file is left out",
               misalignedLength_, static_cast<long long>(readOffset()), path().c_str());
    }
    return false;
}

void PcapngFormatParser::applyTableBlock(int64_t offset, const PcapngBlock& block) {
    // An interface block applied twice would add a second entry and shift the numbers of the
    // interfaces after it.
    if (offset < tableBuiltTo_) {
        return;
    }
    if (block.type == kSectionHeaderBlock) {
        // Interface numbers start again from 0 in each section.
        interfaces_.clear();
    } else if (block.type == kInterfaceDescriptionBlock) {
        interfaces_.push_back(interfaceFrom(block));
    }
    tableBuiltTo_ = offset + static_cast<int64_t>(block.bytes.size());
}

bool PcapngFormatParser::scanInterfaces() {
    seek(0);
    // Set whatever the scan finds, so a later packet call does not return to the file's start.
    scanned_ = true;
    for (;;) {
        const int64_t offset = readOffset();
        if (!readContentBlock(block_)) {
            break;
        }
        if (block_.type == kEnhancedPacketBlock) {
            // Leaves the packet unread, so that readPacket() meets it as its first block.
            seek(offset);
            break;
        }
        applyTableBlock(offset, block_);
    }
    return !interfaces_.empty();
}

uint64_t PcapngFormatParser::powerOfTen(uint32_t exponent) {
    static constexpr uint64_t kPowers[20] = {1ull,
                                             10ull,
                                             100ull,
                                             1000ull,
                                             10000ull,
                                             100000ull,
                                             1000000ull,
                                             10000000ull,
                                             100000000ull,
                                             1000000000ull,
                                             10000000000ull,
                                             100000000000ull,
                                             1000000000000ull,
                                             10000000000000ull,
                                             100000000000000ull,
                                             1000000000000000ull,
                                             10000000000000000ull,
                                             100000000000000000ull,
                                             1000000000000000000ull,
                                             10000000000000000000ull};
    // 10^19 is the largest power of ten that fits in 64 bits.
    return exponent < 20 ? kPowers[exponent] : 1;
}

uint64_t PcapngFormatParser::roundHalfUp(double value) {
    constexpr double kBeyond = 18446744073709551616.0;  // 2^64
    // Negated so that NaN, for which value >= 0 is false, gives 0 as well.
    if (!(value >= 0)) {
        return 0;
    }
    // Converting a double of 2^64 or more to uint64_t is undefined, so it is caught before the
    // cast.
    if (value >= kBeyond) {
        return std::numeric_limits<uint64_t>::max();
    }
    const uint64_t whole = static_cast<uint64_t>(value);
    // 2.5 leaves a remainder of 0.5 and gives 3; 2.4 gives 2.
    return value - static_cast<double>(whole) >= 0.5 ? whole + 1 : whole;
}

PcapngFormatParser::TimeConversion PcapngFormatParser::convertTime(PacketBlock& packet) const {
    if (packet.interfaceId >= interfaces_.size()) {
        return TimeConversion::UnknownInterface;
    }
    uint8_t* block = packet.bytes.data();
    // The download header describes only interfaces 0 and 1, so interface 5 is written as 1.
    // packet.interfaceId keeps the file's number for the lookup.
    store32(block + kInterfaceIdAt, packet.interfaceId & 1);
    const uint8_t resolution = interfaces_[packet.interfaceId].resolution;
    const uint64_t raw = packet.rawTime;
    // Already in nanoseconds, so the timestamp words in the block can stay as they are.
    if (resolution == 9) {
        packet.time = raw;
        return TimeConversion::Done;
    }
    if (resolution & kPowerOfTwoBit) {
        const uint32_t exponent = resolution & 0x7F;
        // Shifting a 64-bit value by 64 or more is undefined; readPacket() skips such a packet and
        // reads on.
        if (exponent >= 64) {
            return TimeConversion::NoUsableTime;
        }
        const uint64_t seconds = exponent == 0 ? raw : raw >> exponent;
        const uint64_t fraction = exponent == 0 ? 0 : raw & ((uint64_t{1} << exponent) - 1);
        // The low exponent bits are the fraction of a second. With exponent 10, a raw time of 1536
        // is 1 s and 512/1024: 512 * 999999999 / 1024 = 499999999.5 rounds to 500000000, which
        // gives 1500000000 ns. The factor 999999999 keeps the fraction below a full second.
        packet.time = seconds * 1000000000u +
                      roundHalfUp(static_cast<double>(fraction) * 999999999.0 / std::ldexp(1.0, static_cast<int>(exponent)));
    } else if (resolution < 9) {
        // Resolution 6 counts microseconds, so the raw time is multiplied by 10^3.
        packet.time = raw * powerOfTen(9u - resolution);
    } else {
        // Finer than nanoseconds: with resolution 12, a raw time of 1500 is divided by 10^3 and
        // 1.5 rounds to 2 ns.
        packet.time = roundHalfUp(static_cast<double>(raw) / static_cast<double>(powerOfTen(resolution - 9u)));
    }
    store32(block + kTimestampHighAt, static_cast<uint32_t>(packet.time >> 32));
    store32(block + kTimestampLowAt, static_cast<uint32_t>(packet.time));
    return TimeConversion::Done;
}

bool PcapngFormatParser::readPacket(PacketBlock& packet) {
    if (ended_) {
        return false;
    }
    if (!scanned_ && !scanInterfaces()) {
        return false;
    }
    for (;;) {
        const int64_t offset = readOffset();
        if (!readContentBlock(block_)) {
            return false;
        }
        if (block_.type != kEnhancedPacketBlock) {
            applyTableBlock(offset, block_);
            continue;
        }
        if (block_.bytes.size() < kPacketDataAt) {
            continue;  // too short to hold an interface and a time
        }
        // Swapping saves a copy and leaves block_ with the packet's old buffer, which the next
        // readBlock() resizes and fills.
        packet.bytes.swap(block_.bytes);
        const uint8_t* bytes = packet.bytes.data();
        packet.interfaceId = load32(bytes + kInterfaceIdAt);
        packet.rawTime = uint64_t{load32(bytes + kTimestampHighAt)} << 32 | load32(bytes + kTimestampLowAt);
        switch (convertTime(packet)) {
            case TimeConversion::Done:
                return true;
            case TimeConversion::UnknownInterface:
                ended_ = true;
                return false;
            case TimeConversion::NoUsableTime:
                // Goes on with the for loop, not the switch: this block is already consumed, so
                // the next one is tried.
                continue;
        }
    }
}
