/*
 * Turns a synthetic frame description into packet bytes and wraps them in a pcapng block.
 * buildFrame derives addresses and ports from the frame's index and port, writes the Ethernet,
 * IPv4 and transport headers, copies a shared payload pattern and fills in the transport checksum
 * last. The payload starts at the pattern's first byte, which lets that checksum use a precomputed
 * prefix sum instead of rereading the payload. Lengths that cannot hold IPv4 and UDP, or that
 * exceed the pattern, become plain Ethernet frames of an experimental type. The clock offset
 * affects the block's timestamp, not the frame bytes.
 */
#include "frame_builder.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace nerivo::emulator {

namespace {

constexpr size_t kEthernetHeader = 14;
constexpr size_t kIpv4Header = 20;
constexpr size_t kTcpHeader = 20;
constexpr size_t kUdpHeader = 8;
constexpr size_t kMaxPayload = 16384;
constexpr uint16_t kEtherTypeIpv4 = 0x0800;
constexpr uint16_t kEtherTypeLocalExperimental = 0x88B5;
constexpr uint8_t kProtocolTcp = 6;
constexpr uint8_t kProtocolUdp = 17;
constexpr uint16_t kServerPortTcp = 5201;
constexpr uint16_t kServerPortUdp = 5202;
constexpr uint16_t kClientPortBase = 40000;
constexpr uint32_t kFlows = 8;

constexpr std::array<uint8_t, 6> kClientMac{0x02, 0x4E, 0x56, 0x00, 0x00, 0x01};
constexpr std::array<uint8_t, 6> kServerMac{0x02, 0x4E, 0x56, 0x00, 0x00, 0x02};

// One payload pattern for every frame, with the 16-bit one's-complement
// sums of all its prefixes, so a checksum costs only the headers.
struct Payload {
    std::array<uint8_t, kMaxPayload> bytes{};
    std::array<uint32_t, kMaxPayload + 1> prefixSum{};

    Payload() {
        static const char text[] = "Nerivo synthetic traffic 0123456789 abcdefghijklmnopqrstuvwxyz. ";
        for (size_t i = 0; i < kMaxPayload; ++i) {
            bytes[i] = static_cast<uint8_t>(text[i % (sizeof text - 1)]);
        }
        // Words are big-endian; an odd last byte counts as a high byte.
        for (size_t k = 1; k <= kMaxPayload; ++k) {
            // An even prefix builds on the one two bytes shorter, because the odd prefix between
            // them already counts its last byte as a lone high byte. For "Ner", prefixSum[2] is
            // 0x4E65 and prefixSum[3] is 0x4E65 + 0x7200 = 0xC065. At most 8192 words of 16 bits
            // are added, so 32 bits are enough.
            prefixSum[k] = (k % 2 == 1) ? prefixSum[k - 1] + (bytes[k - 1] << 8)
                                        : prefixSum[k - 2] + (bytes[k - 2] << 8 | bytes[k - 1]);
        }
    }
};

const Payload& payload() {
    // Built on first use; the language makes this initialization thread-safe, and the tables are
    // constant afterwards.
    static const Payload instance;
    return instance;
}

void put16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value >> 8);
    at[1] = static_cast<uint8_t>(value);
}

void put32(uint8_t* at, uint32_t value) {
    put16(at, static_cast<uint16_t>(value >> 16));
    put16(at + 2, static_cast<uint16_t>(value));
}

uint32_t sumWords(const uint8_t* data, size_t length) {
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2) {
        sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
    }
    if (length % 2) {
        sum += static_cast<uint32_t>(data[length - 1] << 8);
    }
    return sum;
}

uint16_t foldComplement(uint64_t sum) {
    // One fold can carry again, hence the loop: 0x1FFFF becomes 0xFFFF + 1 = 0x10000, then 1, and
    // the complement returned is 0xFFFE.
    while (sum >> 16) {
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    return static_cast<uint16_t>(~sum);
}

struct Endpoints {
    uint32_t sourceIp;
    uint32_t destinationIp;
    uint16_t sourcePort;
    uint16_t destinationPort;
    const uint8_t* sourceMac;
    const uint8_t* destinationMac;
};

// Port A carries the client-to-server direction, port B the answers; a
// handful of flows take turns.
Endpoints endpointsOf(const SyntheticFrame& frame, uint16_t serverPort) {
    const uint32_t flow = static_cast<uint32_t>(frame.index % kFlows);
    const uint32_t client = 0x0A000000u | (10 + flow);  // 10.0.0.10 + flow
    const uint32_t server = 0x0A000100u | (20 + flow % 4);  // 10.0.1.20 + flow % 4
    const auto clientPort = static_cast<uint16_t>(kClientPortBase + flow);
    if (frame.port == 0) {
        return {client, server, clientPort, serverPort, kClientMac.data(), kServerMac.data()};
    }
    return {server, client, serverPort, clientPort, kServerMac.data(), kClientMac.data()};
}

void writeEthernet(uint8_t* out, const Endpoints& ends, uint16_t etherType) {
    std::memcpy(out, ends.destinationMac, 6);
    std::memcpy(out + 6, ends.sourceMac, 6);
    put16(out + 12, etherType);
}

void writeIpv4(uint8_t* ip, const SyntheticFrame& frame, const Endpoints& ends, uint8_t protocol, size_t totalLength) {
    // Version 4 and a header of five 32-bit words, which matches kIpv4Header (5 * 4 = 20).
    ip[0] = 0x45;
    ip[1] = 0;
    put16(ip + 2, static_cast<uint16_t>(totalLength));
    put16(ip + 4, static_cast<uint16_t>(frame.index));
    put16(ip + 6, 0x4000);  // don't fragment
    ip[8] = 64;
    ip[9] = protocol;
    put16(ip + 10, 0);
    put32(ip + 12, ends.sourceIp);
    put32(ip + 16, ends.destinationIp);
    // The sum covers the checksum field itself, so that field must still hold the zero written
    // above, and every other header field must already be final.
    put16(ip + 10, foldComplement(sumWords(ip, kIpv4Header)));
}

// The TCP/UDP checksum over the pseudo header, the transport header and the
// pattern payload.
uint16_t transportChecksum(const Endpoints& ends, uint8_t protocol, const uint8_t* header, size_t headerLength,
                           size_t payloadLength) {
    // The caller must have zeroed the header's checksum field. Both header lengths (20 and 8) are
    // even, so the payload starts on a word boundary and its prefix sum can simply be added; an
    // odd header length would swap the high and low bytes.
    const size_t segment = headerLength + payloadLength;
    uint64_t sum = (ends.sourceIp >> 16) + (ends.sourceIp & 0xFFFF) + (ends.destinationIp >> 16) +
                   (ends.destinationIp & 0xFFFF) + protocol + segment;
    sum += sumWords(header, headerLength);
    sum += payload().prefixSum[payloadLength];
    return foldComplement(sum);
}

}  // namespace

uint32_t capturedLength(const SyntheticFrame& frame) {
    return frame.length > kFrameCheckSequenceLength ? frame.length - kFrameCheckSequenceLength : 0;
}

void buildFrame(const SyntheticFrame& frame, uint8_t* out) {
    const size_t length = capturedLength(frame);
    const size_t minimumUdp = kEthernetHeader + kIpv4Header + kUdpHeader;
    const size_t minimumTcp = kEthernetHeader + kIpv4Header + kTcpHeader;
    // A TCP frame with no room for 54 header bytes is sent as UDP instead: 50 captured bytes
    // become 42 of headers and 8 of payload.
    const bool tcp = frame.tcp && length >= minimumTcp;
    // The first test protects the second, whose unsigned subtraction would wrap for a short frame.
    // The upper bound keeps the later payload copy inside the pattern: UDP may reach 42 + 16384 =
    // 16426 bytes, and TCP's longer header leaves it with less payload.
    if (length < minimumUdp || length - minimumUdp > kMaxPayload) {
        // Too short for IPv4 and UDP (or beyond any jumbo frame): a frame of
        // the local experimental type, pattern bytes after the header.
        const Endpoints ends = endpointsOf(frame, 0);
        // The header is assembled aside because the frame may be shorter than 14 bytes; only the
        // part that fits is copied to the output.
        uint8_t header[kEthernetHeader];
        writeEthernet(header, ends, kEtherTypeLocalExperimental);
        std::memcpy(out, header, std::min(length, kEthernetHeader));
        for (size_t i = kEthernetHeader; i < length; ++i) {
            out[i] = payload().bytes[(i - kEthernetHeader) % kMaxPayload];
        }
        return;
    }
    const Endpoints ends = endpointsOf(frame, tcp ? kServerPortTcp : kServerPortUdp);
    const uint8_t protocol = tcp ? kProtocolTcp : kProtocolUdp;
    const size_t transportHeader = tcp ? kTcpHeader : kUdpHeader;
    const size_t payloadLength = length - kEthernetHeader - kIpv4Header - transportHeader;

    writeEthernet(out, ends, kEtherTypeIpv4);
    uint8_t* ip = out + kEthernetHeader;
    writeIpv4(ip, frame, ends, protocol, length - kEthernetHeader);
    uint8_t* transport = ip + kIpv4Header;
    put16(transport, ends.sourcePort);
    put16(transport + 2, ends.destinationPort);
    if (tcp) {
        put32(transport + 4, static_cast<uint32_t>(frame.index * 1448));  // sequence number
        put32(transport + 8, 1);                                          // acknowledgement
        transport[12] = 5 << 4;                                           // header length 20
        transport[13] = payloadLength > 0 ? 0x18 : 0x10;                  // PSH+ACK, or ACK
        put16(transport + 14, 0xFFFF);                                    // window
        put16(transport + 16, 0);
        put16(transport + 18, 0);
    } else {
        put16(transport + 4, static_cast<uint16_t>(kUdpHeader + payloadLength));
        put16(transport + 6, 0);
    }
    std::memcpy(transport + transportHeader, payload().bytes.data(), payloadLength);
    uint16_t checksum = transportChecksum(ends, protocol, transport, transportHeader, payloadLength);
    if (!tcp && checksum == 0) {
        checksum = 0xFFFF;  // 0 would mean "no checksum" for UDP
    }
    // TCP keeps its checksum at offset 16 and UDP at offset 6, the fields zeroed above before the
    // sum was taken.
    put16(transport + (tcp ? 16 : 6), checksum);
}

void appendCapturedFrame(pcapng::Bytes& out, const SyntheticFrame& frame, int64_t clockOffsetNs) {
    const size_t start = out.size();
    // Grow first, then take the address: resizing may move the buffer and leave an earlier pointer
    // dangling.
    out.resize(start + pcapng::enhancedPacketLength(capturedLength(frame)));
    writeCapturedFrame(&out[start], frame, clockOffsetNs);
}

size_t writeCapturedFrame(uint8_t* at, const SyntheticFrame& frame, int64_t clockOffsetNs) {
    const uint32_t captured = capturedLength(frame);
    // A negative offset works through unsigned wraparound: -5 becomes 2^64 - 5, and adding it
    // lowers the time by 5 ns.
    const uint64_t timestamp = frame.timestampNs + static_cast<uint64_t>(clockOffsetNs);
    buildFrame(frame, pcapng::writeEnhancedPacket(at, frame.port, timestamp, captured, captured));
    return pcapng::enhancedPacketLength(captured);
}

}  // namespace nerivo::emulator
