#include "core/client_network.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

// The IPv4-mapped IPv6 block ::ffff:0:0/96.
constexpr unsigned kMappedPrefixBits = 96;
constexpr std::array<uint8_t, 16> kMappedBlock = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff, 0, 0, 0, 0};

}  // namespace

std::optional<std::pair<ClientNetwork::Bytes, unsigned>> ClientNetwork::addressBytes(const std::string& text) {
    // The parsers read up to a NUL: "127.0.0.9\0/8" must not pass as
    // 127.0.0.9 with a prefix of 8.
    if (text.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    Bytes bytes{};
    in_addr v4{};
    if (::inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        bytes[10] = 0xff;
        bytes[11] = 0xff;
        std::memcpy(bytes.data() + 12, &v4, sizeof v4);
        return std::make_pair(bytes, 32u);
    }
    in6_addr v6{};
    if (::inet_pton(AF_INET6, text.c_str(), &v6) == 1) {
        std::memcpy(bytes.data(), &v6, sizeof v6);
        return std::make_pair(bytes, 128u);
    }
    return std::nullopt;
}

std::optional<ClientNetwork> ClientNetwork::parse(const std::string& text) {
    if (text.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const size_t slash = text.find('/');
    const auto address = addressBytes(text.substr(0, slash));
    if (!address) {
        return std::nullopt;
    }
    const auto& [bytes, addressBits] = *address;
    unsigned prefixBits = addressBits;
    if (slash != std::string::npos) {
        // Digits only: from_chars would read the "8" of "8x" and stop there.
        const char* first = text.data() + slash + 1;
        const char* last = text.data() + text.size();
        const bool digits = std::all_of(first, last, [](char c) { return c >= '0' && c <= '9'; });
        if (first == last || last - first > 3 || !digits) {
            return std::nullopt;
        }
        std::from_chars(first, last, prefixBits);
        if (prefixBits > addressBits) {
            return std::nullopt;
        }
    }
    if (addressBits == 32) {
        prefixBits += kMappedPrefixBits;
    }
    return ClientNetwork(bytes, prefixBits);
}

bool ClientNetwork::contains(const std::string& address) const {
    const auto bytes = addressBytes(address);
    return bytes && containsBytes(bytes->first);
}

// A network holds all of the IPv4-mapped block or none of it when its
// prefix is as short as the block's; a longer one lies inside or outside.
bool ClientNetwork::holdsIPv4() const {
    if (prefixBits_ <= kMappedPrefixBits) {
        return containsBytes(kMappedBlock);
    }
    return ClientNetwork(kMappedBlock, kMappedPrefixBits).containsBytes(base_);
}

bool ClientNetwork::holdsIPv6Only() const {
    return prefixBits_ < kMappedPrefixBits || !ClientNetwork(kMappedBlock, kMappedPrefixBits).containsBytes(base_);
}

bool ClientNetwork::containsBytes(const Bytes& address) const {
    const unsigned wholeBytes = prefixBits_ / 8;
    if (!std::equal(base_.begin(), base_.begin() + wholeBytes, address.begin())) {
        return false;
    }
    const unsigned restBits = prefixBits_ % 8;
    if (restBits == 0) {
        return true;
    }
    const auto mask = static_cast<uint8_t>(0xff << (8 - restBits));
    return (base_[wholeBytes] & mask) == (address[wholeBytes] & mask);
}
