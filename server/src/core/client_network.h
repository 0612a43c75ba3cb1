#pragma once

// A client address or network as a deployment writes it: a single IPv4 or
// IPv6 address, or a network in CIDR form ("10.20.0.0/16", "fd00::/8").
// IPv4 is held as its IPv4-mapped IPv6 form, so a peer that reaches a
// dual-stack socket as "::ffff:10.20.1.5" matches the IPv4 entries too.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class ClientNetwork {
public:
    // None for anything else: a bad address, a prefix out of range (above
    // 32 for IPv4, 128 for IPv6), signs, blanks, a missing prefix after "/".
    static std::optional<ClientNetwork> parse(const std::string& text);

    // The address text (as a peer's address is written) lies in the
    // network; false for a text that is no address.
    bool contains(const std::string& address) const;
    // Whether the network holds any IPv4 address, and any address that is
    // IPv6 only (outside ::ffff:0:0/96): a listener of one family never sees
    // a peer of the other.
    bool holdsIPv4() const;
    bool holdsIPv6Only() const;

private:
    using Bytes = std::array<uint8_t, 16>;

    ClientNetwork(const Bytes& base, unsigned prefixBits) : base_(base), prefixBits_(prefixBits) {}
    bool containsBytes(const Bytes& address) const;
    // With the number of prefix bits the whole address takes (32 or 128).
    static std::optional<std::pair<Bytes, unsigned>> addressBytes(const std::string& text);

    Bytes base_;
    unsigned prefixBits_;
};
