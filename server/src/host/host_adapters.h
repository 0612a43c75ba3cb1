#pragma once

// The host's network adapters as the platform reports them, in plain records.
// Everything that decides which adapters to show or capture from works on
// these records, so it can be fed any list.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct HostAdapter {
    // The adapter's name in UTF-8.
    std::string name;
    // Empty when the adapter has no link-layer address.
    std::vector<uint8_t> physicalAddress;
    // Unicast IPv4 address texts, in the platform's order.
    std::vector<std::string> addresses;
};

using HostAdapterList = std::vector<HostAdapter>;

// Every adapter of the host, down ones included; loopback adapters come
// last, after the ones that reach a network. None when the platform cannot
// list them. Asks the platform afresh on every call.
std::optional<HostAdapterList> getAdaptersAddresses();
