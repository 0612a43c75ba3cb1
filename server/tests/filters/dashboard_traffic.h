/*
 * Composes Ethernet frames from nested byte vectors: the link, network and transport builders each
 * take the finished bytes they carry, put a header with the matching length in front, and return
 * the sum. packets() nests these calls from the application data outwards, and writeCapture() puts
 * a pcap record header before each frame and writes the file. Protocol fields go out high byte
 * first through put16, the pcap headers low byte first. Nothing is shared between calls, so
 * packets() returns the same list each time and its size tells how many frames a capture holds.
 */
#pragma once

// A small capture with something for every dashboard filter key: HTTP
// requests and a response, DNS over IPv4 and IPv6, a TLS client hello, ICMP
// and UDP in VLANs, ARP and an IPv6 SYN, with text values in mixed case.
// Built byte by byte, checksums left at zero (tshark does not check them).

#include "temp_folder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdint>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace dashboard_traffic {

using Bytes = std::vector<uint8_t>;

// Writes the high byte first, so 0x86dd becomes 86 dd. Only the low 16 bits go out, so lengths
// must stay below 65536.
inline void put16(Bytes& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// The two vectors must be distinct, as a vector cannot insert a range of its own elements.
inline void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

inline Bytes text(const std::string& value) { return Bytes(value.begin(), value.end()); }

// A group that does not parse fails the test but keeps its zero from the initializer, so six bytes
// come back in any case. Each group is narrowed to one byte.
inline Bytes mac(const std::string& value) {
    unsigned parts[6] = {};
    EXPECT_EQ(std::sscanf(value.c_str(), "%x:%x:%x:%x:%x:%x", &parts[0], &parts[1], &parts[2], &parts[3], &parts[4],
                          &parts[5]),
              6)
        << value;
    return Bytes(std::begin(parts), std::end(parts));
}

inline Bytes address(int family, const std::string& value) {
    Bytes out(family == AF_INET ? 4 : 16);
    EXPECT_EQ(::inet_pton(family, value.c_str(), out.data()), 1) << value;
    return out;
}

struct Link {
    std::string source;
    std::string destination;
    std::optional<uint16_t> vlan = std::nullopt;
};

inline Bytes ethernet(const Link& link, uint16_t type, const Bytes& payload) {
    Bytes out = mac(link.destination);
    append(out, mac(link.source));
    // The tag goes between the source address and the type. The low 12 of its 16 bits hold the
    // VLAN number, so 100 goes out as 00 64 with priority zero.
    if (link.vlan) {
        put16(out, 0x8100);
        put16(out, *link.vlan);
    }
    put16(out, type);
    append(out, payload);
    return out;
}

// Serves both IP versions: ipv6() sends ttl as the hop limit and leaves tos out.
struct Hosts {
    std::string source;
    std::string destination;
    uint8_t ttl = 64;
    uint8_t tos = 0;
};

inline Bytes ipv4(const Hosts& hosts, uint8_t protocol, const Bytes& payload) {
    Bytes out = {0x45, hosts.tos};
    // The total length counts the 20 header bytes that 0x45 announces (five 32-bit words): a
    // 12-byte echo gives 32.
    put16(out, static_cast<uint32_t>(20 + payload.size()));
    append(out, {0, 1, 0x40, 0, hosts.ttl, protocol, 0, 0});
    append(out, address(AF_INET, hosts.source));
    append(out, address(AF_INET, hosts.destination));
    append(out, payload);
    return out;
}

inline Bytes ipv6(const Hosts& hosts, uint8_t nextHeader, const Bytes& payload) {
    Bytes out = {0x60, 0, 0, 0};
    // Unlike IPv4, the length leaves out the fixed 40-byte header.
    put16(out, static_cast<uint32_t>(payload.size()));
    append(out, {nextHeader, hosts.ttl});
    append(out, address(AF_INET6, hosts.source));
    append(out, address(AF_INET6, hosts.destination));
    append(out, payload);
    return out;
}

inline Bytes tcp(uint16_t source, uint16_t destination, uint16_t flags, const Bytes& payload = {}) {
    Bytes out;
    put16(out, source);
    put16(out, destination);
    append(out, {0, 0, 0, 1, 0, 0, 0, 1});
    // The header length, five 32-bit words, takes the top four bits, so flags must stay below
    // 0x1000: 0x018 gives 0x5018.
    put16(out, 0x5000 | flags);  // 20-byte header
    append(out, {0xff, 0xff, 0, 0, 0, 0});
    append(out, payload);
    return out;
}

inline Bytes udp(uint16_t source, uint16_t destination, const Bytes& payload) {
    Bytes out;
    put16(out, source);
    put16(out, destination);
    put16(out, static_cast<uint32_t>(8 + payload.size()));
    put16(out, 0);
    append(out, payload);
    return out;
}

inline Bytes icmpEcho(uint8_t type) { return {type, 0, 0, 0, 0, 1, 0, 1, 'p', 'i', 'n', 'g'}; }

inline Bytes dnsQuery(const std::string& name) {
    Bytes out = {0x12, 0x34, 0x01, 0x00, 0, 1, 0, 0, 0, 0, 0, 0};
    size_t start = 0;
    // Each label goes out behind its length: "example.org" gives 7 example 3 org. At the last
    // label find returns npos, which min turns into the name's end, and dot + 1 then ends the
    // loop.
    while (start < name.size()) {
        const size_t dot = std::min(name.find('.', start), name.size());
        out.push_back(static_cast<uint8_t>(dot - start));
        append(out, text(name.substr(start, dot - start)));
        start = dot + 1;
    }
    append(out, {0, 0, 1, 0, 1});
    return out;
}

// Works from the innermost part outwards, since each enclosing structure carries the length of
// what it holds. For the 18 characters of "Secure.Example.net" the name entry is 21 bytes, the
// extension 27, the hello 70 and the handshake 74.
inline Bytes tlsClientHello(const std::string& serverName) {
    Bytes name = {0};  // host_name
    put16(name, static_cast<uint32_t>(serverName.size()));
    append(name, text(serverName));
    Bytes extension;
    put16(extension, 0);  // server_name
    // The extension's length also covers the two-byte list length that follows: 23 for an entry of
    // 21.
    put16(extension, static_cast<uint32_t>(name.size() + 2));
    put16(extension, static_cast<uint32_t>(name.size()));
    append(extension, name);
    Bytes hello = {3, 3};
    hello.resize(hello.size() + 32, 7);        // random
    append(hello, {0, 0, 2, 0x13, 0x01, 1, 0});  // no session, one suite, no compression
    put16(hello, static_cast<uint32_t>(extension.size()));
    append(hello, extension);
    // The handshake length has 24 bits; the zero after the type is its top byte.
    Bytes handshake = {1, 0};
    put16(handshake, static_cast<uint32_t>(hello.size()));
    append(handshake, hello);
    Bytes record = {0x16, 3, 1};
    put16(record, static_cast<uint32_t>(handshake.size()));
    append(record, handshake);
    return record;
}

inline Bytes arpRequest(const std::string& senderMac, const std::string& sender, const std::string& target) {
    Bytes out = {0, 1, 8, 0, 6, 4, 0, 1};
    append(out, mac(senderMac));
    append(out, address(AF_INET, sender));
    append(out, Bytes(6, 0));
    append(out, address(AF_INET, target));
    return out;
}

constexpr uint16_t kIpv4 = 0x0800;
constexpr uint16_t kIpv6 = 0x86dd;
constexpr uint16_t kTcpPushAck = 0x018;
constexpr uint16_t kTcpSyn = 0x002;

// The packets, one a millisecond from kFirstNs on.
constexpr uint64_t kFirstNs = 1700000000ull * 1000000000ull;
constexpr uint64_t kSpacingNs = 1000000;

inline std::vector<Bytes> packets() {
    const std::string client1 = "02:4e:56:00:00:01", client2 = "02:4e:56:00:00:02", client3 = "02:4e:56:00:00:03";
    return {
        ethernet({client1, "aa:bb:cc:00:00:01"}, kIpv4,
                 ipv4({"10.0.0.1", "192.168.1.2"}, 6,
                      tcp(40000, 80, kTcpPushAck,
                          text("GET /index.html HTTP/1.1\r\nHost: Example.com\r\n"
                               "User-Agent: Mozilla/5.0 (X11)\r\n\r\n")))),
        ethernet({client2, "aa:bb:cc:00:00:01"}, kIpv4,
                 ipv4({"10.0.0.2", "192.168.1.2", 128, 0x10}, 6,
                      tcp(40001, 80, kTcpPushAck,
                          text("POST /Upload HTTP/1.1\r\nHost: example.com\r\nUser-Agent: curl/8.0\r\n"
                               "Content-Length: 0\r\n\r\n")))),
        ethernet({"aa:bb:cc:00:00:01", client1}, kIpv4,
                 ipv4({"192.168.1.2", "10.0.0.1", 63}, 6,
                      tcp(80, 40000, kTcpPushAck, text("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")))),
        ethernet({client2, "aa:bb:cc:00:00:02"}, kIpv4,
                 ipv4({"10.0.0.2", "10.0.0.53"}, 17, udp(5353, 53, dnsQuery("Www.Example.com")))),
        ethernet({client3, "aa:bb:cc:00:00:02"}, kIpv6,
                 ipv6({"fe80::3", "2001:db8::53"}, 17, udp(5354, 53, dnsQuery("example.org")))),
        ethernet({client1, "aa:bb:cc:00:00:03"}, kIpv4,
                 ipv4({"10.0.0.1", "203.0.113.5"}, 6,
                      tcp(40002, 443, kTcpPushAck, tlsClientHello("Secure.Example.net")))),
        ethernet({client1, "aa:bb:cc:00:00:04", 100}, kIpv4, ipv4({"10.0.0.1", "10.0.0.9", 1}, 1, icmpEcho(8))),
        ethernet({"aa:bb:cc:00:00:04", client1, 100}, kIpv4, ipv4({"10.0.0.9", "10.0.0.1"}, 1, icmpEcho(0))),
        ethernet({client2, "ff:ff:ff:ff:ff:ff"}, 0x0806, arpRequest(client2, "10.0.0.2", "10.0.0.1")),
        ethernet({client3, "aa:bb:cc:00:00:05"}, kIpv6, ipv6({"fe80::3", "2001:db8::1"}, 6, tcp(50000, 22, kTcpSyn))),
        ethernet({"aa:bb:cc:00:00:05", client3, 200}, kIpv4,
                 ipv4({"172.16.0.1", "10.0.0.1", 255, 0xb8}, 17, udp(6000, 5000, text("stream data")))),
    };
}

// The packets as a pcap file with nanosecond times; the time of the last.
inline uint64_t writeCapture(const std::string& path) {
    Bytes file;
    const auto put32 = [&file](uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            file.push_back(static_cast<uint8_t>(value >> shift));  // little-endian, as the magic says
        }
    };
    put32(0xa1b23c4d);  // nanosecond times
    // Two 16-bit fields written as one value: the major version in the low half comes first in the
    // file.
    put32(2 | 4 << 16);  // version 2.4
    put32(0);
    put32(0);
    put32(65535);
    put32(1);  // Ethernet
    uint64_t time = kFirstNs;
    for (const Bytes& packet : packets()) {
        // Advances before writing, so the first packet lies one millisecond after kFirstNs, and
        // after the loop time is that of the last packet.
        time += kSpacingNs;
        put32(static_cast<uint32_t>(time / 1000000000));
        put32(static_cast<uint32_t>(time % 1000000000));
        put32(static_cast<uint32_t>(packet.size()));
        put32(static_cast<uint32_t>(packet.size()));
        append(file, packet);
    }
    writeWholeFile(path, std::string(file.begin(), file.end()));
    return time;
}

}  // namespace dashboard_traffic
