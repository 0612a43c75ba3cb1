/*
 * Turns the platform's adapter records into the lists, addresses and JSON texts the server
 * presents. Most lookups come in two forms: one asks the platform for its adapters and hands them
 * to the overload that does the work on a given list. The filters are layered: the host list drops
 * hidden names, the capture list narrows that by MAC, and the name check and the JSON texts are
 * built on those lists. Nothing is stored between calls, so two lookups that must agree need to be
 * given the same adapter list.
 */
#include "host/networkinterface.h"

#include "core/text_encoding.h"
#include "core/utils.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace {

HostAdapterList platformAdapters() {
    // A failed listing becomes an empty one, so callers see a host without adapters: the lists are
    // empty, no name is valid and the local address is "localhost".
    return getAdaptersAddresses().value_or(HostAdapterList{});
}

std::string physicalAddressText(const std::vector<uint8_t>& bytes) {
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i) {
        char hex[4];
        // The buffer holds two digits, the colon and the terminator. The last byte gets no colon,
        // so the bytes 10 and 255 give "0A:FF".
        std::snprintf(hex, sizeof hex, i + 1 < bytes.size() ? "%.2X:" : "%.2X", bytes[i]);
        text += hex;
    }
    return text;
}

// Pseudo-adapters that no one captures from.
bool isHiddenAdapterName(const std::string& name) {
    // Both tests match anywhere in the name and heed case, so "Local Area Connection 2" is hidden
    // as well.
    return name.find("Local Area Connection") != std::string::npos || name.find('*') != std::string::npos;
}

std::string toUpper(std::string text) {
    // The lambda takes an unsigned char because std::toupper is undefined for the negative values
    // a plain char can hold.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

bool isDeviceOwnAdapter(const std::string& mac, const DeviceMacList& deviceMacs) {
    const std::string upper = toUpper(mac);
    return std::any_of(deviceMacs.begin(), deviceMacs.end(),
                       [&](const std::string& deviceMac) { return toUpper(deviceMac) == upper; });
}

bool isUtf8(const std::string& text) {
    try {
        // Run only to see whether it throws; the converted text is dropped, and an exception of
        // another type goes on to the caller.
        utf8ToUtf16(text);
        return true;
    } catch (const std::range_error&) {
        return false;
    }
}

// Both lists share one shape; only the key of the name differs. Names come
// from the platform as bytes, so any that are not UTF-8 are written with
// replacement characters rather than failing the whole list.
std::string interfacesToJson(const std::vector<NetworkInterface>& interfaces, const char* nameKey) {
    // The ordered type writes the keys in the order they are set below, and starting from array()
    // makes an empty list come out as "[]" instead of "null".
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (size_t position = 0; position < interfaces.size(); ++position) {
        nlohmann::ordered_json entry;
        // Counts within this filtered list and is not the interface's own id: if adapters 0 and 2
        // are left, they are written as "0" and "1".
        entry["id"] = std::to_string(position);
        entry[nameKey] = interfaces[position].name;
        entry["mac"] = interfaces[position].mac;
        entry["capturing"] = "0";
        list.push_back(std::move(entry));
    }
    return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

NetworkInterface::NetworkInterface() : NetworkInterface(0, "", "00:00:00:00:00:00") {}

NetworkInterface::NetworkInterface(uint32_t id, std::string name, std::string mac)
    : id(id), name(std::move(name)), mac(std::move(mac)) {}

void NetworkInterface::setName(const std::string& newName) {
    name = newName;
}

bool NetworkInterface::isValid(const DeviceMacList& deviceMacs) const {
    return isValid(platformAdapters(), deviceMacs);
}

bool NetworkInterface::isValid(const HostAdapterList& adapters, const DeviceMacList& deviceMacs) const {
    // Rebuilds the capture list, so a name passes exactly when that list would show it. Where
    // several adapters share the name, one that may be captured from is enough.
    const std::vector<NetworkInterface> capturable = listCaptureInterfaces(adapters, deviceMacs);
    return std::any_of(capturable.begin(), capturable.end(),
                       [&](const NetworkInterface& candidate) { return candidate.name == name; });
}

std::vector<NetworkInterface> listHostInterfaces() {
    return listHostInterfaces(platformAdapters());
}

std::vector<NetworkInterface> listHostInterfaces(const HostAdapterList& adapters) {
    std::vector<NetworkInterface> interfaces;
    for (size_t position = 0; position < adapters.size(); ++position) {
        const HostAdapter& adapter = adapters[position];
        if (!isHiddenAdapterName(adapter.name)) {
            // The position is taken before filtering: with "eth0", "a*" and "wlan0" the result has
            // the ids 0 and 2.
            interfaces.emplace_back(static_cast<uint32_t>(position), adapter.name,
                                    physicalAddressText(adapter.physicalAddress));
        }
    }
    return interfaces;
}

std::vector<NetworkInterface> listCaptureInterfaces(const DeviceMacList& deviceMacs) {
    return listCaptureInterfaces(platformAdapters(), deviceMacs);
}

std::vector<NetworkInterface> listCaptureInterfaces(const HostAdapterList& adapters, const DeviceMacList& deviceMacs) {
    std::vector<NetworkInterface> interfaces = listHostInterfaces(adapters);
    interfaces.erase(std::remove_if(interfaces.begin(), interfaces.end(),
                                    [&](const NetworkInterface& candidate) {
                                        return !isValidMac(candidate.mac) ||
                                               isDeviceOwnAdapter(candidate.mac, deviceMacs);
                                    }),
                     interfaces.end());
    return interfaces;
}

std::string getAdapterAddress(const std::string& name) {
    return getAdapterAddress(platformAdapters(), name);
}

std::string getAdapterAddress(const HostAdapterList& adapters, const std::string& name) {
    if (!isUtf8(name)) {
        return "";
    }
    std::string address;
    // Runs to the end on purpose of the last match: a later adapter of the same name replaces the
    // address, but one without addresses leaves the earlier find in place.
    for (const HostAdapter& adapter : adapters) {
        if (adapter.name == name && !adapter.addresses.empty()) {
            address = adapter.addresses.front();
        }
    }
    return address;
}

std::string getInterfaceAddress(const std::string& name) {
    return getAdapterAddress(name);
}

std::string getLocalAddress() {
    return getLocalAddress(platformAdapters());
}

std::string getLocalAddress(const HostAdapterList& adapters) {
    for (const NetworkInterface& candidate : listHostInterfaces(adapters)) {
        const std::string address = getAdapterAddress(adapters, candidate.name);
        if (!address.empty() && address != "localhost" && address.find("169.254.") == std::string::npos) {
            return address;
        }
    }
    return "localhost";
}

std::string captureInterfacesToJson(const DeviceMacList& deviceMacs) {
    return captureInterfacesToJson(platformAdapters(), deviceMacs);
}

std::string captureInterfacesToJson(const HostAdapterList& adapters, const DeviceMacList& deviceMacs) {
    return interfacesToJson(listCaptureInterfaces(adapters, deviceMacs), "name");
}

std::string hostInterfacesToJson() {
    return hostInterfacesToJson(platformAdapters());
}

std::string hostInterfacesToJson(const HostAdapterList& adapters) {
    return interfacesToJson(listHostInterfaces(adapters), "model");
}
