/*
 * Lists the IPv4 and IPv6 addresses of the machine's interfaces as texts, in the order getifaddrs
 * gives them. Entries without an address or of another family are skipped, and a loopback entry
 * gets the prefix length counted from its netmask.
 */
#include "host/own_addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <bitset>
#include <memory>

namespace {

// The text of an IPv4 or IPv6 address; false for other families.
bool addressText(const sockaddr& address, std::string& text) {
    // Sized for the longest IPv6 text, so an IPv4 text fits too.
    char buffer[INET6_ADDRSTRLEN] = {};
    const void* bytes = nullptr;
    if (address.sa_family == AF_INET) {
        bytes = &reinterpret_cast<const sockaddr_in&>(address).sin_addr;
    } else if (address.sa_family == AF_INET6) {
        bytes = &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr;
    } else {
        return false;
    }
    if (::inet_ntop(address.sa_family, bytes, buffer, sizeof buffer) == nullptr) {
        return false;
    }
    text = buffer;
    return true;
}

size_t prefixBits(const sockaddr& mask) {
    const auto* first = reinterpret_cast<const unsigned char*>(
        mask.sa_family == AF_INET6 ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6&>(mask).sin6_addr)
                                   : static_cast<const void*>(&reinterpret_cast<const sockaddr_in&>(mask).sin_addr));
    const size_t size = mask.sa_family == AF_INET6 ? sizeof(in6_addr) : sizeof(in_addr);
    size_t bits = 0;
    for (size_t i = 0; i < size; ++i) {
        bits += std::bitset<8>(first[i]).count();
    }
    return bits;
}

}  // namespace

std::vector<std::string> ownAddressNetworks() {
    std::vector<std::string> networks;
    ifaddrs* first = nullptr;
    if (::getifaddrs(&first) != 0) {
        return networks;
    }
    // Frees the whole list on every way out, so the entries must not be used after this function
    // returns.
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(first, &::freeifaddrs);
    for (const ifaddrs* entry = first; entry != nullptr; entry = entry->ifa_next) {
        std::string text;
        if (entry->ifa_addr == nullptr || !addressText(*entry->ifa_addr, text)) {
            continue;
        }
        const bool loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
        if (loopback && entry->ifa_netmask != nullptr && entry->ifa_netmask->sa_family == entry->ifa_addr->sa_family) {
            text += "/" + std::to_string(prefixBits(*entry->ifa_netmask));
        }
        networks.push_back(text);
    }
    return networks;
}
