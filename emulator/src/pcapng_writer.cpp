/*
 * Builds little-endian pcapng blocks in a byte vector or in memory the caller supplies. Headers go
 * through a builder that appends fields and patches the block length once the end is known. Packet
 * blocks are laid out at fixed offsets, because their size follows from the captured length alone.
 * The capture header comes first in a file, since packet blocks refer to its interfaces by number
 * and rely on the timestamp unit declared there.
 */
#include "pcapng_writer.h"

#include <cstring>
#include <string>

namespace nerivo::emulator::pcapng {

namespace {

constexpr uint32_t kSectionHeaderType = 0x0A0D0D0Au;
constexpr uint32_t kInterfaceDescriptionType = 1;
constexpr uint32_t kEnhancedPacketType = 6;
constexpr uint32_t kByteOrderMagic = 0x1A2B3C4Du;
constexpr uint16_t kLinkTypeEthernet = 1;
constexpr uint32_t kSnapLength = 65535;
constexpr uint16_t kOptionEnd = 0;
constexpr uint16_t kOptionUserApplication = 4;  // shb_userappl
constexpr uint16_t kOptionInterfaceName = 2;    // if_name
constexpr uint16_t kOptionTimestampResolution = 9;  // if_tsresol
// An exponent: 9 declares timestamps in units of 10^-9 seconds, which is why packet blocks can
// store nanosecond counts unscaled.
constexpr uint8_t kNanoseconds = 9;

void put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void put32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Builds one block: body bytes are appended by the caller between begin()
// and finish(), which fills in both length fields.
class BlockBuilder {
public:
    BlockBuilder(Bytes& out, uint32_t type) : out_(out), start_(out.size()) {
        // Reserves the type and length words. The length stays zero until finish(), so a block
        // without that call is unreadable.
        out_.resize(start_ + 8);
        put32(&out_[start_], type);
    }
    void u16(uint16_t value) { put16(grow(2), value); }
    void u32(uint32_t value) { put32(grow(4), value); }
    // Low half first, unlike the timestamp in a packet block, which pcapng splits with the high
    // word first.
    void u64(uint64_t value) {
        u32(static_cast<uint32_t>(value));
        u32(static_cast<uint32_t>(value >> 32));
    }
    void option(uint16_t code, const void* value, uint16_t length) {
        u16(code);
        u16(length);
        // The length field keeps the true size while the space is rounded up to four bytes, and
        // grow() has already zeroed the padding. A 6-byte name takes 4 + 8 bytes.
        uint8_t* at = grow((length + 3u) & ~3u);
        if (length > 0) {
            std::memcpy(at, value, length);
        }
    }
    void finish() {
        option(kOptionEnd, nullptr, 0);
        // Counts the trailing length word not yet written. For the "port A" block that is 40 bytes
        // so far plus 4, so both length fields hold 44.
        const auto total = static_cast<uint32_t>(out_.size() - start_ + 4);
        put32(&out_[start_ + 4], total);
        u32(total);
    }

private:
    // The returned pointer holds only until the next grow(), which may reallocate the vector.
    uint8_t* grow(size_t size) {
        const size_t at = out_.size();
        out_.resize(at + size, 0);
        return &out_[at];
    }

    Bytes& out_;
    size_t start_;
};

void appendInterface(Bytes& out, const std::string& name) {
    BlockBuilder block(out, kInterfaceDescriptionType);
    block.u16(kLinkTypeEthernet);
    block.u16(0);
    block.u32(kSnapLength);
    block.option(kOptionInterfaceName, name.data(), static_cast<uint16_t>(name.size()));
    block.option(kOptionTimestampResolution, &kNanoseconds, 1);
    block.finish();
}

}  // namespace

Bytes captureHeader() {
    Bytes out;
    {
        static const std::string application = "nerivo-emulator";
        BlockBuilder block(out, kSectionHeaderType);
        block.u32(kByteOrderMagic);
        block.u16(1);  // version 1.0
        block.u16(0);
        block.u64(~0ull);  // section length not given
        block.option(kOptionUserApplication, application.data(), static_cast<uint16_t>(application.size()));
        block.finish();
    }
    // Interface numbers follow from block order, so swapping these two calls would swap the ports
    // in every capture.
    appendInterface(out, "port A");
    appendInterface(out, "port B");
    return out;
}

uint8_t* writeEnhancedPacket(uint8_t* block, uint32_t interfaceId, uint64_t timestampNs, uint32_t captured,
                             uint32_t original) {
    const size_t total = enhancedPacketLength(captured);
    put32(block, kEnhancedPacketType);
    put32(block + 4, static_cast<uint32_t>(total));
    put32(block + 8, interfaceId);
    put32(block + 12, static_cast<uint32_t>(timestampNs >> 32));
    put32(block + 16, static_cast<uint32_t>(timestampNs));
    put32(block + 20, captured);
    put32(block + 24, original);
    put32(block + total - 8, 0);  // the padding, at most three bytes of this word
    put32(block + total - 4, static_cast<uint32_t>(total));
    // The caller has to fill in the packet after this call, as the zeroed word can overlap its
    // end. With captured = 5, total is 40: the data covers bytes 28 to 32 and the zeroed word 32
    // to 35.
    return block + 28;
}

uint8_t* appendEnhancedPacket(Bytes& out, uint32_t interfaceId, uint64_t timestampNs, uint32_t captured,
                              uint32_t original) {
    // Kept as an index because the resize may move the buffer.
    const size_t start = out.size();
    out.resize(start + enhancedPacketLength(captured));
    return writeEnhancedPacket(&out[start], interfaceId, timestampNs, captured, original);
}

}  // namespace nerivo::emulator::pcapng
